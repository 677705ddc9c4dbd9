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
  size_t bucketEntries = 0;  // window entries read from the chosen buckets
  size_t alignments = 0;     // candidate alignments checked square by square
  size_t fallbackLevels = 0; // levels checked at every offset (too few rows for bands)
  bool boundHit = false;     // the candidate bound stopped the query early
};

class VariantIndex {
 public:
  // k: the largest distance reported (at least 1). candidateBound: the most candidate
  // alignments one query checks; past it the query stops and says so.
  VariantIndex(int32_t k, size_t candidateBound);

  // Adds a level's grid; returns its number (0, 1, ... in the order added). Queries look
  // only at levels added before the querying one.
  uint32_t Add(const VariantGrid& grid);

  // Makes the window index of all levels added. Call once, after the last Add.
  void Build();

  // Every level b < a for which allowed(b) holds and whose distance to a is at most k,
  // by rising b.
  std::vector<VariantPair> Query(uint32_t a, const std::function<bool(uint32_t)>& allowed,
                                 VariantQueryStats* stats = nullptr) const;

  // The grid of a level as added.
  VariantGrid Grid(uint32_t level) const;

  size_t LevelCount() const { return levels_.size(); }
  size_t WindowCount() const { return entries_.size(); }
  // The sizes of the `count` largest buckets (entries of one window key), largest first.
  std::vector<size_t> LargestBuckets(size_t count) const;
  // Bytes the index holds.
  size_t MemoryBytes() const;

 private:
  struct Stored {
    uint64_t offset = 0;  // into squares_, two squares a byte
    int32_t width = 0;
    int32_t height = 0;
    int32_t man = -1;
    int32_t rows = 0;  // rows holding a square that is not wall
  };

  int32_t WindowHeight(int32_t rows) const;
  void Unpack(uint32_t level, VariantGrid& grid) const;
  // The entries of the window key: [first, last) in entries_.
  std::pair<size_t, size_t> Bucket(uint32_t key) const;

  int32_t k_;
  size_t bound_;
  std::vector<Stored> levels_;
  std::vector<uint8_t> squares_;
  // (key << 32 | level) of every window, sorted; slots_ holds for each value of the
  // key's top slotBits_ bits the first entry with it.
  std::vector<uint64_t> entries_;
  std::vector<uint32_t> slots_;
  int32_t slotBits_ = 0;
  // Levels by their count of rows holding a square, for the levels too short for bands.
  std::vector<std::vector<uint32_t>> byRows_;
};
