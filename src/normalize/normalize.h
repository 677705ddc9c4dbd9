// Canonical form of a level: cleaning, cropping and the smallest of eight symmetries.
#pragma once

#include <cstdint>

#include "normalize/canonical_form.h"

class CLevel;
struct OrientationScratch;
struct VariantFormOut;
struct WorkState;

// kFast normalises a small level on bit boards (small_board.h) and any other on the byte
// grid; kGrid always takes the byte grid. Both give the same results.
enum class Method { kFast, kGrid };

// The canonical form of the level, with its man or as the man-removed copy. checkMode:
// 0, 'E', 'T' or 'i'; cleanedDump: 0, 'd' or 'D'; normalizedDump: 0, 'n' or 'N'; their
// text is left in ThreadWorkState().dumpText. The level is not changed. With `variant`,
// the level's variant form too where the path at hand has it (see VariantFormOut).
CanonicalForm NormalizeLevel(const CLevel& level, ManChoice man, char checkMode, char cleanedDump,
                             char normalizedDump, Method method = Method::kFast,
                             VariantFormOut* variant = nullptr);

// Takes off the level what the strip mode asks (in place: matching reads the man's region
// in the stripped grid) and normalises it under the modes: the one recipe of the scan,
// the drawings and the level IDs.
CanonicalForm StripAndNormalize(CLevel& level, const FormModes& modes, ManChoice man,
                                VariantFormOut* variant = nullptr);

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
                     int64_t lt, int64_t lr, int32_t left, int32_t top, const uint8_t* signature,
                     int32_t signatureLength, int64_t cells);

// The choice among the eight orientations: the code, and the signature (in the scratch)
// and its length.
struct OrientationChoice {
  int32_t code = 0;
  int32_t length = 0;
  const uint8_t* signature = nullptr;
};

// The two steps that the byte-grid normalisation is given: cleaning by check mode (as
// cleaning.h's CleanByCheckMode, in the work state), and the choice of orientation of the
// cropped o x n grid of symbols, the man at row lt and column lr.
struct GridMethod {
  void (*clean)(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                char checkMode, char cleanedDump);
  OrientationChoice (*choose)(uint8_t* grid, int32_t o, int32_t n, int64_t lr, int64_t lt,
                              OrientationScratch& s);
};

// NormalizeLevel on the byte grid with the given steps: NormalizeLevel gives the worklist
// cleaning and the pruned choice, the tests' reference (tests/support/plain_normalize.*)
// the plain ones.
CanonicalForm NormalizeOnGrid(const CLevel& level, ManChoice man, char checkMode, char cleanedDump,
                              char normalizedDump, const GridMethod& method);
