// Helpers shared by the two forms of decoration cleaning (cleaning.cpp, the plain passes,
// and clean_engine.cpp, the worklist engine). Not for use outside src/normalize/.
#pragma once

#include <bit>
#include <cstdint>

#include "levels/level.h"
#include "normalize/cleaning.h"
#include "normalize/work_state.h"

namespace cleaning_detail {

constexpr uint8_t kWallOrBox = kWallMask | kBox;  // 0x3F: not free for the man or a box

inline bool IsWall(uint8_t b) { return (b & kWallMask) != 0; }
inline bool HasBox(uint8_t b) { return (b & kBox) != 0; }

// Calls visit(index) for every interior square in row-major order.
template <typename Visit>
void ForEachInterior(int32_t width, int32_t height, Visit visit) {
  for (int32_t row = 1; row < height - 1; ++row) {
    const int32_t start = row * width;
    for (int32_t index = start + 1; index < start + width - 1; ++index) visit(index);
  }
}

// Walks a region generation by generation in the position list alone. The current
// generation stands in slots 0 to n - 1; its new squares are written from the last slot
// downwards, the generation after that from slot 0 upwards, and so on. step(slot, fill)
// expands the square in the slot and writes new squares at fill, which it advances by
// w.fillDirection.
template <typename Step>
void FloodWalk(WorkState& w, int32_t n, Step step) {
  const int32_t last = w.cellCount - 1;
  while (n > 0) {
    w.fillDirection = -1;
    int32_t fill = last;
    for (int32_t slot = n - 1; slot >= 0; --slot) step(slot, fill);
    if (fill == last) return;
    const int32_t first = fill + 1;
    w.fillDirection = 1;
    fill = 0;
    for (int32_t slot = first; slot <= last; ++slot) step(slot, fill);
    n = fill;
  }
}

// Copies the grid into the work grid, without box bits, and marks there (wall kind 29,
// target bit kept) every square the man reaches from |man|, walking through boxes.
void MarkReachable(WorkState& w, const uint8_t* grid, int32_t man);

// The squares of a small grid as bits, square i at bit i % 64 of word i / 64.
struct SmallGridBits {
  static constexpr int32_t kCells = 256;
  uint64_t word[kCells / 64] = {};
};

// For a grid of at most SmallGridBits::kCells cells and rows of fewer than 64: sets in
// `unreached` the squares without wall kind that MarkReachable would leave unmarked, and
// returns true. The region is grown by shifts of whole words, so the ends of its runs
// cost no mispredicted branch. False, and nothing set, for a larger grid.
bool UnreachedSquares(const uint8_t* grid, int32_t width, int32_t height, int32_t man,
                      SmallGridBits& unreached);

// Calls visit(i) for every square i set in bits, in rising order.
template <typename Visit>
void ForEachSquare(const SmallGridBits& bits, Visit visit) {
  for (int32_t k = 0; k < SmallGridBits::kCells / 64; ++k) {
    for (uint64_t word = bits.word[k]; word != 0; word &= word - 1) {
      visit(k * 64 + std::countr_zero(word));
    }
  }
}

// The forms of the cleaning.h operations that work in a given work state (cleaning.h's
// use the calling thread's). ReachFlood floods a small grid by UnreachedSquares and walks
// a larger one; ReachFloodByWalk always walks it (MarkReachable).
void ReachFlood(WorkState& w, uint8_t* grid, int32_t man);
void ReachFloodByWalk(WorkState& w, uint8_t* grid, int32_t man);
void RemoveInternalWalls(WorkState& w, uint8_t* grid, int32_t width, int32_t height);
void CleanByCheckMode(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                      char checkMode, char cleanedDump);

// The worklist forms of FillDeadEnds, CleanBoxes and the cleaning rounds (clean_engine.cpp).
int32_t FillDeadEndsFast(WorkState& w, uint8_t* grid, int32_t width, int32_t height,
                         int32_t& man);
bool CleanBoxesFast(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                    char option);
// Box cleaning rounds of check modes 0 and 'i', after the first reach flood.
void CleanRoundsFast(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                     char cleanedDump);

// "Cleaned level" report of one box cleaning call (level: the one named, may be null).
void ReportCleaned(const CLevel* level, const uint8_t* grid, int32_t width, int32_t height,
                   int32_t man, int32_t boxesWalled, int32_t extra, char option);

}  // namespace cleaning_detail
