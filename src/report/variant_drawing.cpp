#include "report/variant_drawing.h"

#include <algorithm>
#include <climits>

#include "normalize/variant_form.h"
#include "report/text_pieces.h"

void PlaceOnA(const VariantPlacement& p, int32_t& row, int32_t& column) {
  // B's drawing to B's form, to A's form turned (B's square (r + dy, c + dx) lies on the
  // turned A's (r, c)), back to A's form and to A's drawing.
  row -= p.bCropTop + p.alignment.dy;
  column -= p.bCropLeft + p.alignment.dx;
  UnorientSquare(p.aWidth, p.aHeight, p.alignment.orientation, row, column);
  row += p.aCropTop;
  column += p.aCropLeft;
}

TileGrid TurnToA(const TileGrid& b, const VariantPlacement& placement, int32_t& originRow,
                 int32_t& originColumn) {
  TileGrid turned;
  originRow = 1;
  originColumn = 1;
  if (b.width <= 0 || b.height <= 0) return turned;
  // A turn maps the grid's corners onto the corners of the turned grid.
  int32_t top = INT32_MAX, left = INT32_MAX, bottom = INT32_MIN, right = INT32_MIN;
  for (int32_t r : {1, b.height}) {
    for (int32_t c : {1, b.width}) {
      int32_t row = r;
      int32_t column = c;
      PlaceOnA(placement, row, column);
      top = std::min(top, row), bottom = std::max(bottom, row);
      left = std::min(left, column), right = std::max(right, column);
    }
  }
  turned.width = right - left + 1;
  turned.height = bottom - top + 1;
  turned.squares.assign(static_cast<size_t>(turned.width) * static_cast<size_t>(turned.height),
                        kSquareOutside);
  auto place = [&](int64_t square) {
    int32_t row = static_cast<int32_t>(square / b.width) + 1;
    int32_t column = static_cast<int32_t>(square % b.width) + 1;
    PlaceOnA(placement, row, column);
    return int64_t{row - top} * turned.width + (column - left);
  };
  for (int64_t i = 0; i < static_cast<int64_t>(b.squares.size()); ++i) {
    turned.squares[static_cast<size_t>(place(i))] = b.squares[static_cast<size_t>(i)];
  }
  if (b.man >= 0) turned.man = place(b.man);
  for (int64_t other : b.otherMen) turned.otherMen.push_back(place(other));
  for (int64_t marked : b.marked) turned.marked.push_back(place(marked));
  originRow = top;
  originColumn = left;
  return turned;
}

namespace {

// Appends n + 0.08 in tile units: n.08, or for a negative n -(|n| - 1).92.
void AppendInset(std::string& out, int32_t n) {
  if (n >= 0) {
    AppendInt(out, n);
    out += ".08";
  } else {
    out += '-';
    AppendInt(out, -n - 1);
    out += ".92";
  }
}

}  // namespace

void AppendChangeOutlines(std::string& out, const std::vector<VariantChange>& changes,
                          int32_t originRow, int32_t originColumn) {
  for (const VariantChange& change : changes) {
    out += "<rect class=\"v\" x=\"";
    AppendInset(out, change.col - originColumn);
    out += "\" y=\"";
    AppendInset(out, change.row - originRow);
    out += "\" width=\".84\" height=\".84\"/>";
  }
}
