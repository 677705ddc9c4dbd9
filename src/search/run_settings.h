// The process-wide run state: option values, phase, the extract file and the run-wide
// level stores. It lives with the search, which reads it at every level; the run sets
// it from the command line. The report writers keep their own counters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "search/entry_index.h"
#include "search/extract.h"
#include "search/level_array.h"

struct RunSettings {
  std::string referenceFolder = "Collections";
  // What display names of reference files are relative to ("Collections/"), so that
  // the extract copy finds a stored level's file again.
  std::string referenceRoot;
  bool checkReference = false;
  bool combinedReport = false;
  bool showAllMatches = false;
  bool showUnique = true;
  bool showDuplicates = true;
  bool reportManMoved = false;
  int32_t stripMode = 0;  // 1 -b, 2 -t
  char checkMode = 0;     // 0, 'E', 'T', 'i'
  int32_t targetThreshold = 0;
  char cleanedDumpMode = 0;     // 0, 'd', 'D'
  char normalizedDumpMode = 0;  // 0, 'n', 'N'
  int32_t extractMode = 0;      // 0 none, 1 -u, 2 -U, -1 -l
  bool commandLinePhase = false;
  // --quiet: no Processing and Reading lines for the reference folder.
  bool quiet = false;
  // --ids: the named files' levels are normalised and named by ID, nothing is matched
  // or stored.
  bool idsOnly = false;
  // --jobs=N: threads that read and normalise; 0: the hardware threads.
  int32_t jobs = 0;
  int32_t nextGroupId = 0;
  std::unique_ptr<ExtractFile> extractFile;
};

extern RunSettings runSettings;

// Run-wide stores: every normal reference entry (owning, sorted), the man-removed
// copies (owning, sorted) and the normal entries in reading order (not owning).
struct RunStores {
  std::unique_ptr<EntryIndex> levelIndex = MakeEntryIndex();
  std::unique_ptr<EntryIndex> manlessIndex = MakeEntryIndex();
  CSortedLevelArray levelList;
  // Combined mode: for each group member, the level it was measured against when it
  // joined (its group's head, or another member).
  std::unordered_map<const LevelEntry*, const LevelEntry*> groupAgainst;
};

extern std::unique_ptr<RunStores> runStores;

// Fresh settings and empty stores (process start, and between runs in one process).
void ResetRunState();
