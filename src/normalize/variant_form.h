// The variant form of a level: its cleaned and cropped grid as the duplicate search
// compares it, before the choice of orientation, with what is needed to compare it with
// another level square by square and to name a square in the level's own drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "normalize/canonical_form.h"

// What a square of a variant form holds. The man is not part of it: his square counts
// as floor or target.
enum VariantSquare : uint8_t {
  kVariantFloor = 0,
  kVariantBox = 1,
  kVariantTarget = 2,
  kVariantBoxOnTarget = 3,
  kVariantWall = 4,
};

// The level character of a square (' ', '$', '.', '*', '#').
char VariantSquareChar(uint8_t square);

// The eight orientations: bit 2 transposes (row and column swap), then bit 0 reverses
// the rows and bit 1 the columns. Orientation 0 is the grid as it is.
struct VariantGrid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> cells;  // width * height squares, row by row
  int32_t man = -1;            // index into cells, -1 for none

  uint8_t At(int32_t row, int32_t column) const {
    return cells[static_cast<size_t>(row) * static_cast<size_t>(width) +
                 static_cast<size_t>(column)];
  }
};

// The grid in orientation o (the man follows).
VariantGrid Orient(const VariantGrid& grid, int32_t o);
// The same into `out` (not `grid`), keeping the room its cells already have.
void OrientInto(const VariantGrid& grid, int32_t o, VariantGrid& out);

// Where square (row, column) of a grid of the given size lands in orientation o.
inline void OrientSquare(int32_t width, int32_t height, int32_t o, int32_t& row, int32_t& column) {
  int32_t w = width;
  int32_t h = height;
  if ((o & 4) != 0) {
    std::swap(row, column);
    std::swap(w, h);
  }
  if ((o & 1) != 0) row = h - 1 - row;
  if ((o & 2) != 0) column = w - 1 - column;
}

// Where square (row, column) of a grid in orientation o came from in the grid itself
// (width and height are those of the grid before orienting).
inline void UnorientSquare(int32_t width, int32_t height, int32_t o, int32_t& row, int32_t& column) {
  const int32_t w = (o & 4) != 0 ? height : width;  // the oriented grid's size
  const int32_t h = (o & 4) != 0 ? width : height;
  if ((o & 2) != 0) column = w - 1 - column;
  if ((o & 1) != 0) row = h - 1 - row;
  if ((o & 4) != 0) std::swap(row, column);
}

// The squares the man reaches without pushing (floor and target squares joined to his
// own), one byte per square, 1 for reached. All zero without a man, or when his square
// is not free (under -T only targets are left).
std::vector<uint8_t> ManRegion(const VariantGrid& grid);

// A level's variant form: the grid cropped in the level's own orientation, and the
// crop's place in the level's grid (whose row r and column c are row r and column c of
// the level's drawing, counted from 1: row 1 is its first line, column 1 its first
// column once the margin common to its lines is removed).
struct VariantForm {
  VariantGrid grid;
  int32_t cropLeft = 0;
  int32_t cropTop = 0;
};

// Where a normalisation that has the cleaned crop at hand leaves it as the variant form
// (MakeVariantForm's, without decoding the signature): `made` says it did (the bit
// boards of small levels do; the byte grid does not).
// With `formOnly` no canonical form is wanted: where the normaliser makes the variant
// form, it stops there, and the canonical form it returns has no signature.
struct VariantFormOut {
  VariantForm* form = nullptr;
  bool made = false;
  bool formOnly = false;
};

// The variant form from a canonical form (made under checkMode: the strip of boxes or
// targets and the check mode act through the normalisation). The canonical grid is the
// cropped grid in the form's orientation, so the variant form is the canonical grid
// turned back. Under -T only targets are left and the form has no man. Empty (width 0)
// when the signature does not decode.
VariantForm MakeVariantForm(const CanonicalForm& form, char checkMode);
// The same into `out`, whose buffers are reused.
void MakeVariantFormInto(const CanonicalForm& form, char checkMode, VariantForm& out);
