// The stored form of a level and the order that decides equality.
#pragma once

#include <cstdint>
#include <string>

#include "normalize/canonical_form.h"

// One level as the stores keep it: 56 bytes, none of them owning. An entry made by the
// scan holds the key of its level's canonical form, pointing at the form's signature; the
// store that takes it keeps a copy whose signature and file name point into the store's
// own arenas (see entry_index.h).
struct LevelEntry {
  // A store holds fewer entries than this, so that olderEqual fits beside the mark.
  static constexpr uint32_t kMaxStored = (uint32_t{1} << 30) - 1;

  FormKey key;  // key.man is -1 for a man-removed copy
  // Display name of the reference file; one string for the entries of one file. Null
  // for levels of the command-line phase.
  const std::string* fileName = nullptr;
  int32_t firstLine = 0;
  int32_t lastLine = 0;
  int32_t levelNumber = 0;
  int32_t groupId = 0;  // combined-mode group, 0 = none
  // A place in the store of normal entries, counted in storing order. A man-removed copy:
  // the position of its level's normal entry. A normal entry of the reference folder:
  // 1 + the position of its group's first entry (0 before it has one).
  int32_t listPos = 0;
  // Next older entry with an equal key, kept by the hashed store: 1 + its index in the
  // store, 0 for none.
  uint32_t olderEqual : 30 = 0;
  uint32_t markCode : 2 = 0;

  // '=', '~' or '#' of the match reported for the entry, 0 for none.
  char Mark() const { return "\0=~#"[markCode]; }
  void SetMark(char mark) { markCode = mark == '=' ? 1 : mark == '~' ? 2 : mark == '#' ? 3 : 0; }
  bool HasFileName() const { return fileName && !fileName->empty(); }
};
static_assert(sizeof(LevelEntry) <= 56, "the stores hold an entry per level: keep it small");

// Signature length, then width, then height, then unsigned signature bytes. Negative
// when a sorts before b; the man and bookkeeping play no part.
int CompareEntries(const LevelEntry& a, const LevelEntry& b);
