// The making of the variant index: the bands each level keeps and the entries of them
// (see docs/variants.md); the keys of pieces are made in variant_build_pieces.cpp.
#include <algorithm>
#include <limits>

#include "search/ordered_work.h"
#include "search/variant_blocks.h"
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

}  // namespace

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
