/*
 * Turns a level into a grid of squares and the grid into SVG shapes or plain text. DrawnGrid takes
 * the squares of a level as it stands, while CanonicalGrid takes them from its normalized form and
 * builds the grid through SymbolGrid. MarkProblemSquares may then add marks to a grid from
 * DrawnGrid, before AppendTileShapes draws it; GridText does not show them. The men and the marks
 * are held as row * grid.width + column, so these indexes mean nothing without the width of their
 * own grid.
 */
#include "report/level_drawing.h"

#include <algorithm>

#include "levels/level.h"
#include "normalize/level_problems.h"
#include "normalize/normalize.h"
#include "normalize/signature.h"
#include "report/text_pieces.h"

namespace {

// Horizontal runs of squares of one base kind, as "Mx yhnv1h-nz" rectangles.
void AppendRuns(std::string& out, const TileGrid& grid, uint8_t kind) {
  for (int32_t row = 0; row < grid.height; ++row) {
    int32_t column = 0;
    while (column < grid.width) {
      if ((grid.At(row, column) & kSquareKind) != kind) {
        ++column;
        continue;
      }
      const int32_t start = column;
      while (column < grid.width && (grid.At(row, column) & kSquareKind) == kind) ++column;
      // Squares 3 to 5 of row 2 give start 3 and n 3, hence "M3 2h3v1h-3z": one rectangle instead
      // of three, which keeps the path short.
      const int32_t n = column - start;
      out += 'M';
      AppendInt(out, start);
      out += ' ';
      AppendInt(out, row);
      out += 'h';
      AppendInt(out, n);
      out += "v1h-";
      AppendInt(out, n);
      out += 'z';
    }
  }
}

// One small shape per square whose bits match `bits` exactly (box, target): its path
// text is `shape` drawn from the square's top left corner plus the offset.
void AppendMarks(std::string& out, const TileGrid& grid, uint8_t bits, const char* offsetX,
                 const char* offsetY, const char* shape) {
  const uint8_t mask = kSquareBox | kSquareTarget;
  for (int32_t row = 0; row < grid.height; ++row) {
    for (int32_t column = 0; column < grid.width; ++column) {
      // Both bits are compared, so a box on a target matches neither the box nor the target pass
      // and is drawn once, by the pass that asks for both.
      if ((grid.At(row, column) & mask) != bits) continue;
      // The offset is text that starts with its decimal point and directly follows the integer: a
      // box in column 4 of row 1 starts at "M4.12 1.12".
      out += 'M';
      AppendInt(out, column);
      out += offsetX;
      out += ' ';
      AppendInt(out, row);
      out += offsetY;
      out += shape;
    }
  }
}

void AppendPath(std::string& out, const char* cssClass, const std::string& d) {
  if (d.empty()) return;
  out += "<path class=\"";
  out += cssClass;
  out += "\" d=\"";
  out += d;
  out += "\"/>";
}

}  // namespace

// Copies the level without its one-square frame, telling floor from outside by a flood fill that
// starts at the frame. A level with no room inside the frame, or with fewer cells than its size
// asks for, gives the grid as constructed.
TileGrid DrawnGrid(const CLevel& level) {
  TileGrid grid;
  const int32_t fw = level.width;
  const int32_t fh = level.height;
  if (fw < 3 || fh < 3 || static_cast<int64_t>(level.cells.size()) < int64_t{fw} * fh) {
    return grid;
  }
  const int64_t count = int64_t{fw} * fh;
  // Outside: what the frame reaches through squares without a wall.
  std::vector<uint8_t> outside(static_cast<size_t>(count), 0);
  std::vector<int64_t> stack;
  auto open = [&](int64_t i) { return (level.cells[static_cast<size_t>(i)] & kWallMask) == 0; };
  for (int64_t i = 0; i < count; ++i) {
    if (level.cells[static_cast<size_t>(i)] != kFrame) continue;
    // A square is flagged when it is pushed, not when it is popped, so it enters the stack once at
    // most and the fill ends.
    outside[static_cast<size_t>(i)] = 1;
    stack.push_back(i);
  }
  while (!stack.empty()) {
    const int64_t p = stack.back();
    stack.pop_back();
    const int64_t column = p % fw;
    // Left and right need the column test because p - 1 at column 0 is the last square of the row
    // above. Steps up and down leave the array instead, which the range test on q catches.
    const int64_t next[4] = {column > 0 ? p - 1 : -1, column + 1 < fw ? p + 1 : -1, p - fw, p + fw};
    for (int64_t q : next) {
      if (q < 0 || q >= count || outside[static_cast<size_t>(q)] || !open(q)) continue;
      outside[static_cast<size_t>(q)] = 1;
      stack.push_back(q);
    }
  }

  grid.width = fw - 2;
  grid.height = fh - 2;
  grid.squares.resize(static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height));
  for (int32_t row = 0; row < grid.height; ++row) {
    for (int32_t column = 0; column < grid.width; ++column) {
      // The + 1 on both axes steps over the frame: with fw 7, drawn square (0, 0) is cell 8.
      const size_t from = static_cast<size_t>(int64_t{row + 1} * fw + column + 1);
      const uint8_t cell = level.cells[from];
      uint8_t square = (cell & kWallMask) != 0 ? kSquareWall
                       : outside[from]         ? kSquareOutside
                                               : kSquareFloor;
      // A wall keeps its kind alone, so box or target bits in the same cell are not drawn.
      if ((cell & kWallMask) == 0) {
        if (cell & kBox) square |= kSquareBox;
        if (cell & kTarget) square |= kSquareTarget;
      }
      grid.squares[static_cast<size_t>(int64_t{row} * grid.width + column)] = square;
    }
  }
  // Every man as drawn: the one compared, and the others of a level with several.
  for (int32_t other : level.men) {
    // The compared man is left out here because grid.man holds him.
    if (other == level.manPos || other < 0 || other >= count) continue;
    grid.otherMen.push_back(int64_t{other / fw - 1} * grid.width + other % fw - 1);
  }
  const int64_t man = level.manPos;
  if (man > 0 && man < count) {
    const int64_t row = man / fw - 1;
    const int64_t column = man % fw - 1;
    // A man on the frame gets row or column -1, or one equal to the grid's height or width, and is
    // not drawn. With fw 7, position 16 is row 1, column 1 inside the frame, so index 6 in the
    // grid 5 wide.
    if (row >= 0 && row < grid.height && column >= 0 && column < grid.width) {
      grid.man = row * grid.width + column;
    }
  }
  return grid;
}

// The grid must come from DrawnGrid for this same level, since squares are converted by taking off
// the frame. Those on the frame have no place in the grid and are dropped.
void MarkProblemSquares(TileGrid& grid, const CLevel& level) {
  const LevelProblems found = FindLevelProblems(level);
  const int32_t fw = level.width;
  for (const FoundProblem& p : found.list) {
    if (p.kind == ProblemKind::kSeveralMen) continue;  // every man is drawn
    for (int32_t square : p.squares) {
      const int64_t row = square / fw - 1;
      const int64_t column = square % fw - 1;
      if (row < 0 || row >= grid.height || column < 0 || column >= grid.width) continue;
      grid.marked.push_back(row * grid.width + column);
    }
  }
}

// Surrounds the symbols with a ring of wall, so the grid is two larger each way. Symbols 0 to 3
// are floor, with bit 1 for a box and bit 2 for a target; higher values are wall.
TileGrid SymbolGrid(const std::vector<uint8_t>& symbols, int32_t width, int32_t height,
                    int64_t man) {
  TileGrid grid;
  if (width < 0 || height < 0 || static_cast<int64_t>(symbols.size()) < int64_t{width} * height) {
    return grid;
  }
  grid.width = width + 2;
  grid.height = height + 2;
  grid.squares.assign(static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height),
                      kSquareWall);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const uint8_t symbol = symbols[static_cast<size_t>(int64_t{row} * width + column)];
      uint8_t square = kSquareWall;
      if (symbol < 4) {
        square = kSquareFloor;
        if (symbol & 1) square |= kSquareBox;
        if (symbol & 2) square |= kSquareTarget;
      }
      grid.squares[static_cast<size_t>(int64_t{row + 1} * grid.width + column + 1)] = square;
    }
  }
  // In a form 3 wide and 2 high, man 4 is row 1, column 1, and becomes 2 * 5 + 2 = 12. With a zero
  // width the range is empty, so the division is not reached.
  if (man >= 0 && man < int64_t{width} * height) {
    grid.man = (man / width + 1) * grid.width + man % width + 1;
  }
  return grid;
}

TileGrid CanonicalGrid(CLevel& level, int32_t stripMode, char checkMode, bool withoutMan) {
  // The same recipe as the entry of the level was made with.
  const FormModes modes{static_cast<StripMode>(stripMode), static_cast<CheckMode>(checkMode)};
  const CanonicalForm form =
      StripAndNormalize(level, modes, withoutMan ? ManChoice::kWithoutMan : ManChoice::kWithMan);
  const FormKey& key = form.key;
  const int64_t count = int64_t{key.width} * key.height;
  // A negative count would turn into a huge size_t, so it is clamped here, before the test below
  // rejects it.
  std::vector<uint8_t> symbols(static_cast<size_t>(count > 0 ? count : 0));
  if (!key.signature || count <= 0 ||
      !UnpackSignature(key.signature, key.length, count, symbols.data())) {
    return TileGrid();
  }
  return SymbolGrid(symbols, key.width, key.height, key.man);
}

// Appends the shapes in painting order, later ones covering earlier ones: ground, targets, boxes,
// men, marks. Outside squares get no shape and show the background. On false, out is as it was
// before the call.
bool AppendTileShapes(std::string& out, const TileGrid& grid) {
  const int64_t squares = int64_t{grid.width} * grid.height;
  if (squares <= 0 || squares > kMaxDrawnSquares) return false;
  const size_t start = out.size();
  std::string d;
  AppendRuns(d, grid, kSquareFloor);
  AppendPath(out, "f", d);
  d.clear();
  AppendRuns(d, grid, kSquareWall);
  AppendPath(out, "w", d);
  d.clear();
  // A target is a diamond in the middle of its square, its corners showing past the man; a box a
  // square inset from its edges, in another colour when it stands on a target.
  AppendMarks(d, grid, kSquareTarget, ".5", ".16", "l.34.34-.34.34-.34-.34z");
  AppendPath(out, "t", d);
  d.clear();
  AppendMarks(d, grid, kSquareBox, ".12", ".12", "h.76v.76h-.76z");
  AppendPath(out, "b", d);
  d.clear();
  AppendMarks(d, grid, kSquareBox | kSquareTarget, ".12", ".12", "h.76v.76h-.76z");
  AppendPath(out, "B", d);
  // A man on a target is ringed in the target's colour, so the two never look alike.
  auto man = [&](int64_t square) {
    // An index outside the grid draws nothing, which covers a grid without a man.
    if (square < 0 || square >= squares) return;
    const bool onTarget = (grid.squares[static_cast<size_t>(square)] & kSquareTarget) != 0;
    out += onTarget ? "<circle class=\"M\" cx=\"" : "<circle class=\"m\" cx=\"";
    AppendInt(out, square % grid.width);
    out += ".5\" cy=\"";
    AppendInt(out, square / grid.width);
    out += ".5\" r=\".26\"/>";
  };
  for (int64_t other : grid.otherMen) man(other);
  man(grid.man);
  if (!grid.marked.empty()) {
    d.clear();
    for (int64_t square : grid.marked) {
      if (square < 0 || square >= squares) continue;
      d += 'M';
      AppendInt(d, square % grid.width);
      d += ".06 ";
      AppendInt(d, square / grid.width);
      d += ".06h.88v.88h-.88z";
    }
    AppendPath(out, "x", d);
  }
  // The size in bytes is known only once the shapes are written, so a drawing that is too long is
  // cut off again.
  if (out.size() - start > kMaxDrawingBytes) {
    out.resize(start);
    return false;
  }
  return true;
}

// Writes one character per square and a line break after each row, the last included.
std::string GridText(const TileGrid& grid) {
  std::string text;
  for (int32_t row = 0; row < grid.height; ++row) {
    for (int32_t column = 0; column < grid.width; ++column) {
      const int64_t index = int64_t{row} * grid.width + column;
      const uint8_t square = grid.At(row, column);
      const bool box = square & kSquareBox;
      const bool target = square & kSquareTarget;
      char c = (square & kSquareKind) == kSquareWall      ? '#'
               : (square & kSquareKind) == kSquareOutside ? '_'
                                                          : ' ';
      const bool other =
          std::find(grid.otherMen.begin(), grid.otherMen.end(), index) != grid.otherMen.end();
      // The man is tested first, so he hides a box on his square; a target still shows, as '+'.
      if (index == grid.man || other) {
        c = target ? '+' : '@';
      } else if (box) {
        c = target ? '*' : '$';
      } else if (target) {
        c = '.';
      }
      text += c;
    }
    text += '\n';
  }
  return text;
}
