// Windows of a variant grid: runs of rows holding a square that is not wall, cut to
// their non-wall columns; the keys of windows and of pairs of them, the same wherever
// they stand; the choice of a level's bands; and the profiles of rows and columns that
// bound an alignment's distance from below (see docs/variants.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "normalize/variant_form.h"
#include "search/key_mix.h"

// Per row of a grid: its first and last square that is not wall (-1 when none) and a
// hash of the squares between them; with `backwards`, also the hash of those squares
// read right to left (the row's hash in the grid with its columns reversed).
struct RowSpans {
  std::vector<int32_t> first;
  std::vector<int32_t> last;
  std::vector<uint64_t> hash;
  std::vector<uint64_t> back;
  int32_t rows = 0;  // rows holding a square that is not wall

  void Measure(const VariantGrid& g, bool backwards = false);
};

// A window: rows [top, top + height) of a grid, every one holding a square that is not
// wall, cut to the columns [left, right) between the first and the last such square.
struct Window {
  int32_t top = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t right = 0;
};

// The windows of one height in one direction of a level, one per top row (height 0
// where a row in it is all wall), and their keys.
// A flip of a grid: bit 0 reverses the order of its rows, bit 1 the order of its
// columns (the bits of the same name in an orientation, see Orient).
constexpr int32_t kFlips = 4;

struct Windows {
  std::vector<Window> at;
  std::vector<uint32_t> keys;
  // flips[4 * place + f]: the key the window has in the grid flipped by f (FlipKeys).
  std::vector<uint32_t> flips;

  void Cut(const VariantGrid& g, const RowSpans& spans, int32_t h);
  // Fills `flips` for the windows cut, from spans measured with `backwards`.
  void FlipKeys(const RowSpans& spans);
};

// The key of two disjoint windows of one grid, the lower `down` rows under the upper and
// its first square `across` columns right of the upper's: the same wherever the pair
// stands, as the windows' keys are.
inline uint32_t PairKey(uint32_t upper, uint32_t lower, int32_t down, int32_t across) {
  const uint64_t x =
      MixKey((uint64_t{upper} << 32 | lower) ^
             static_cast<uint64_t>(static_cast<uint32_t>(down)) * 0x9E3779B97F4A7C15ULL ^
             static_cast<uint64_t>(static_cast<uint32_t>(across)) * 0xC2B2AE3D27D4EB4FULL);
  return static_cast<uint32_t>(x ^ (x >> 32));
}

// The key of the pair at places `upper` and `lower` (disjoint, upper first) as the pair
// stands in the grid flipped by f: the pair's flips share their flip-free key, the
// smallest of the four (mixed again, so that keys stay spread over their range).
// Inline: a query works out four of these for every pair of windows it looks up.
inline uint32_t FlippedPairKey(const Windows& w, size_t upper, size_t lower, int32_t f) {
  const Window& p = w.at[upper];
  const Window& q = w.at[lower];
  const uint32_t* kp = &w.flips[kFlips * upper];
  const uint32_t* kq = &w.flips[kFlips * lower];
  const int32_t down = static_cast<int32_t>(lower - upper);
  switch (f) {
    case 0:
      return PairKey(kp[0], kq[0], down, q.left - p.left);
    // Rows reversed: the lower window comes first.
    case 1:
      return PairKey(kq[1], kp[1], down, p.left - q.left);
    // Columns reversed: a window's first column is the grid's width less its right.
    case 2:
      return PairKey(kp[2], kq[2], down, p.right - q.right);
    default:
      return PairKey(kq[3], kp[3], down, q.right - p.right);
  }
}

// The key of a set of flips that one of them has, spread over the range.
inline uint32_t FlipFreeKey(uint32_t smallest) { return MixKey32(smallest); }

// Where the upper window of the pair (upper, lower) stands in the grid flipped by f, the
// grid being width x height and the windows h rows tall (with upper == lower: where the
// window stands).
inline void FlippedPlace(const Windows& w, size_t upper, size_t lower, int32_t f,
                         int32_t width, int32_t height, int32_t h, int32_t& top,
                         int32_t& left) {
  const Window& first = w.at[(f & 1) != 0 ? lower : upper];
  top = (f & 1) != 0 ? height - first.top - h : first.top;
  left = (f & 2) != 0 ? width - first.right : first.left;
}

// No choice: the bands asked for do not fit.
constexpr uint64_t kNoChoice = std::numeric_limits<uint64_t>::max();

// Cuts the window of `height` rows from `top`; false when one of its rows is all wall.
bool CutWindow(const RowSpans& spans, int32_t top, int32_t height, Window& w);

// The key of a window: a hash of its height, its width and, row by row, the squares
// between the row's first and last that are not wall and where they start in the
// window (the rest of the row is wall). The same for the same squares wherever the
// window stands; nothing tells a window of rows from one of columns (of a transpose).
uint32_t WindowKey(const RowSpans& spans, const Window& w);

// A level's open squares, whole and per line, in a word alike for every alignment. A
// changed square changes the whole count by at most 1 and one row's count and one
// column's count by at most 1 each; the line counts of two levels laid over each other
// (a line outside a grid counting 0) thus differ in all by at most their distance, and
// counts sorted from the largest differ by no more, as pairing sorted counts costs the
// least of all pairings. Kept: the kSketchLines largest counts of rows and of columns,
// each at most 15, and the whole count, at most 127: caps and lines left out only bring
// two sketches closer, so a gap of sketches is at most the distance at any alignment.
constexpr int32_t kSketchLines = 7;
struct CountSketch {
  uint64_t bits = 0;  // rows' nibbles, columns' nibbles (largest first), the whole count

  // The whole count of open squares, at most 127.
  int32_t OpenCapped() const { return static_cast<int32_t>(bits >> (8 * kSketchLines) & 127); }
};
// The sketch from a grid's profile (Profile: the counts of each row and of each column):
// the whole count is the rows' sum, which a row capped at 255 only leaves past the
// sketch's own cap.
CountSketch MakeCountSketch(const uint8_t* rows, int32_t rowCount, const uint8_t* columns,
                            int32_t columnCount);
// The sketch of a grid's counts.
CountSketch SketchOf(const VariantGrid& g);
// Whether two levels can be at most k apart at an alignment laying A's rows on B's rows
// (on B's columns when `across`), by their sketches. Read for every entry a query meets:
// inline, the cheapest test first.
inline bool SketchesWithin(CountSketch a, CountSketch b, bool across, int32_t k) {
  constexpr int32_t kLineBits = 4 * kSketchLines;
  constexpr uint64_t kLines = (uint64_t{1} << kLineBits) - 1;
  const int32_t openA = static_cast<int32_t>(a.bits >> (2 * kLineBits) & 127);
  const int32_t openB = static_cast<int32_t>(b.bits >> (2 * kLineBits) & 127);
  if (openA - openB > k || openB - openA > k) return false;
  auto gap = [](uint64_t x, uint64_t y) {
    int32_t sum = 0;
    for (int32_t i = 0; i < kSketchLines; ++i, x >>= 4, y >>= 4) {
      const int32_t d = static_cast<int32_t>(x & 15) - static_cast<int32_t>(y & 15);
      sum += d < 0 ? -d : d;
    }
    return sum;
  };
  const uint64_t bRows = across ? b.bits >> kLineBits : b.bits;
  const uint64_t bColumns = across ? b.bits : b.bits >> kLineBits;
  return gap(a.bits & kLines, bRows & kLines) <= k &&
         gap(a.bits >> kLineBits & kLines, bColumns & kLines) <= k;
}
// A sketch's bits with its counts of rows and of columns exchanged: the sketch of the
// grid turned across (transposed).
inline uint64_t SketchAcross(uint64_t bits) {
  constexpr int32_t kLineBits = 4 * kSketchLines;
  constexpr uint64_t kLines = (uint64_t{1} << kLineBits) - 1;
  return (bits & ~(kLines | kLines << kLineBits)) | (bits & kLines) << kLineBits |
         (bits >> kLineBits & kLines);
}
// The same for some alignment, A's rows on B's rows or on B's columns.
inline bool SketchesWithinEitherWay(CountSketch a, CountSketch b, int32_t k) {
  return SketchesWithin(a, b, false, k) || SketchesWithin(a, b, true, k);
}

// The non-wall squares of each row and of each column of a grid, at most 255.
void Profile(const VariantGrid& g, uint8_t* rows, uint8_t* columns);

// How far two profiles (of rows, or of columns) stand apart with B's line i + shift on
// A's line i, lines outside a grid counting 0: a changed square changes one line's count
// by at most 1, so this is at most the alignment's distance (the counts' cap keeps it so).
int32_t ProfileGap(const uint8_t* a, int32_t na, const uint8_t* b, int32_t nb, int32_t shift);

// The key of the pair of windows at places `upper` and `lower` (disjoint, upper first).
uint32_t PairKeyOf(const Windows& w, size_t upper, size_t lower);

// The n disjoint windows of height h whose counts add up to the least, by a dynamic
// programme over the rows (dp[i][j]: j windows among the first i rows): their total,
// kNoChoice when n do not fit, and their tops in `chosen` (bottom first).
uint64_t ChooseWindows(const Windows& w, int32_t height, int32_t h, int32_t n,
                       const std::vector<uint16_t>& counts, uint32_t mask,
                       std::vector<uint64_t>& dp, std::vector<int32_t>* chosen);
