// The drawings of a pair of variants on the HTML page: the later level A as its file
// draws it, the earlier level B turned and moved to lie on A as at the alignment that
// gives the distance, and the changed squares outlined on both. Squares are placed by
// A's drawing: row and column counted from 1, as the pair's changes name them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/level_drawing.h"
#include "search/variant_search.h"

// Where square (row, column) of B's drawing (from 1) lies in A's drawing.
void PlaceOnA(const VariantPlacement& placement, int32_t& row, int32_t& column);

// B's drawn grid turned to A's orientation; origin receives the place in A's drawing of
// the turned grid's top left square.
TileGrid TurnToA(const TileGrid& b, const VariantPlacement& placement, int32_t& originRow,
                 int32_t& originColumn);

// Appends one outline (a <rect class="v">) per changed square, for a drawing whose top
// left square lies at the origin in A's drawing. A square past the drawing's own grid
// is outlined too: the page shows both drawings over the same squares.
void AppendChangeOutlines(std::string& out, const std::vector<VariantChange>& changes,
                          int32_t originRow, int32_t originColumn);
