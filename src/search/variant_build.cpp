// The making of the variant index: the bands each level keeps and the entries of them
// (see docs/variants.md).
#include <algorithm>
#include <limits>

#include "platform/memory.h"
#include "search/ordered_work.h"
#include "search/variant_index.h"
#include "search/variant_windows.h"

namespace {

// A level's grid and its transpose (bands of columns are bands of rows of the
// transpose), with their rows measured.
struct BothWays {
  VariantGrid grids[2];
  RowSpans spans[2];
};

// An entry as the choice makes it: the whole key, the level, which of its kept windows
// is the (upper) band's, and the flip that gives the key.
struct Made {
  uint32_t key = 0;
  uint32_t level = 0;
  uint8_t window = 0;
  uint8_t flip = 0;
};

// The levels in blocks of `size`, worked on by the threads of an ordered plan: what a
// block gives is taken in order on the calling thread, so what is made is the same for
// any number of threads.
struct LevelBlocks {
  size_t size = 0;
  size_t levels = 0;

  OrderedWorkPlan Plan(int threads) const {
    OrderedWorkPlan plan;
    plan.count = (levels + size - 1) / size;
    plan.threads = std::max(1, threads);
    plan.window = 4 * static_cast<size_t>(plan.threads) + 4;
    return plan;
  }
  std::pair<uint32_t, uint32_t> Levels(size_t block) const {
    return {static_cast<uint32_t>(block * size),
            static_cast<uint32_t>(std::min(levels, (block + 1) * size))};
  }
};

}  // namespace

// The join's part of a level works in these, kept between levels.
struct VariantIndex::JoinScratch {
  std::vector<uint64_t> lookups;
  std::vector<uint32_t> lefts;  // the pieces each lookup leaves out
  std::vector<std::pair<uint32_t, const PieceTable::Entry*>> found;  // lookup, entry
};

void VariantIndex::BuildPieces(int threads) {
  static_assert(PieceMost(1) <= static_cast<int32_t>(PieceTable::kMostPieces) &&
                PieceMost(2) <= static_cast<int32_t>(PieceTable::kMostPieces));
  store_.ShrinkToFit();
  pieceTable_.Clear();
  joinTable_.Clear();
  met_.clear();
  metStart_.clear();
  metFirst_ = metLast_ = 0;
  metCrowded_.clear();
  joined_.clear();
  crowded_.clear();
  // A level of n pieces enters the key of all of them and of their places, and for
  // K = 2 also its n keys of all but one; the join looks up its keys with K pieces left
  // out. keyed[m]: the entered keys of m pieces; looked[m]: some level's keys with K
  // pieces left out have m.
  size_t total = 0;
  std::vector<size_t> keyed(static_cast<size_t>(std::max(0, PieceMost(k_))) + 1, 0);
  std::vector<bool> looked(keyed.size(), false);
  for (uint32_t id = 0; id < store_.Count(); ++id) {
    const int32_t n = store_.Pieces(id);
    if (!Pieced(n)) continue;
    keyed[static_cast<size_t>(n)] += 1;
    if (k_ == 2) keyed[static_cast<size_t>(n) - 1] += static_cast<size_t>(n);
    total += (k_ == 2 ? static_cast<size_t>(n) : 0) + 2;
    looked[static_cast<size_t>(n - k_)] = true;
  }
  size_t joinKeys = 0;
  for (size_t m = 0; m < keyed.size(); ++m) joinKeys += looked[m] ? keyed[m] : 0;
  const bool joinApart = joinKeys <= total / 4;
  if (joinApart && joinKeys != 0) joinTable_.Reserve(joinKeys);
  const LevelBlocks blocks{1024, store_.Count()};
  OrderedWorkPlan plan = blocks.Plan(threads);
  auto blockLevels = [&](size_t block) { return blocks.Levels(block); };
  // Levels whose keys the join looks up (keys of n - K pieces: where they stand apart,
  // often none has as many).
  auto joins = [&](int32_t n) { return total != 0 && keyed[static_cast<size_t>(n - k_)] != 0; };
  // Where the keys the join looks up are few, they are entered first in a table of their
  // own, so that each level's keys are looked up as they are made.
  if (joinApart && joinKeys != 0) {
    std::vector<std::vector<PieceTable::Entry>> made(plan.count);
    std::vector<std::vector<uint64_t>> madeKeys(plan.count);
    plan.prepare = [&](size_t block) {
      std::vector<Piece> pieces;
      PieceKeys keys;
      const auto [first, last] = blockLevels(block);
      for (uint32_t id = first; id < last; ++id) {
        const int32_t n = store_.Pieces(id);
        if (!Pieced(n) || !(looked[static_cast<size_t>(n)] || (k_ == 2 && looked[static_cast<size_t>(n) - 1]))) continue;
        VariantStore::PiecesOf(store_.At(id), pieces);
        keys.Of(pieces, false);
        if (looked[static_cast<size_t>(n)]) {
          madeKeys[block].push_back(keys.Whole());
          made[block].push_back({PieceTable::kWhole, id});
        }
        for (size_t i = 0; k_ == 2 && looked[static_cast<size_t>(n) - 1] && i < pieces.size(); ++i) {
          madeKeys[block].push_back(keys.Without(i));
          made[block].push_back({PieceTable::WithoutPiece(i), id});
        }
      }
    };
    plan.consume = [&](size_t block) {
      for (size_t i = 0; i < made[block].size(); ++i) {
        const PieceTable::Entry& m = made[block][i];
        joinTable_.Add(madeKeys[block][i], store_.Sketch(m.level).OpenCapped(), m.mid, m.level);
      }
      made[block] = std::vector<PieceTable::Entry>();
      madeKeys[block] = std::vector<uint64_t>();
    };
    RunOrderedWork(plan);
    joinTable_.Finish(plan.threads, true);
  }
  pieceTable_.Reserve(total);
  {
    struct Made {
      uint64_t key;
      uint32_t level;
      uint32_t which;  // PieceTable's
    };
    struct Block {
      std::vector<Made> made;
      std::vector<JoinedPair> pairs;
      std::vector<uint32_t> crowded;
    };
    std::vector<Block> out(plan.count);
    plan.prepare = [&](size_t block) {
      std::vector<Piece> pieces;
      PieceKeys keys;
      JoinScratch scratch;
      const auto [first, last] = blockLevels(block);
      for (uint32_t id = first; id < last; ++id) {
        const int32_t n = store_.Pieces(id);
        if (!Pieced(n)) continue;
        VariantStore::PiecesOf(store_.At(id), pieces);
        keys.Of(pieces, true, k_ == 2 && joinApart);
        out[block].made.push_back({keys.Whole(), id, PieceTable::kWhole});
        for (size_t i = 0; i < pieces.size() && k_ == 2; ++i) {
          out[block].made.push_back({keys.Without(i), id, PieceTable::WithoutPiece(i)});
        }
        out[block].made.push_back({keys.Places(), id, PieceTable::kPlaces});
        if (joinApart && joins(n) &&
            !JoinLevel(id, pieces, keys, joinTable_, true, scratch, out[block].pairs)) {
          out[block].crowded.push_back(id);
        }
      }
    };
    plan.consume = [&](size_t block) {
      for (const Made& m : out[block].made) {
        pieceTable_.Add(m.key, store_.Sketch(m.level).OpenCapped(), m.which, m.level);
      }
      const auto [first, last] = blockLevels(block);
      TakeJoined(out[block].pairs, out[block].crowded, first, last);
      out[block] = Block();
    };
    RunOrderedWork(plan);
  }
  joinTable_.Clear();
  pieceTable_.Finish(plan.threads);
  pieceKeys_ = pieceTable_.Count();
  largestPieceBuckets_ = pieceTable_.Largest(8);
  // Where the keys the join looks up are many, it reads the whole table, once made.
  if (!joinApart && total != 0) JoinLeftOut(threads, keyed);
  std::sort(joined_.begin(), joined_.end());
  joined_.erase(std::unique(joined_.begin(), joined_.end()), joined_.end());
  joined_.shrink_to_fit();
  // What the queries read of the keys is met from the keys that some other entry has;
  // the others go back to the host.
  pieceTable_.Prune();
  ReturnFreedMemory();
  std::sort(crowded_.begin(), crowded_.end());
  crowded_.erase(std::unique(crowded_.begin(), crowded_.end()), crowded_.end());
}

bool VariantIndex::JoinLevel(uint32_t id, const std::vector<Piece>& pieces, const PieceKeys& keys,
                             const PieceTable& table, bool small, JoinScratch& scratch,
                             std::vector<JoinedPair>& pairs) const {
  // At most examineBound entries met are taken for one level, and of them the levels of
  // the first joinBound (all of Boxoban: 362 at most).
  const size_t joinBound = std::min<size_t>(bound_, 4096);
  const size_t examineBound = 16 * joinBound;
  const size_t from = pairs.size();
  std::vector<uint64_t>& lookups = scratch.lookups;
  std::vector<uint32_t>& lefts = scratch.lefts;
  lookups.clear();
  lefts.clear();
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (k_ == 1) {
      lookups.push_back(keys.Without(i));
      lefts.push_back(PieceTable::WithoutPiece(i));
    }
    for (size_t j = i + 1; j < pieces.size() && k_ == 2; ++j) {
      lookups.push_back(keys.Without(i, j));
      lefts.push_back(PieceTable::WithoutPieces(i, j));
    }
  }
  // Most keys of a small table's are absent: one bit tells (the bits asked for first,
  // as most miss the cache).
  if (small) {
    for (uint64_t key : lookups) table.PrefetchPresent(key);
    size_t kept = 0;
    for (size_t l = 0; l < lookups.size(); ++l) {
      if (!table.MayHave(lookups[l])) continue;
      lookups[kept] = lookups[l];
      lefts[kept++] = lefts[l];
    }
    lookups.resize(kept);
    lefts.resize(kept);
  }
  for (uint64_t key : lookups) table.Prefetch(key);
  for (uint64_t key : lookups) table.PrefetchEntries(key);
  const CountSketch sketch = store_.Sketch(id);
  const int32_t open = sketch.OpenCapped();
  // Of the entries met, at most examineBound are taken; of the levels they are of, the
  // joinBound first (by number), each with every key of it met.
  // The entries of counts within k first (at most 4 examineBound, past which the level
  // meets the bound), their sketches asked for; then the sketches read.
  std::vector<std::pair<uint32_t, const PieceTable::Entry*>>& found = scratch.found;
  found.clear();
  const size_t foundBound = 4 * examineBound;
  for (size_t l = 0; l < lookups.size() && found.size() <= foundBound; ++l) {
    const auto [begin, end] = table.Find(lookups[l]);
    for (const PieceTable::Entry* e = begin; e != end; ++e) {
      if (e->level == id || e->Open() < open - k_ || e->Open() > open + k_) continue;
      found.emplace_back(static_cast<uint32_t>(l), e);
      __builtin_prefetch(store_.SketchAddress(e->level));
      if (found.size() > foundBound) break;
    }
  }
  size_t examined = 0;
  for (const auto& [l, e] : found) {
    // The pair's sketches must be within k, one way across or the other.
    if (!SketchesWithinEitherWay(sketch, store_.Sketch(e->level), k_)) continue;
    if (++examined > examineBound) break;
    // Which pieces of each level the keys that met leave out.
    if (e->level < id) {
      pairs.push_back({id, e->level, lefts[l] << 16 | e->Which()});
    } else {
      pairs.push_back({e->level, id, e->Which() << 16 | lefts[l]});
    }
  }
  auto otherOf = [id](const JoinedPair& p) { return p.later == id ? p.earlier : p.later; };
  const auto mine = pairs.begin() + static_cast<ptrdiff_t>(from);
  std::sort(mine, pairs.end(), [&](const JoinedPair& x, const JoinedPair& y) {
    return otherOf(x) != otherOf(y) ? otherOf(x) < otherOf(y) : x < y;
  });
  pairs.erase(std::unique(mine, pairs.end()), pairs.end());
  size_t levels = 0;
  auto cut = mine;
  for (; cut != pairs.end(); ++cut) {
    if (cut == mine || otherOf(*cut) != otherOf(*(cut - 1))) {
      if (levels == joinBound) break;
      ++levels;
    }
  }
  const bool within = found.size() <= foundBound && examined <= examineBound && cut == pairs.end();
  pairs.erase(cut, pairs.end());
  return within;
}

void VariantIndex::TakeJoined(std::vector<JoinedPair>& pairs, const std::vector<uint32_t>& crowded,
                              uint32_t first, uint32_t last) {
  // All the pairs held (a pair once for each pair of keys that met it) at most 128 a
  // level.
  const size_t joinedMost = 128 * store_.Count() + (size_t{1} << 22);
  if (joined_.size() + pairs.size() > joinedMost) {
    // Past the join's room: the block's levels keep what their own keys find, and are
    // said to have met the bound.
    for (uint32_t id = first; id < last; ++id) {
      if (Pieced(store_.Pieces(id))) crowded_.push_back(id);
    }
  } else {
    joined_.insert(joined_.end(), pairs.begin(), pairs.end());
    crowded_.insert(crowded_.end(), crowded.begin(), crowded.end());
  }
  pairs = std::vector<JoinedPair>();
}

void VariantIndex::JoinLeftOut(int threads, const std::vector<size_t>& keyed) {
  const LevelBlocks blocks{1024, store_.Count()};
  OrderedWorkPlan plan = blocks.Plan(threads);
  struct Joined {
    std::vector<JoinedPair> pairs;
    std::vector<uint32_t> crowded;
  };
  std::vector<Joined> joined(plan.count);
  plan.prepare = [&](size_t block) {
    std::vector<Piece> pieces;
    PieceKeys keys;
    JoinScratch scratch;
    const auto [first, last] = blocks.Levels(block);
    for (uint32_t id = first; id < last; ++id) {
      // Keys of n - K pieces; where they stand apart, often none has as many.
      if (!Pieced(store_.Pieces(id)) || keyed[static_cast<size_t>(store_.Pieces(id) - k_)] == 0) {
        continue;
      }
      VariantStore::PiecesOf(store_.At(id), pieces);
      keys.Of(pieces, false, k_ == 2);
      if (!JoinLevel(id, pieces, keys, pieceTable_, false, scratch, joined[block].pairs)) {
        joined[block].crowded.push_back(id);
      }
    }
  };
  plan.consume = [&](size_t block) {
    const auto [first, last] = blocks.Levels(block);
    TakeJoined(joined[block].pairs, joined[block].crowded, first, last);
    joined[block] = Joined();
  };
  RunOrderedWork(plan);
}

uint32_t VariantIndex::PrepareQueries(uint32_t first, uint32_t last, int threads, size_t most) {
  met_ = std::vector<uint64_t>();
  metStart_ = std::vector<uint32_t>();
  metCrowded_ = std::vector<uint32_t>();
  last = std::max(first, std::min(last, static_cast<uint32_t>(store_.Count())));
  metFirst_ = first;
  metLast_ = last;
  if (pieceTable_.Count() == 0 || first == last) return last;
  // A query's keys are its level's entries, so what its lookups would meet is met here,
  // in one pass over the sorted entries: each key's entries by count of open squares,
  // then which, then level. Of each entry of a level in the range, the earlier levels
  // of its key whose counts are within k, at most meetBound of them (past it the level
  // is said to meet the bound), and of those the ones whose sketches are within k either
  // way. At most `most` are held: past it, the range is cut where they fit and met
  // again (a level alone past it keeps `most` and is said to meet the bound).
  const size_t meetBound = std::min<size_t>(bound_, 4096);
  struct Met {
    uint32_t later;
    uint32_t earlier;
    uint32_t whichs;  // the later's which << 16 | the earlier's
  };
  struct Block {
    std::vector<Met> met;
    std::vector<uint32_t> crowded;
    // Past blockMost within the block alone (the range will be cut), only how many each
    // level met: level, count.
    std::vector<std::pair<uint32_t, uint32_t>> counted;
  };
  constexpr size_t kPartsABlock = 32;
  std::vector<Block> blocks(PieceTable::kParts / kPartsABlock);
  // What a block holds before it is taken: an eighth of the room (the blocks waiting
  // to be taken hold a few rooms at most).
  const size_t blockMost = std::max<size_t>(1, most / 8);
  OrderedWorkPlan plan;
  plan.count = blocks.size();
  plan.threads = std::max(1, threads);
  plan.window = 4 * static_cast<size_t>(plan.threads) + 4;
  plan.prepare = [&](size_t block) {
    Block& out = blocks[block];
    std::vector<uint32_t> groupEnd;
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // of a part: first entry, count
    for (size_t p = block * kPartsABlock; p < (block + 1) * kPartsABlock; ++p) {
      const std::vector<PieceTable::Entry>& part = pieceTable_.Part(p);
      // The keys of more than one entry, one of them a level of the range.
      runs.clear();
      for (size_t start = 0; start < part.size();) {
        const uint32_t key = part[start].Key();
        size_t end = start + 1;
        bool queried = part[start].level >= metFirst_ && part[start].level < metLast_;
        for (; end < part.size() && part[end].Key() == key; ++end) {
          queried = queried || (part[end].level >= metFirst_ && part[end].level < metLast_);
        }
        if (end - start >= 2 && queried) {
          runs.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start));
        }
        start = end;
      }
      // The sketches are read at random: those of a few keys on are asked for while a
      // key's entries are met.
      constexpr size_t kAhead = 16;
      auto ask = [&](size_t r) {
        if (r >= runs.size()) return;
        const PieceTable::Entry* e = part.data() + runs[r].first;
        for (uint32_t i = 0; i < runs[r].second; ++i) {
          __builtin_prefetch(store_.SketchAddress(e[i].level));
        }
      };
      for (size_t r = 0; r < kAhead; ++r) ask(r);
      for (size_t r = 0; r < runs.size(); ++r) {
        ask(r + kAhead);
        const PieceTable::Entry* e = part.data() + runs[r].first;
        const size_t n = runs[r].second;
        // groupEnd[i]: past the last entry of i's count and which, whose levels rise.
        groupEnd.resize(n);
        for (size_t i = n; i-- > 0;) {
          const bool sameGroup = i + 1 < n && (e[i + 1].mid & 0x7FFF) == (e[i].mid & 0x7FFF);
          groupEnd[i] = sameGroup ? groupEnd[i + 1] : static_cast<uint32_t>(i + 1);
        }
        size_t low = 0;
        size_t high = 0;
        for (size_t i = 0; i < n; ++i) {
          const PieceTable::Entry x = e[i];
          const int32_t open = x.Open();
          while (e[low].Open() < open - k_) ++low;
          while (high < n && e[high].Open() <= open + k_) ++high;
          if (x.level < metFirst_ || x.level >= metLast_) continue;
          const CountSketch sketch = store_.Sketch(x.level);
          size_t seen = 0;
          const bool counting = out.met.size() >= blockMost;
          uint32_t count = 0;
          for (size_t j = low; j < high;) {
            const PieceTable::Entry y = e[j];
            if (y.level >= x.level) {
              j = groupEnd[j];  // the rest of its group is later still
              continue;
            }
            if (++seen > meetBound) {
              out.crowded.push_back(x.level);
              break;
            }
            if (SketchesWithinEitherWay(sketch, store_.Sketch(y.level), k_)) {
              if (counting) {
                ++count;
              } else {
                out.met.push_back({x.level, y.level, x.Which() << 16 | y.Which()});
              }
            }
            ++j;
          }
          if (count != 0) out.counted.emplace_back(x.level, count);
        }
      }
    }
  };
  // Taken in order: each level's count, and the blocks' earlier levels while they fit.
  std::vector<uint32_t> counts;
  std::vector<Block> kept;
  size_t total = 0;
  bool full = false;
  plan.consume = [&](size_t block) {
    Block& b = blocks[block];
    metCrowded_.insert(metCrowded_.end(), b.crowded.begin(), b.crowded.end());
    for (const Met& m : b.met) ++counts[m.later - metFirst_];
    for (const auto& [later, count] : b.counted) counts[later - metFirst_] += count;
    const size_t room = most - std::min(most, total);
    total += b.met.size();
    if (b.met.size() > room || !b.counted.empty()) {
      full = true;
      b.met.resize(std::min(b.met.size(), room));
    }
    if (!b.met.empty()) kept.push_back(std::move(b));
    b = Block();
  };
  for (;;) {
    counts.assign(static_cast<size_t>(metLast_ - metFirst_), 0);
    kept.clear();
    total = 0;
    full = false;
    RunOrderedWork(plan);
    if (!full) break;
    if (metLast_ - metFirst_ == 1) {
      // One level past the room: it keeps the first that fit, and says it met the bound.
      metCrowded_.push_back(metFirst_);
      counts[0] = static_cast<uint32_t>(most);
      break;
    }
    // The levels whose earlier ones fit, at least one: in the room, or where a block
    // alone passed its share, in that share (so that no block passes it again).
    size_t fit = 0;
    uint32_t cut = metFirst_ + 1;
    const size_t room = total > most ? most : blockMost;
    for (uint32_t l = metFirst_; l < metLast_ && fit + counts[l - metFirst_] <= room; ++l) {
      fit += counts[l - metFirst_];
      cut = std::max(cut, l + 1);
    }
    metLast_ = cut;
    metCrowded_.clear();
  }
  std::sort(metCrowded_.begin(), metCrowded_.end());
  metCrowded_.erase(std::unique(metCrowded_.begin(), metCrowded_.end()), metCrowded_.end());
  metStart_.assign(counts.size() + 1, 0);
  for (size_t l = 0; l < counts.size(); ++l) metStart_[l + 1] = metStart_[l] + counts[l];
  counts = std::vector<uint32_t>();
  met_.resize(metStart_.back());
  // metStart_[l] runs to the end of l's as they are put, then each moves up one.
  for (Block& b : kept) {
    for (const Met& m : b.met) {
      met_[metStart_[m.later - metFirst_]++] = uint64_t{m.earlier} << 32 | m.whichs;
    }
    b = Block();
  }
  for (size_t l = metStart_.size() - 1; l > 0; --l) metStart_[l] = metStart_[l - 1];
  metStart_[0] = 0;
  return metLast_;
}

void VariantIndex::Build(int threads, bool prepareAll) {
  BuildPieces(threads);
  const LevelBlocks blocks{256, store_.Count()};
  OrderedWorkPlan plan = blocks.Plan(threads);
  auto blockLevels = [&](size_t block) { return blocks.Levels(block); };
  // With `backwards`, the rows are also hashed read backwards (for the flips' keys).
  auto load = [&](uint32_t id, BothWays& both, bool backwards) {
    Unpack(id, both.grids[0]);
    both.grids[1] = Orient(both.grids[0], 4);
    for (int32_t d = 0; d < 2; ++d) both.spans[d].Measure(both.grids[d], backwards);
  };
  const int32_t narrow = k_ + 2;  // bands a level keeps where they fit
  const int32_t wide = k_ + 1;    // where only these fit

  // How common each window is, by the low bits of its key (keys that share them add
  // up: a count too high only makes a choice less good, never a pair missed). Every
  // window of both band heights in both directions counts once.
  // On a large run every stride-th level is counted: about 2^18 levels tell which
  // windows are common as well as all of them would, at a fraction of the work.
  const uint32_t stride = static_cast<uint32_t>(std::max<size_t>(1, store_.Count() >> 18));
  int32_t countBits = 16;
  while (countBits < 22 && (size_t{1} << countBits) < store_.Count() / stride * 8) ++countBits;
  std::vector<uint16_t> counts(size_t{1} << countBits, 0);
  const uint32_t countMask = (uint32_t{1} << countBits) - 1;
  {
    std::vector<std::vector<uint32_t>> keys(plan.count);
    plan.prepare = [&](size_t block) {
      BothWays both;
      Windows w;
      const auto [first, last] = blockLevels(block);
      for (uint32_t id = first; id < last; ++id) {
        if (id % stride != 0 || !Banded(store_.Pieces(id))) continue;
        load(id, both, false);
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
  // Each part is reserved for its share of the most entries the levels can keep, (K +
  // 2)(K + 1) / 2 a level, with room for the keys' unevenness: pages never reached are
  // never touched, and a part rarely grows.
  size_t banded = 0;
  for (uint32_t id = 0; id < store_.Count(); ++id) banded += Banded(store_.Pieces(id)) ? 1 : 0;
  const size_t share = banded * static_cast<size_t>(narrow * wide / 2) / kParts;
  for (auto& part : parts_) {
    part = std::vector<Band>();
    part.reserve(share + share / 32 + 8);
  }
  unbanded_.clear();
  for (auto& byDirection : kept_) {
    for (auto& rows : byDirection) rows.clear();
  }
  {
    std::vector<std::vector<Made>> kept(plan.count);
    plan.prepare = [&](size_t block) {
      BothWays both;
      Windows w[2];
      std::vector<uint64_t> dp;
      std::vector<int32_t> chosenBy[2];
      std::vector<int32_t> tops;
      std::vector<int32_t> lefts;
      const auto [first, last] = blockLevels(block);
      for (uint32_t id = first; id < last; ++id) {
        store_.SetBands(id, 0, 0, nullptr, nullptr, 0);
        if (!Banded(store_.Pieces(id))) continue;  // searched by its pieces alone
        load(id, both, true);
        // A level longer than kLongestBanded keeps no band: it is checked at every offset.
        if (std::max(both.grids[0].width, both.grids[0].height) > kLongestBanded) continue;
        for (int32_t n : {narrow, wide}) {
          uint64_t total[2];
          int32_t heights[2];
          for (int32_t d = 0; d < 2; ++d) {
            heights[d] = BandHeight(both.spans[d].rows, n);
            w[d].Cut(both.grids[d], both.spans[d], heights[d]);
            total[d] = ChooseWindows(w[d], both.grids[d].height, heights[d], n, counts, countMask,
                                     dp, &chosenBy[d]);
            std::sort(chosenBy[d].begin(), chosenBy[d].end());
          }
          if (total[0] == kNoChoice && total[1] == kNoChoice) continue;
          if (n == narrow && total[0] != kNoChoice && total[1] != kNoChoice) {
            // What a query meets is the pairs: the direction whose pairs are rarer.
            for (int32_t d = 0; d < 2; ++d) {
              const std::vector<int32_t>& chosenTops = chosenBy[d];
              total[d] = 0;
              for (size_t i = 0; i < chosenTops.size(); ++i) {
                for (size_t j = i + 1; j < chosenTops.size(); ++j) {
                  total[d] += counts[PairKeyOf(w[d], static_cast<size_t>(chosenTops[i]),
                                               static_cast<size_t>(chosenTops[j])) &
                                     countMask];
                }
              }
            }
          }
          const int32_t d = total[1] < total[0] ? 1 : 0;
          const std::vector<int32_t>& chosen = chosenBy[d];
          // Entered under the flip-free key, with the flip that gives it (the first of
          // the smallest), so that a query looks a pair up once for all four flips.
          w[d].FlipKeys(both.spans[d]);
          auto entry = [&](size_t i, size_t upper, size_t lower) {
            uint32_t smallest = 0;
            int32_t flip = 0;
            for (int32_t f = 0; f < kFlips; ++f) {
              const uint32_t key = upper == lower ? w[d].flips[kFlips * upper + static_cast<size_t>(f)]
                                                  : FlippedPairKey(w[d], upper, lower, f);
              if (f == 0 || key < smallest) {
                smallest = key;
                flip = f;
              }
            }
            kept[block].push_back(
                {FlipFreeKey(smallest), id, static_cast<uint8_t>(i), static_cast<uint8_t>(flip)});
          };
          tops.clear();
          lefts.clear();
          for (size_t i = 0; i < chosen.size(); ++i) {
            const size_t upper = static_cast<size_t>(chosen[i]);
            tops.push_back(w[d].at[upper].top);
            lefts.push_back(w[d].at[upper].left);
            if (n == wide) {
              entry(i, upper, upper);
              continue;
            }
            for (size_t j = i + 1; j < chosen.size(); ++j) {
              entry(i, upper, static_cast<size_t>(chosen[j]));
            }
          }
          store_.SetBands(id, n, d, tops.data(), lefts.data(), static_cast<int32_t>(tops.size()));
          break;
        }
      }
    };
    // Each block's entries are moved into the part of their key's top bits as it is
    // taken, holding only the bits below: no block waits beside the whole, and no entry
    // is ever held whole.
    plan.consume = [&](size_t block) {
      for (const Made& m : kept[block]) {
        const uint32_t open = static_cast<uint32_t>(store_.Sketch(m.level).OpenCapped());
        parts_[m.key >> kTailBits].push_back(
            {m.level, (m.key & kTailMask) << 13 | open << 6 | uint32_t{m.window} << 2 | m.flip});
      }
      kept[block] = std::vector<Made>();
      const auto [first, last] = blockLevels(block);
      for (uint32_t id = first; id < last; ++id) {
        const StoredLevel s = store_.At(id);
        if (s.bands != 0) {
          std::vector<uint8_t>& kept = kept_[s.bands - wide][s.direction];
          const size_t rows = static_cast<size_t>(s.BandRows());
          if (kept.size() <= rows) kept.resize(rows + 1, 0);
          kept[rows] = 1;
          continue;
        }
        if (!Banded(store_.Pieces(id))) continue;
        const size_t rows = static_cast<size_t>(s.rows);
        if (unbanded_.size() <= rows) unbanded_.resize(rows + 1);
        unbanded_[rows].push_back(id);
      }
    };
    RunOrderedWork(plan);
    counts = std::vector<uint16_t>();
  }

  // Each part sorted by key, then open squares, then level; the slots and the bits of present keys from
  // the whole keys, each entry's part giving the bits above its own.
  {
    OrderedWorkPlan sorts;
    sorts.count = kParts;
    sorts.threads = plan.threads;
    sorts.window = kParts;
    sorts.prepare = [&](size_t p) {
      std::sort(parts_[p].begin(), parts_[p].end(), [](const Band& x, const Band& y) {
        return x.KeyAndOpen() != y.KeyAndOpen() ? x.KeyAndOpen() < y.KeyAndOpen()
                                                : x.level < y.level;
      });
    };
    sorts.consume = [](size_t) {};
    RunOrderedWork(sorts);
  }
  entryCount_ = 0;
  for (const auto& part : parts_) entryCount_ += part.size();
  slotBits_ = kLeastSlotBits;
  // 8 to 16 entries a slot: a cache line or two read past the slot.
  while (slotBits_ < 30 && (size_t{1} << slotBits_) < entryCount_ / 16) ++slotBits_;
  slots_.assign((size_t{1} << slotBits_) + 1, 0);
  presentBits_ = 10;
  while (presentBits_ < 26 && (size_t{1} << presentBits_) < entryCount_ * 4) ++presentBits_;
  present_.assign((size_t{1} << presentBits_) / 64 + 1, 0);
  const uint32_t presentMask = (uint32_t{1} << presentBits_) - 1;
  const size_t slotsPerPart = size_t{1} << (slotBits_ - kLeastSlotBits);
  for (size_t p = 0; p < kParts; ++p) {
    const std::vector<Band>& part = parts_[p];
    const uint32_t top = static_cast<uint32_t>(p) << kTailBits;
    size_t nextSlot = p * slotsPerPart;
    for (size_t e = 0; e < part.size(); ++e) {
      const uint32_t key = top | part[e].KeyLow();
      const size_t slot = key >> (32 - slotBits_);
      while (nextSlot <= slot) slots_[nextSlot++] = static_cast<uint32_t>(e);
      const uint32_t bit = key & presentMask;
      present_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    while (nextSlot < (p + 1) * slotsPerPart)
      slots_[nextSlot++] = static_cast<uint32_t>(part.size());
  }
  if (prepareAll) PrepareQueries(0, static_cast<uint32_t>(store_.Count()), threads, UINT32_MAX);
}
