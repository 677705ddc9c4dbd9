// The reference normalisation of the tests: cleaning by full passes over the grid, as
// the rules are written, and every one of the eight orientations packed whole.
// NormalizeLevel (worklists, bit boards, pruned packing) must give the same forms, grids,
// men, counts and reports: the normalisation differential test and the level file fuzz
// target compare them.
#pragma once

#include <cstdint>

#include "normalize/normalize.h"

class CLevel;

// cleaning.h's FillDeadEnds, CleanBoxes and CleanByCheckMode by full passes, in the
// calling thread's work state (set up by SetUpWorkState).
int32_t PlainFillDeadEnds(uint8_t* grid, int32_t width, int32_t height, int32_t& man);
bool PlainCleanBoxes(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char option);
void PlainCleanByCheckMode(uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                           char checkMode, char cleanedDump);

// NormalizeLevel by the plain steps, always on the byte grid.
CanonicalForm NormalizePlain(const CLevel& level, ManChoice man, char checkMode, char cleanedDump,
                             char normalizedDump);
