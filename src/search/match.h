// Duplicate matching of one new entry and the report events it makes.
#pragma once

#include <string>

#include "normalize/canonical_form.h"
#include "search/entry_index.h"
#include "search/report_sink.h"
#include "search/run_options.h"
#include "search/search.h"

class CLevel;
struct LevelEntry;

// The run and the options in force, the file being read with its own stores (searched
// in the command-line phase), and the sink that hears of the matches.
struct MatchContext {
  Search& search;
  const RunOptions& options;
  EntryIndex& fileLevelIndex;
  EntryIndex& fileManlessIndex;
  ReportSink& sink;
};

// How one stored candidate relates to the new entry.
struct Classification {
  std::string markText;  // "==", "~=", "##", "~~" or "~n~"
  char markChar = '=';
  bool strong = false;
};

// `form` is the entry's canonical form, `level` the level it was made from (stripped as
// the modes ask): a candidate whose man differs is carried back into the level's grid for
// the man-region test.
Classification ClassifyCandidate(const LevelEntry& entry, const CanonicalForm& form,
                                 const CLevel& level, const LevelEntry& candidate,
                                 int32_t targetCount, const RunOptions& options);

struct MatchOutcome {
  bool store;    // the entry is to be stored
  bool matched;  // a match was reported for it
  // Combined mode: the level the entry joined a group against, to be recorded for the
  // stored copy of the entry (Search::groupAgainst); null otherwise.
  LevelEntry* against;
};

// Matches the entry against the stored levels and tells the sink of each reported match
// and of a unique level.
MatchOutcome MatchEntry(LevelEntry& entry, const CanonicalForm& form, const CLevel& level,
                        bool isCopy, LevelEntry& firstEntry, const MatchContext& context);
