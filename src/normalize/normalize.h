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
