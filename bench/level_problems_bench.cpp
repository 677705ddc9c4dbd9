// Finding the problems of every level of real collections (what a JSON, HTML or
// --problems run adds to each level): nanoseconds per level, by the default path (bit
// boards for small levels) and on the byte grid alone.
#include <benchmark/benchmark.h>

#include <string>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/level_problems.h"

namespace {

const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

void FindProblems(benchmark::State& state, const char* name, bool onGrid) {
  CLevelFile file;
  file.ParseLevelFile(kLevels + name);
  int64_t levels = 0;
  for (int number = 1; number <= file.LevelCount(); ++number) levels += file.levels[number] != nullptr;
  if (levels == 0) {
    state.SkipWithError("collection not found or without levels");
    return;
  }
  for (auto _ : state) {
    for (int number = 1; number <= file.LevelCount(); ++number) {
      const CLevel* level = file.levels[number].get();
      if (level == nullptr) continue;
      LevelProblems found = onGrid ? FindLevelProblemsOnGrid(*level) : FindLevelProblems(*level);
      benchmark::DoNotOptimize(found.list.data());
    }
  }
  const double done = static_cast<double>(levels) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(done));
  state.counters["ns_per_level"] =
      benchmark::Counter(done * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 1000 generated levels of 10 by 10 squares; 90 hand-made levels of up to 20 by 17.
BENCHMARK_CAPTURE(FindProblems, boxoban_medium_000, "bench/boxoban/medium_train_000.txt", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FindProblems, boxoban_medium_000_grid, "bench/boxoban/medium_train_000.txt", true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FindProblems, original, "original/allenc256_Original.txt", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FindProblems, original_grid, "original/allenc256_Original.txt", true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
