#include "search/variant_index.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Per row of a grid: its first and last square that is not wall (-1 when none).
struct RowSpans {
  std::vector<int32_t> first;
  std::vector<int32_t> last;
  int32_t rows = 0;  // rows holding a square that is not wall

  void Measure(const VariantGrid& g) {
    first.assign(static_cast<size_t>(g.height), -1);
    last.assign(static_cast<size_t>(g.height), -1);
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
      ++rows;
    }
  }
};

// A window: rows [top, top + height) of a grid, every one holding a square that is not
// wall, cut to the columns [left, right) between the first and the last such square.
struct Window {
  int32_t top = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t right = 0;
};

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

// The key of a window: a hash of its height, its width and its squares; the same for
// the same squares wherever the window stands.
// `direction` 1 marks a window of the transposed grid (a band of columns).
uint32_t WindowKey(const VariantGrid& g, const Window& w, int32_t direction,
                   std::vector<uint8_t>& buffer) {
  const int32_t width = w.right - w.left;
  buffer.resize(8 + static_cast<size_t>(width) * static_cast<size_t>(w.height));
  const int32_t height = w.height | direction << 30;
  std::memcpy(buffer.data(), &height, 4);
  std::memcpy(buffer.data() + 4, &width, 4);
  uint8_t* out = buffer.data() + 8;
  for (int32_t r = w.top; r < w.top + w.height; ++r) {
    std::memcpy(out,
                g.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(g.width) +
                    static_cast<size_t>(w.left),
                static_cast<size_t>(width));
    out += width;
  }
  const uint64_t h = XXH3_64bits(buffer.data(), buffer.size());
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// A candidate: level b laid over A turned to o at (dy, dx); every offset when `all`.
struct Candidate {
  uint32_t b = 0;
  int32_t o = 0;
  int32_t dy = 0;
  int32_t dx = 0;
  bool all = false;

  auto operator<=>(const Candidate&) const = default;
};

}  // namespace

VariantIndex::VariantIndex(int32_t k, size_t candidateBound)
    : k_(std::max(1, k)), bound_(candidateBound) {}

int32_t VariantIndex::WindowHeight(int32_t rows) const { return std::max(1, rows / (k_ + 1)); }

uint32_t VariantIndex::Add(const VariantGrid& grid) {
  const uint32_t id = static_cast<uint32_t>(levels_.size());
  Stored s;
  s.offset = squares_.size();
  s.width = grid.width;
  s.height = grid.height;
  s.man = grid.man;
  const size_t count = grid.cells.size();
  squares_.resize(squares_.size() + (count + 1) / 2, 0);
  uint8_t* out = squares_.data() + s.offset;
  for (size_t i = 0; i < count; ++i) {
    out[i / 2] = static_cast<uint8_t>(out[i / 2] | (grid.cells[i] << ((i & 1) * 4)));
  }
  RowSpans spans;
  spans.Measure(grid);
  s.rows = spans.rows;
  spans.Measure(Orient(grid, 4));
  s.columns = spans.rows;
  levels_.push_back(s);
  return id;
}

void VariantIndex::Build() {
  // How common each window is, by the low bits of its key (keys that share them add
  // up: a count too high only makes a choice less good, never a pair missed).
  int32_t countBits = 16;
  while (countBits < 24 && (size_t{1} << countBits) < levels_.size() * 8) ++countBits;
  std::vector<uint16_t> counts(size_t{1} << countBits, 0);
  const uint32_t countMask = (uint32_t{1} << countBits) - 1;
  VariantGrid grids[2];
  RowSpans spans;
  std::vector<uint8_t> buffer;
  std::vector<Window> windows[2];
  std::vector<uint32_t> keys[2];
  int32_t heights[2] = {};
  // The windows of a level's grid (direction 0) and of its transpose (direction 1).
  auto windowsOf = [&](uint32_t id) {
    Unpack(id, grids[0]);
    grids[1] = Orient(grids[0], 4);
    for (int32_t d = 0; d < 2; ++d) {
      const VariantGrid& grid = grids[d];
      spans.Measure(grid);
      const int32_t h = WindowHeight(spans.rows);
      heights[d] = h;
      windows[d].assign(static_cast<size_t>(std::max(0, grid.height - h + 1)), Window{});
      keys[d].assign(windows[d].size(), 0);
      for (int32_t top = 0; top + h <= grid.height; ++top) {
        Window& w = windows[d][static_cast<size_t>(top)];
        if (!CutWindow(spans, top, h, w)) {
          w.height = 0;  // not a window: a row in it is all wall
          continue;
        }
        keys[d][static_cast<size_t>(top)] = WindowKey(grid, w, d, buffer);
      }
    }
  };
  for (uint32_t id = 0; id < levels_.size(); ++id) {
    windowsOf(id);
    for (int32_t d = 0; d < 2; ++d) {
      for (size_t t = 0; t < windows[d].size(); ++t) {
        if (windows[d][t].height == 0) continue;
        uint16_t& c = counts[keys[d][t] & countMask];
        if (c < UINT16_MAX) ++c;
      }
    }
  }

  // Each level keeps K + 1 disjoint windows, all of rows or all of columns, that are
  // rarest in all: the cheapest choice by a dynamic programme over its rows (best[i][j]:
  // j windows among the first i rows), in the direction where it is cheaper.
  const int32_t n = k_ + 1;
  const size_t stride = static_cast<size_t>(n) + 1;
  constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  std::vector<uint64_t> best[2];
  bands_.clear();
  bands_.reserve(levels_.size() * static_cast<size_t>(n));
  unbanded_.clear();
  for (uint32_t id = 0; id < levels_.size(); ++id) {
    windowsOf(id);
    uint64_t total[2];
    for (int32_t d = 0; d < 2; ++d) {
      const int32_t h = heights[d];
      const int32_t height = grids[d].height;
      std::vector<uint64_t>& dp = best[d];
      dp.assign((static_cast<size_t>(height) + 1) * stride, kNone);
      for (int32_t i = 0; i <= height; ++i) dp[static_cast<size_t>(i) * stride] = 0;
      for (int32_t i = 1; i <= height; ++i) {
        for (int32_t j = 1; j <= n; ++j) {
          uint64_t v = dp[static_cast<size_t>(i - 1) * stride + static_cast<size_t>(j)];
          const int32_t t = i - h;
          if (t >= 0 && windows[d][static_cast<size_t>(t)].height != 0) {
            const uint64_t before =
                dp[static_cast<size_t>(t) * stride + static_cast<size_t>(j - 1)];
            if (before != kNone) {
              v = std::min(v, before + counts[keys[d][static_cast<size_t>(t)] & countMask]);
            }
          }
          dp[static_cast<size_t>(i) * stride + static_cast<size_t>(j)] = v;
        }
      }
      total[d] = dp[static_cast<size_t>(height) * stride + static_cast<size_t>(n)];
    }
    if (total[0] == kNone && total[1] == kNone) {
      const size_t rows = static_cast<size_t>(levels_[id].rows);
      if (unbanded_.size() <= rows) unbanded_.resize(rows + 1);
      unbanded_[rows].push_back(id);
      continue;
    }
    const int32_t d = total[1] < total[0] ? 1 : 0;
    const std::vector<uint64_t>& dp = best[d];
    for (int32_t i = grids[d].height, j = n; j > 0;) {
      const uint64_t here = dp[static_cast<size_t>(i) * stride + static_cast<size_t>(j)];
      if (here == dp[static_cast<size_t>(i - 1) * stride + static_cast<size_t>(j)]) {
        --i;
        continue;
      }
      const int32_t t = i - heights[d];
      const Window& w = windows[d][static_cast<size_t>(t)];
      bands_.push_back({keys[d][static_cast<size_t>(t)], id, w.top, w.left});
      i = t;
      --j;
    }
  }
  counts = std::vector<uint16_t>();

  std::sort(bands_.begin(), bands_.end());
  slotBits_ = 1;
  while (slotBits_ < 30 && (size_t{1} << slotBits_) < bands_.size() / 2) ++slotBits_;
  slots_.assign((size_t{1} << slotBits_) + 1, 0);
  size_t e = 0;
  for (size_t slot = 0; slot < (size_t{1} << slotBits_); ++slot) {
    slots_[slot] = static_cast<uint32_t>(e);
    while (e < bands_.size() && (bands_[e].key >> (32 - slotBits_)) == slot) ++e;
  }
  slots_.back() = static_cast<uint32_t>(bands_.size());
  presentBits_ = 10;
  while (presentBits_ < 26 && (size_t{1} << presentBits_) < bands_.size() * 8) ++presentBits_;
  present_.assign((size_t{1} << presentBits_) / 64 + 1, 0);
  const uint32_t presentMask = (uint32_t{1} << presentBits_) - 1;
  for (const Band& band : bands_) {
    const uint32_t bit = band.key & presentMask;
    present_[bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

std::pair<size_t, size_t> VariantIndex::Bucket(uint32_t key) const {
  if (bands_.empty()) return {0, 0};
  const uint32_t bit = key & ((uint32_t{1} << presentBits_) - 1);
  if ((present_[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return {0, 0};
  const size_t slot = key >> (32 - slotBits_);
  const auto begin = bands_.begin() + slots_[slot];
  const auto end = bands_.begin() + slots_[slot + 1];
  auto first = begin;
  while (first != end && first->key < key) ++first;
  auto last = first;
  while (last != end && last->key == key) ++last;
  return {static_cast<size_t>(first - bands_.begin()), static_cast<size_t>(last - bands_.begin())};
}

void VariantIndex::Unpack(uint32_t level, VariantGrid& grid) const {
  const Stored& s = levels_[level];
  grid.width = s.width;
  grid.height = s.height;
  grid.man = s.man;
  const size_t count = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  grid.cells.resize(count);
  const uint8_t* in = squares_.data() + s.offset;
  for (size_t i = 0; i < count; ++i) grid.cells[i] = (in[i / 2] >> ((i & 1) * 4)) & 0xF;
}

VariantGrid VariantIndex::Grid(uint32_t level) const {
  VariantGrid grid;
  Unpack(level, grid);
  return grid;
}

std::vector<VariantPair> VariantIndex::Query(uint32_t a,
                                             const std::function<bool(uint32_t)>& allowed,
                                             VariantQueryStats* stats) const {
  VariantQueryStats local;
  VariantQueryStats& st = stats ? *stats : local;
  st = VariantQueryStats();
  std::vector<VariantPair> found;
  if (a >= levels_.size()) return found;

  VariantGrid base;
  Unpack(a, base);
  VariantGrid turned[8];
  bool used[8] = {};
  std::vector<Candidate> candidates;
  std::vector<uint8_t> buffer;
  VariantGrid b;
  auto addCandidate = [&](const Candidate& c, size_t weight) {
    if (st.alignments + weight > bound_) {
      st.boundHit = true;
      return false;
    }
    st.alignments += weight;
    candidates.push_back(c);
    return true;
  };

  for (int32_t o = 0; o < 8 && !st.boundHit; ++o) {
    turned[o] = Orient(base, o);
    const VariantGrid& g = turned[o];
    // An orientation that gives the same grid as an earlier one finds the same pairs.
    bool repeat = false;
    for (int32_t p = 0; p < o && !repeat; ++p) {
      repeat = used[p] && turned[p].width == g.width && turned[p].man == g.man &&
               turned[p].cells == g.cells;
    }
    if (repeat) continue;
    used[o] = true;
    for (int32_t d = 0; d < 2 && !st.boundHit; ++d) {
      // Rows of the turned A against bands of rows, then its columns against bands of
      // columns (rows of the transposes).
      const VariantGrid columns = d == 1 ? Orient(g, 4) : VariantGrid();
      const VariantGrid& gd = d == 1 ? columns : g;
      RowSpans spans;
      spans.Measure(gd);
      // A level within k has between rowsA - k and rowsA + k rows holding a square (in
      // either direction); each window height among theirs is looked up at every place.
      const int32_t lowest = std::max(1, spans.rows - k_);
      const int32_t highest = spans.rows + k_;
      for (int32_t lo = lowest; lo <= highest && !st.boundHit;) {
        const int32_t h = WindowHeight(lo);
        int32_t hi = lo;
        while (hi + 1 <= highest && WindowHeight(hi + 1) == h) ++hi;
        Window wa;
        for (int32_t top = 0; top + h <= gd.height && !st.boundHit; ++top) {
          if (!CutWindow(spans, top, h, wa)) continue;
          const auto [first, last] = Bucket(WindowKey(gd, wa, d, buffer));
          for (size_t e = first; e < last; ++e) {
            const Band& band = bands_[e];
            if (band.level >= a) break;  // a bucket is sorted by level
            ++st.bucketEntries;
            const Stored& s = levels_[band.level];
            const int32_t rowsB = d == 1 ? s.columns : s.rows;
            if (rowsB < lo || rowsB > hi || !allowed(band.level)) continue;
            const int32_t across = band.top - wa.top;
            const int32_t along = band.left - wa.left;
            const Candidate c = d == 1 ? Candidate{band.level, o, along, across, false}
                                       : Candidate{band.level, o, across, along, false};
            if (!addCandidate(c, 1)) break;
          }
        }
        lo = hi + 1;
      }
    }
    {
      // Levels too short for K + 1 bands either way are few rows tall: every earlier one
      // whose rows are within k of the turned A's, at every offset.
      RowSpans spans;
      spans.Measure(g);
      const int32_t lowest = std::max(1, spans.rows - k_);
      const int32_t highest = spans.rows + k_;
      for (int32_t rowsB = lowest; rowsB <= highest && !st.boundHit; ++rowsB) {
        if (static_cast<size_t>(rowsB) >= unbanded_.size()) break;
        for (uint32_t id : unbanded_[static_cast<size_t>(rowsB)]) {
          if (id >= a) break;
          if (!allowed(id)) continue;
          const Stored& s = levels_[id];
          const size_t offsets = static_cast<size_t>(g.height + s.height + 1) *
                                 static_cast<size_t>(g.width + s.width + 1);
          if (!addCandidate({id, o, 0, 0, true}, offsets)) break;
          ++st.fallbackLevels;
        }
      }
    }
  }

  // Check every candidate square by square, level by level.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<uint8_t> regions[8];
  bool regionMade[8] = {};
  for (size_t i = 0; i < candidates.size();) {
    const uint32_t id = candidates[i].b;
    size_t end = i;
    while (end < candidates.size() && candidates[end].b == id) ++end;
    Unpack(id, b);
    int32_t bestDistance = k_ + 1;
    std::vector<VariantAlignment> ties;
    auto consider = [&](int32_t o, int32_t dy, int32_t dx) {
      const int32_t d = AlignmentDistance(turned[o], b, dy, dx, bestDistance);
      if (d > bestDistance || d > k_) return;
      if (d < bestDistance) ties.clear();
      bestDistance = d;
      ties.push_back({o, dy, dx});
    };
    for (size_t c = i; c < end; ++c) {
      const Candidate& cand = candidates[c];
      if (!cand.all) {
        consider(cand.o, cand.dy, cand.dx);
        continue;
      }
      const VariantGrid& g = turned[cand.o];
      for (int32_t dy = -g.height; dy <= b.height; ++dy) {
        for (int32_t dx = -g.width; dx <= b.width; ++dx) consider(cand.o, dy, dx);
      }
    }
    if (bestDistance <= k_ && !ties.empty()) {
      std::sort(ties.begin(), ties.end());
      ties.erase(std::unique(ties.begin(), ties.end()), ties.end());
      const std::vector<uint8_t> regionB = ManRegion(b);
      // Without a man on either side the man plays no part: the regions count as met.
      VariantPair pair{id, bestDistance, ties.front(), base.man < 0 || b.man < 0};
      for (const VariantAlignment& t : ties) {
        if (pair.sameRegion) break;
        if (!regionMade[t.orientation]) {
          regions[t.orientation] = ManRegion(turned[t.orientation]);
          regionMade[t.orientation] = true;
        }
        if (RegionsOverlap(turned[t.orientation], regions[t.orientation], b, regionB, t.dy, t.dx)) {
          pair.alignment = t;
          pair.sameRegion = true;
          break;
        }
      }
      found.push_back(pair);
    }
    i = end;
  }
  return found;
}

std::vector<size_t> VariantIndex::LargestBuckets(size_t count) const {
  std::vector<size_t> sizes;
  for (size_t i = 0; i < bands_.size();) {
    size_t j = i;
    while (j < bands_.size() && bands_[j].key == bands_[i].key) ++j;
    sizes.push_back(j - i);
    i = j;
  }
  const size_t n = std::min(count, sizes.size());
  std::partial_sort(sizes.begin(), sizes.begin() + static_cast<ptrdiff_t>(n), sizes.end(),
                    std::greater<>());
  sizes.resize(n);
  return sizes;
}

size_t VariantIndex::MemoryBytes() const {
  size_t rows = 0;
  for (const auto& list : unbanded_) rows += list.capacity() * sizeof(uint32_t);
  return levels_.capacity() * sizeof(Stored) + squares_.capacity() +
         bands_.capacity() * sizeof(Band) + slots_.capacity() * sizeof(uint32_t) +
         present_.capacity() * sizeof(uint64_t) + rows;
}
