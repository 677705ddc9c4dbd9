/*
 * Turns a set of pieces into 64-bit keys that are sums of hashed terms, and keeps such keys in a
 * table that finds the entries sharing one. PieceKeys::Of fills the sums and the other key methods
 * only read them, so it comes first. In the table, entries go in with Add, then Finish sorts each
 * part and builds the slots Find looks through. Prune relies on that sorted order too, since it
 * takes neighbours with equal keys as one set; it then drops the slots, which ends the lookups.
 */
#include "search/variant_pieces.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "search/key_mix.h"
#include "search/ordered_work.h"

namespace {

constexpr uint64_t kSpread = 0x9E3779B97F4A7C15ULL;
// The kind a pair of places is hashed with when what the pieces are is left out.
constexpr uint64_t kPlaceOnly = 0xF;

// kinds has the low 8 bits to itself, at most 15 for two pieces' kinds and 0xF0 for places alone,
// so for one near and far the two sorts of term are hashed from different input.
uint64_t Term(uint64_t near, uint64_t far, uint64_t kinds) {
  return MixKey(near * kSpread ^ (far << 8 | kinds));
}

// The terms of pieces less than 16 rows and columns apart, by (near, far, kinds), kinds
// 16 standing for the places alone: most pairs of most levels.
constexpr uint64_t kSmall = 16;
// Each (near, far) has a run of 17 terms: near 2 and far 5 start at (2 * 16 + 5) * 17 = 629, with
// their places term at 645.
struct TermTable {
  uint64_t terms[kSmall * kSmall * 17];
  TermTable() {
    for (uint64_t near = 0; near < kSmall; ++near) {
      for (uint64_t far = 0; far < kSmall; ++far) {
        for (uint64_t kinds = 0; kinds < 16; ++kinds)
          terms[(near * kSmall + far) * 17 + kinds] = Term(near, far, kinds);
        terms[(near * kSmall + far) * 17 + 16] = Term(near, far, kPlaceOnly << 4);
      }
    }
  }
};
// Built on first use; the language makes a local static's initialisation happen once even when
// several threads arrive together.
const TermTable& Terms() {
  static const TermTable table;
  return table;
}

uint64_t SingleTerm(uint64_t kind) { return MixKey(0x5BD1E995ULL + kind); }

}  // namespace

void PiecesOf(const VariantGrid& grid, std::vector<Piece>& pieces) {
  pieces.clear();
  for (int32_t r = 0; r < grid.height; ++r) {
    for (int32_t c = 0; c < grid.width; ++c) {
      const uint8_t square = grid.At(r, c);
      if (IsPiece(square)) pieces.push_back({r, c, square});
    }
  }
}

// Visits each pair once, i before j, adding its term once to the whole and once to each of its two
// pieces' sums. The sums wrap modulo 2^64, so later subtractions are still exact. An empty set
// gives 0 for every key.
void PieceKeys::Of(const std::vector<Piece>& pieces, bool places, bool pairTerms) {
  const TermTable& table = Terms();
  const size_t n = pieces.size();
  pairTerms_.resize(pairTerms ? n * n : 0);
  single_.resize(n);
  pairs_.assign(n, 0);
  uint64_t singles[4];
  for (uint64_t kind = 0; kind < 4; ++kind) singles[kind] = SingleTerm(kind);
  const Piece* piece = pieces.data();
  uint64_t* single = single_.data();
  uint64_t* pairSums = pairs_.data();
  uint64_t* terms = pairTerms ? pairTerms_.data() : nullptr;
  uint64_t whole = 0;
  uint64_t placeSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const Piece a = piece[i];
    single[i] = singles[a.kind & 3];
    whole += single[i];
    uint64_t own = 0;  // the terms of i's pairs with the pieces after it
    for (size_t j = i + 1; j < n; ++j) {
      const Piece b = piece[j];
      const uint32_t dr = static_cast<uint32_t>(std::abs(a.row - b.row));
      const uint32_t dc = static_cast<uint32_t>(std::abs(a.col - b.col));
      const uint64_t near = std::min(dr, dc);
      const uint64_t far = std::max(dr, dc);
      // The smaller kind goes first, so the order of the two pieces doesn't matter: kinds 1 and 3
      // give 1 << 2 | 3 = 7 either way. Kinds must stay below 4 to fit the table's 16 columns.
      const uint64_t kinds = static_cast<uint64_t>(std::min(a.kind, b.kind) << 2 | std::max(a.kind, b.kind));
      uint64_t t;
      if (far < kSmall) {
        const uint64_t* at = table.terms + (near * kSmall + far) * 17;
        t = at[kinds];
        if (places) placeSum += at[16];
      } else {
        t = Term(near, far, kinds);
        if (places) placeSum += Term(near, far, kPlaceOnly << 4);
      }
      own += t;
      pairSums[j] += t;
      if (terms != nullptr) terms[i * n + j] = t;
    }
    // Pairs with earlier pieces were already added here while those pieces were i, so this
    // completes the sum for i.
    pairSums[i] += own;
    whole += own;
  }
  whole_ = whole;
  places_ = places ? placeSum + static_cast<uint64_t>(n) * SingleTerm(kPlaceOnly) : 0;
}

// Needs Of to have been called with `pairTerms`, and `out` must not overlap the key's own arrays.
// With three pieces, leaving out 0 and 1 takes off both single terms, t01 + t02 and t01 + t12,
// then adds t01 back, which leaves just piece 2's single term.
void PieceKeys::WithoutEveryTwo(uint64_t* __restrict out) const {
  const size_t n = single_.size();
  const uint64_t* __restrict single = single_.data();
  const uint64_t* __restrict pairs = pairs_.data();
  const uint64_t* __restrict terms = pairTerms_.data();
  for (size_t i = 0; i < n; ++i) {
    const uint64_t without = whole_ - single[i] - pairs[i];
    const uint64_t* __restrict row = terms + i * n;
    for (size_t j = i + 1; j < n; ++j) *out++ = without - single[j] - pairs[j] + row[j];
  }
}

// Drops whatever the parts held. The slack allows for uneven parts: 1,000,000 entries give a share
// of 244 and room for 244 + 7 + 8 = 259 in each; a fuller part simply grows.
void PieceTable::Reserve(size_t entries) {
  const size_t share = entries >> kPartBits;
  for (auto& part : parts_) {
    part = std::vector<Entry>();
    part.reserve(share + share / 32 + 8);
  }
}

void PieceTable::Finish(int threads, bool present) {
  count_ = 0;
  for (const auto& part : parts_) count_ += part.size();
  // 8 to 16 entries a slot; each part's slots are its own, made as it is sorted.
  slotBits_ = kPartBits;
  while (slotBits_ < kPartBits + kKeyBits && (size_t{1} << slotBits_) < count_ / 16) ++slotBits_;
  // With 1,000,000 entries, count_ / 16 is 62,500, so slotBits_ stops at 16: 65,536 slots, 16 to a
  // part.
  slots_.assign((size_t{1} << slotBits_) + 1, 0);
  const int32_t localBits = slotBits_ - kPartBits;
  const size_t perPart = size_t{1} << localBits;
  OrderedWorkPlan sorts;
  sorts.count = parts_.size();
  sorts.threads = std::max(1, threads);
  sorts.window = parts_.size();
  // Entries are added by rising level, so a stable sort by key, count and which (four
  // passes of a radix sort, a byte each) leaves each key's by count, which, then level.
  sorts.prepare = [&](size_t p) {
    std::vector<Entry>& part = parts_[p];
    std::vector<Entry> other(part.size());
    for (int32_t shift = 0; shift < 32; shift += 8) {
      size_t at[257] = {};
      // Counts are stored one place up, so that the running sum below turns at[b] into the first
      // position for byte b.
      for (const Entry& e : part) ++at[(e.mid >> shift & 0xFF) + 1];
      // When every entry has the same byte here, the pass would move nothing. An empty part also
      // leaves this way, as 0 equals its size.
      if (at[(part.empty() ? 0 : (part[0].mid >> shift & 0xFF)) + 1] == part.size()) continue;
      for (size_t b = 1; b < 257; ++b) at[b] += at[b - 1];
      for (const Entry& e : part) other[at[e.mid >> shift & 0xFF]++] = e;
      part.swap(other);
    }
    // Each slot up to an entry's own that has no start yet gets that entry's index, so an empty
    // slot starts where the next one does. Entries in local slots 0, 0 and 2 of four give starts
    // 0, 2, 2, 3.
    size_t next = p * perPart;
    for (size_t e = 0; e < part.size(); ++e) {
      const size_t slot = p * perPart + (localBits == 0 ? 0 : part[e].Key() >> (kKeyBits - localBits));
      while (next <= slot) slots_[next++] = static_cast<uint32_t>(e);
    }
    while (next < (p + 1) * perPart) slots_[next++] = static_cast<uint32_t>(part.size());
  };
  sorts.consume = [](size_t) {};
  RunOrderedWork(sorts);
  present_.clear();
  // An empty present_ makes MayHave answer true for any key while the table has entries.
  if (!present || count_ == 0) return;
  int32_t bits = 10;
  while (bits < kPartBits + kKeyBits && (size_t{1} << bits) < 16 * count_) ++bits;
  presentMask_ = (uint64_t{1} << bits) - 1;
  present_.assign((size_t{1} << bits) / 64 + 1, 0);
  for (size_t p = 0; p < parts_.size(); ++p) {
    for (const Entry& e : parts_[p]) {
      // Part and key bits together are the key's top 29 bits, masked just as MayHave masks them;
      // the two must stay in step or present keys would be missed.
      const uint64_t bit = (uint64_t{p} << kKeyBits | e.Key()) & presentMask_;
      present_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
  }
}

// Returns an empty range when no entry has the key. The scan is linear because a slot's run is
// short.
std::pair<const PieceTable::Entry*, const PieceTable::Entry*> PieceTable::Find(uint64_t key) const {
  if (count_ == 0) return {nullptr, nullptr};
  const size_t slot = key >> (64 - slotBits_);
  const size_t p = slot >> (slotBits_ - kPartBits);
  const std::vector<Entry>& part = parts_[p];
  const size_t perPart = size_t{1} << (slotBits_ - kPartBits);
  // The next slot after a part's last belongs to another part and counts from that part's start,
  // so the part's size ends the run instead.
  const size_t end = (slot + 1) % perPart == 0 ? part.size() : slots_[slot + 1];
  const Entry* first = part.data() + slots_[slot];
  const Entry* last = part.data() + end;
  const uint32_t mid = Mid(key);
  while (first != last && first->Key() < mid) ++first;
  const Entry* stop = first;
  while (stop != last && stop->Key() == mid) ++stop;
  return {first, stop};
}

// Needs the order Finish leaves. `alongside` may run while parts are being cut down, so it must
// not touch them.
std::vector<size_t> PieceTable::Prune(size_t largest, int threads, const std::function<void()>& alongside) {
  // The parts are cut down in place in groups on the threads (the first unit is
  // `alongside`'s, when given), each group keeping the sizes of its largest sets of one
  // key; then, on one thread, each part's own memory is let go before the next part's is
  // taken, so that the kept entries stand where the entries let go stood.
  constexpr size_t kGroup = 64;
  const size_t first = alongside ? 1 : 0;
  std::vector<std::vector<size_t>> largestOf(first + kParts / kGroup);
  OrderedWorkPlan plan;
  plan.count = largestOf.size();
  plan.threads = std::max(1, threads);
  plan.window = plan.count;
  plan.prepare = [&](size_t unit) {
    if (unit < first) {
      alongside();
      return;
    }
    // The largest sets in a heap, smallest on top.
    std::vector<size_t>& sizes = largestOf[unit];
    auto keep = [&](size_t size) {
      if (sizes.size() < largest) {
        sizes.push_back(size);
        std::push_heap(sizes.begin(), sizes.end(), std::greater<>());
      } else if (largest != 0 && size > sizes.front()) {
        // The smallest kept size gives way to a larger one. With `largest` 0 the heap stays empty,
        // and the test above keeps front() from being read.
        std::pop_heap(sizes.begin(), sizes.end(), std::greater<>());
        sizes.back() = size;
        std::push_heap(sizes.begin(), sizes.end(), std::greater<>());
      }
    };
    for (size_t p = (unit - first) * kGroup; p < (unit - first + 1) * kGroup; ++p) {
      std::vector<Entry>& part = parts_[p];
      size_t kept = 0;
      for (size_t start = 0; start < part.size();) {
        size_t end = start + 1;
        while (end < part.size() && part[end].Key() == part[start].Key()) ++end;
        // Counted before the set is judged, so sets of one entry appear in the sizes too.
        keep(end - start);
        if (end - start >= 2) {
          // kept never passes i, so nothing unread is overwritten: keys 5, 7, 7, 9 become 7, 7.
          for (size_t i = start; i < end; ++i) part[kept++] = part[i];
        }
        start = end;
      }
      part.resize(kept);
    }
  };
  plan.consume = [](size_t) {};
  RunOrderedWork(plan);
  count_ = 0;
  for (std::vector<Entry>& part : parts_) {
    part.shrink_to_fit();
    count_ += part.size();
  }
  slots_ = std::vector<uint32_t>();
  present_ = std::vector<uint64_t>();
  std::vector<size_t> sizes;
  for (const std::vector<size_t>& group : largestOf) sizes.insert(sizes.end(), group.begin(), group.end());
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  // Each group kept its own `largest` sizes, so the overall largest are among them: 9, 4 and 7, 5
  // give 9, 7 for two.
  sizes.resize(std::min(sizes.size(), largest));
  return sizes;
}

size_t PieceTable::MemoryBytes() const {
  size_t bytes = slots_.capacity() * sizeof(uint32_t) + present_.capacity() * sizeof(uint64_t);
  for (const auto& part : parts_) bytes += part.capacity() * sizeof(Entry);
  return bytes;
}

// Assigning new vectors frees the memory, which clear() would keep. The parts themselves remain,
// so entries can be added again.
void PieceTable::Clear() {
  for (auto& part : parts_) part = std::vector<Entry>();
  slots_ = std::vector<uint32_t>();
  present_ = std::vector<uint64_t>();
  count_ = 0;
}
