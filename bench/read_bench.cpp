// Reading level files: nanoseconds per level and bytes per second of ParseLevelFile, the
// files in the page cache and the levels of one file built again for the next, as a run
// recycles them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"

namespace {

const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

void ReadFiles(benchmark::State& state, std::vector<std::string> names) {
  std::vector<std::unique_ptr<CLevel>> spares;
  int64_t levels = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    levels = 0;
    bytes = 0;
    for (const std::string& name : names) {
      CLevelFile file;
      file.spareLevels = std::move(spares);
      file.ParseLevelFile(kLevels + name);
      levels += file.LevelCount();
      bytes += file.digest.size;
      spares = std::move(file.spareLevels);
      for (auto& level : file.levels) {
        if (level) spares.push_back(std::move(level));
      }
    }
  }
  if (levels == 0) {
    state.SkipWithError("collections not found or without levels");
    return;
  }
  const double done = static_cast<double>(levels) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["ns_per_level"] =
      benchmark::Counter(done * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["levels"] = static_cast<double>(levels);
}

// Four files of 1000 generated levels of 10 by 10 squares, LF line ends.
BENCHMARK_CAPTURE(ReadFiles, boxoban_medium_000_003,
                  std::vector<std::string>{"bench/boxoban/medium_train_000.txt",
                                           "bench/boxoban/medium_train_001.txt",
                                           "bench/boxoban/medium_train_002.txt",
                                           "bench/boxoban/medium_train_003.txt"})
    ->Unit(benchmark::kMicrosecond);
// 90 hand-made levels of up to 20 by 17 squares, with titles and comments.
BENCHMARK_CAPTURE(ReadFiles, original, std::vector<std::string>{"original/allenc256_Original.txt"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
