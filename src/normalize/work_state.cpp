/*
 * Keeps one flood scratch per thread and moves a flood on one square at a time: SetUpWorkState
 * sizes the grid and the list, and each FloodStep expands one listed square and lists the free
 * neighbours it finds.
 */
#include "normalize/work_state.h"

#include <cstddef>

#include "platform/thread_scratch.h"

namespace {

constexpr uint8_t kReachedMark = 29;  // a wall kind: the flood never enters it twice

}  // namespace

WorkState& ThreadWorkState() {
  return ThreadScratch<WorkState>();
}

bool FloodStep(WorkState& w, int32_t slot, int32_t& fillIndex) {
  int32_t* positions = w.positionList.data();
  uint8_t* grid = w.workGrid.data();
  const int32_t p = positions[slot];
  const int32_t width = w.gridWidth;
  const int32_t target = w.floodTarget;
  if (p - 1 == target || p + 1 == target || p + width == target || p - width == target) {
    return true;
  }
  const int32_t direction = w.fillDirection;
  const int32_t neighbours[4] = {p - 1, p + 1, p - width, p + width};
  // No bounds are tested, so p must not lie on the grid's edge.
  for (int32_t q : neighbours) {
    // Free: no wall kind and no box; a target does not matter.
    if ((grid[q] & 0x3F) == 0) {
      // Marked when listed, not when expanded, so a square is listed once.
      grid[q] = kReachedMark;
      positions[fillIndex] = q;
      fillIndex += direction;
    }
  }
  return false;
}

void SetUpWorkState(WorkState& w, int32_t width, int32_t height, const CLevel* level) {
  const int64_t cells = int64_t{width} * int64_t{height};
  w.gridWidth = width;
  w.cellCount = static_cast<int32_t>(cells);
  w.floodTarget = -1;
  w.fillDirection = 1;
  w.currentLevel = level;
  // Slots kept from the last level hold their old values.
  w.workGrid.resize(static_cast<size_t>(cells));
  w.positionList.resize(static_cast<size_t>(cells));
}
