// The making of the variant index's search by the keys of pieces: the keys entered, the
// join of those with pieces left out, and the pass in which entered keys meet (see
// docs/variants.md).
#include <algorithm>
#include <utility>

#include "platform/memory.h"
#include "search/ordered_work.h"
#include "search/variant_blocks.h"
#include "search/variant_index.h"
#include "search/variant_windows.h"

// The join's part of a level works in these, kept between levels.
struct VariantIndex::JoinScratch {
  std::vector<uint64_t> lookups;
  std::vector<uint32_t> lefts;  // the pieces each lookup leaves out
  std::vector<std::pair<uint32_t, const PieceTable::Entry*>> found;  // lookup, entry
  std::vector<uint8_t> profile;  // the joining level's counts of rows, then of columns
  std::vector<uint8_t> changed;  // the same with some squares walled
  // Of the pieces left out that met some level: the sketches of the joining level with
  // each subset of their squares walled (by the subset's bits).
  struct Walled {
    uint32_t left = 0;
    uint64_t sketches[4] = {};
  };
  std::vector<Walled> walled;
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
  joinedGroups_.clear();
  crowded_.clear();
  // A level of n pieces enters the key of all of them and of their places, and for
  // K = 2 also its n keys of all but one; the join looks up its keys with K pieces left
  // out. keyed[m]: the entered keys of m pieces; looked[m]: some level's keys with K
  // pieces left out have m.
  size_t total = 0;
  std::vector<size_t> keyed(static_cast<size_t>(std::max(0, PieceMost(k_))) + 1, 0);
  std::vector<bool> looked(keyed.size(), false);
  joinLow_ = false;
  const int32_t low = PieceLeast(k_) - 1;  // the levels one piece short of the range
  size_t lowLevels = 0;
  for (uint32_t id = 0; id < store_.Count(); ++id) {
    const int32_t n = store_.Pieces(id);
    lowLevels += n == low ? 1 : 0;
    if (!Pieced(n)) continue;
    keyed[static_cast<size_t>(n)] += 1;
    if (k_ == 2) keyed[static_cast<size_t>(n) - 1] += static_cast<size_t>(n);
    total += (k_ == 2 ? static_cast<size_t>(n) : 0) + 2;
    looked[static_cast<size_t>(n - k_)] = true;
  }
  // The levels one short of the range enter their whole keys where the join's keys stand
  // apart and some level looks keys of as many pieces up (see JoinedLow), unless many of
  // them share one (a generated collection built on one pattern): the join would then
  // meet its bound where the bands would find the pairs.
  bool lowLooked = low >= 1 && lowLevels != 0 && looked[static_cast<size_t>(low)];
  if (lowLooked) {
    std::vector<uint64_t> lowKeys;
    std::vector<Piece> pieces;
    PieceKeys keys;
    for (uint32_t id = 0; id < store_.Count(); ++id) {
      if (store_.Pieces(id) != low) continue;
      VariantStore::PiecesOf(store_.At(id), pieces);
      keys.Of(pieces, false);
      lowKeys.push_back(keys.Whole());
    }
    std::sort(lowKeys.begin(), lowKeys.end());
    constexpr size_t kLowShared = 64;
    for (size_t i = 0; i < lowKeys.size() && lowLooked;) {
      size_t j = i;
      while (j < lowKeys.size() && lowKeys[j] == lowKeys[i]) ++j;
      lowLooked = j - i <= kLowShared;
      i = j;
    }
  }
  if (lowLooked) keyed[static_cast<size_t>(low)] += lowLevels;
  size_t joinKeys = 0;
  for (size_t m = 0; m < keyed.size(); ++m) joinKeys += looked[m] ? keyed[m] : 0;
  const bool joinApart = joinKeys <= total / 4;
  joinLow_ = joinApart && lowLooked;
  if (lowLooked && !joinLow_) keyed[static_cast<size_t>(low)] -= lowLevels;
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
        const bool joinedLow = JoinedLow(n);
        if (!joinedLow && (!Pieced(n) || !(looked[static_cast<size_t>(n)] || (k_ == 2 && looked[static_cast<size_t>(n) - 1])))) continue;
        VariantStore::PiecesOf(store_.At(id), pieces);
        keys.Of(pieces, false);
        if (joinedLow || looked[static_cast<size_t>(n)]) {
          madeKeys[block].push_back(keys.Whole());
          made[block].push_back({PieceTable::kWhole, id});
        }
        for (size_t i = 0; k_ == 2 && !joinedLow && looked[static_cast<size_t>(n) - 1] && i < pieces.size(); ++i) {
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
      out[block].made.reserve(static_cast<size_t>(last - first) * (k_ == 2 ? 10 : 2));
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
  // Where the keys the join looks up are many, it reads the whole table, once made.
  if (!joinApart && total != 0) JoinLeftOut(threads, keyed);
  // The pairs joined are sorted by later level, with where each group of levels starts,
  // while the keys that only one entry has are let go on the other threads: what the
  // queries read of the keys is met from the keys that some other entry has, and the
  // others go back to the host.
  auto sortJoined = [this] {
    std::sort(joined_.begin(), joined_.end());
    joined_.erase(std::unique(joined_.begin(), joined_.end()), joined_.end());
    joinedGroups_.assign(store_.Count() / kJoinedGroup + 2, static_cast<uint32_t>(joined_.size()));
    for (size_t i = joined_.size(); i-- > 0;) joinedGroups_[joined_[i].later / kJoinedGroup] = static_cast<uint32_t>(i);
    for (size_t g = joinedGroups_.size() - 1; g-- > 0;) {
      joinedGroups_[g] = std::min(joinedGroups_[g], joinedGroups_[g + 1]);
    }
  };
  largestPieceBuckets_ = pieceTable_.Prune(8, threads, sortJoined);
  joined_.shrink_to_fit();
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
  const size_t n = pieces.size();
  lookups.resize(k_ == 1 ? n : n * (n - 1) / 2);
  lefts.resize(lookups.size());
  uint32_t* left = lefts.data();
  if (k_ == 1) {
    for (size_t i = 0; i < n; ++i) {
      lookups[i] = keys.Without(i);
      *left++ = PieceTable::WithoutPiece(i);
    }
  } else {
    keys.WithoutEveryTwo(lookups.data());
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) *left++ = PieceTable::WithoutPieces(i, j);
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
  // At an alignment within k that this join gives, the changed squares are the k
  // pieces this level's key leaves out (each on a changed square, and k of them), so the
  // other level is this one with some of those squares walled and the rest open: its
  // sketch is that of this level's counts with the walled squares' rows and columns one
  // less, for some subset of them, laid one way or the other. The counts (those the
  // level's sketch was made from) are read once the first pair's sketches are within k
  // (where a count may stand at its cap, 255, the test is not made).
  bool profiled = false;
  bool exact = false;
  std::vector<JoinScratch::Walled>& walled = scratch.walled;
  walled.clear();
  const StoredLevel own = store_.At(id);
  auto walledOf = [&](uint32_t left) -> const uint64_t* {
    for (const JoinScratch::Walled& w : walled) {
      if (w.left == left) return w.sketches;
    }
    size_t squares[2] = {};
    size_t count = 0;
    if (left >= PieceTable::kWithoutTwo) {
      squares[count++] = (left - PieceTable::kWithoutTwo) / 32;
      squares[count++] = (left - PieceTable::kWithoutTwo) % 32;
    } else {
      squares[count++] = left - PieceTable::kWithout;
    }
    JoinScratch::Walled& w = walled.emplace_back();
    w.left = left;
    std::vector<uint8_t>& changed = scratch.changed;
    for (uint32_t subset = 0; subset < (1u << count); ++subset) {
      changed = scratch.profile;
      for (size_t t = 0; t < count; ++t) {
        if ((subset >> t & 1) == 0) continue;
        --changed[static_cast<size_t>(pieces[squares[t]].row)];
        --changed[static_cast<size_t>(own.height + pieces[squares[t]].col)];
      }
      w.sketches[subset] =
          MakeCountSketch(changed.data(), own.height, changed.data() + own.height, own.width).bits;
    }
    return w.sketches;
  };
  size_t examined = 0;
  for (const auto& [l, e] : found) {
    // The pair's sketches must be within k, one way across or the other.
    const CountSketch other = store_.Sketch(e->level);
    uint32_t within = WithinBits(sketch, other);
    if (within == 0) continue;
    // The other level has as many open squares as this one less those walled (where
    // neither count is at its cap), at most k.
    const int32_t fewer = open - other.OpenCapped();
    if (open < 127 && (fewer < 0 || fewer > k_)) continue;
    if (!profiled) {
      profiled = true;
      std::vector<uint8_t>& profile = scratch.profile;
      profile.resize(static_cast<size_t>(own.height + own.width));
      VariantStore::ProfileOf(own, profile.data(), profile.data() + own.height);
      exact = std::find(profile.begin(), profile.end(), uint8_t{UINT8_MAX}) == profile.end();
    }
    if (exact) {
      const uint64_t bits = other.bits & ~VariantStore::kSketchColumnsBit;
      const uint64_t* sketches = walledOf(lefts[l]);
      const uint32_t subsets = lefts[l] >= PieceTable::kWithoutTwo ? 4 : 2;
      uint32_t met = 0;
      for (uint32_t subset = 0; subset < subsets; ++subset) {
        if (sketches[subset] == bits) met |= kRowsWithin;
        if (SketchAcross(sketches[subset]) == bits) met |= kAcrossWithin;
      }
      within &= met;
      if (within == 0) continue;
    }
    if (++examined > examineBound) break;
    // Which pieces of each level the keys that met leave out.
    if (e->level < id) {
      pairs.push_back({id, e->level, lefts[l] << 16 | within | e->Which()});
    } else {
      pairs.push_back({e->level, id, e->Which() << 16 | within | lefts[l]});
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
    std::vector<CountSketch> sketches;  // of the part's entries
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
      // The sketches of the part's entries, gathered first: each is read at random once,
      // many asked for at a time, and then as often as its key's entries meet it.
      sketches.resize(part.size());
      constexpr size_t kAhead = 32;
      for (size_t i = 0; i < std::min(kAhead, part.size()); ++i) {
        __builtin_prefetch(store_.SketchAddress(part[i].level));
      }
      for (size_t i = 0; i < part.size(); ++i) {
        if (i + kAhead < part.size()) __builtin_prefetch(store_.SketchAddress(part[i + kAhead].level));
        sketches[i] = store_.Sketch(part[i].level);
      }
      for (size_t r = 0; r < runs.size(); ++r) {
        const PieceTable::Entry* e = part.data() + runs[r].first;
        const CountSketch* sketchOf = sketches.data() + runs[r].first;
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
          const CountSketch sketch = sketchOf[i];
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
            const uint32_t within = WithinBits(sketch, sketchOf[j]);
            if (within != 0) {
              if (counting) {
                ++count;
              } else {
                out.met.push_back({x.level, y.level, x.Which() << 16 | within | y.Which()});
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
