// Two variant forms laid over each other: the distance at one alignment, the squares
// that differ, whether the men's regions meet, and the differences in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "normalize/variant_form.h"
#include "search/variant_store.h"

// B laid over A turned to `orientation` (see Orient): B's square (r + dy, c + dx) lies on
// the turned A's square (r, c). Squares outside a grid count as wall.
struct VariantAlignment {
  int32_t orientation = 0;
  int32_t dy = 0;
  int32_t dx = 0;

  auto operator<=>(const VariantAlignment&) const = default;
};

// The number of squares that differ between the turned A and B at offset (dy, dx), over
// the union of the two grids; counting stops at limit + 1.
int32_t AlignmentDistance(const VariantGrid& turnedA, const VariantGrid& b, int32_t dy, int32_t dx,
                          int32_t limit);

// Whether the man's region in the turned A and B's meet at offset (dy, dx) (regions of
// ManRegion, in the grids' own squares).
bool RegionsOverlap(const VariantGrid& turnedA, const std::vector<uint8_t>& regionA,
                    const VariantGrid& b, const std::vector<uint8_t>& regionB, int32_t dy,
                    int32_t dx);

// One square that differs: its row and column in A's drawing (counted from 1; a square
// B has beyond A's drawing gets a row or column outside it) and what A and B hold there.
struct VariantChange {
  int32_t row = 0;
  int32_t col = 0;
  uint8_t a = kVariantWall;
  uint8_t b = kVariantWall;

  auto operator<=>(const VariantChange&) const = default;
};

// The squares that differ at the alignment, in reading order of A's drawing.
std::vector<VariantChange> ChangedSquares(const VariantForm& a, const VariantGrid& b,
                                          const VariantAlignment& alignment);
// The same with A's grid already turned to the alignment's orientation.
std::vector<VariantChange> ChangedSquares(const VariantForm& a, const VariantGrid& turnedA,
                                          const VariantGrid& b, const VariantAlignment& alignment);

// The same with B as the store keeps it and the turned A's rows as words
// (VariantStore::RowWords), where VariantStore::DistanceFits says they fit.
std::vector<VariantChange> ChangedSquares(const VariantForm& a, const uint64_t* turnedRows,
                                          int32_t turnedHeight, int32_t turnedWidth,
                                          const StoredLevel& b, const VariantAlignment& alignment);

// The differences in words, as A (the later level) differs from B: boxes and targets
// added, removed or moved, squares walled, walls opened or moved, and the man starting
// in another room. Each rule of the table in variant_compare.cpp gives at most one label,
// in the table's order.
std::vector<std::string> VariantLabels(const std::vector<VariantChange>& changes, bool sameRegion);
