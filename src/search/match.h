// Duplicate matching of one new entry and its report lines.
#pragma once

#include <string>

#include "search/entry_index.h"

class CLevel;
class CLevelFile;
struct LevelEntry;

// The file being read: its own stores (searched in the command-line phase) and what the
// extract file needs to copy a unique level.
struct MatchContext {
  EntryIndex& fileLevelIndex;
  EntryIndex& fileManlessIndex;
  CSortedLevelArray& fileLevelList;
  const CLevelFile& file;
  const std::string& fullName;
};

// How one stored candidate relates to the new entry.
struct Classification {
  std::string markText;  // "==", "~=", "##", "~~" or "~n~"
  char markChar = '=';
  bool strong = false;
};

Classification ClassifyCandidate(const LevelEntry& entry, const CLevel& level,
                                 const LevelEntry& candidate, int32_t targetCount);

// Matches the entry against the stored levels, prints its report lines and returns
// whether it is to be stored. slot is the level's slot in its file.
bool MatchEntry(LevelEntry& entry, const CLevel& level, bool isCopy, LevelEntry& firstEntry,
                int slot, const MatchContext& context);
