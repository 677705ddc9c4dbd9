/*
 * Finds the shortest walk by a breadth-first flood, one generation of squares per step, over a
 * scratch copy of the grid in the thread's work state, so the level itself stays unchanged.
 */
#include "search/man_region.h"

#include "levels/level.h"
#include "normalize/work_state.h"

namespace {

constexpr uint8_t kReached = 29;

bool IsFree(const CLevel& level, int32_t square) {
  return square >= 0 && static_cast<size_t>(square) < level.cells.size() &&
         (level.cells[static_cast<size_t>(square)] & 0x3F) == 0;
}

}  // namespace

int32_t ManRegionMatch(const CLevel& level, int32_t start, int32_t goal) {
  if (level.cells.empty()) return -1;
  if (!IsFree(level, goal) || !IsFree(level, start)) return -1;
  if (start == goal) return 0;

  WorkState& w = ThreadWorkState();
  const int32_t cellCount = static_cast<int32_t>(level.cells.size());
  w.floodTarget = goal;
  w.gridWidth = level.width;
  w.cellCount = cellCount;
  w.workGrid.assign(level.cells.begin(), level.cells.end());
  w.positionList.assign(static_cast<size_t>(cellCount), 0);

  int32_t generation = 1;
  int32_t result = -1;
  w.positionList[0] = start;
  w.workGrid[static_cast<size_t>(start)] = kReached;
  int32_t lowCount = 1;
  // Generations alternate between the low end of the list (written upwards) and the high
  // end (written downwards), so two consecutive generations share one list.
  while (lowCount > 0 && result < 0) {
    ++generation;
    w.fillDirection = -1;
    int32_t fill = cellCount - 1;
    for (int32_t slot = lowCount - 1; slot >= 0; --slot) {
      if (FloodStep(w, slot, fill)) {
        // The start alone is generation 1, so a goal hit in the first pass, at generation 2, gives
        // a length of 1.
        result = generation - 1;
        break;
      }
    }
    if (result >= 0) break;
    ++generation;
    // The low generation is used up, so the next one may overwrite its slots from 0.
    lowCount = 0;
    w.fillDirection = 1;
    // No slot was written at the high end: the flood has run dry and the result stays -1.
    if (fill == cellCount - 1) break;
    for (int32_t slot = fill + 1; slot < cellCount; ++slot) {
      if (FloodStep(w, slot, lowCount)) {
        result = generation - 1;
        break;
      }
    }
  }
  w.floodTarget = -1;
  w.Trim(cellCount);
  return result;
}
