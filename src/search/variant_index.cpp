#include "search/variant_index.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "platform/thread_scratch.h"
#include "search/ordered_work.h"
#include "search/variant_query.h"
#include "search/variant_windows.h"

using variant_query::Candidate;
using variant_query::PieceScratch;

namespace {

// A key a query looks up: the flip-free key of a window or a pair of windows of A turned
// to o (0 or 4), of height h, for levels keeping n bands; the flips of that grid whose
// window (pair) has the smallest key, a bit each; and where its (upper) window stands in
// the grid flipped by each flip f: row top[f & 1], column left[f].
struct Probe {
  uint32_t key = 0;
  uint8_t o = 0;
  uint8_t n = 0;
  uint8_t smallest = 0;
  int32_t h = 0;
  int32_t top[2] = {};
  int32_t left[kFlips] = {};
};

// An entry found under a probe's key.
struct Match {
  uint32_t probe = 0;
  uint32_t level = 0;
  uint32_t tail = 0;  // the entry's (VariantIndex::Band)
};

// What a query works in, kept by each thread between queries so that a query allocates
// little once the buffers have grown.
struct QueryScratch {
  VariantGrid base;
  VariantGrid turned[8];
  std::vector<uint8_t> profiles[8];  // of each turned grid: its rows', then its columns'
  std::vector<uint64_t> rowWords[8];  // of each turned grid (VariantStore::RowWords)
  std::vector<Probe> probes;
  std::vector<uint32_t> hits;  // probes whose key some entry may have
  std::vector<Match> matches;  // entries of earlier levels under those keys
  std::vector<uint8_t> profileB;  // of the earlier level read: its rows', then its columns'
  std::vector<int32_t> columnsNear;

  PieceScratch pieces;

  VariantGrid b;
  RowSpans spans;
  Windows windows;
  std::vector<Candidate> candidates;
};

// Whether the grid turned to o is the grid turned to p, the man included, compared
// square by square without turning it (most levels differ at their first squares).
bool SameTurn(const VariantGrid& g, int32_t p, int32_t o) {
  if ((o & 4) != (p & 4) && g.width != g.height) return false;
  auto there = [&](int32_t r, int32_t c) {
    OrientSquare(g.width, g.height, o, r, c);
    UnorientSquare(g.width, g.height, p, r, c);
    return static_cast<size_t>(r) * static_cast<size_t>(g.width) + static_cast<size_t>(c);
  };
  if (g.man >= 0 && there(g.man / g.width, g.man % g.width) != static_cast<size_t>(g.man)) {
    return false;
  }
  for (int32_t r = 0; r < g.height; ++r) {
    for (int32_t c = 0; c < g.width; ++c) {
      if (g.At(r, c) != g.cells[there(r, c)]) return false;
    }
  }
  return true;
}

// The flips in a set of them (4 bits): no call to a popcount routine where the target
// has no instruction for it.
size_t FlipCount(uint8_t flips) { return 0x4332322132212110ULL >> (4 * (flips & 15)) & 15; }

}  // namespace

VariantIndex::VariantIndex(int32_t k, size_t candidateBound)
    : k_(std::max(1, k)), bound_(candidateBound), store_(Layout(k_)) {}

VariantLayout VariantIndex::Layout(int32_t k) {
  k = std::max(1, k);
  return {k + 2, PieceLeast(k) + k, PieceMost(k) - k};
}

uint32_t VariantIndex::Add(const VariantGrid& grid) { return store_.Add(grid); }

uint32_t VariantIndex::AddPacked(const PackedVariant& packed) { return store_.AddPacked(packed); }

std::pair<const VariantIndex::Band*, const VariantIndex::Band*> VariantIndex::Bucket(
    uint32_t key) const {
  if (entryCount_ == 0) return {nullptr, nullptr};
  const uint32_t bit = key & ((uint32_t{1} << presentBits_) - 1);
  if ((present_[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) return {nullptr, nullptr};
  const auto [begin, end] = Slot(key >> (32 - slotBits_));
  const uint32_t low = key & kTailMask;
  const Band* first = begin;
  while (first != end && first->KeyLow() < low) ++first;
  const Band* last = first;
  while (last != end && last->KeyLow() == low) ++last;
  return {first, last};
}

void VariantIndex::ReleaseEntries() {
  for (auto& part : parts_) part = std::vector<Band>();
  entryCount_ = 0;
  slots_ = std::vector<uint32_t>();
  present_ = std::vector<uint64_t>();
  unbanded_ = std::vector<std::vector<uint32_t>>();
  pieceTable_.Clear();
  joinTable_.Clear();
  met_ = std::vector<uint64_t>();
  metStart_ = std::vector<uint32_t>();
  metCrowded_ = std::vector<uint32_t>();
  metFirst_ = metLast_ = 0;
  joined_ = std::vector<JoinedPair>();
  joinedGroups_ = std::vector<uint32_t>();
  crowded_ = std::vector<uint32_t>();
  for (auto& byDirection : kept_) {
    for (auto& rows : byDirection) rows = std::vector<uint8_t>();
  }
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
  if (a >= store_.Count()) return found;

  // Work buffers of the thread, kept between queries.
  QueryScratch& scratch = ThreadScratch<QueryScratch>();
  VariantGrid& base = scratch.base;
  VariantGrid* turned = scratch.turned;
  RowSpans& spans = scratch.spans;
  Windows& windows = scratch.windows;
  std::vector<Candidate>& candidates = scratch.candidates;
  VariantGrid& b = scratch.b;
  candidates.clear();
  const int32_t piecesA = store_.Pieces(a);
  const bool bandedA = Banded(piecesA);
  std::vector<uint64_t>& near = scratch.pieces.near;
  near.clear();
  if (Pieced(piecesA) || JoinedLow(piecesA)) PiecesNear(a, allowed, scratch.pieces, st);
  if (!bandedA && near.empty()) return found;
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
  bool made[8];
  auto turnedOf = [&](int32_t o) -> const VariantGrid& {
    if (!made[o]) {
      OrientInto(base, o, turned[o]);
      made[o] = true;
    }
    return turned[o];
  };
  // The profile of A turned to o is A's own, its rows' and columns' counts exchanged
  // when o transposes and each reversed as o reverses the rows or the columns: no turn.
  auto profileOf = [&](int32_t o) {
    std::vector<uint8_t>& profile = scratch.profiles[o];
    if (profile.empty()) {
      const size_t h = static_cast<size_t>(base.height);
      const size_t w = static_cast<size_t>(base.width);
      std::vector<uint8_t>& own = scratch.profiles[0];
      if (own.empty()) {
        own.resize(h + w);
        Profile(base, own.data(), own.data() + h);
      }
      if (o == 0) return own.data();
      const bool across = (o & 4) != 0;
      const uint8_t* rows = across ? own.data() + h : own.data();
      const uint8_t* columns = across ? own.data() : own.data() + h;
      const size_t rowCount = across ? w : h;
      const size_t columnCount = across ? h : w;
      profile.assign(rows, rows + rowCount);
      profile.insert(profile.end(), columns, columns + columnCount);
      if ((o & 1) != 0) std::reverse(profile.begin(), profile.begin() + rowCount);
      if ((o & 2) != 0) std::reverse(profile.begin() + rowCount, profile.end());
    }
    return profile.data();
  };
  // The distance of A turned to o laid on B at (dy, dx), counted a word a row where the
  // two side by side are narrow enough (DistanceFits; A's rows as words made when first
  // needed), else -1.
  bool worded[8];
  auto narrowDistance = [&](int32_t o, const StoredLevel& s, int32_t dy, int32_t dx,
                            int32_t most) -> int32_t {
    const int32_t width = (o & 4) != 0 ? base.height : base.width;
    if (!VariantStore::DistanceFits(width, s, dx)) return -1;
    if (!worded[o]) {
      VariantStore::RowWords(turnedOf(o), scratch.rowWords[o]);
      worded[o] = true;
    }
    const int32_t height = (o & 4) != 0 ? base.width : base.height;
    return VariantStore::DistanceAt(scratch.rowWords[o].data(), height, width, s, dy, dx, most);
  };
  int32_t same[8];
  for (int32_t o = 0; o < 8; ++o) {
    made[o] = false;  // turned when first needed
    worded[o] = false;
    scratch.profiles[o].clear();  // made when a candidate needs it
    same[o] = o;
    for (int32_t p = 0; p < o; ++p) {
      if (same[p] == p && SameTurn(base, p, o)) {
        same[o] = p;
        break;
      }
    }
  }
  // The transpose of each orientation (bit 2 flipped, bits 0 and 1 exchanged: a reversal
  // of rows becomes one of columns), as the first orientation giving its grid.
  int32_t transposed[8];
  for (int32_t o = 0; o < 8; ++o) transposed[o] = same[((o ^ 4) & 4) | (o & 1) << 1 | (o >> 1 & 1)];
  // The alignments the pieces give with each level near.
  if (!near.empty()) {
    PieceCandidates(a, base, same, profileOf, narrowDistance, add, scratch.pieces, scratch.profileB, st);
  }

  // Keys are free of flips (see FlippedPairKey): A is cut in orientations 0 and 4 alone,
  // the other six being their flips; 4 is skipped when its grid is one of the first four.
  // First the keys: every window at the heights of single bands, every pair of disjoint
  // windows at those of pairs. Their bits in present_ are then fetched together, as most
  // miss the cache and few are set.
  int32_t lowest[8] = {};
  int32_t highest[8] = {};
  std::vector<Probe>& probes = scratch.probes;
  probes.clear();
  for (int32_t base = 0; base < 8 && bandedA; base += 4) {
    if (same[base] != base) continue;  // then no orientation from 4 on is searched
    const VariantGrid& g = turnedOf(base);
    spans.Measure(g, true);
    // A level within k has between rowsA - k and rowsA + k rows holding a square (in
    // either direction), whatever the flip.
    for (int32_t f = 0; f < kFlips; ++f) {
      lowest[base | f] = std::max(1, spans.rows - k_);
      highest[base | f] = spans.rows + k_;
    }
    // The heights of the bands such levels keep, pairs (m = 0) and single bands (m = 1),
    // each looked up once at every place.
    for (int32_t m = 0; m < 2; ++m) {
      const int32_t n = m == 0 ? k_ + 2 : k_ + 1;
      int32_t heights[2 * 8 + 1];
      int32_t count = 0;
      for (int32_t rows = lowest[base]; rows <= highest[base]; ++rows) {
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
        windows.FlipKeys(spans);
        const size_t places = windows.at.size();
        auto probe = [&](size_t p, size_t q) {
          Probe pr;
          uint32_t keys[kFlips];
          uint32_t least = 0;
          for (int32_t f = 0; f < kFlips; ++f) {
            keys[f] = p == q ? windows.flips[kFlips * p + static_cast<size_t>(f)]
                             : FlippedPairKey(windows, p, q, f);
            if (f == 0 || keys[f] < least) least = keys[f];
          }
          for (int32_t f = 0; f < kFlips; ++f) {
            if (keys[f] == least) pr.smallest = static_cast<uint8_t>(pr.smallest | 1 << f);
            FlippedPlace(windows, p, q, f, g.width, g.height, h, pr.top[f & 1], pr.left[f]);
          }
          pr.key = FlipFreeKey(least);
          pr.o = static_cast<uint8_t>(base);
          pr.n = static_cast<uint8_t>(n);
          pr.h = h;
          probes.push_back(pr);
        };
        for (size_t p = 0; p < places; ++p) {
          if (windows.at[p].height == 0) continue;
          if (m == 1) {
            probe(p, p);
            continue;
          }
          for (size_t q = p + static_cast<size_t>(h); q < places; ++q) {
            if (windows.at[q].height != 0) probe(p, q);
          }
        }
      }
    }
  }
  // The entries are read in stages, each fetching ahead what the next one reads, as most
  // reads miss the cache: the keys' bits in present_, their slots, their buckets, the
  // levels' records, their profiles. Each stage keeps the order of the one before.
  for (const Probe& probe : probes) PrefetchPresent(probe.key);
  st.keys += probes.size();
  std::vector<uint32_t>& hits = scratch.hits;
  hits.clear();
  if (entryCount_ != 0) {
    const uint32_t presentMask = (uint32_t{1} << presentBits_) - 1;
    for (size_t pr = 0; pr < probes.size(); ++pr) {
      const uint32_t bit = probes[pr].key & presentMask;
      if ((present_[bit / 64] >> (bit % 64) & 1) == 0) continue;
      hits.push_back(static_cast<uint32_t>(pr));
      __builtin_prefetch(&slots_[probes[pr].key >> (32 - slotBits_)]);
    }
  }
  for (uint32_t pr : hits) __builtin_prefetch(Slot(probes[pr].key >> (32 - slotBits_)).first);
  // A's sketch of its counts: levels whose sketches are more than k apart are no
  // variants at any alignment (see CountSketch). The sketches are a word a level, mostly
  // in cache, where the headers are not.
  const uint8_t* ownProfile = bandedA ? profileOf(0) : nullptr;
  const CountSketch sketchA =
      bandedA ? MakeCountSketch(ownProfile, base.height, ownProfile + base.height, base.width)
              : CountSketch();
  std::vector<Match>& matches = scratch.matches;
  matches.clear();
  // A key's entries are sorted by the count of open squares, then by level: only the
  // counts within k of A's are read (a changed square changes the count by at most 1;
  // counts capped at 127 stay as close), and of each count only the earlier levels.
  const int32_t openA = sketchA.OpenCapped();
  for (uint32_t pr : hits) {
    const auto [first, last] = Bucket(probes[pr].key);
    const Band* e =
        std::partition_point(first, last, [&](const Band& x) { return x.Open() < openA - k_; });
    while (e != last && e->Open() <= openA + k_) {
      const int32_t open = e->Open();
      const Band* end =
          std::partition_point(e, last, [&](const Band& x) { return x.Open() <= open; });
      for (; e != end && e->level < a; ++e) {
        matches.push_back({pr, e->level, e->tail});
        __builtin_prefetch(store_.SketchAddress(e->level));
      }
      e = end;
    }
  }
  st.bucketEntries += matches.size();
  // The alignments of an entry lay A turned to the probe's orientation on B, or on B's
  // transpose where B keeps bands of columns.
  size_t kept = 0;
  for (const Match& m : matches) {
    const CountSketch sketchB = store_.Sketch(m.level);
    const bool across =
        ((probes[m.probe].o & 4) != 0) != ((sketchB.bits & VariantStore::kSketchColumnsBit) != 0);
    if (!SketchesWithin(sketchA, sketchB, across, k_)) {
      st.profileRejects += FlipCount(probes[m.probe].smallest);
      continue;
    }
    matches[kept++] = m;
    __builtin_prefetch(store_.OffsetAddress(m.level));
  }
  matches.resize(kept);
  // A level's header and squares: most fit in a line or two.
  for (const Match& m : matches) {
    const uint8_t* header = store_.Header(m.level);
    __builtin_prefetch(header);
    __builtin_prefetch(header + 63);
  }
  std::vector<uint8_t>& profileB = scratch.profileB;
  for (const Match& m : matches) {
    if (st.boundHit) break;
    const Probe& probe = probes[m.probe];
    const Band band{m.level, m.tail};
    const StoredLevel s = store_.At(band.level);
    const int32_t rowsB = s.BandRows();
    if (s.bands != probe.n || rowsB < lowest[probe.o] || rowsB > highest[probe.o] ||
        BandHeight(rowsB, probe.n) != probe.h || !allowed(band.level)) {
      continue;
    }
    // B's counts of rows, and of columns when an alignment passes the rows', made when
    // first needed.
    uint8_t* pb = nullptr;
    bool columnsMade = false;
    int32_t topB;
    int32_t leftB;
    s.Place(band.Window(), topB, leftB);
    // B's pair, unflipped, is A's flipped by g when B's flipped by its entry's flip and
    // A's by some flip t with the smallest key agree: g = flip ^ t.
    for (int32_t t = 0; t < kFlips; ++t) {
      if ((probe.smallest >> t & 1) == 0) continue;
      const int32_t g = band.Flip() ^ t;
      const int32_t o = probe.o | g;
      const int32_t across = topB - probe.top[g & 1];
      const int32_t along = leftB - probe.left[g];
      const Candidate c = s.direction == 1
                              ? Candidate{band.level, transposed[o], along, across, false}
                              : Candidate{band.level, same[o], across, along, false};
      // Where both are narrow, the squares themselves, a word a row; else the counts of
      // non-wall squares per row and per column turn most alignments away before a
      // square is read.
      const int32_t distance = narrowDistance(c.o, s, c.dy, c.dx, k_);
      if (distance > k_) {
        ++st.squareRejects;
        continue;
      }
      if (distance >= 0) {
        if (!add(c)) break;
        continue;
      }
      const int32_t heightA = (c.o & 4) != 0 ? base.width : base.height;
      const int32_t widthA = (c.o & 4) != 0 ? base.height : base.width;
      const uint8_t* pa = profileOf(c.o);
      if (pb == nullptr) {
        profileB.resize(static_cast<size_t>(s.height + s.width));
        pb = profileB.data();
        VariantStore::RowProfile(s, pb);
      }
      if (ProfileGap(pa, heightA, pb, s.height, c.dy) > k_) {
        ++st.profileRejects;
        continue;
      }
      if (!columnsMade) {
        VariantStore::ColumnProfile(s, pb + s.height);
        columnsMade = true;
      }
      if (ProfileGap(pa + heightA, widthA, pb + s.height, s.width, c.dx) > k_) {
        ++st.profileRejects;
        continue;
      }
      if (!add(c)) break;
    }
  }
  // Levels too short for K + 1 bands either way are few rows tall: every earlier one
  // whose rows are within k of the turned A's, at every offset.
  for (int32_t o = 0; o < 8 && !st.boundHit && bandedA; ++o) {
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
    const StoredLevel s = store_.At(c.b);
    const size_t weight = c.all ? static_cast<size_t>(turnedOf(c.o).height + s.height + 1) *
                                      static_cast<size_t>(turnedOf(c.o).width + s.width + 1)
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
  // A level is unpacked only where a count needs its squares one by one, or a pair its
  // man's region.
  std::vector<uint8_t> regions[8];
  bool regionMade[8] = {};
  std::vector<VariantAlignment> ties;
  for (size_t i = 0; i < candidates.size();) {
    const uint32_t id = candidates[i].b;
    size_t end = i;
    while (end < candidates.size() && candidates[end].b == id) ++end;
    const StoredLevel s = store_.At(id);
    bool unpacked = false;
    auto unpackB = [&] {
      if (!unpacked) Unpack(id, b);
      unpacked = true;
    };
    int32_t bestDistance = k_ + 1;
    ties.clear();
    auto consider = [&](int32_t o, int32_t dy, int32_t dx) {
      int32_t d = narrowDistance(o, s, dy, dx, bestDistance);
      if (d < 0) {
        unpackB();
        d = AlignmentDistance(turnedOf(o), b, dy, dx, bestDistance);
      }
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
      unpackB();
      const VariantGrid& g = turnedOf(cand.o);
      const uint8_t* pa = profileOf(cand.o);
      std::vector<uint8_t>& profileB = scratch.profileB;
      profileB.resize(static_cast<size_t>(b.height + b.width));
      VariantStore::ProfileOf(store_.At(id), profileB.data(), profileB.data() + b.height);
      const uint8_t* pb = profileB.data();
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
      unpackB();
      const std::vector<uint8_t> regionB = ManRegion(b);
      // Without a man on either side the man plays no part: the regions count as met.
      VariantPair pair{id, bestDistance, ties.front(), base.man < 0 || b.man < 0};
      for (const VariantAlignment& t : ties) {
        if (pair.sameRegion) break;
        if (!regionMade[t.orientation]) {
          regions[t.orientation] = ManRegion(turnedOf(t.orientation));
          regionMade[t.orientation] = true;
        }
        if (RegionsOverlap(turnedOf(t.orientation), regions[t.orientation], b, regionB, t.dy, t.dx)) {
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
  for (size_t slot = 0; slot + 1 < slots_.size(); ++slot) {
    const auto [begin, end] = Slot(slot);
    for (const Band* i = begin; i != end;) {
      const Band* j = i;
      while (j != end && j->KeyLow() == i->KeyLow()) ++j;
      sizes.push_back(static_cast<size_t>(j - i));
      i = j;
    }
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
  size_t entries = 0;
  for (const auto& part : parts_) entries += part.capacity() * sizeof(Band);
  return store_.MemoryBytes() + entries + slots_.capacity() * sizeof(uint32_t) +
         present_.capacity() * sizeof(uint64_t) + rows + pieceTable_.MemoryBytes() +
         joinTable_.MemoryBytes() + met_.capacity() * sizeof(uint64_t) +
         metStart_.capacity() * sizeof(uint32_t) + metCrowded_.capacity() * sizeof(uint32_t) +
         joined_.capacity() * sizeof(JoinedPair) +
         crowded_.capacity() * sizeof(uint32_t);
}
