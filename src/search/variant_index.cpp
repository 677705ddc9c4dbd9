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
uint32_t WindowKey(const VariantGrid& g, const Window& w, std::vector<uint8_t>& buffer) {
  const int32_t width = w.right - w.left;
  buffer.resize(8 + static_cast<size_t>(width) * static_cast<size_t>(w.height));
  std::memcpy(buffer.data(), &w.height, 4);
  std::memcpy(buffer.data() + 4, &width, 4);
  uint8_t* out = buffer.data() + 8;
  for (int32_t r = w.top; r < w.top + w.height; ++r) {
    std::memcpy(out, g.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(g.width) + static_cast<size_t>(w.left),
                static_cast<size_t>(width));
    out += width;
  }
  const uint64_t h = XXH3_64bits(buffer.data(), buffer.size());
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Whether two windows hold the same squares.
bool SameWindow(const VariantGrid& a, const Window& wa, const VariantGrid& b, const Window& wb) {
  if (wa.height != wb.height || wa.right - wa.left != wb.right - wb.left) return false;
  const size_t width = static_cast<size_t>(wa.right - wa.left);
  for (int32_t k = 0; k < wa.height; ++k) {
    const uint8_t* pa = a.cells.data() + static_cast<size_t>(wa.top + k) * static_cast<size_t>(a.width) +
                        static_cast<size_t>(wa.left);
    const uint8_t* pb = b.cells.data() + static_cast<size_t>(wb.top + k) * static_cast<size_t>(b.width) +
                        static_cast<size_t>(wb.left);
    if (std::memcmp(pa, pb, width) != 0) return false;
  }
  return true;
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
  levels_.push_back(s);
  if (byRows_.size() <= static_cast<size_t>(s.rows)) byRows_.resize(static_cast<size_t>(s.rows) + 1);
  byRows_[static_cast<size_t>(s.rows)].push_back(id);

  // Every window of the level's window height.
  const int32_t h = WindowHeight(s.rows);
  std::vector<uint8_t> buffer;
  Window w;
  for (int32_t top = 0; top + h <= grid.height; ++top) {
    if (!CutWindow(spans, top, h, w)) continue;
    entries_.push_back(uint64_t{WindowKey(grid, w, buffer)} << 32 | id);
  }
  return id;
}

void VariantIndex::Build() {
  std::sort(entries_.begin(), entries_.end());
  entries_.shrink_to_fit();
  slotBits_ = 1;
  while (slotBits_ < 30 && (size_t{1} << slotBits_) < entries_.size() / 2) ++slotBits_;
  slots_.assign((size_t{1} << slotBits_) + 1, 0);
  size_t e = 0;
  for (size_t slot = 0; slot < (size_t{1} << slotBits_); ++slot) {
    slots_[slot] = static_cast<uint32_t>(e);
    while (e < entries_.size() && (entries_[e] >> (64 - slotBits_)) == slot) ++e;
  }
  slots_.back() = static_cast<uint32_t>(entries_.size());
}

std::pair<size_t, size_t> VariantIndex::Bucket(uint32_t key) const {
  if (entries_.empty()) return {0, 0};
  const size_t slot = key >> (32 - slotBits_);
  const auto begin = entries_.begin() + slots_[slot];
  const auto end = entries_.begin() + slots_[slot + 1];
  const uint64_t low = uint64_t{key} << 32;
  const auto first = std::lower_bound(begin, end, low);
  auto last = first;
  while (last != end && (*last >> 32) == key && last - first < 8) ++last;
  if (last != end && (*last >> 32) == key) last = std::upper_bound(last, end, low | 0xFFFFFFFFu);
  return {static_cast<size_t>(first - entries_.begin()), static_cast<size_t>(last - entries_.begin())};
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
  RowSpans spansB;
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
    RowSpans spans;
    spans.Measure(g);
    const int32_t rowsA = spans.rows;

    // Levels within k have between rowsA - k and rowsA + k rows holding squares; those
    // of one window height form one class, queried with one choice of bands.
    const int32_t lowest = std::max(1, rowsA - k_);
    for (int32_t lo = lowest; lo <= rowsA + k_ && !st.boundHit;) {
      const int32_t h = WindowHeight(lo);
      int32_t hi = lo;
      while (hi + 1 <= rowsA + k_ && WindowHeight(hi + 1) == h) ++hi;
      // A level of B with rows rowsB > rowsA has at least rowsB - rowsA changed squares
      // in rows outside A's bands, so fewer bands are needed: K + 1 - (rowsB - rowsA),
      // taken at the class's smallest rowsB.
      const int32_t bands = k_ + 1 - std::max(0, lo - rowsA);

      // Candidate bands: windows of height h of A, with their bucket's earlier entries.
      const int32_t positions = std::max(0, g.height - h + 1);
      std::vector<Window> windows(static_cast<size_t>(positions));
      std::vector<uint8_t> valid(static_cast<size_t>(positions), 0);
      std::vector<size_t> cost(static_cast<size_t>(positions), 0);
      std::vector<std::pair<size_t, size_t>> range(static_cast<size_t>(positions));
      for (int32_t t = 0; t < positions; ++t) {
        Window& w = windows[static_cast<size_t>(t)];
        if (!CutWindow(spans, t, h, w)) continue;
        valid[static_cast<size_t>(t)] = 1;
        const uint32_t key = WindowKey(g, w, buffer);
        auto [first, last] = Bucket(key);
        // Only entries of earlier levels matter: they are sorted by level within a key.
        last = static_cast<size_t>(
            std::lower_bound(entries_.begin() + static_cast<ptrdiff_t>(first),
                             entries_.begin() + static_cast<ptrdiff_t>(last),
                             uint64_t{key} << 32 | a) -
            entries_.begin());
        range[static_cast<size_t>(t)] = {first, last};
        cost[static_cast<size_t>(t)] = last - first;
      }
      // The cheapest `bands` disjoint windows: best[i][j] over the first i rows.
      constexpr size_t kNone = std::numeric_limits<size_t>::max();
      const int32_t n = bands;
      const size_t stride = static_cast<size_t>(n) + 1;
      std::vector<size_t> best((static_cast<size_t>(g.height) + 1) * stride, kNone);
      for (int32_t i = 0; i <= g.height; ++i) best[static_cast<size_t>(i) * stride] = 0;
      for (int32_t i = 1; i <= g.height; ++i) {
        for (int32_t j = 1; j <= n; ++j) {
          size_t v = best[static_cast<size_t>(i - 1) * stride + static_cast<size_t>(j)];
          const int32_t t = i - h;
          if (t >= 0 && valid[static_cast<size_t>(t)]) {
            const size_t before = best[static_cast<size_t>(t) * stride + static_cast<size_t>(j - 1)];
            if (before != kNone) v = std::min(v, before + cost[static_cast<size_t>(t)]);
          }
          best[static_cast<size_t>(i) * stride + static_cast<size_t>(j)] = v;
        }
      }
      if (best[static_cast<size_t>(g.height) * stride + static_cast<size_t>(n)] == kNone) {
        // Too few rows for the bands: every earlier level of the class, at every offset.
        for (int32_t rowsB = lo; rowsB <= hi && !st.boundHit; ++rowsB) {
          if (static_cast<size_t>(rowsB) >= byRows_.size()) break;
          for (uint32_t id : byRows_[static_cast<size_t>(rowsB)]) {
            if (id >= a) break;
            if (!allowed(id)) continue;
            const Stored& s = levels_[id];
            const size_t offsets = static_cast<size_t>(g.height + s.height + 1) *
                                   static_cast<size_t>(g.width + s.width + 1);
            if (!addCandidate({id, o, 0, 0, true}, offsets)) break;
            ++st.fallbackLevels;
          }
        }
        lo = hi + 1;
        continue;
      }
      // Walk the choice back and read the chosen buckets.
      for (int32_t i = g.height, j = n; j > 0 && !st.boundHit;) {
        const size_t here = best[static_cast<size_t>(i) * stride + static_cast<size_t>(j)];
        if (here == best[static_cast<size_t>(i - 1) * stride + static_cast<size_t>(j)]) {
          --i;
          continue;
        }
        const int32_t t = i - h;
        const Window& wa = windows[static_cast<size_t>(t)];
        const auto [first, last] = range[static_cast<size_t>(t)];
        for (size_t e = first; e < last && !st.boundHit; ++e) {
          ++st.bucketEntries;
          const uint32_t id = static_cast<uint32_t>(entries_[e]);
          const int32_t rowsB = levels_[id].rows;
          if (rowsB < lo || rowsB > hi || !allowed(id)) continue;
          // Where B holds the same window: each place fixes an alignment.
          Unpack(id, b);
          spansB.Measure(b);
          Window wb;
          for (int32_t top = 0; top + h <= b.height; ++top) {
            if (!CutWindow(spansB, top, h, wb) || !SameWindow(g, wa, b, wb)) continue;
            if (!addCandidate({id, o, wb.top - wa.top, wb.left - wa.left, false}, 1)) break;
          }
        }
        i = t;
        --j;
      }
      lo = hi + 1;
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
        if (RegionsOverlap(turned[t.orientation], regions[t.orientation], b, regionB, t.dy,
                           t.dx)) {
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
  for (size_t i = 0; i < entries_.size();) {
    size_t j = i;
    while (j < entries_.size() && (entries_[j] >> 32) == (entries_[i] >> 32)) ++j;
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
  for (const auto& list : byRows_) rows += list.capacity() * sizeof(uint32_t);
  return levels_.capacity() * sizeof(Stored) + squares_.capacity() +
         entries_.capacity() * sizeof(uint64_t) + slots_.capacity() * sizeof(uint32_t) + rows;
}
