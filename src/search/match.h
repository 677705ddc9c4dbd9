// Duplicate matching of one new entry and the report events it makes.
#pragma once

#include <string>

#include "search/entry_index.h"
#include "search/report_sink.h"

class CLevel;
class CLevelFile;
struct LevelEntry;

// The file being read: its own stores (searched in the command-line phase), what the
// extract file needs to copy a unique level, and the sink that hears of the matches.
struct MatchContext {
  EntryIndex& fileLevelIndex;
  EntryIndex& fileManlessIndex;
  CSortedLevelArray& fileLevelList;
  const CLevelFile& file;
  const std::string& fullName;
  ReportSink& sink;
};

// How one stored candidate relates to the new entry.
struct Classification {
  std::string markText;  // "==", "~=", "##", "~~" or "~n~"
  char markChar = '=';
  bool strong = false;
};

Classification ClassifyCandidate(const LevelEntry& entry, const CLevel& level,
                                 const LevelEntry& candidate, int32_t targetCount);

struct MatchOutcome {
  bool store;    // the entry is to be stored
  bool matched;  // a match was reported for it
  // Combined mode: the level the entry joined a group against, to be recorded for the
  // stored copy of the entry (runStores->groupAgainst); null otherwise.
  LevelEntry* against;
};

// Matches the entry against the stored levels and tells the sink of each reported match
// and of a unique level. slot is the level's slot in its file.
MatchOutcome MatchEntry(LevelEntry& entry, const CLevel& level, bool isCopy,
                        LevelEntry& firstEntry, int slot, const MatchContext& context);
