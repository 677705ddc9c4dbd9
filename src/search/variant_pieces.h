// The pieces of a variant form (its boxes, targets and boxes on targets) and keys of
// sets of them that no turn, mirror or shift of the level changes. Two levels at most
// K squares apart hold the same pieces outside the changed squares, so some key of each,
// with the pieces on those squares left out, is the same (see docs/variants.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "normalize/variant_form.h"

struct Piece {
  int32_t row = 0;
  int32_t col = 0;
  int32_t kind = 0;  // kVariantBox, kVariantTarget or kVariantBoxOnTarget

  bool operator==(const Piece&) const = default;
};

inline bool IsPiece(uint8_t square) { return square != kVariantFloor && square < kVariantWall; }

// The pieces of a grid in reading order.
void PiecesOf(const VariantGrid& grid, std::vector<Piece>& pieces);

// The keys of a set of pieces: a sum over the pieces and over every two of them of a
// hash of what they are and of how far apart they stand, rows and columns (the smaller
// distance first). A turn or a mirror only exchanges or reverses those distances and a
// shift keeps them, so the same set anywhere in any orientation has the same key. The
// sums make the key of the set without one or two of its pieces a few subtractions.
class PieceKeys {
 public:
  // Works out the terms of a set (and its Places when `places`; with `pairTerms`, each
  // pair's term too, which Without(i, j) reads).
  void Of(const std::vector<Piece>& pieces, bool places, bool pairTerms = false);

  uint64_t Whole() const { return whole_; }
  // Without piece i.
  uint64_t Without(size_t i) const { return whole_ - single_[i] - pairs_[i]; }
  // The key of the squares the pieces stand on, what they are left out.
  uint64_t Places() const { return places_; }
  // Without pieces i and j, for every i < j in that order, into `out`: n(n - 1) / 2 keys
  // (the terms made with `pairTerms`; the pair's term is counted off twice, so added back).
  void WithoutEveryTwo(uint64_t* out) const;


 private:
  uint64_t whole_ = 0;
  uint64_t places_ = 0;
  std::vector<uint64_t> single_;  // each piece's own term
  std::vector<uint64_t> pairs_;   // the sum of the terms of the pairs it is in
  std::vector<uint64_t> pairTerms_;  // of pieces i < j at i * n + j, when asked for
};

// The keys of pieces entered by the levels, each with its level, the level's count of
// open squares (at most 127) and which of the level's keys it is, sorted by key, count,
// which and level, in parts by the key's top bits (so that no entry is ever held twice
// while they are made and sorted), with a table of where each value of the key's next
// bits starts. An entry holds 17 bits of its key below the 12 of its part: 29 bits in
// all (keys alike in them by chance only add levels that the checks turn away). A
// changed square changes the count of open squares by at most 1, so only the counts
// near a level's own are read.
class PieceTable {
 public:
  // Which of a level's keys an entry is: of all its pieces, of all but piece i
  // (kWithout + i, i below kMostPieces), or of its places.
  static constexpr uint32_t kWhole = 0;
  static constexpr uint32_t kWithout = 1;
  static constexpr uint32_t kPlaces = 255;
  static constexpr size_t kMostPieces = kPlaces - kWithout;
  static uint32_t WithoutPiece(size_t i) { return static_cast<uint32_t>(i + kWithout); }
  // Beyond an entry's which, the pieces a key of the join leaves out: two, i < j < 32.
  static constexpr uint32_t kWithoutTwo = 256;
  static uint32_t WithoutPieces(size_t i, size_t j) {
    return static_cast<uint32_t>(kWithoutTwo + 32 * i + j);
  }

  struct Entry {
    uint32_t mid = 0;  // the key's bits below the part's, the count (7 bits), which (8)
    uint32_t level = 0;

    uint32_t Key() const { return mid >> 15; }
    int32_t Open() const { return static_cast<int32_t>(mid >> 8 & 127); }
    uint32_t Which() const { return mid & 255; }
  };
  static constexpr int32_t kPartBits = 12;
  static constexpr size_t kParts = size_t{1} << kPartBits;

  // Room for about `entries` entries in all.
  void Reserve(size_t entries);
  // Adds an entry; entries are added by rising level.
  void Add(uint64_t key, int32_t open, uint32_t which, uint32_t level) {
    parts_[key >> (64 - kPartBits)].push_back(
        {Mid(key) << 15 | static_cast<uint32_t>(open) << 8 | which, level});
  }
  // Sorts the parts on `threads` threads and makes the table of slots; with `present`,
  // also a bit for each value of the key's bits an entry and its part hold (16 bits an
  // entry), set where some entry has it, so that a key no entry has mostly costs one
  // bit's read.
  void Finish(int threads, bool present = false);
  bool MayHave(uint64_t key) const {
    if (count_ == 0) return false;
    if (present_.empty()) return true;
    const uint64_t bit = key >> (64 - kPartBits - kKeyBits) & presentMask_;
    return (present_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  // Asks for the word of the present bits that MayHave reads.
  void PrefetchPresent(uint64_t key) const {
    if (present_.empty()) return;
    __builtin_prefetch(&present_[(key >> (64 - kPartBits - kKeyBits) & presentMask_) / 64]);
  }
  // The entries of a key, by rising count, then which, then level.
  std::pair<const Entry*, const Entry*> Find(uint64_t key) const;
  // The entries of part p, by key (its bits below the part's), then as Find's.
  const std::vector<Entry>& Part(size_t p) const { return parts_[p]; }
  // Lets go the entries whose keys no other entry has: they meet nothing. Find and
  // MayHave are not to be called after. Returns the sizes of the `largest` largest sets
  // of entries of one key as they stood, largest first. Runs on `threads` threads, with
  // `alongside` (when given) on one of them meanwhile.
  std::vector<size_t> Prune(size_t largest = 0, int threads = 1,
                            const std::function<void()>& alongside = nullptr);
  // Asks for the slot of a key, then (once the slot is in) for its first entries.
  void Prefetch(uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[key >> (64 - slotBits_)]);
  }
  void PrefetchEntries(uint64_t key) const {
    if (slots_.empty()) return;
    const size_t slot = key >> (64 - slotBits_);
    __builtin_prefetch(parts_[slot >> (slotBits_ - kPartBits)].data() + slots_[slot]);
  }
  size_t Count() const { return count_; }
  size_t MemoryBytes() const;
  void Clear();

 private:
  static constexpr int32_t kKeyBits = 17;
  static uint32_t Mid(uint64_t key) {
    return static_cast<uint32_t>(key >> (64 - kPartBits - kKeyBits)) & ((uint32_t{1} << kKeyBits) - 1);
  }

  std::vector<std::vector<Entry>> parts_ = std::vector<std::vector<Entry>>(kParts);
  // slots_[s]: the first entry of slot s in its part (s: the key's top slotBits_ bits).
  std::vector<uint32_t> slots_;
  int32_t slotBits_ = kPartBits;
  size_t count_ = 0;
  std::vector<uint64_t> present_;
  uint64_t presentMask_ = 0;
};
