// Level drawings for the HTML page: a grid of squares (outside, floor, wall, with boxes,
// targets and the man) and its SVG shapes in tile units, one path per kind of square so
// that a drawing costs a few hundred bytes and a handful of elements whatever its size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLevel;

// Square of a drawing: a base kind, plus box and target bits.
constexpr uint8_t kSquareOutside = 0;
constexpr uint8_t kSquareFloor = 1;
constexpr uint8_t kSquareWall = 2;
constexpr uint8_t kSquareKind = 3;  // mask of the base kind
constexpr uint8_t kSquareBox = 4;
constexpr uint8_t kSquareTarget = 8;

struct TileGrid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> squares;  // row by row
  int64_t man = -1;              // index of the man's square; -1: no man drawn
  std::vector<int64_t> otherMen;  // the squares of the other men drawn (several men)
  std::vector<int64_t> marked;    // squares a problem of the level concerns, ringed

  uint8_t At(int32_t row, int32_t column) const {
    return squares[static_cast<size_t>(int64_t{row} * width + column)];
  }
};

// Largest grid drawn; a larger level gets a note instead (a 2000 x 2000 level would take
// megabytes of shapes and no screen shows its squares).
constexpr int64_t kMaxDrawnSquares = int64_t{200} * 200;
// Largest drawing in bytes; a grid within the square limit whose shapes take more (a
// checkerboard of boxes, say) gets the note too.
constexpr size_t kMaxDrawingBytes = size_t{96} * 1024;

// The level as its file draws it: every row of its block and every column from the
// leftmost wall on, boxes and targets wherever they are drawn, the man where he stands.
// Squares that reach the edge of the block without crossing a wall are outside; the
// others, also rooms the man cannot enter, are floor.
TileGrid DrawnGrid(const CLevel& level);

// Marks the squares the level's problems as drawn concern (boxes frozen, cornered or out
// of reach, targets out of reach, where an open level reaches the edge) on its DrawnGrid.
void MarkProblemSquares(TileGrid& grid, const CLevel& level);

// A canonical form from its symbols (0 floor, 1 box, 2 target, 3 box on target, 4 wall,
// row by row), framed by a wall on every side; man is the index of his square in the
// symbols, -1 when there is none.
TileGrid SymbolGrid(const std::vector<uint8_t>& symbols, int32_t width, int32_t height,
                    int64_t man);

// The canonical form the run compares for the level: its boxes (-b) or boxes and
// targets (-t) cleared, cleaned, cropped and turned as the run's mode normalises it,
// without the man for a man-removed copy. `level` is a level as parsed; it is changed.
TileGrid CanonicalGrid(CLevel& level, int32_t stripMode, char checkMode, bool withoutMan);

// Appends the shapes of the grid in tile units (one unit per square, origin top left,
// for a viewBox of "0 0 width height"). Returns false and appends nothing when the grid
// passes kMaxDrawnSquares or its shapes pass kMaxDrawingBytes.
bool AppendTileShapes(std::string& out, const TileGrid& grid);

// The grid as level text, one line per row ('#' wall, ' ' floor, '_' outside, '$' box,
// '.' target, '*' box on target, '@' man, '+' man on target); for tests and messages.
std::string GridText(const TileGrid& grid);
