#include "search/variant_index.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "search/ordered_work.h"

namespace {

uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ULL;
  x ^= x >> 33;
  return x;
}

// Per row of a grid: its first and last square that is not wall (-1 when none) and a
// hash of the squares between them.
struct RowSpans {
  std::vector<int32_t> first;
  std::vector<int32_t> last;
  std::vector<uint64_t> hash;
  int32_t rows = 0;  // rows holding a square that is not wall

  void Measure(const VariantGrid& g) {
    first.assign(static_cast<size_t>(g.height), -1);
    last.assign(static_cast<size_t>(g.height), -1);
    hash.assign(static_cast<size_t>(g.height), 0);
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
      hash[static_cast<size_t>(r)] = XXH3_64bits(p + f, static_cast<size_t>(l - f + 1));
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

// The key of a window: a hash of its height, its width and, row by row, the squares
// between the row's first and last that are not wall and where they start in the
// window (the rest of the row is wall). The same for the same squares wherever the
// window stands; nothing tells a window of rows from one of columns (of a transpose).
uint32_t WindowKey(const RowSpans& spans, const Window& w) {
  uint64_t x = Mix(static_cast<uint64_t>(w.height) << 32 | static_cast<uint32_t>(w.right - w.left));
  for (int32_t r = w.top; r < w.top + w.height; ++r) {
    const uint64_t start = static_cast<uint32_t>(spans.first[static_cast<size_t>(r)] - w.left);
    x = Mix(x * 0x9E3779B97F4A7C15ULL + spans.hash[static_cast<size_t>(r)] + start);
  }
  return static_cast<uint32_t>(x ^ (x >> 32));
}

// The key of two disjoint windows of one grid, the lower `down` rows under the upper and
// its first square `across` columns right of the upper's: the same wherever the pair
// stands, as the windows' keys are.
uint32_t PairKey(uint32_t upper, uint32_t lower, int32_t down, int32_t across) {
  const uint64_t x = Mix((uint64_t{upper} << 32 | lower) ^
                         static_cast<uint64_t>(static_cast<uint32_t>(down)) * 0x9E3779B97F4A7C15ULL ^
                         static_cast<uint64_t>(static_cast<uint32_t>(across)) * 0xC2B2AE3D27D4EB4FULL);
  return static_cast<uint32_t>(x ^ (x >> 32));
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

// A candidate: level b laid over A turned to o at (dy, dx); every offset when `all`.
struct Candidate {
  uint32_t b = 0;
  int32_t o = 0;
  int32_t dy = 0;
  int32_t dx = 0;
  bool all = false;

  auto operator<=>(const Candidate&) const = default;
};




// The windows of one height in one direction of a level, one per top row (height 0
// where a row in it is all wall), and their keys.
struct Windows {
  std::vector<Window> at;
  std::vector<uint32_t> keys;

  void Cut(const VariantGrid& g, const RowSpans& spans, int32_t h) {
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
};

// The key of the pair of windows at places `upper` and `lower` (disjoint, upper first).
uint32_t PairKeyOf(const Windows& w, size_t upper, size_t lower) {
  return PairKey(w.keys[upper], w.keys[lower], static_cast<int32_t>(lower - upper),
                 w.at[lower].left - w.at[upper].left);
}

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

// The n disjoint windows of height h whose counts add up to the least, by a dynamic
// programme over the rows (dp[i][j]: j windows among the first i rows): their total,
// kNone when n do not fit, and their tops in `chosen` (bottom first).
uint64_t ChooseWindows(const Windows& w, int32_t height, int32_t h, int32_t n,
                       const std::vector<uint16_t>& counts, uint32_t mask,
                       std::vector<uint64_t>& dp, std::vector<int32_t>* chosen) {
  const size_t stride = static_cast<size_t>(n) + 1;
  dp.assign((static_cast<size_t>(height) + 1) * stride, kNone);
  for (int32_t i = 0; i <= height; ++i) dp[static_cast<size_t>(i) * stride] = 0;
  for (int32_t i = 1; i <= height; ++i) {
    for (int32_t j = 1; j <= n; ++j) {
      uint64_t v = dp[static_cast<size_t>(i - 1) * stride + static_cast<size_t>(j)];
      const int32_t t = i - h;
      if (t >= 0 && w.at[static_cast<size_t>(t)].height != 0) {
        const uint64_t before = dp[static_cast<size_t>(t) * stride + static_cast<size_t>(j - 1)];
        if (before != kNone) {
          v = std::min(v, before + counts[w.keys[static_cast<size_t>(t)] & mask]);
        }
      }
      dp[static_cast<size_t>(i) * stride + static_cast<size_t>(j)] = v;
    }
  }
  const uint64_t total = dp[static_cast<size_t>(height) * stride + static_cast<size_t>(n)];
  if (total == kNone || chosen == nullptr) return total;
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

// A level's grid and its transpose (bands of columns are bands of rows of the
// transpose), with their rows measured.
struct BothWays {
  VariantGrid grids[2];
  RowSpans spans[2];
};

// A key a query looks up: of a window or a pair of windows of A turned to o, of height
// h, for levels keeping n bands; and the place of its (upper) window.
struct Probe {
  uint32_t key = 0;
  int32_t o = 0;
  int32_t n = 0;
  int32_t h = 0;
  int32_t top = 0;
  int32_t left = 0;
};

// What a query works in, kept by each thread between queries so that a query allocates
// little once the buffers have grown.
struct QueryScratch {
  VariantGrid base;
  VariantGrid turned[8];
  std::vector<uint8_t> profiles[8];  // of each turned grid: its rows', then its columns'
  std::vector<Probe> probes;
  std::vector<int32_t> columnsNear;

  VariantGrid b;
  RowSpans spans;
  Windows windows;
  std::vector<Candidate> candidates;
};

}  // namespace

VariantIndex::VariantIndex(int32_t k, size_t candidateBound)
    : k_(std::max(1, k)), bound_(candidateBound) {}

uint32_t VariantIndex::Add(const VariantGrid& grid) {
  const uint32_t id = static_cast<uint32_t>(levels_.size());
  Stored s;
  s.offset = squares_.size();
  s.width = grid.width;
  s.height = grid.height;
  s.man = grid.man;
  const size_t count = grid.cells.size();
  const size_t packed = (count + 1) / 2;
  squares_.resize(squares_.size() + packed + static_cast<size_t>(grid.height + grid.width), 0);
  uint8_t* out = squares_.data() + s.offset;
  for (size_t i = 0; i < count; ++i) {
    out[i / 2] = static_cast<uint8_t>(out[i / 2] | (grid.cells[i] << ((i & 1) * 4)));
  }
  Profile(grid, out + packed, out + packed + grid.height);
  RowSpans spans;
  spans.Measure(grid);
  s.rows = spans.rows;
  spans.Measure(Orient(grid, 4));
  s.columns = spans.rows;
  levels_.push_back(s);
  return id;
}

void VariantIndex::Build(int threads) {
  // What Add grew by doubling is given back before the index takes its own memory.
  levels_.shrink_to_fit();
  squares_.shrink_to_fit();
  // Levels are worked on in blocks, on the threads; what a block gives is taken in
  // order on the calling thread, so the index is the same for any number of threads.
  constexpr size_t kBlock = 256;
  OrderedWorkPlan plan;
  plan.count = (levels_.size() + kBlock - 1) / kBlock;
  plan.threads = std::max(1, threads);
  plan.window = 4 * static_cast<size_t>(plan.threads) + 4;
  auto blockLevels = [&](size_t block) {
    const uint32_t first = static_cast<uint32_t>(block * kBlock);
    return std::pair<uint32_t, uint32_t>(
        first, static_cast<uint32_t>(std::min(levels_.size(), (block + 1) * kBlock)));
  };
  auto load = [&](uint32_t id, BothWays& both) {
    Unpack(id, both.grids[0]);
    both.grids[1] = Orient(both.grids[0], 4);
    for (int32_t d = 0; d < 2; ++d) both.spans[d].Measure(both.grids[d]);
  };
  const int32_t narrow = k_ + 2;  // bands a level keeps where they fit
  const int32_t wide = k_ + 1;    // where only these fit

  // How common each window is, by the low bits of its key (keys that share them add
  // up: a count too high only makes a choice less good, never a pair missed). Every
  // window of both band heights in both directions counts once.
  int32_t countBits = 16;
  while (countBits < 22 && (size_t{1} << countBits) < levels_.size() * 8) ++countBits;
  std::vector<uint16_t> counts(size_t{1} << countBits, 0);
  const uint32_t countMask = (uint32_t{1} << countBits) - 1;
  {
    std::vector<std::vector<uint32_t>> keys(plan.count);
    plan.prepare = [&](size_t block) {
      BothWays both;
      Windows w;
      const auto [first, last] = blockLevels(block);
      for (uint32_t id = first; id < last; ++id) {
        load(id, both);
        for (int32_t d = 0; d < 2; ++d) {
          const int32_t heights[2] = {BandHeight(both.spans[d].rows, narrow),
                                      BandHeight(both.spans[d].rows, wide)};
          for (int32_t i = 0; i < (heights[0] == heights[1] ? 1 : 2); ++i) {
            w.Cut(both.grids[d], both.spans[d], heights[i]);
            const size_t h = static_cast<size_t>(heights[i]);
            for (size_t t = 0; t < w.at.size(); ++t) {
              if (w.at[t].height == 0) continue;
              keys[block].push_back(w.keys[t]);
              // At the height of K + 2 bands, every pair of disjoint windows too.
              for (size_t u = t + h; i == 0 && u < w.at.size(); ++u) {
                if (w.at[u].height != 0) keys[block].push_back(PairKeyOf(w, t, u));
              }
            }
          }
        }
      }
    };
    plan.consume = [&](size_t block) {
      for (uint32_t key : keys[block]) {
        uint16_t& c = counts[key & countMask];
        if (c < UINT16_MAX) ++c;
      }
      keys[block] = std::vector<uint32_t>();
    };
    RunOrderedWork(plan);
  }

  // Each level keeps K + 2 disjoint windows, all of rows or all of columns, that are
  // rarest in all, in the direction where they are rarer, and enters every pair of them;
  // where K + 2 fit neither way, K + 1, each entered alone; where K + 1 do not fit
  // either, none.
  bands_ = std::vector<Band>();
  unbanded_.clear();
  for (auto& byDirection : kept_) {
    for (auto& rows : byDirection) rows.clear();
  }
  {
    std::vector<std::vector<Band>> kept(plan.count);
    plan.prepare = [&](size_t block) {
      BothWays both;
      Windows w[2];
      std::vector<uint64_t> dp;
      std::vector<int32_t> chosen;
      const auto [first, last] = blockLevels(block);
      for (uint32_t id = first; id < last; ++id) {
        load(id, both);
        Stored& s = levels_[id];
        s.bands = 0;
        // An entry places its window in 16 bits.
        if (std::max(s.width, s.height) > UINT16_MAX) continue;
        for (int32_t n : {narrow, wide}) {
          uint64_t total[2];
          int32_t heights[2];
          for (int32_t d = 0; d < 2; ++d) {
            heights[d] = BandHeight(both.spans[d].rows, n);
            w[d].Cut(both.grids[d], both.spans[d], heights[d]);
            total[d] = ChooseWindows(w[d], both.grids[d].height, heights[d], n, counts,
                                     countMask, dp, nullptr);
          }
          if (total[0] == kNone && total[1] == kNone) continue;
          if (n == narrow && total[0] != kNone && total[1] != kNone) {
            // What a query meets is the pairs: the direction whose pairs are rarer.
            for (int32_t d = 0; d < 2; ++d) {
              ChooseWindows(w[d], both.grids[d].height, heights[d], n, counts, countMask, dp,
                            &chosen);
              std::sort(chosen.begin(), chosen.end());
              total[d] = 0;
              for (size_t i = 0; i < chosen.size(); ++i) {
                for (size_t j = i + 1; j < chosen.size(); ++j) {
                  total[d] += counts[PairKeyOf(w[d], static_cast<size_t>(chosen[i]),
                                               static_cast<size_t>(chosen[j])) &
                                     countMask];
                }
              }
            }
          }
          const int32_t d = total[1] < total[0] ? 1 : 0;
          ChooseWindows(w[d], both.grids[d].height, heights[d], n, counts, countMask, dp,
                        &chosen);
          std::sort(chosen.begin(), chosen.end());
          auto entry = [&](uint32_t key, int32_t top) {
            const Window& win = w[d].at[static_cast<size_t>(top)];
            kept[block].push_back({key, id, static_cast<uint16_t>(win.top),
                                   static_cast<uint16_t>(win.left)});
          };
          for (size_t i = 0; i < chosen.size(); ++i) {
            const size_t upper = static_cast<size_t>(chosen[i]);
            if (n == wide) {
              entry(w[d].keys[upper], chosen[i]);
              continue;
            }
            for (size_t j = i + 1; j < chosen.size(); ++j) {
              const size_t lower = static_cast<size_t>(chosen[j]);
              entry(PairKeyOf(w[d], upper, lower), chosen[i]);
            }
          }
          s.bands = static_cast<uint8_t>(n);
          s.direction = static_cast<uint8_t>(d);
          break;
        }
      }
      kept[block].shrink_to_fit();
    };
    plan.consume = [&](size_t block) {
      const auto [first, last] = blockLevels(block);
      for (uint32_t id = first; id < last; ++id) {
        const Stored& s = levels_[id];
        if (s.bands != 0) {
          std::vector<uint8_t>& kept = kept_[s.bands - wide][s.direction];
          const size_t rows = static_cast<size_t>(s.direction == 1 ? s.columns : s.rows);
          if (kept.size() <= rows) kept.resize(rows + 1, 0);
          kept[rows] = 1;
          continue;
        }
        const size_t rows = static_cast<size_t>(levels_[id].rows);
        if (unbanded_.size() <= rows) unbanded_.resize(rows + 1);
        unbanded_[rows].push_back(id);
      }
    };
    RunOrderedWork(plan);
    counts = std::vector<uint16_t>();
    // Moved over block by block into an array of the exact size: no growth by doubling.
    size_t total = 0;
    for (const auto& block : kept) total += block.size();
    bands_.reserve(total);
    for (auto& block : kept) {
      bands_.insert(bands_.end(), block.begin(), block.end());
      block = std::vector<Band>();
    }
  }

  std::sort(bands_.begin(), bands_.end());
  slotBits_ = 1;
  while (slotBits_ < 30 && (size_t{1} << slotBits_) < bands_.size() / 8) ++slotBits_;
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

  // Work buffers of the thread, kept between queries.
  thread_local QueryScratch scratch;
  VariantGrid& base = scratch.base;
  VariantGrid* turned = scratch.turned;
  RowSpans& spans = scratch.spans;
  Windows& windows = scratch.windows;
  std::vector<Candidate>& candidates = scratch.candidates;
  VariantGrid& b = scratch.b;
  candidates.clear();
  Unpack(a, base);
  // Candidates are gathered before the bound is counted, each once: the same alignment
  // can come from several pairs, but not from many more than the bound allows.
  const size_t gathered = 4 * bound_;
  auto add = [&](const Candidate& c) {
    if (candidates.size() >= gathered) {
      st.boundHit = true;
      return false;
    }
    candidates.push_back(c);
    return true;
  };

  // same[o]: the first orientation that gives the same grid as o (an orientation that
  // repeats an earlier one finds the same pairs, and is not searched).
  // The profile of A turned to o, made when first needed.
  auto profileOf = [&](int32_t o) {
    std::vector<uint8_t>& profile = scratch.profiles[o];
    if (profile.empty()) {
      profile.resize(static_cast<size_t>(turned[o].height + turned[o].width));
      Profile(turned[o], profile.data(), profile.data() + turned[o].height);
    }
    return profile.data();
  };
  int32_t same[8];
  for (int32_t o = 0; o < 8; ++o) {
    turned[o] = Orient(base, o);
    scratch.profiles[o].clear();  // made when a candidate needs it
    same[o] = o;
    for (int32_t p = 0; p < o; ++p) {
      if (same[p] == p && turned[p].width == turned[o].width && turned[p].man == turned[o].man &&
          turned[p].cells == turned[o].cells) {
        same[o] = p;
        break;
      }
    }
  }
  // First the keys of every turned A (one of each set of equal grids): every window at
  // the heights of single bands, every pair of disjoint windows at those of pairs. Their
  // bits in present_ are then fetched together, as most miss the cache and few are set.
  int32_t transposed[8];
  int32_t lowest[8];
  int32_t highest[8];
  std::vector<Probe>& probes = scratch.probes;
  probes.clear();
  for (int32_t o = 0; o < 8; ++o) {
    if (same[o] != o) continue;
    const VariantGrid& g = turned[o];
    // The rows of the turned A meet bands of rows, laid over it; they also meet bands of
    // columns, of B's transpose, which lay B over A turned to the transpose of o (bit 2
    // flipped, bits 0 and 1 exchanged: a reversal of rows becomes one of columns).
    transposed[o] = same[((o ^ 4) & 4) | (o & 1) << 1 | (o >> 1 & 1)];
    spans.Measure(g);
    // A level within k has between rowsA - k and rowsA + k rows holding a square (in
    // either direction). The heights of the bands such levels keep, pairs (m = 0) and
    // single bands (m = 1), each looked up once at every place.
    lowest[o] = std::max(1, spans.rows - k_);
    highest[o] = spans.rows + k_;
    for (int32_t m = 0; m < 2; ++m) {
      const int32_t n = m == 0 ? k_ + 2 : k_ + 1;
      int32_t heights[2 * 8 + 1];
      int32_t count = 0;
      for (int32_t rows = lowest[o]; rows <= highest[o]; ++rows) {
        const size_t r = static_cast<size_t>(rows);
        const auto& kept = kept_[1 - m];
        if ((r < kept[0].size() && kept[0][r]) || (r < kept[1].size() && kept[1][r])) {
          heights[count++] = BandHeight(rows, n);
        }
      }
      count = static_cast<int32_t>(std::unique(heights, heights + count) - heights);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t h = heights[i];
        windows.Cut(g, spans, h);
        const size_t places = windows.at.size();
        for (size_t p = 0; p < places; ++p) {
          const Window& wa = windows.at[p];
          if (wa.height == 0) continue;
          if (m == 1) {
            probes.push_back({windows.keys[p], o, n, h, wa.top, wa.left});
            continue;
          }
          for (size_t q = p + static_cast<size_t>(h); q < places; ++q) {
            if (windows.at[q].height != 0) {
              probes.push_back({PairKeyOf(windows, p, q), o, n, h, wa.top, wa.left});
            }
          }
        }
      }
    }
  }
  for (const Probe& probe : probes) PrefetchPresent(probe.key);
  st.keys = probes.size();
  for (size_t pr = 0; pr < probes.size() && !st.boundHit; ++pr) {
    const Probe& probe = probes[pr];
    const auto [first, last] = Bucket(probe.key);
    for (size_t e = first; e < last; ++e) {
      const Band& band = bands_[e];
      if (band.level >= a) break;  // a bucket is sorted by level
      ++st.bucketEntries;
      const Stored& s = levels_[band.level];
      const int32_t rowsB = s.direction == 1 ? s.columns : s.rows;
      if (s.bands != probe.n || rowsB < lowest[probe.o] || rowsB > highest[probe.o] ||
          BandHeight(rowsB, probe.n) != probe.h || !allowed(band.level)) {
        continue;
      }
      const int32_t across = band.top - probe.top;
      const int32_t along = band.left - probe.left;
      const Candidate c = s.direction == 1
                              ? Candidate{band.level, transposed[probe.o], along, across, false}
                              : Candidate{band.level, probe.o, across, along, false};
      // The counts of non-wall squares per row and per column turn most alignments away
      // before a square is read.
      const VariantGrid& t = turned[c.o];
      const uint8_t* pa = profileOf(c.o);
      const uint8_t* pb = squares_.data() + s.offset +
                          (static_cast<size_t>(s.width) * static_cast<size_t>(s.height) + 1) / 2;
      if (ProfileGap(pa, t.height, pb, s.height, c.dy) > k_ ||
          ProfileGap(pa + t.height, t.width, pb + s.height, s.width, c.dx) > k_) {
        ++st.profileRejects;
        continue;
      }
      if (!add(c)) break;
    }
  }
  // Levels too short for K + 1 bands either way are few rows tall: every earlier one
  // whose rows are within k of the turned A's, at every offset.
  for (int32_t o = 0; o < 8 && !st.boundHit; ++o) {
    if (same[o] != o) continue;
    for (int32_t rowsB = lowest[o]; rowsB <= highest[o] && !st.boundHit; ++rowsB) {
      if (static_cast<size_t>(rowsB) >= unbanded_.size()) break;
      for (uint32_t id : unbanded_[static_cast<size_t>(rowsB)]) {
        if (id >= a) break;
        if (allowed(id) && !add({id, o, 0, 0, true})) break;
      }
    }
  }

  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // The bound: an alignment counts 1, a level checked at every offset its offsets.
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    const Stored& s = levels_[c.b];
    const size_t weight = c.all ? static_cast<size_t>(turned[c.o].height + s.height + 1) *
                                      static_cast<size_t>(turned[c.o].width + s.width + 1)
                                : 1;
    if (st.alignments + weight > bound_) {
      st.boundHit = true;
      candidates.resize(i);
      break;
    }
    st.alignments += weight;
    st.fallbackLevels += c.all;
  }

  // Check every candidate square by square, level by level.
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
      // Every offset whose rows' and columns' profiles are within k (see above).
      const VariantGrid& g = turned[cand.o];
      const uint8_t* pa = profileOf(cand.o);
      const uint8_t* pb = squares_.data() + levels_[id].offset +
                          (static_cast<size_t>(b.width) * static_cast<size_t>(b.height) + 1) / 2;
      std::vector<int32_t>& columnsNear = scratch.columnsNear;
      columnsNear.clear();
      for (int32_t dx = -g.width; dx <= b.width; ++dx) {
        if (ProfileGap(pa + g.height, g.width, pb + b.height, b.width, dx) <= k_) {
          columnsNear.push_back(dx);
        }
      }
      for (int32_t dy = -g.height; dy <= b.height && !columnsNear.empty(); ++dy) {
        if (ProfileGap(pa, g.height, pb, b.height, dy) > k_) continue;
        for (int32_t dx : columnsNear) consider(cand.o, dy, dx);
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
