// Decoration cleaning: the reach flood, the reductions of the check modes, the reports,
// and the cleaning by check mode over the worklist forms of clean_engine.cpp. The plain
// form, full passes over the grid as the rules are written, is the tests' reference
// (tests/support/plain_normalize.*).
#include "normalize/cleaning.h"

#include <cstdio>
#include <bit>
#include <cstring>
#include <vector>

#include "levels/level.h"
#include "normalize/cleaning_internal.h"
#include "normalize/grid_transforms.h"
#include "normalize/signature.h"
#include "normalize/work_state.h"

using namespace cleaning_detail;

namespace {

// Work values of the -i wall flood.
constexpr uint8_t kInnerWall = 1;
constexpr uint8_t kQueuedWall = 254;
constexpr uint8_t kExpandedWall = 255;

}  // namespace

void cleaning_detail::MarkReachable(WorkState& w, const uint8_t* grid, int32_t man) {
  const int32_t count = w.cellCount;
  const int32_t width = w.gridWidth;
  uint8_t* work = w.workGrid.data();
  // Boxes do not block this walk: the man may push them out of the way.
  for (int32_t i = 0; i < count; ++i) work[i] = grid[i] & static_cast<uint8_t>(~kBox);

  const int32_t start = man < 0 ? -man : man;
  w.positionList[0] = start;
  work[start] = kReached;

  // FloodStep, written without branches on the neighbours (they would be mispredicted
  // half the time): a square is always written, with the reached mark or-ed in only when
  // free, and a slot is always written, the fill index only moving past it for a free
  // neighbour. The slot written in vain is
  // the next one to be filled, never one still to be expanded: the list has a slot for
  // every cell, frame included, and only interior squares enter it.
  int32_t* positions = w.positionList.data();
  const int32_t target = w.floodTarget;
  FloodWalk(w, 1, [&](int32_t slot, int32_t& fill) {
    const int32_t p = positions[slot];
    if (p - 1 == target || p + 1 == target || p + width == target || p - width == target) {
      return;
    }
    const int32_t direction = w.fillDirection;
    const int32_t neighbours[4] = {p - 1, p + 1, p - width, p + width};
    for (int32_t q : neighbours) {
      // A reached square keeps its target bit: every reader masks it off.
      const uint8_t cell = work[q];
      const uint32_t free = (cell & kWallOrBox) == 0;
      work[q] = cell | static_cast<uint8_t>(kReached & (0u - free));
      positions[fill] = q;
      fill += direction * static_cast<int32_t>(free);
    }
  });
}

bool cleaning_detail::UnreachedSquares(const uint8_t* grid, int32_t width, int32_t height,
                                       int32_t man, SmallGridBits& unreached) {
  constexpr int32_t kWords = SmallGridBits::kCells / 64;
  const int32_t count = width * height;
  if (width >= 64 || height > SmallGridBits::kCells || count > SmallGridBits::kCells) {
    return false;
  }
  uint64_t free[kWords] = {};
  int32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight squares at a time: with t a square's wall kind (at most 0x1F), t + 0x7F has
    // its high bit clear exactly when t is 0, and one multiplication gathers the eight
    // high bits into the low byte, square by square.
    for (; i + 8 <= count; i += 8) {
      uint64_t cells;
      std::memcpy(&cells, grid + i, sizeof cells);
      const uint64_t kinds = cells & 0x1F1F1F1F1F1F1F1FULL;
      const uint64_t zero = ~(kinds + 0x7F7F7F7F7F7F7F7FULL) & 0x8080808080808080ULL;
      free[i >> 6] |= (((zero >> 7) * 0x0102040810204080ULL) >> 56) << (i & 63);
    }
  }
  for (; i < count; ++i) free[i >> 6] |= uint64_t{(grid[i] & kWallMask) == 0} << (i & 63);
  const int32_t start = man < 0 ? -man : man;
  uint64_t reach[kWords] = {};
  reach[start >> 6] = uint64_t{1} << (start & 63);
  // One step of growth per round: each square takes in its four neighbours (one bit and
  // one row away, carried across words) when they are free. A framed grid keeps the
  // growth inside: the frame is wall, also where rows meet in the bit order.
  for (;;) {
    uint64_t grown[kWords];
    uint64_t changed = 0;
    for (int32_t k = 0; k < kWords; ++k) {
      const uint64_t before = k > 0 ? reach[k - 1] : 0;
      const uint64_t after = k + 1 < kWords ? reach[k + 1] : 0;
      const uint64_t neighbours = (reach[k] << 1) | (before >> 63) | (reach[k] >> 1) |
                                  (after << 63) | (reach[k] << width) |
                                  (before >> (64 - width)) | (reach[k] >> width) |
                                  (after << (64 - width));
      grown[k] = reach[k] | (neighbours & free[k]);
      changed |= grown[k] ^ reach[k];
    }
    if (changed == 0) break;
    for (int32_t k = 0; k < kWords; ++k) reach[k] = grown[k];
  }
  for (int32_t k = 0; k < kWords; ++k) unreached.word[k] = free[k] & ~reach[k];
  return true;
}

void cleaning_detail::ReachFlood(WorkState& w, uint8_t* grid, int32_t man) {
  SmallGridBits unreached;
  if (UnreachedSquares(grid, w.gridWidth, w.cellCount / w.gridWidth, man, unreached)) {
    ForEachSquare(unreached, [&](int32_t i) { grid[i] = kCleanedWall; });
    return;
  }
  ReachFloodByWalk(w, grid, man);
}

void cleaning_detail::ReachFloodByWalk(WorkState& w, uint8_t* grid, int32_t man) {
  MarkReachable(w, grid, man);
  const uint8_t* work = w.workGrid.data();
  const int32_t width = w.gridWidth;
  ForEachInterior(width, w.cellCount / width, [&](int32_t i) {
    const bool unreached = (work[i] & kWallMask) != kReached && !IsWall(grid[i]);
    grid[i] = unreached ? kCleanedWall : grid[i];
  });
}

bool TryStep(uint8_t* grid, int32_t& man, int32_t direction) {
  const int32_t next = man + direction;
  if (IsWall(grid[next])) return false;
  if (HasBox(grid[next])) {
    const int32_t beyond = next + direction;
    if ((grid[beyond] & kWallOrBox) != 0) return false;
    grid[next] &= static_cast<uint8_t>(~kBox);
    grid[beyond] |= kBox;
  }
  man = next;
  return true;
}

void cleaning_detail::ReportCleaned(const CLevel* level, const uint8_t* grid, int32_t width,
                                    int32_t height,
                                    int32_t man, int32_t boxesWalled, int32_t extra,
                                    char option) {
  if (man > 0 && boxesWalled + extra != 0 && option != 0 && level != nullptr) {
    char heading[160];
    std::snprintf(heading, sizeof heading,
                  "Cleaned level %d (%d - %d), number of boxes changed to walls = %d, extra "
                  "walls %d\n",
                  level->levelNumber, level->firstLine, level->lastLine, boxesWalled, extra);
    std::string& dump = ThreadWorkState().dumpText;
    dump += heading;
    DumpLevel(dump, grid, width, height, man % width, man / width, option == 'D');
  }
}

void cleaning_detail::RemoveInternalWalls(WorkState& w, uint8_t* grid, int32_t width,
                                          int32_t height) {
  uint8_t* work = w.workGrid.data();
  int32_t* positions = w.positionList.data();
  std::memcpy(work, grid, static_cast<size_t>(int64_t{width} * height));

  // Seeds: the first and last interior square of every row. Thin walls go at once; the
  // scan reads the work grid as it changes, so a removed wall counts as free after it.
  int32_t seeds = 0;
  for (int32_t row = 1; row < height - 1; ++row) {
    const int32_t start = row * width;
    positions[seeds++] = start + 1;
    positions[seeds++] = start + width - 2;
    for (int32_t i = start + 1; i < start + width - 1; ++i) {
      if (!IsWall(work[i])) continue;
      work[i] = kInnerWall;
      const bool thinAcross = !IsWall(work[i - 1]) && !IsWall(work[i + 1]);
      const bool thinAlong = !IsWall(work[i - width]) && !IsWall(work[i + width]);
      if (thinAcross || thinAlong) {
        work[i] = 0;
        grid[i] = 0;
      }
    }
  }

  // Flood the walls joined to the seeds; what it does not reach is internal.
  FloodWalk(w, seeds, [&](int32_t slot, int32_t& fill) {
    const int32_t p = positions[slot];
    if (work[p] == kExpandedWall) return;
    work[p] = kExpandedWall;
    const int32_t direction = w.fillDirection;
    const int32_t neighbours[4] = {p - 1, p + 1, p - width, p + width};
    for (int32_t q : neighbours) {
      if (work[q] != kInnerWall) continue;
      work[q] = kQueuedWall;
      positions[fill] = q;
      fill += direction;
    }
  });

  ForEachInterior(width, height, [&](int32_t i) {
    if ((work[i] & kWallMask) == kInnerWall) grid[i] = 0;
  });
}

void RemoveBoxes(uint8_t* grid, int32_t width, int32_t height) {
  ForEachInterior(width, height, [&](int32_t i) {
    if (HasBox(grid[i])) grid[i] = kCleanedWall;
  });
}

void KeepTargetsOnly(uint8_t* grid, int32_t width, int32_t height) {
  ForEachInterior(width, height,
                  [&](int32_t i) { grid[i] = (grid[i] & kTarget) != 0 ? kTarget : kCleanedWall; });
}

void cleaning_detail::CleanByCheckMode(WorkState& w, uint8_t* grid, int32_t width, int32_t height,
                                       int32_t& man, char checkMode, char cleanedDump) {
  ReachFlood(w, grid, man);
  if (checkMode == 'E') {
    RemoveBoxes(grid, width, height);
    return;
  }
  if (checkMode == 'T') {
    KeepTargetsOnly(grid, width, height);
    return;
  }
  // Box cleaning, then again after a new reach flood for as long as boxes become walls.
  // A round after one that walled no box is left out: the reach flood would find the
  // same squares (a filled dead end never joins two parts of a region) and the box
  // cleaning would meet the grid exactly as its last dead-end filling left it, fill
  // nothing, wall nothing and print nothing.
  CleanRoundsFast(w, grid, width, height, man, cleanedDump);
}

// The operations of cleaning.h, in the calling thread's work state.

void ReachFlood(uint8_t* grid, int32_t man) { ReachFlood(ThreadWorkState(), grid, man); }

int32_t FillDeadEnds(uint8_t* grid, int32_t width, int32_t height, int32_t& man) {
  return FillDeadEndsFast(ThreadWorkState(), grid, width, height, man);
}

bool CleanBoxes(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char option) {
  return CleanBoxesFast(ThreadWorkState(), grid, width, height, man, option);
}

void RemoveInternalWalls(uint8_t* grid, int32_t width, int32_t height) {
  RemoveInternalWalls(ThreadWorkState(), grid, width, height);
}

void CleanByCheckMode(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char checkMode,
                      char cleanedDump) {
  CleanByCheckMode(ThreadWorkState(), grid, width, height, man, checkMode, cleanedDump);
}
