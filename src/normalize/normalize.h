// Canonical form of a level: cleaning, cropping and the smallest of eight symmetries.
#pragma once

#include <cstdint>

#include "normalize/canonical_form.h"
#include "normalize/cleaning.h"

class CLevel;

// The canonical form of the level, with its man or as the man-removed copy. checkMode:
// 0, 'E', 'T' or 'i'; cleanedDump: 0, 'd' or 'D'; normalizedDump: 0, 'n' or 'N'; their
// text is left in ThreadWorkState().dumpText. The level is not changed.
// Method::kPlain cleans with full passes and packs all eight orientations whole; the
// default, kFast, gives the same results (see cleaning.h), on bit boards when the level is
// small enough (small_board.h); kGrid always takes the byte grid.
CanonicalForm NormalizeLevel(const CLevel& level, ManChoice man, char checkMode,
                             char cleanedDump, char normalizedDump,
                             Method method = Method::kFast);

// Takes off the level what the strip mode asks (in place: matching reads the man's region
// in the stripped grid) and normalises it under the modes: the one recipe of the scan,
// the drawings and the level IDs.
CanonicalForm StripAndNormalize(CLevel& level, const FormModes& modes, ManChoice man);

// The square the normalisation starts from: the man's, negated for a form without him
// (cleaning floods from it either way and crops around it). Negative when the level has
// no man.
inline int32_t StartSquare(int32_t manPos, ManChoice man) {
  return man == ManChoice::kWithoutMan && manPos > 0 ? -manPos : manPos;
}

// Fills the form with orientation `code` of the cropped o x n form (man at row lt,
// column lr before turning, none when !withMan; crop at left/top) and a copy of its
// signature; both normalisation paths end with it.
void StoreNormalForm(CanonicalForm& form, bool withMan, int32_t code, int32_t o, int32_t n,
                     int64_t lt, int64_t lr, int32_t left, int32_t top,
                     const uint8_t* signature, int32_t signatureLength, int64_t cells);
