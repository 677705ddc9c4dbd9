// The fast path of normalisation for small levels: the framed grid held as bit boards
// (one bit a square, one board per property), so that the reach flood, the dead-end
// filling, the frozen-box rule and the crop are word operations.
#pragma once

#include <cstdint>

#include "normalize/canonical_form.h"

class CLevel;

// Largest framed grid (cells) the bit boards hold; its width and height must be below 64.
constexpr int64_t kSmallBoardCells = 512;

// Normalises the level as NormalizeLevel does (the same form into `form`, the same dump
// text in the thread's work state) and returns true; or returns false, having changed
// nothing, for a level the boards do not take: a grid too large,
// cells other than the level builder's, a man position outside the grid, or check mode
// 'i', whose wall removal only the byte grid knows.
bool NormalizeSmallLevel(const CLevel& level, ManChoice man, char checkMode, char cleanedDump,
                         char normalizedDump, CanonicalForm& form);
