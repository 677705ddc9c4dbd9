#include "search/level_entry.h"

#include <climits>
#include <cstring>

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
  if (a.signatureLength <= 0) return 0;
  const int order = std::memcmp(a.signature, b.signature, static_cast<size_t>(a.signatureLength));
  return (order > 0) - (order < 0);
}
