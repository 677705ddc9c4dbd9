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
  if (a.key.length != b.key.length) return Difference(a.key.length, b.key.length);
  if (a.key.width != b.key.width) return Difference(a.key.width, b.key.width);
  if (a.key.height != b.key.height) return Difference(a.key.height, b.key.height);
  if (a.key.length <= 0) return 0;
  const int order =
      std::memcmp(a.key.signature, b.key.signature, static_cast<size_t>(a.key.length));
  return (order > 0) - (order < 0);
}
