#include "search/level_entry.h"

#include <climits>

namespace {

// a - b without overflow; clipped to the int range in the unlikely event it does not fit.
int Difference(int32_t a, int32_t b) {
  int64_t d = static_cast<int64_t>(a) - b;
  if (d > INT_MAX) return INT_MAX;
  if (d < -INT_MAX) return -INT_MAX;
  return static_cast<int>(d);
}

}  // namespace

int CompareEntries(const LevelEntry& a, const LevelEntry& b) {
  // The three integers decide most comparisons before any signature byte is read.
  if (a.signatureLength != b.signatureLength)
    return Difference(a.signatureLength, b.signatureLength);
  if (a.normWidth != b.normWidth) return Difference(a.normWidth, b.normWidth);
  if (a.normHeight != b.normHeight) return Difference(a.normHeight, b.normHeight);
  const uint8_t* sa = a.signature.get();
  const uint8_t* sb = b.signature.get();
  for (int32_t i = 0; i < a.signatureLength; ++i) {
    if (sa[i] != sb[i]) return sa[i] < sb[i] ? -1 : 1;
  }
  return 0;
}
