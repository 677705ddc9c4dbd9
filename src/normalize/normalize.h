// Canonical form of a level: cleaning, cropping and the smallest of eight symmetries.
#pragma once

#include "normalize/cleaning.h"

class CLevel;

// Fills normWidth, normHeight, normMan, signatureLength, orientation, cropLeft, cropTop,
// signature and adds to boxTargetBalance. checkMode: 0, 'E', 'T' or 'i'; cleanedDump:
// 0, 'd' or 'D'; normalizedDump: 0, 'n' or 'N'. Returns whether cleaning moved the man.
// Method::kPlain cleans with full passes and packs all eight orientations whole; the
// default, kFast, gives the same results (see cleaning.h), on bit boards when the level is
// small enough (small_board.h); kGrid always takes the byte grid.
bool NormalizeLevel(CLevel& level, char checkMode, char cleanedDump, char normalizedDump,
                    Method method = Method::kFast);

// Stores orientation `code` of the cropped o x n form (man at row lt, column lr before
// turning, crop at left/top) and its signature in the level; both normalisation paths
// end with it.
void StoreNormalForm(CLevel& level, int32_t code, int32_t o, int32_t n, int64_t lt, int64_t lr,
                     int32_t left, int32_t top, const uint8_t* signature,
                     int32_t signatureLength, int64_t cells);
