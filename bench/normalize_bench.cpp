// Normalising the levels of real collections: nanoseconds per level.
#include <benchmark/benchmark.h>

#include <string>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/normalize.h"

namespace {

const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

void NormalizeCollection(benchmark::State& state, const char* name, Method method) {
  CLevelFile file;
  file.ParseLevelFile(kLevels + name);
  int64_t levels = 0;
  for (int number = 1; number <= file.LevelCount(); ++number) {
    if (file.levels[number] && file.levels[number]->manPos >= 0) ++levels;
  }
  if (levels == 0) {
    state.SkipWithError("collection not found or without levels");
    return;
  }
  for (auto _ : state) {
    for (int number = 1; number <= file.LevelCount(); ++number) {
      CLevel* level = file.levels[number].get();
      if (level == nullptr || level->manPos < 0) continue;
      const CanonicalForm form = NormalizeLevel(*level, ManChoice::kWithMan, 0, 0, 0, method);
      benchmark::DoNotOptimize(form.key.signature);
    }
  }
  const double done = static_cast<double>(levels) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(done));
  // Rate of levels per nanosecond, inverted: nanoseconds per level.
  state.counters["ns_per_level"] =
      benchmark::Counter(done * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["levels"] = static_cast<double>(levels);
}

// 1000 generated levels of 10 by 10 squares: by default (on bit boards) and on the byte
// grid, the path of levels too large for the boards.
BENCHMARK_CAPTURE(NormalizeCollection, boxoban_medium_000, "bench/boxoban/medium_train_000.txt",
                  Method::kFast)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NormalizeCollection, boxoban_medium_000_grid,
                  "bench/boxoban/medium_train_000.txt", Method::kGrid)
    ->Unit(benchmark::kMicrosecond);
// 90 hand-made levels of up to 20 by 17 squares.
BENCHMARK_CAPTURE(NormalizeCollection, original, "original/allenc256_Original.txt", Method::kFast)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NormalizeCollection, original_grid, "original/allenc256_Original.txt",
                  Method::kGrid)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
