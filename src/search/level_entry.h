// The stored form of a level and the order that decides equality.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct LevelEntry {
  int32_t normWidth = 0;
  int32_t normHeight = 0;
  int32_t normMan = 0;  // -1 for a man-removed copy
  int32_t signatureLength = 0;
  bool manMoved = false;
  int32_t firstLine = 0;
  int32_t lastLine = 0;
  int32_t levelNumber = 0;
  int32_t groupId = 0;        // combined-mode group, 0 = none
  int32_t firstEntryPos = 0;  // copy: position of the level's normal entry in its list
  int32_t groupHeadPos = 0;   // 1-based position in levelList of the group's first entry
  char mark = 0;              // '=', '~' or '#' of the match reported for the entry
  std::unique_ptr<uint8_t[]> signature;
  // Display name of the reference file; shared by the entries of one file. Null for
  // levels of the command-line phase.
  std::shared_ptr<const std::string> fileName;
  // Next older entry with an equal key, kept by the hashed store.
  LevelEntry* olderEqual = nullptr;

  bool HasFileName() const { return fileName && !fileName->empty(); }
};

// Signature length, then width, then height, then unsigned signature bytes. Negative
// when a sorts before b; normMan and bookkeeping play no part.
int CompareEntries(const LevelEntry& a, const LevelEntry& b);
