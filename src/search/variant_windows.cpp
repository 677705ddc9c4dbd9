// Windows of a variant grid, the keys of windows and of pairs of them, and the profiles
// of rows and columns (see docs/variants.md).
#include "search/variant_windows.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdlib>

#include "search/key_mix.h"

namespace {

// The longest row hashed by packing its squares (three bits each, after its length).
constexpr size_t kPackedRow = 19;

}  // namespace

void RowSpans::Measure(const VariantGrid& g, bool backwards) {
  first.assign(static_cast<size_t>(g.height), -1);
  last.assign(static_cast<size_t>(g.height), -1);
  hash.assign(static_cast<size_t>(g.height), 0);
  back.assign(backwards ? static_cast<size_t>(g.height) : 0, 0);
  uint8_t reversed[256];
  std::vector<uint8_t> longRow;
  rows = 0;
  for (int32_t r = 0; r < g.height; ++r) {
    const uint8_t* p = g.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(g.width);
    int32_t f = 0;
    while (f < g.width && p[f] == kVariantWall) ++f;
    if (f == g.width) continue;
    int32_t l = g.width - 1;
    while (p[l] == kVariantWall) --l;
    first[static_cast<size_t>(r)] = f;
    last[static_cast<size_t>(r)] = l;
    const size_t length = static_cast<size_t>(l - f + 1);
    if (length <= kPackedRow) {
      // Short rows (all of most levels) packed three bits a square and mixed.
      // Read backwards, the row's squares come in reverse order after its length: the
      // first square packs lowest.
      uint64_t forth = length;
      uint64_t backs = 0;
      for (size_t i = 0; i < length; ++i) {
        const uint64_t square = p[static_cast<size_t>(f) + i];
        forth = forth << 3 | square;
        backs |= square << (3 * i);
      }
      hash[static_cast<size_t>(r)] = MixKey(forth);
      if (backwards)
        back[static_cast<size_t>(r)] = MixKey(backs | uint64_t{length} << (3 * length));
      ++rows;
      continue;
    }
    hash[static_cast<size_t>(r)] = XXH3_64bits(p + f, length);
    if (backwards) {
      uint8_t* out = reversed;
      if (length > sizeof reversed) {
        longRow.resize(length);
        out = longRow.data();
      }
      std::reverse_copy(p + f, p + l + 1, out);
      back[static_cast<size_t>(r)] = XXH3_64bits(out, length);
    }
    ++rows;
  }
}

// Cuts the window of `height` rows from `top`; false when one of its rows is all wall.
bool CutWindow(const RowSpans& spans, int32_t top, int32_t height, Window& w) {
  w.top = top;
  w.height = height;
  w.left = std::numeric_limits<int32_t>::max();
  w.right = -1;
  for (int32_t r = top; r < top + height; ++r) {
    const int32_t f = spans.first[static_cast<size_t>(r)];
    if (f < 0) return false;
    w.left = std::min(w.left, f);
    w.right = std::max(w.right, spans.last[static_cast<size_t>(r)] + 1);
  }
  return true;
}

namespace {

// A window's rows are summed by Horner's rule with an odd multiplier (each row's hash
// and where it starts in the window), then mixed once with its height and width.
constexpr uint64_t kRowStep = 0x9E3779B97F4A7C15ULL;

uint32_t FinishWindowKey(const Window& w, uint64_t rows) {
  const uint64_t x = MixKey(
      rows ^ (static_cast<uint64_t>(w.height) << 32 | static_cast<uint32_t>(w.right - w.left)) *
                 0xC2B2AE3D27D4EB4FULL);
  return static_cast<uint32_t>(x ^ (x >> 32));
}

}  // namespace

// The key of a window: a hash of its height, its width and, row by row, the squares
// between the row's first and last that are not wall and where they start in the
// window (the rest of the row is wall). The same for the same squares wherever the
// window stands; nothing tells a window of rows from one of columns (of a transpose).
uint32_t WindowKey(const RowSpans& spans, const Window& w) {
  uint64_t rows = 0;
  for (int32_t r = w.top; r < w.top + w.height; ++r) {
    const uint64_t start = static_cast<uint32_t>(spans.first[static_cast<size_t>(r)] - w.left);
    rows = rows * kRowStep + spans.hash[static_cast<size_t>(r)] + start;
  }
  return FinishWindowKey(w, rows);
}

// The window's key in the grid flipped by f: the rows in reverse order (bit 0), each row
// read backwards (bit 1) and starting as far from the window's right as it ends from it.
static uint32_t FlippedWindowKey(const RowSpans& spans, const Window& w, int32_t f) {
  uint64_t rows = 0;
  for (int32_t i = 0; i < w.height; ++i) {
    const size_t r = static_cast<size_t>((f & 1) != 0 ? w.top + w.height - 1 - i : w.top + i);
    const uint64_t start = static_cast<uint32_t>(
        (f & 2) != 0 ? w.right - 1 - spans.last[r] : spans.first[r] - w.left);
    rows = rows * kRowStep + ((f & 2) != 0 ? spans.back[r] : spans.hash[r]) + start;
  }
  return FinishWindowKey(w, rows);
}

void Windows::FlipKeys(const RowSpans& spans) {
  flips.assign(kFlips * at.size(), 0);
  for (size_t p = 0; p < at.size(); ++p) {
    if (at[p].height == 0) continue;
    flips[kFlips * p] = keys[p];
    for (int32_t f = 1; f < kFlips; ++f) {
      flips[kFlips * p + static_cast<size_t>(f)] = FlippedWindowKey(spans, at[p], f);
    }
  }
}

namespace {

constexpr int32_t kSketchBits = 4 * kSketchLines;

// The `kSketchLines` largest of the counts, at most 15 each, a nibble each, largest first:
// how often each count stands (at most kSketchLines times) in a nibble of its own, then
// the counts taken from the highest nibble set down.
uint64_t LargestCounts(const uint8_t* counts, int32_t n) {
  static_assert(kSketchLines < 15);
  uint64_t seen = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t shift = 4 * std::min<int32_t>(counts[i], 15);
    if (shift == 0) continue;
    if ((seen >> shift & 15) < kSketchLines) seen += uint64_t{1} << shift;
  }
  uint64_t out = 0;
  int32_t put = 0;
  while (seen != 0 && put < kSketchLines) {
    const int32_t v = (63 - __builtin_clzll(seen)) / 4;
    const int32_t times = std::min(static_cast<int32_t>(seen >> (4 * v) & 15), kSketchLines - put);
    seen &= ~(uint64_t{15} << (4 * v));
    // v in `times` nibbles: v times 0x11...1.
    out |= static_cast<uint64_t>(v) * (((uint64_t{1} << (4 * times)) - 1) / 15) << (4 * put);
    put += times;
  }
  return out;
}

}  // namespace

CountSketch MakeCountSketch(const uint8_t* rows, int32_t rowCount, const uint8_t* columns,
                            int32_t columnCount) {
  int32_t open = 0;
  for (int32_t i = 0; i < rowCount && open < 127; ++i) open += rows[i];
  return {LargestCounts(rows, rowCount) | LargestCounts(columns, columnCount) << kSketchBits |
          static_cast<uint64_t>(std::min(open, 127)) << (2 * kSketchBits)};
}

CountSketch SketchOf(const VariantGrid& g) {
  std::vector<uint8_t> profile(static_cast<size_t>(g.height + g.width));
  Profile(g, profile.data(), profile.data() + g.height);
  return MakeCountSketch(profile.data(), g.height, profile.data() + g.height, g.width);
}

// The non-wall squares of each row and of each column of a grid, at most 255.
void Profile(const VariantGrid& g, uint8_t* rows, uint8_t* columns) {
  std::fill(columns, columns + g.width, 0);
  for (int32_t r = 0; r < g.height; ++r) {
    const uint8_t* p = g.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(g.width);
    int32_t n = 0;
    for (int32_t c = 0; c < g.width; ++c) {
      const bool open = p[c] != kVariantWall;
      n += open;
      if (open && columns[c] < UINT8_MAX) ++columns[c];
    }
    rows[r] = static_cast<uint8_t>(std::min(n, int32_t{UINT8_MAX}));
  }
}

// How far two profiles (of rows, or of columns) stand apart with B's line i + shift on
// A's line i, lines outside a grid counting 0: a changed square changes one line's count
// by at most 1, so this is at most the alignment's distance (the counts' cap keeps it so).
int32_t ProfileGap(const uint8_t* a, int32_t na, const uint8_t* b, int32_t nb, int32_t shift) {
  int32_t gap = 0;
  for (int32_t i = 0; i < na; ++i) {
    const int32_t j = i + shift;
    gap += std::abs(static_cast<int32_t>(a[i]) - (j >= 0 && j < nb ? b[j] : 0));
  }
  for (int32_t j = 0; j < nb; ++j) {
    const int32_t i = j - shift;
    if (i < 0 || i >= na) gap += b[j];
  }
  return gap;
}

void Windows::Cut(const VariantGrid& g, const RowSpans& spans, int32_t h) {
  at.assign(static_cast<size_t>(std::max(0, g.height - h + 1)), Window{});
  keys.assign(at.size(), 0);
  for (int32_t top = 0; top + h <= g.height; ++top) {
    Window& w = at[static_cast<size_t>(top)];
    if (!CutWindow(spans, top, h, w)) {
      w.height = 0;
      continue;
    }
    keys[static_cast<size_t>(top)] = WindowKey(spans, w);
  }
}

// The key of the pair of windows at places `upper` and `lower` (disjoint, upper first).
uint32_t PairKeyOf(const Windows& w, size_t upper, size_t lower) {
  return PairKey(w.keys[upper], w.keys[lower], static_cast<int32_t>(lower - upper),
                 w.at[lower].left - w.at[upper].left);
}

// The n disjoint windows of height h whose counts add up to the least, by a dynamic
// programme over the rows (dp[i][j]: j windows among the first i rows): their total,
// kNoChoice when n do not fit, and their tops in `chosen` (bottom first).
uint64_t ChooseWindows(const Windows& w, int32_t height, int32_t h, int32_t n,
                       const std::vector<uint16_t>& counts, uint32_t mask,
                       std::vector<uint64_t>& dp, std::vector<int32_t>* chosen) {
  const size_t stride = static_cast<size_t>(n) + 1;
  dp.assign((static_cast<size_t>(height) + 1) * stride, kNoChoice);
  for (int32_t i = 0; i <= height; ++i) dp[static_cast<size_t>(i) * stride] = 0;
  for (int32_t i = 1; i <= height; ++i) {
    for (int32_t j = 1; j <= n; ++j) {
      uint64_t v = dp[static_cast<size_t>(i - 1) * stride + static_cast<size_t>(j)];
      const int32_t t = i - h;
      if (t >= 0 && w.at[static_cast<size_t>(t)].height != 0) {
        const uint64_t before = dp[static_cast<size_t>(t) * stride + static_cast<size_t>(j - 1)];
        if (before != kNoChoice) {
          v = std::min(v, before + counts[w.keys[static_cast<size_t>(t)] & mask]);
        }
      }
      dp[static_cast<size_t>(i) * stride + static_cast<size_t>(j)] = v;
    }
  }
  const uint64_t total = dp[static_cast<size_t>(height) * stride + static_cast<size_t>(n)];
  if (total == kNoChoice || chosen == nullptr) return total;
  chosen->clear();
  for (int32_t i = height, j = n; j > 0;) {
    const uint64_t here = dp[static_cast<size_t>(i) * stride + static_cast<size_t>(j)];
    if (here == dp[static_cast<size_t>(i - 1) * stride + static_cast<size_t>(j)]) {
      --i;
      continue;
    }
    chosen->push_back(i - h);
    i -= h;
    --j;
  }
  return total;
}
