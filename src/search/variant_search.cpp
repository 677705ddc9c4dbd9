#include "search/variant_search.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "levels/level.h"
#include "normalize/variant_form.h"
#include "platform/memory.h"
#include "platform/processors.h"
#include "search/ordered_work.h"

namespace {

// The most candidate alignments one level's query checks.
constexpr size_t kCandidateBound = 200000;

}  // namespace

VariantSearch::VariantSearch(const RunOptions& options)
    : options_(options), index_(options.variants, kCandidateBound) {}

void VariantSearch::PhaseStarted(ScanPhase phase) { phase_ = phase; }

void VariantSearch::FileStarted(const FileReport& file) {
  files_.push_back({file.path, phase_ == ScanPhase::kReference});
}

void VariantSearch::LevelDone(const LevelReport& r) {
  if (!r.variant || files_.empty()) return;
  index_.AddPacked(*r.variant);
  uint32_t title = 0;
  if (!r.level.title.empty()) {
    title = static_cast<uint32_t>(titleStarts_.size() - 1);
    titleText_ += r.level.title;
    titleStarts_.push_back(titleText_.size());
  }
  if (files_.back().reference) {
    referenceFirst_ = referenceFirst_ && referenceLevels_ == places_.Count();
    ++referenceLevels_;
  }
  places_.Add(static_cast<uint32_t>(files_.size() - 1), r.number, r.level.firstLine,
              r.level.lastLine, r.variant->cropLeft, r.variant->cropTop, title != 0);
}

VariantLevel VariantSearch::Named(const VariantPlace& l) {
  const File& f = files_[l.file];
  const std::string*& title = named_[l.title];
  if (title == nullptr) {
    namedTitles_.emplace_back(titleText_, titleStarts_[l.title],
                              titleStarts_[l.title + 1] - titleStarts_[l.title]);
    title = &namedTitles_.back();
  }
  return {&f.path, l.number, l.firstLine, l.lastLine, title, f.reference, l.file};
}

VariantResults VariantSearch::FindPairs() {
  VariantResults results;
  results.k = options_.variants;
  results.bound = kCandidateBound;
  titleStarts_.shrink_to_fit();
  titleText_.shrink_to_fit();
  places_.ShrinkToFit();
  int threads = options_.jobs;
  if (threads <= 0) threads = UsableProcessors();
  index_.Build(threads, false);
  ReturnFreedMemory();  // what the build's threads made and let go
  // The pairs follow the duplicate search: a named file's level against the reference
  // levels and its file's earlier levels; reference levels against each other only
  // under -c or -C.
  const bool referenceAgainstItself = options_.checkReference || options_.combinedReport;
  const bool plain =
      options_.stripMode == StripMode::kNone && options_.checkMode == CheckMode::kWhole;
  // Levels are queried in blocks on the threads (the index is read-only by now); the
  // blocks' pairs are taken in reading order, a few bytes each: what a pair changes is
  // worked out once the index's entries have gone, so that the entries and the pairs'
  // records are never held at once.
  constexpr size_t kBlock = 64;
  struct Found {
    uint32_t a = 0;
    VariantPair pair;
  };
  struct Block {
    std::vector<Found> found;
    std::vector<uint32_t> boundHits;
  };
  std::vector<Block> blocks((places_.Count() + kBlock - 1) / kBlock);
  std::vector<Found> found;
  // The range of levels queried, and its first block (a range cut short may end, and the
  // next begin, within a block: its levels' pairs are then taken in two turns, in order).
  uint32_t rangeFirst = 0;
  uint32_t rangeLast = 0;
  size_t firstBlock = 0;
  OrderedWorkPlan plan;
  plan.threads = threads;
  plan.window = 8 * static_cast<size_t>(threads) + 8;
  plan.prepare = [&](size_t k) {
    k += firstBlock;
    Block& block = blocks[k];
    const uint32_t end = static_cast<uint32_t>(std::min<size_t>(rangeLast, (k + 1) * kBlock));
    for (uint32_t a = std::max(rangeFirst, static_cast<uint32_t>(k * kBlock)); a < end; ++a) {
      // b < a: b is of a's file from a's file's first level on.
      const uint32_t startA = places_.FileStart(a);
      const bool referenceA = files_[places_.FileOf(a)].reference;
      const auto allowed = [&](uint32_t b) {
        const bool referenceB = b >= startA       ? referenceA
                                : referenceFirst_ ? b < referenceLevels_
                                                  : files_[places_.FileOf(b)].reference;
        if (referenceB) return !referenceA || referenceAgainstItself;
        return b >= startA;
      };
      VariantQueryStats stats;
      const std::vector<VariantPair> pairs =
          index_.Query(a, allowed, &stats);
      if (stats.boundHit) block.boundHits.push_back(a);
      for (const VariantPair& pair : pairs) {
        // Distance 0 with the men in one region is a duplicate, and so is distance 0
        // under a mode.
        if (pair.distance == 0 && (pair.sameRegion || !plain)) continue;
        block.found.push_back({a, pair});
      }
    }
  };
  plan.consume = [&](size_t k) {
    Block& block = blocks[k + firstBlock];
    for (uint32_t a : block.boundHits) results.boundHits.push_back(Named(places_.At(a)));
    found.insert(found.end(), block.found.begin(), block.found.end());
    block = Block();
  };
  // Levels are queried a range at a time, as many as the index prepares at once (see
  // PrepareQueries): a range cut short says how many fit, and the next asks for as many.
  size_t span = places_.Count();
  for (uint32_t first = 0, last = 0; first < places_.Count(); first = last) {
    const uint32_t asked = static_cast<uint32_t>(std::min(places_.Count(), first + span));
    last = index_.PrepareQueries(first, asked, threads);
    if (last < asked) span = last - first;
    ReturnFreedMemory();  // the range before's, and what this one's making let go
    rangeFirst = first;
    rangeLast = last;
    firstBlock = first / kBlock;
    plan.count = (last - 1) / kBlock + 1 - firstBlock;
    RunOrderedWork(plan);
  }
  blocks = std::vector<Block>();
  index_.ReleaseEntries();
  ReturnFreedMemory();  // the entries' parts, freed, would otherwise stay with the process

  // The pairs are listed by distance, then in reading order (the queries' order, each
  // giving b in reading order): each pair's place in the list, counted by distance, so
  // that the records are made where they stay and never sorted.
  std::vector<size_t> at(found.size());
  {
    std::vector<size_t> next(static_cast<size_t>(options_.variants) + 2, 0);
    for (const Found& f : found) ++next[static_cast<size_t>(f.pair.distance) + 1];
    for (size_t d = 1; d < next.size(); ++d) next[d] += next[d - 1];
    for (size_t i = 0; i < found.size(); ++i) {
      at[i] = next[static_cast<size_t>(found[i].pair.distance)]++;
    }
  }
  // Each pair's changed squares and placement, in blocks on the threads from the levels
  // the index still holds, each record in its own place; named in order.
  results.pairs.resize(found.size());
  // Both levels' places of each pair of a block, read on the threads.
  std::vector<std::vector<std::pair<VariantPlace, VariantPlace>>> placesOf(
      (found.size() + kBlock - 1) / kBlock);
  OrderedWorkPlan describe;
  describe.count = (found.size() + kBlock - 1) / kBlock;
  describe.threads = threads;
  describe.window = 8 * static_cast<size_t>(threads) + 8;
  describe.prepare = [&](size_t k) {
    const size_t end = std::min(found.size(), (k + 1) * kBlock);
    VariantForm formA;
    VariantGrid turnedA[8];  // formA turned, made when first needed
    std::vector<uint64_t> rowsA[8];  // their rows as words (VariantStore::RowWords)
    bool turned[8] = {};
    VariantGrid gridB;
    uint32_t lastA = UINT32_MAX;
    VariantPlace placeA;
    std::vector<std::pair<VariantPlace, VariantPlace>>& placed = placesOf[k];
    // The block's levels are read at random: all asked for first, in two steps.
    for (size_t i = k * kBlock; i < end; ++i) {
      index_.PrefetchPlace(found[i].pair.b);
      places_.PrefetchMark(found[i].pair.b);
    }
    for (size_t i = k * kBlock; i < end; ++i) {
      index_.PrefetchSquares(found[i].pair.b);
      places_.PrefetchBytes(found[i].pair.b);
    }
    for (size_t i = k * kBlock; i < end; ++i) {
      const Found& f = found[i];
      if (f.a != lastA) {
        index_.GridInto(f.a, formA.grid);
        placeA = places_.At(f.a);
        formA.cropLeft = placeA.cropLeft;
        formA.cropTop = placeA.cropTop;
        lastA = f.a;
        std::fill(std::begin(turned), std::end(turned), false);
      }
      const int32_t o = f.pair.alignment.orientation;
      if (!turned[o]) {
        OrientInto(formA.grid, o, turnedA[o]);
        if (turnedA[o].width <= VariantStore::kRowSquares) VariantStore::RowWords(turnedA[o], rowsA[o]);
        turned[o] = true;
      }
      VariantRecord& record = results.pairs[at[i]];
      record.distance = f.pair.distance;
      // Narrow levels are compared a word a row, straight from the store.
      const StoredLevel storedB = index_.Stored(f.pair.b);
      if (VariantStore::DistanceFits(turnedA[o].width, storedB, f.pair.alignment.dx)) {
        record.changes = ChangedSquares(formA, rowsA[o].data(), turnedA[o].height, turnedA[o].width,
                                        storedB, f.pair.alignment);
      } else {
        index_.GridInto(f.pair.b, gridB);
        record.changes = ChangedSquares(formA, turnedA[o], gridB, f.pair.alignment);
      }
      record.sameRegion = f.pair.sameRegion;
      const VariantPlace b = places_.At(f.pair.b);
      record.placement = {f.pair.alignment, formA.grid.width, formA.grid.height, formA.cropLeft,
                          formA.cropTop,    b.cropLeft,       b.cropTop};
      placed.emplace_back(placeA, b);
    }
  };
  describe.consume = [&](size_t k) {
    const size_t end = std::min(found.size(), (k + 1) * kBlock);
    for (size_t i = k * kBlock; i < end; ++i) {
      VariantRecord& record = results.pairs[at[i]];
      record.a = Named(placesOf[k][i - k * kBlock].first);
      record.b = Named(placesOf[k][i - k * kBlock].second);
    }
    placesOf[k] = {};
  };
  RunOrderedWork(describe);
  found = std::vector<Found>();
  at = std::vector<size_t>();
  // The pairs name their levels by now: the index and the levels' places are done with,
  // and their memory goes back before the reports are written.
  index_ = VariantIndex(options_.variants, kCandidateBound);
  places_ = VariantPlaces();
  return results;
}
