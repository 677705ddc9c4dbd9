// The search for variants: every pair of levels whose variant forms are at most K
// squares apart, found with complete recall (see docs/variants.md for why).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <functional>
#include <vector>

#include "normalize/variant_form.h"
#include "search/variant_compare.h"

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

  // Chooses the bands of every level added and makes the index, on `threads` threads
  // (the calling one included). Call once, after the last Add.
  void Build(int threads = 1);

  // Every level b < a for which allowed(b) holds and whose distance to a is at most k,
  // by rising b. Safe to call from several threads at once once the index is built.
  std::vector<VariantPair> Query(uint32_t a, const std::function<bool(uint32_t)>& allowed,
                                 VariantQueryStats* stats = nullptr) const;

  // The grid of a level as added.
  VariantGrid Grid(uint32_t level) const;

  size_t LevelCount() const { return levels_.size(); }
  // The bands a level keeps once built: K + 2, K + 1, or 0 for a level checked at every
  // offset.
  int32_t BandsKept(uint32_t level) const { return levels_[level].bands; }
  // Entries of the index: a pair of bands, or a band where only K + 1 fit.
  size_t BandCount() const { return bands_.size(); }
  // The sizes of the `count` largest buckets (entries of one key), largest first.
  std::vector<size_t> LargestBuckets(size_t count) const;
  // Bytes the index holds.
  size_t MemoryBytes() const;

 private:
  struct Stored {
    // Where its squares stand (block << 32 | place in the block): two squares a byte,
    // then the profile (Profile).
    uint64_t offset = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t man = -1;
    int32_t rows = 0;       // rows holding a square that is not wall
    int32_t columns = 0;    // columns holding one
    uint8_t bands = 0;      // bands kept: K + 2, K + 1, or 0 (checked at every offset)
    uint8_t direction = 0;  // 1 when they are bands of columns
  };
  // An entry of the index: the flip-free key of a pair of a level's bands (K + 2 kept),
  // or of one band (K + 1 kept), the flip of the level's grid whose pair (band) has the
  // smallest key, and where the (upper) band's window stands in the grid unflipped (the
  // transposed grid for bands of columns). The flip is kept in top's high two bits.
  struct Band {
    uint32_t key = 0;
    uint32_t level = 0;
    uint16_t top = 0;
    uint16_t left = 0;

    int32_t Top() const { return top & kPlaceMask; }
    int32_t Flip() const { return top >> kPlaceBits; }

    bool operator<(const Band& o) const { return key != o.key ? key < o.key : level < o.level; }
  };
  // An entry places its window in 14 bits, beside the flip.
  static constexpr int32_t kPlaceBits = 14;
  static constexpr int32_t kPlaceMask = (1 << kPlaceBits) - 1;
  // The height of the bands of a level with `rows` rows (of its direction) keeping n.
  static int32_t BandHeight(int32_t rows, int32_t n) { return std::max(1, rows / n); }
  void Unpack(uint32_t level, VariantGrid& grid) const;
  // A level's counts of non-wall squares per row, then per column (after its squares).
  const uint8_t* ProfileOf(const Stored& s) const {
    return SquaresOf(s) + (static_cast<size_t>(s.width) * static_cast<size_t>(s.height) + 1) / 2;
  }
  const uint8_t* SquaresOf(const Stored& s) const {
    return squareBlocks_[s.offset >> 32].get() + (s.offset & UINT32_MAX);
  }
  // Asks for the word of present_ that tells whether some entry has the key.
  void PrefetchPresent(uint32_t key) const {
    __builtin_prefetch(&present_[(key & ((uint32_t{1} << presentBits_) - 1)) / 64]);
  }
  // The bands of the key: [first, last) in bands_.
  std::pair<size_t, size_t> Bucket(uint32_t key) const;

  int32_t k_;
  size_t bound_;
  // Both grow without moving what they hold (a level's squares stay in one block; a
  // level larger than a block has its own), so that adding never holds two copies.
  std::deque<Stored> levels_;
  std::vector<std::unique_ptr<uint8_t[]>> squareBlocks_;
  size_t blockSize_ = 0;   // bytes of the last block
  size_t blockUsed_ = 0;   // of which in use
  size_t squareBytes_ = 0;  // bytes of all blocks
  // The entries of every level, sorted by key then level; slots_ holds for each value of
  // the key's top slotBits_ bits the first entry with it, and present_ one bit per value
  // of the key's low presentBits_ bits, set when some entry has it.
  std::vector<Band> bands_;
  std::vector<uint32_t> slots_;
  int32_t slotBits_ = 0;
  std::vector<uint64_t> present_;
  int32_t presentBits_ = 0;
  // Levels too short for K + 1 bands of rows and of columns (or wider or taller than
  // an entry can place), by their count of rows holding a square.
  std::vector<std::vector<uint32_t>> unbanded_;
  // kept_[n - k - 1][d][rows]: some level with `rows` rows in direction d keeps n bands
  // there, so that a query looks up only the heights some level uses.
  std::vector<uint8_t> kept_[2][2];
};
