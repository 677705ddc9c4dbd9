// The variant index on whole collections: reads every level file under the given
// folders, makes the variant forms, builds the index and queries every level against
// the earlier ones (as -c does for a reference folder). Prints the time of each phase,
// the index's memory, the pairs per distance, the largest buckets and how often the
// candidate bound was hit.
//
//   variant_index_bench K FOLDER...      (bench/variants.sh runs it)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "levels/level_file.h"
#include "normalize/normalize.h"
#include "normalize/variant_form.h"
#include "search/variant_index.h"

namespace {

// Reads the steady clock, so a change of the system time during a long run cannot distort a phase.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s K FOLDER...\n", argv[0]);
    return 2;
  }
  const int k = std::atoi(argv[1]);
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    // Links to folders are not followed by default. A folder that cannot be opened throws, and as
    // nothing here catches it, the run ends.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
  }
  // Directory iteration has no fixed order. Sorting fixes the order in which levels are added, and
  // with it which level of a pair is the earlier one, so runs over the same folders can be
  // compared.
  std::sort(files.begin(), files.end());

  auto start = std::chrono::steady_clock::now();
  VariantIndex index(k, 100000);
  size_t levels = 0;
  for (const std::string& path : files) {
    CLevelFile file;
    file.ParseLevelFile(path);
    for (auto& level : file.levels) {
      if (!level || level->manPos < 0) continue;
      const CanonicalForm canonical = StripAndNormalize(*level, FormModes{}, ManChoice::kWithMan);
      const VariantForm form = MakeVariantForm(canonical, 0);
      // A form of width 0 is not added, and levels counts only what went into the index.
      if (form.grid.width == 0) continue;
      index.Add(form.grid);
      ++levels;
    }
  }
  const double readSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  index.Build(1, false);
  const double buildSeconds = Seconds(start);

  start = std::chrono::steady_clock::now();
  // One slot per distance from 0 to K, both included: K=2 gives three slots.
  std::vector<size_t> perDistance(static_cast<size_t>(k) + 1, 0);
  size_t duplicates = 0, boundHits = 0, alignments = 0, entries = 0, fallback = 0, rejects = 0,
         squareRejects = 0, keys = 0;
  const auto all = [](uint32_t) { return true; };
  // In ranges, as a run queries them: each range's earlier levels met by keys of pieces
  // made before its queries.
  double meetSeconds = 0;
  size_t met = 0;
  const uint32_t count = static_cast<uint32_t>(index.LevelCount());
  // Ranges are half-open and follow on from each other: if the first call returns 500, levels 0 to
  // 499 are queried and the next range starts at 500. The loop ends only because each call moves
  // last beyond first.
  for (uint32_t first = 0, last = 0; first < count; first = last) {
    const auto meetStart = std::chrono::steady_clock::now();
    last = index.PrepareQueries(first, count);
    meetSeconds += Seconds(meetStart);
    // Summed per range, before the next PrepareQueries call.
    met += index.MetCount();
    for (uint32_t a = first; a < last; ++a) {
      VariantQueryStats stats;
      for (const VariantPair& pair : index.Query(a, all, &stats)) {
        // Distance 0 alone does not make a duplicate: a pair with equal grids but the man in
        // another region goes to perDistance[0] as a variant. The index below relies on no
        // distance exceeding K.
        if (pair.distance == 0 && pair.sameRegion) {
          ++duplicates;
        } else {
          ++perDistance[static_cast<size_t>(pair.distance)];
        }
      }
      boundHits += stats.boundHit;
      alignments += stats.alignments;
      entries += stats.bucketEntries;
      rejects += stats.profileRejects;
      squareRejects += stats.squareRejects;
      keys += stats.keys;
      fallback += stats.fallbackLevels;
    }
  }
  // The clock ran on through the PrepareQueries calls, so this time already includes meetSeconds;
  // adding the two would count the meeting twice.
  const double querySeconds = Seconds(start);

  // Taken after the queries, so the peak covers the whole process, parsing and normalising
  // included, and not just the index.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  size_t byPieces = 0, byBands = 0;
  for (uint32_t level = 0; level < index.LevelCount(); ++level) {
    byPieces += index.ByPieces(level);
    byBands += index.ByBands(level);
  }
  std::printf("K=%d: %zu levels, %zu bands\n", k, levels, index.BandCount());
  std::printf("levels searched by their pieces %zu, by bands %zu; keys of pieces %zu, earlier "
              "levels they met %zu, pairs joined %zu\n",
              byPieces, byBands, index.PieceKeyCount(), met, index.JoinedCount());
  std::printf("seconds: read and normalise %.2f, build %.2f, query %.2f (of which meeting the "
              "keys of pieces %.2f)\n",
              readSeconds, buildSeconds, querySeconds, meetSeconds);
  // The divisors differ because the units do: MemoryBytes is in bytes, while Linux gives ru_maxrss
  // in kilobytes, so 2500000 prints as 2500.0 MB.
  std::printf("index memory %.1f MB, peak resident %.1f MB\n", index.MemoryBytes() / 1e6,
              usage.ru_maxrss / 1e3);
  std::printf("pairs at distance 0 with the man in the same region (duplicates): %zu\n",
              duplicates);
  // The line for distance 0 leaves out the duplicates printed just above.
  for (int d = 0; d <= k; ++d)
    std::printf("variant pairs at distance %d: %zu\n", d, perDistance[static_cast<size_t>(d)]);
  std::printf(
      "keys looked up %zu, bucket entries read %zu, turned away by the counts per row and column "
      "%zu, by the squares a word a row %zu, alignments checked %zu, levels checked at every "
      "offset %zu, bound hits %zu\n",
      keys, entries, rejects, squareRejects, alignments, fallback, boundHits);
  std::printf("largest buckets:");
  for (size_t size : index.LargestBuckets(8)) std::printf(" %zu", size);
  std::printf("\nlargest keys of pieces:");
  for (size_t size : index.LargestPieceBuckets(8)) std::printf(" %zu", size);
  std::printf("\n");
  return 0;
}
