// Whether the man of a level can walk from one square to another.
#pragma once

#include <cstdint>

class CLevel;

// Length of the shortest walk over free squares (no wall, no box) of the level's own
// grid from start to goal: 0 when they are the same square, -1 when there is no walk
// or either square is not free.
int32_t ManRegionMatch(const CLevel& level, int32_t start, int32_t goal);
