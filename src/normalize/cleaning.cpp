// Decoration cleaning in its plain form: full passes over the grid, as the rules are
// written. The worklist form (clean_engine.cpp) gives the same results and is the
// default; the plain one stays as its reference.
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

void cleaning_detail::ReachFlood(WorkState& w, uint8_t* grid, int32_t man, Method method) {
  SmallGridBits unreached;
  if (method == Method::kFast &&
      UnreachedSquares(grid, w.gridWidth, w.cellCount / w.gridWidth, man, unreached)) {
    ForEachSquare(unreached, [&](int32_t i) { grid[i] = kCleanedWall; });
    return;
  }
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

namespace {

int32_t FillDeadEndsPlain(WorkState& w, uint8_t* grid, int32_t width, int32_t height,
                          int32_t& man) {
  std::vector<uint8_t>& counterStore = w.deadEndCounters;
  counterStore.assign(static_cast<size_t>(int64_t{width} * height), 0);
  uint8_t* counters = counterStore.data();

  // A free square counts its interior wall neighbours (the frame counts for nothing); a
  // wall reads 5 or more, so it never reads as a dead end.
  auto interiorWall = [&](int32_t i) { return IsWall(grid[i]) && grid[i] != kFrame; };
  ForEachInterior(width, height, [&](int32_t i) {
    counters[i] = IsWall(grid[i])
                      ? 5
                      : static_cast<uint8_t>(interiorWall(i - 1) + interiorWall(i + 1) +
                                             interiorWall(i - width) + interiorWall(i + width));
  });

  int32_t filled = 0;
  bool repeat = true;
  while (repeat) {
    repeat = false;
    // Row-major pass over the squares that read exactly 3. The search reads the counters
    // as the pass changes them, so a dead end that appears ahead is met in this pass.
    for (int32_t row = 1; row < height - 1; ++row) {
      uint8_t* const rowEnd = counters + int64_t{row} * width + width - 1;
      uint8_t* at = counters + int64_t{row} * width + 1;
      while (at < rowEnd) {
        at = static_cast<uint8_t*>(std::memchr(at, 3, static_cast<size_t>(rowEnd - at)));
        if (at == nullptr) break;
        const int32_t i = static_cast<int32_t>(at - counters);
        ++at;
        if ((grid[i] & kTarget) != 0) continue;
        if (man == i) {
          // He must leave by the one open side before it closes.
          if (!TryStep(grid, man, -1) && !TryStep(grid, man, 1) && !TryStep(grid, man, -width) &&
              !TryStep(grid, man, width)) {
            continue;
          }
        }
        grid[i] = kCleanedWall;
        ++filled;
        counters[i] = 5;
        // Left and upper neighbours were already passed: a new dead end there needs
        // another pass. The right and lower ones still lie ahead in this one.
        ++counters[i - 1];
        ++counters[i - width];
        if (counters[i - 1] == 3 || counters[i - width] == 3) repeat = true;
        ++counters[i + 1];
        ++counters[i + width];
      }
    }
  }
  return filled;
}

bool CleanBoxesPlain(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                     char option) {
  const int64_t count = int64_t{width} * height;
  int32_t extra = FillDeadEndsPlain(w, grid, width, height, man);
  int32_t boxesWalled = 0;
  std::vector<uint8_t>& frozenStore = w.frozenBoxCopy;
  int32_t* candidates = w.positionList.data();

  for (;;) {
    const int32_t walledBefore = boxesWalled;
    frozenStore.assign(grid, grid + count);
    uint8_t* frozen = frozenStore.data();
    int32_t candidateCount = 0;

    ForEachInterior(width, height, [&](int32_t i) {
      if (!HasBox(grid[i])) return;
      const bool h = IsWall(grid[i - 1]) || IsWall(grid[i + 1]);
      const bool v = IsWall(grid[i - width]) || IsWall(grid[i + width]);
      if (h && v) {
        // In a corner: it can never move, on a target or not.
        grid[i] = kCleanedWall;
        frozen[i] = kCleanedWall;
        ++boxesWalled;
        return;
      }
      const bool hb = HasBox(grid[i - 1]) || HasBox(grid[i + 1]);
      const bool vb = HasBox(grid[i - width]) || HasBox(grid[i + width]);
      if ((h && vb) || (v && hb) || (hb && vb)) {
        // Perhaps frozen together with its neighbours: assume so and check below.
        candidates[candidateCount++] = i;
        frozen[i] = kCleanedWall;
      }
    });

    if (candidateCount > 0) {
      // Drop every candidate not blocked on both axes until the rest hold each other.
      int32_t remaining = candidateCount;
      bool dropped = true;
      while (dropped && remaining > 0) {
        dropped = false;
        for (int32_t slot = candidateCount - 1; slot >= 0; --slot) {
          const int32_t i = candidates[slot];
          if (i == 0) continue;  // emptied slot (index 0 is a frame cell)
          const bool h = IsWall(frozen[i - 1]) || IsWall(frozen[i + 1]);
          const bool v = IsWall(frozen[i - width]) || IsWall(frozen[i + width]);
          if (h && v) continue;
          frozen[i] = 0;
          candidates[slot] = 0;
          dropped = true;
          --remaining;
        }
      }
      for (int32_t slot = 0; slot < candidateCount; ++slot) {
        if (candidates[slot] == 0) continue;
        grid[candidates[slot]] = kCleanedWall;
        ++boxesWalled;
      }
    }

    // Without a new wall since the last filling there is no new dead end either.
    const int32_t e =
        boxesWalled == walledBefore ? 0 : FillDeadEndsPlain(w, grid, width, height, man);
    extra += e;
    if (boxesWalled == walledBefore || e == 0) break;
  }

  ReportCleaned(w.currentLevel, grid, width, height, man, boxesWalled, extra, option);
  return boxesWalled > 0;
}

}  // namespace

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

int32_t cleaning_detail::FillDeadEnds(WorkState& w, uint8_t* grid, int32_t width, int32_t height,
                                      int32_t& man, Method method) {
  return method == Method::kPlain ? FillDeadEndsPlain(w, grid, width, height, man)
                                  : FillDeadEndsFast(w, grid, width, height, man);
}

bool cleaning_detail::CleanBoxes(WorkState& w, uint8_t* grid, int32_t width, int32_t height,
                                 int32_t& man, char option, Method method) {
  return method == Method::kPlain ? CleanBoxesPlain(w, grid, width, height, man, option)
                                  : CleanBoxesFast(w, grid, width, height, man, option);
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

void cleaning_detail::CleanByCheckMode(WorkState& w, uint8_t* grid, int32_t width,
                                       int32_t height, int32_t& man, char checkMode,
                                       char cleanedDump, Method method) {
  ReachFlood(w, grid, man, method);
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
  if (method == Method::kFast) {
    CleanRoundsFast(w, grid, width, height, man, cleanedDump);
    return;
  }
  bool boxWalled = CleanBoxesPlain(w, grid, width, height, man, cleanedDump);
  while (boxWalled) {
    if (man >= 0) ReachFlood(w, grid, man, method);
    boxWalled = CleanBoxesPlain(w, grid, width, height, man, cleanedDump);
  }
}

// The operations of cleaning.h, in the calling thread's work state.

void ReachFlood(uint8_t* grid, int32_t man) {
  ReachFlood(ThreadWorkState(), grid, man, Method::kFast);
}

int32_t FillDeadEnds(uint8_t* grid, int32_t width, int32_t height, int32_t& man, Method method) {
  return FillDeadEnds(ThreadWorkState(), grid, width, height, man, method);
}

bool CleanBoxes(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char option,
                Method method) {
  return CleanBoxes(ThreadWorkState(), grid, width, height, man, option, method);
}

void RemoveInternalWalls(uint8_t* grid, int32_t width, int32_t height) {
  RemoveInternalWalls(ThreadWorkState(), grid, width, height);
}

void CleanByCheckMode(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char checkMode,
                      char cleanedDump, Method method) {
  CleanByCheckMode(ThreadWorkState(), grid, width, height, man, checkMode, cleanedDump, method);
}
