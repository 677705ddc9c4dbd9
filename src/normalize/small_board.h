// The fast path of normalisation for small levels: the framed grid held as bit boards
// (one bit a square, one board per property), so that the reach flood, the dead-end
// filling, the frozen-box rule and the crop are word operations.
#pragma once

#include <cstdint>

#include "normalize/canonical_form.h"

class CLevel;
struct VariantFormOut;

// Largest framed grid (cells) the bit boards hold; its width and height must be below 64.
constexpr int64_t kSmallBoardCells = 512;

// Normalises the level as NormalizeLevel does (the same form into `form`, the same dump
// text in the thread's work state) and returns true; or returns false, having changed
// nothing, for a level the boards do not take: a grid too large,
// cells other than the level builder's, a man position outside the grid, or check mode
// 'i', whose wall removal only the byte grid knows.
// With `variant`, the level's variant form too (VariantFormOut).
bool NormalizeSmallLevel(const CLevel& level, ManChoice man, char checkMode, char cleanedDump,
                         char normalizedDump, CanonicalForm& form,
                         VariantFormOut* variant = nullptr);

// The boards of a level as drawn that the problem finder reads (level_problems.h), one
// bit a square as above, in `words` words.
struct ProblemBoards {
  static constexpr int kWords = static_cast<int>(kSmallBoardCells / 64);
  int words = 0;
  int32_t width = 0;          // of the framed grid
  int32_t man = 0;            // the level's manPos
  uint64_t wall[kWords];      // wall kind as drawn, the frame and the squares past the grid too
  uint64_t box[kWords];       // interior boxes as drawn
  uint64_t target[kWords];    // interior targets as drawn
  uint64_t interior[kWords];  // the squares inside the frame
  uint64_t region[kWords];    // the man's region (walking through boxes); none without a man
  uint64_t cleaned[kWords];   // walls after the box cleaning of his region (see below)
};

// Fills the boards as the problem finder's byte-grid path computes them: the cleaning's
// reach flood from the man, then one box cleaning with his square kept open and no man
// to walk out of a dead end. The cleaning runs only when mayWallBox, given the boards
// after the flood, says it could wall a box; otherwise cleaned holds the walls after the
// flood alone. Returns false, having filled nothing, for a level the boards do not take
// (as NormalizeSmallLevel).
bool FindProblemBoards(const CLevel& level, ProblemBoards& boards,
                       bool (*mayWallBox)(const ProblemBoards& boards));
