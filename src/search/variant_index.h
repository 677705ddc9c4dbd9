// The search for variants: every pair of levels whose variant forms are at most K
// squares apart, found with complete recall (see docs/variants.md for why).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "normalize/variant_form.h"
#include "search/variant_compare.h"
#include "search/variant_pieces.h"
#include "search/variant_store.h"

namespace variant_query {
struct Candidate;
struct PieceScratch;
// The distance of the querying level turned to o laid on a stored one at (dy, dx),
// counted a word a row where the two are narrow enough, else -1 (counting stops past
// `most`): o, the stored level, dy, dx, most.
using NarrowDistance = std::function<int32_t(int32_t, const StoredLevel&, int32_t, int32_t, int32_t)>;
}  // namespace variant_query

// One pair found: the earlier level b, the distance, the alignment that gives it (B laid
// over the querying level A, see VariantAlignment) and whether the men's regions meet
// there (always, when either level has no man). Among the alignments of the smallest
// distance, one where they meet is chosen, then the smallest alignment.
struct VariantPair {
  uint32_t b = 0;
  int32_t distance = 0;
  VariantAlignment alignment;
  bool sameRegion = false;
};

// What a query met, for the benchmark and the report of the bound.
struct VariantQueryStats {
  size_t keys = 0;            // keys of windows and of pairs of windows looked up
  size_t bucketEntries = 0;   // entries read from the buckets of those keys
  size_t profileRejects = 0;  // alignments the counts per row and column turned away
  size_t squareRejects = 0;   // alignments of pieces their squares, a word a row, turned away
  size_t alignments = 0;      // candidate alignments checked square by square
  size_t fallbackLevels = 0;  // levels checked at every offset (too few rows for bands)
  bool boundHit = false;      // the candidate bound stopped the query early
};

class VariantIndex {
 public:
  // k: the largest distance reported (at least 1). candidateBound: the most candidate
  // alignments one query checks; past it the query stops and says so.
  VariantIndex(int32_t k, size_t candidateBound);

  // Adds a level's grid; returns its number (0, 1, ... in the order added). Queries look
  // only at levels added before the querying one.
  uint32_t Add(const VariantGrid& grid);
  // The same for a level packed on any thread with Layout(k) (VariantStore::Pack).
  uint32_t AddPacked(const PackedVariant& packed);
  static VariantLayout Layout(int32_t k);

  // Chooses the bands of every level added and makes the index, on `threads` threads
  // (the calling one included), then prepares the queries of every level at once
  // unless `prepareAll` is false. Call once, after the last Add.
  void Build(int threads = 1, bool prepareAll = true);
  // Makes what the queries of levels first to last - 1 read of the keys of pieces (the
  // earlier levels their keys meet), letting what an earlier call made go, and returns
  // where the range it prepared ends: a large run is queried a range of levels at a
  // time, so that this is never held for all, and a range is cut short where it would
  // hold more than `most` (at least one level is prepared). Only levels of the range
  // last prepared may be queried.
  uint32_t PrepareQueries(uint32_t first, uint32_t last, int threads = 1,
                          size_t most = kMetMost);
  // The most earlier levels met that a prepared range holds.
  static constexpr size_t kMetMost = size_t{1} << 22;

  // Every level b < a for which allowed(b) holds and whose distance to a is at most k,
  // by rising b. Safe to call from several threads at once once the index is built.
  std::vector<VariantPair> Query(uint32_t a, const std::function<bool(uint32_t)>& allowed,
                                 VariantQueryStats* stats = nullptr) const;

  // The grid of a level as added (into `grid`, keeping its room).
  VariantGrid Grid(uint32_t level) const;
  void GridInto(uint32_t level, VariantGrid& grid) const { store_.Unpack(level, grid); }
  // A level as the store keeps it (valid while the index is).
  StoredLevel Stored(uint32_t level) const { return store_.At(level); }
  // Asks for where a level stands in the store, then (once that is in) for its squares,
  // ahead of Grid.
  void PrefetchPlace(uint32_t level) const { __builtin_prefetch(store_.OffsetAddress(level)); }
  void PrefetchSquares(uint32_t level) const {
    const uint8_t* header = store_.Header(level);
    __builtin_prefetch(header);
    __builtin_prefetch(header + 63);
  }
  // Lets the entries go, keeping the levels (Grid): once the queries are done, the pairs
  // are described without the index beside them.
  void ReleaseEntries();

  size_t LevelCount() const { return store_.Count(); }
  // The bands a level keeps once built: K + 2, K + 1, or 0 for a level checked at every
  // offset or searched by its pieces alone.
  int32_t BandsKept(uint32_t level) const { return store_.At(level).bands; }
  // Whether a level enters the keys of its pieces, and whether it is searched by bands
  // (kept, or checked at every offset); a level may be both.
  bool ByPieces(uint32_t level) const { return Pieced(store_.Pieces(level)); }
  bool ByBands(uint32_t level) const { return Banded(store_.Pieces(level)); }
  // Entries of the index: a pair of bands, or a band where only K + 1 fit.
  size_t BandCount() const { return entryCount_; }
  // Keys of pieces entered; earlier levels met by the keys of a level's pieces, counted
  // once for each level meeting them; pairs of levels the keys of two pieces left out
  // joined.
  size_t PieceKeyCount() const { return pieceKeys_; }
  size_t MetCount() const { return met_.size(); }
  size_t JoinedCount() const { return joined_.size(); }
  // The sizes of the `count` largest buckets (entries of one key), largest first.
  std::vector<size_t> LargestBuckets(size_t count) const;
  // The same for the keys of pieces.
  std::vector<size_t> LargestPieceBuckets(size_t count) const {
    return {largestPieceBuckets_.begin(),
            largestPieceBuckets_.begin() +
                static_cast<ptrdiff_t>(std::min(count, largestPieceBuckets_.size()))};
  }
  // Bytes the index holds.
  size_t MemoryBytes() const;

  // Levels with at least PieceLeast(k) and at most PieceMost(k) pieces enter the keys of
  // their pieces (K of 1 or 2); those with fewer than PieceLeast(k) + k (but see
  // JoinedLow) or more than PieceMost(k) - k keep bands. Two levels within k differ by
  // at most k pieces, so both are searched one way or both the other.
  static constexpr int32_t PieceLeast(int32_t k) { return k <= 2 ? k + 4 : 1 << 20; }
  static constexpr int32_t PieceMost(int32_t k) { return k == 1 ? 200 : k == 2 ? 24 : 0; }

 private:
  bool Pieced(int32_t pieces) const { return pieces >= PieceLeast(k_) && pieces <= PieceMost(k_); }
  // With joinLow_, the levels one piece short of the range (searched by bands) enter the
  // key of all their pieces in the join's table, and read the pairs it joins: a level
  // of PieceLeast(k) + k - 1 pieces within k of one of PieceLeast(k) - 1 has its k
  // pieces more on the changed squares, so its key with those left out is the other's
  // whole key, and it is searched by its pieces alone.
  bool JoinedLow(int32_t pieces) const { return joinLow_ && pieces == PieceLeast(k_) - 1; }
  bool Banded(int32_t pieces) const {
    return pieces < PieceLeast(k_) + k_ - (joinLow_ ? 1 : 0) || pieces > PieceMost(k_) - k_;
  }
  void BuildPieces(int threads);
  // The pairs the keys with K pieces left out meet (joined_), looked up in the whole
  // table once made; keyed[m]: the keys of m pieces entered.
  void JoinLeftOut(int threads, const std::vector<size_t>& keyed);
  struct JoinedPair;
  struct JoinScratch;
  // The join's part of level `id` (its pieces, and its keys with the terms of its pairs
  // under K = 2): appends to `pairs` those its keys with K pieces left out meet in
  // `table` (`small`: its present bits are kept); false when the level met the bound.
  bool JoinLevel(uint32_t id, const std::vector<Piece>& pieces, const PieceKeys& keys,
                 const PieceTable& table, bool small, JoinScratch& scratch,
                 std::vector<JoinedPair>& pairs) const;
  // Keeps the pairs a block of levels (first to last - 1) joined, and those that met the
  // bound, unless they would pass the join's room.
  void TakeJoined(std::vector<JoinedPair>& pairs, const std::vector<uint32_t>& crowded,
                  uint32_t first, uint32_t last);
  // A query's search by pieces (variant_query_pieces.cpp): the earlier levels the build
  // found its pieces' keys to meet, into scratch.near; then the alignments they give, to
  // `add`.
  void PiecesNear(uint32_t a, const std::function<bool(uint32_t)>& allowed,
                  variant_query::PieceScratch& scratch, VariantQueryStats& st) const;
  void PieceCandidates(uint32_t a, const VariantGrid& base, const int32_t* same,
                       const std::function<const uint8_t*(int32_t)>& profileOf,
                       const variant_query::NarrowDistance& narrowDistance,
                       const std::function<bool(const variant_query::Candidate&)>& add,
                       variant_query::PieceScratch& scratch, std::vector<uint8_t>& profileB,
                       VariantQueryStats& st) const;

  // An entry of the index: a pair of a level's bands (K + 2 kept), or one band (K + 1
  // kept), under its flip-free key. `tail` holds the key's low kTailBits bits (the top
  // bits are the slot's), the level's count of open squares (at most 127), which of the
  // level's kept windows is the (upper) band's (its place is in the level's header) and
  // the flip of the level's grid whose pair (band) has the smallest key. A key's entries
  // are sorted by the count, then by level: a query reads only those whose counts are
  // within k of its own, and of each count only the earlier levels.
  struct Band {
    uint32_t level = 0;
    uint32_t tail = 0;

    uint32_t KeyLow() const { return tail >> 13; }
    // The key's low bits and the count: what a key's entries are sorted by, before the
    // level.
    uint32_t KeyAndOpen() const { return tail >> 6; }
    int32_t Open() const { return static_cast<int32_t>(tail >> 6 & 127); }
    int32_t Window() const { return static_cast<int32_t>(tail >> 2 & 0xF); }
    int32_t Flip() const { return static_cast<int32_t>(tail & 3); }
  };
  static constexpr int32_t kTailBits = 19;
  static constexpr uint32_t kTailMask = (uint32_t{1} << kTailBits) - 1;
  // The slots give at least the key's top 32 - kTailBits bits.
  static constexpr int32_t kLeastSlotBits = 32 - kTailBits;
  // The longest side of a level that keeps bands.
  static constexpr int32_t kLongestBanded = (1 << 14) - 1;
  // The height of the bands of a level with `rows` rows (of its direction) keeping n.
  static int32_t BandHeight(int32_t rows, int32_t n) { return std::max(1, rows / n); }
  void Unpack(uint32_t level, VariantGrid& grid) const { store_.Unpack(level, grid); }
  // Asks for the word of present_ that tells whether some entry has the key.
  void PrefetchPresent(uint32_t key) const {
    __builtin_prefetch(&present_[(key & ((uint32_t{1} << presentBits_) - 1)) / 64]);
  }
  // The entries of a slot, and of a key: [first, last) in their part.
  std::pair<const Band*, const Band*> Slot(size_t slot) const {
    const std::vector<Band>& part = parts_[slot >> (slotBits_ - kLeastSlotBits)];
    const size_t next = slot + 1;
    const size_t end = (next & ((size_t{1} << (slotBits_ - kLeastSlotBits)) - 1)) == 0
                           ? part.size()
                           : slots_[next];
    return {part.data() + slots_[slot], part.data() + end};
  }
  std::pair<const Band*, const Band*> Bucket(uint32_t key) const;

  int32_t k_;
  size_t bound_;
  VariantStore store_;
  // The entries of every level, in parts by the key's top kLeastSlotBits bits, each
  // sorted by key, then open squares, then level; slots_ holds for each value of the key's top slotBits_
  // bits the first entry with it in its part, and present_ one bit per value of the
  // key's low presentBits_ bits, set when some entry has it. The parts are never moved
  // into one array: growing, each holds only its own.
  static constexpr size_t kParts = size_t{1} << kLeastSlotBits;
  std::vector<std::vector<Band>> parts_ = std::vector<std::vector<Band>>(kParts);
  size_t entryCount_ = 0;
  std::vector<uint32_t> slots_;
  int32_t slotBits_ = 0;
  std::vector<uint64_t> present_;
  int32_t presentBits_ = 0;
  // Levels too short for K + 1 bands of rows and of columns (or wider or taller than
  // kLongestBanded), by their count of rows holding a square.
  std::vector<std::vector<uint32_t>> unbanded_;
  // kept_[n - k - 1][d][rows]: some level with `rows` rows in direction d keeps n bands
  // there, so that a query looks up only the heights some level uses.
  std::vector<uint8_t> kept_[2][2];
  // The keys of the levels' pieces: all of them and their places alone (and, for K = 2,
  // all but one).
  PieceTable pieceTable_;
  // The keys of as many pieces as the join looks up (K fewer than some level searched
  // by its pieces has), again, where they are few: the join's lookups then read a small
  // table, not the whole.
  PieceTable joinTable_;
  bool joinLow_ = false;  // see JoinedLow
  size_t pieceKeys_ = 0;
  std::vector<size_t> largestPieceBuckets_;
  // What the queries of the levels metFirst_ to metLast_ - 1 read of the keys: the
  // earlier levels some key of a level's pieces meets with a count of open squares
  // within k and sketches within k, earlier << 32 | the level's key's which << 16 | the
  // earlier's (PieceTable's), those of level a from metStart_[a - metFirst_] to the next;
  // metCrowded_, the levels of the range that met the bound there (sorted). joined_
  // holds the pairs whose keys meet with K pieces of one level left out, with which
  // pieces of each level the keys leave out (sorted), and crowded_ the levels whose
  // part of that stopped at the bound (sorted).
  std::vector<uint64_t> met_;
  std::vector<uint32_t> metStart_;
  uint32_t metFirst_ = 0;
  uint32_t metLast_ = 0;
  std::vector<uint32_t> metCrowded_;
  // What a pair's keys met hold (the low word of met_'s, JoinedPair::lefts): the which
  // of each (the later's << 16 | the earlier's, each below 2^14) and, above the
  // earlier's, whether the two levels' sketches are within k with rows laid on rows and
  // with rows laid on columns, so that the query reads no sketch.
  static constexpr uint32_t kWhichMask = 0x3FFF;
  static constexpr uint32_t kRowsWithin = uint32_t{1} << 14;
  static constexpr uint32_t kAcrossWithin = uint32_t{1} << 15;
  uint32_t WithinBits(CountSketch a, CountSketch b) const {
    return (SketchesWithin(a, b, false, k_) ? kRowsWithin : 0) |
           (SketchesWithin(a, b, true, k_) ? kAcrossWithin : 0);
  }
  struct JoinedPair {
    uint32_t later = 0;
    uint32_t earlier = 0;
    uint32_t lefts = 0;  // as met_'s low word

    auto operator<=>(const JoinedPair&) const = default;
  };
  std::vector<JoinedPair> joined_;
  // joinedGroups_[g]: the first of joined_ whose later level is kJoinedGroup * g or
  // after, so that a query searches its group's pairs alone.
  static constexpr uint32_t kJoinedGroup = 64;
  std::vector<uint32_t> joinedGroups_;
  std::vector<uint32_t> crowded_;
};
