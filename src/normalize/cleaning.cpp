// Decoration cleaning in its plain form: full passes over the grid, as the rules are
// written. The worklist form (clean_engine.cpp) gives the same results and is the
// default; the plain one stays as its reference.
#include "normalize/cleaning.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "levels/level.h"
#include "normalize/cleaning_internal.h"
#include "normalize/signature.h"
#include "normalize/work_state.h"

using namespace cleaning_detail;

namespace {

// Work values of the -i wall flood.
constexpr uint8_t kInnerWall = 1;
constexpr uint8_t kQueuedWall = 254;
constexpr uint8_t kExpandedWall = 255;

// Scratch grids of one call each, kept between calls so that no level allocates.
std::vector<uint8_t>& DeadEndCounters() {
  static std::vector<uint8_t> counters;
  return counters;
}

std::vector<uint8_t>& FrozenBoxCopy() {
  static std::vector<uint8_t> frozen;
  return frozen;
}

}  // namespace

void cleaning_detail::MarkReachable(const uint8_t* grid, int32_t man) {
  const int32_t count = workState.cellCount;
  const int32_t width = workState.gridWidth;
  uint8_t* work = workState.workGrid.data();
  std::memcpy(work, grid, static_cast<size_t>(count));

  const int32_t start = man < 0 ? -man : man;
  workState.positionList[0] = start;
  work[start] = kReached;
  // Boxes do not block this walk: the man may push them out of the way.
  for (int32_t i = 0; i < count; ++i) work[i] &= static_cast<uint8_t>(~kBox);

  // FloodStep, written without branches on the neighbours: a slot is always written and
  // the fill index only moves past it for a free neighbour. The slot written in vain is
  // the next one to be filled, never one still to be expanded: the list has a slot for
  // every cell, frame included, and only interior squares enter it.
  int32_t* positions = workState.positionList.data();
  const int32_t target = workState.floodTarget;
  FloodWalk(1, [&](int32_t slot, int32_t& fill) {
    const int32_t p = positions[slot];
    if (p - 1 == target || p + 1 == target || p + width == target || p - width == target) {
      return;
    }
    const int32_t direction = workState.fillDirection;
    const int32_t neighbours[4] = {p - 1, p + 1, p - width, p + width};
    for (int32_t q : neighbours) {
      const bool free = (work[q] & kWallOrBox) == 0;
      work[q] = free ? kReached : work[q];
      positions[fill] = q;
      fill += free ? direction : 0;
    }
  });
}

void ReachFlood(uint8_t* grid, int32_t man) {
  MarkReachable(grid, man);
  const uint8_t* work = workState.workGrid.data();
  const int32_t width = workState.gridWidth;
  ForEachInterior(width, workState.cellCount / width, [&](int32_t i) {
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

int32_t FillDeadEndsPlain(uint8_t* grid, int32_t width, int32_t height, int32_t& man) {
  std::vector<uint8_t>& counterStore = DeadEndCounters();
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

bool CleanBoxesPlain(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char option) {
  const int64_t count = int64_t{width} * height;
  int32_t extra = FillDeadEndsPlain(grid, width, height, man);
  int32_t boxesWalled = 0;
  std::vector<uint8_t>& frozenStore = FrozenBoxCopy();
  int32_t* candidates = workState.positionList.data();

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
        boxesWalled == walledBefore ? 0 : FillDeadEndsPlain(grid, width, height, man);
    extra += e;
    if (boxesWalled == walledBefore || e == 0) break;
  }

  ReportCleaned(grid, width, height, man, boxesWalled, extra, option);
  return boxesWalled > 0;
}

}  // namespace

void cleaning_detail::ReportCleaned(const uint8_t* grid, int32_t width, int32_t height,
                                    int32_t man, int32_t boxesWalled, int32_t extra,
                                    char option) {
  const CLevel* level = workState.currentLevel;
  if (man > 0 && boxesWalled + extra != 0 && option != 0 && level != nullptr) {
    char heading[160];
    std::snprintf(heading, sizeof heading,
                  "Cleaned level %d (%d - %d), number of boxes changed to walls = %d, extra "
                  "walls %d\n",
                  level->levelNumber, level->firstLine, level->lastLine, boxesWalled, extra);
    workState.dumpText += heading;
    DumpLevel(workState.dumpText, grid, width, height, man % width, man / width, option == 'D');
  }
}

int32_t FillDeadEnds(uint8_t* grid, int32_t width, int32_t height, int32_t& man, Method method) {
  return method == Method::kPlain ? FillDeadEndsPlain(grid, width, height, man)
                                  : FillDeadEndsFast(grid, width, height, man);
}

bool CleanBoxes(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char option,
                Method method) {
  return method == Method::kPlain ? CleanBoxesPlain(grid, width, height, man, option)
                                  : CleanBoxesFast(grid, width, height, man, option);
}

void RemoveInternalWalls(uint8_t* grid, int32_t width, int32_t height) {
  uint8_t* work = workState.workGrid.data();
  int32_t* positions = workState.positionList.data();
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
  FloodWalk(seeds, [&](int32_t slot, int32_t& fill) {
    const int32_t p = positions[slot];
    if (work[p] == kExpandedWall) return;
    work[p] = kExpandedWall;
    const int32_t direction = workState.fillDirection;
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

void CleanByCheckMode(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char checkMode,
                      char cleanedDump, Method method) {
  ReachFlood(grid, man);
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
    CleanRoundsFast(grid, width, height, man, cleanedDump);
    return;
  }
  bool boxWalled = CleanBoxesPlain(grid, width, height, man, cleanedDump);
  while (boxWalled) {
    if (man >= 0) ReachFlood(grid, man);
    boxWalled = CleanBoxesPlain(grid, width, height, man, cleanedDump);
  }
}

void ReleaseCleaningScratch() {
  std::vector<uint8_t>().swap(DeadEndCounters());
  std::vector<uint8_t>().swap(FrozenBoxCopy());
  ReleaseEngineScratch();
}
