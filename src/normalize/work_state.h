// Process-wide scratch of the floods, shared by cleaning and the man-position test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLevel;

struct WorkState {
  std::vector<uint8_t> workGrid;      // scratch copy of the current grid
  std::vector<int32_t> positionList;  // flood queue and box candidate list
  int32_t floodTarget = -1;           // a FloodStep next to it stops at once
  int32_t fillDirection = 1;          // +1 or -1
  int32_t gridWidth = 0;
  int32_t cellCount = 0;
  const CLevel* currentLevel = nullptr;
  // The -d/-D/-n/-N text of the level being normalised (cleared when NormalizeLevel
  // starts); the caller takes it from here, since the normaliser never prints.
  std::string dumpText;
};

extern WorkState workState;

// Expands the square in the given slot of the position list: true when the flood target
// is its neighbour; otherwise marks its free neighbours (left, right, up, down) 29 in the
// work grid and writes them at the fill index, which advances by the fill direction.
bool FloodStep(int32_t slot, int32_t& fillIndex);

// Sets the work state for a grid of width x height cells: row stride, cell count, flood
// target -1, a work grid and a position list of one slot per cell (new slots 0), and the
// level named in reports (may be null). Buffers keep their capacity between levels.
void SetUpWorkState(int32_t width, int32_t height, const CLevel* level);

// Releases the work grid (it is empty afterwards; its capacity is kept for the next
// level).
void ReleaseWorkGrid();
