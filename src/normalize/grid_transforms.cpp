// The turns of a grid and the level dumps of -d/-D/-n/-N.
#include "normalize/grid_transforms.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "levels/level.h"
#include "normalize/signature.h"

// Swaps row i with row height - 1 - i, so only half the rows are walked: with height 5, rows 0 and
// 4 and rows 1 and 3 trade places and row 2 stays. Going further would undo the swaps.
void FlipRows(uint8_t* grid, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(width);
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* top = grid + static_cast<size_t>(i) * stride;
    uint8_t* bottom = grid + static_cast<size_t>(height - 1 - i) * stride;
    std::swap_ranges(top, top + stride, bottom);
  }
}

void MirrorRows(uint8_t* grid, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(width);
  for (int32_t i = 0; i < height; ++i) {
    uint8_t* row = grid + static_cast<size_t>(i) * stride;
    std::reverse(row, row + stride);
  }
}

void Transpose(const uint8_t* grid, int32_t width, int32_t height, uint8_t* out) {
  // Source row k becomes column k of the result, whose rows are `height` cells long.
  const size_t outWidth = static_cast<size_t>(height);
  for (int32_t k = 0; k < height; ++k) {
    const uint8_t* row = grid + static_cast<size_t>(k) * static_cast<size_t>(width);
    uint8_t* column = out + k;
    // One step down a result column is outWidth bytes. In a 3 x 2 grid, row 0, column 2 (index 2)
    // lands at 2 * 2 + 0 = 4.
    for (int32_t i = 0; i < width; ++i) column[static_cast<size_t>(i) * outWidth] = row[i];
  }
}

void AntiTranspose(const uint8_t* grid, int32_t width, int32_t height, uint8_t* out) {
  // Source row k becomes column height - 1 - k of the result, read from its end.
  const size_t outWidth = static_cast<size_t>(height);
  for (int32_t k = 0; k < height; ++k) {
    const uint8_t* row = grid + static_cast<size_t>(k) * static_cast<size_t>(width);
    uint8_t* column = out + (height - 1 - k);
    for (int32_t i = 0; i < width; ++i) {
      // In the same 3 x 2 grid, index 2 is read at i = 0 and lands at index 1, the end of the
      // first result row.
      column[static_cast<size_t>(i) * outWidth] = row[width - 1 - i];
    }
  }
}

void DumpLevel(std::string& out, const uint8_t* grid, int32_t width, int32_t height,
               int32_t manColumn, int32_t manRow, bool markCleaned) {
  const int64_t man = int64_t{manRow} * width + manColumn;
  // The outermost rows and columns are the frame and are left out.
  for (int32_t row = 1; row < height - 1; ++row) {
    const int64_t rowStart = int64_t{row} * width;
    for (int32_t column = 1; column < width - 1; ++column) {
      const int64_t index = rowStart + column;
      const uint8_t b = grid[index];
      char c = (b & kTarget) != 0 ? '.' : ' ';
      if ((b & kBox) != 0) c = c == ' ' ? '$' : '*';
      // Tested before the wall bits, so the man shows even on a square marked as wall.
      if (index == man) {
        c = c == ' ' ? '@' : '+';
      } else if ((b & kWallMask) != 0) {
        // A wall replaces any target or box character. The whole byte must equal kCleanedWall to
        // give 'X'.
        c = markCleaned && b == kCleanedWall ? 'X' : '#';
      }
      out.push_back(c);
    }
    out.push_back('\n');
  }
}

void DumpNormalized(std::string& out, const CLevel& level, const uint8_t* grid, int32_t manPos,
                    char option) {
  if (manPos < 0 || option == 0) return;
  // Three ints of at most 11 characters and the fixed text need 58 bytes with the terminator.
  char heading[96];
  std::snprintf(heading, sizeof heading, "Normalized level %d (%d - %d)\n", level.levelNumber,
                level.firstLine, level.lastLine);
  out += heading;
  // With width 10, manPos 34 splits into column 4 and row 3.
  DumpLevel(out, grid, level.width, level.height, manPos % level.width, manPos / level.width,
            option == 'N');
}
