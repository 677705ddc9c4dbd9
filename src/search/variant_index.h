// The search for variants: every pair of levels whose variant forms are at most K
// squares apart, found with complete recall (see docs/variants.md for why).
#pragma once

#include <cstddef>
#include <cstdint>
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
  size_t bucketEntries = 0;   // window entries read from the chosen buckets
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

  // Chooses the bands of every level added and makes the index. Call once, after the
  // last Add.
  void Build();

  // Every level b < a for which allowed(b) holds and whose distance to a is at most k,
  // by rising b.
  std::vector<VariantPair> Query(uint32_t a, const std::function<bool(uint32_t)>& allowed,
                                 VariantQueryStats* stats = nullptr) const;

  // The grid of a level as added.
  VariantGrid Grid(uint32_t level) const;

  size_t LevelCount() const { return levels_.size(); }
  // Bands kept in the index (K + 1 for every level tall enough).
  size_t BandCount() const { return bands_.size(); }
  // The sizes of the `count` largest buckets (bands of one key), largest first.
  std::vector<size_t> LargestBuckets(size_t count) const;
  // Bytes the index holds.
  size_t MemoryBytes() const;

 private:
  struct Stored {
    uint64_t offset = 0;  // into squares_, two squares a byte
    int32_t width = 0;
    int32_t height = 0;
    int32_t man = -1;
    int32_t rows = 0;     // rows holding a square that is not wall
    int32_t columns = 0;  // columns holding one
  };
  // A band a level keeps: the key of its window and where the window stands (in the
  // transposed grid for a band of columns, which the key tells).
  struct Band {
    uint32_t key = 0;
    uint32_t level = 0;
    int32_t top = 0;
    int32_t left = 0;

    bool operator<(const Band& o) const { return key != o.key ? key < o.key : level < o.level; }
  };

  int32_t WindowHeight(int32_t rows) const;
  void Unpack(uint32_t level, VariantGrid& grid) const;
  // The bands of the key: [first, last) in bands_.
  std::pair<size_t, size_t> Bucket(uint32_t key) const;

  int32_t k_;
  size_t bound_;
  std::vector<Stored> levels_;
  std::vector<uint8_t> squares_;
  // The bands of every level, sorted by key then level; slots_ holds for each value of
  // the key's top slotBits_ bits the first band with it, and present_ one bit per value
  // of the key's low presentBits_ bits, set when some band has it.
  std::vector<Band> bands_;
  std::vector<uint32_t> slots_;
  int32_t slotBits_ = 0;
  std::vector<uint64_t> present_;
  int32_t presentBits_ = 0;
  // Levels too short for K + 1 bands of rows and of columns, by their count of rows
  // holding a square.
  std::vector<std::vector<uint32_t>> unbanded_;
};
