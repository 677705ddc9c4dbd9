// Level IDs of real collections: nanoseconds per level for the ID alone (the levels are
// normalised once, outside the timing), and for the escaped JSON of a level's title.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/level_id.h"
#include "normalize/normalize.h"
#include "report/escape.h"
#include "search/level_entry.h"

namespace {

// Load parses one collection and normalises its usable levels before any timing starts. LevelIds
// and JsonTitles each walk that vector in their timed loop, and PerLevel turns the finished work
// into a time per level.
const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

struct Normalised {
  std::unique_ptr<CLevel> level;
  CanonicalForm form;
};

std::vector<Normalised> Load(const char* name, char checkMode) {
  CLevelFile file;
  file.ParseLevelFile(kLevels + name);
  std::vector<Normalised> out;
  // Level numbers start at 1, so the loop runs up to and including LevelCount(). Empty slots and
  // levels without a man are left out.
  for (int number = 1; number <= file.LevelCount(); ++number) {
    std::unique_ptr<CLevel>& level = file.levels[static_cast<size_t>(number)];
    if (level == nullptr || level->manPos < 0) continue;
    Normalised n;
    // Must come before the move below, which leaves the slot in file.levels null.
    n.form = NormalizeLevel(*level, ManChoice::kWithMan, checkMode, 0, 0);
    n.level = std::move(level);
    out.push_back(std::move(n));
  }
  return out;
}

void PerLevel(benchmark::State& state, double levels) {
  const double done = levels * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(done));
  // kIsRate divides by the elapsed seconds and kInvert takes the reciprocal. 90 levels over 1000
  // iterations in 0.009 s give 9e-5 / 0.009 = 0.01, inverted 100 ns per level.
  state.counters["ns_per_level"] =
      benchmark::Counter(done * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void LevelIds(benchmark::State& state, const char* name, char checkMode) {
  const std::vector<Normalised> levels = Load(name, checkMode);
  // With no levels the rate would be zero and its inverse meaningless, so the run ends as an
  // error.
  if (levels.empty()) {
    state.SkipWithError("collection not found or without levels");
    return;
  }
  LevelIdBuffer buffer;
  for (auto _ : state) {
    for (const Normalised& n : levels) {
      const std::string_view id = ComputeLevelId(n.form.key, 0, checkMode, buffer);
      benchmark::DoNotOptimize(id.data());
    }
  }
  PerLevel(state, static_cast<double>(levels.size()));
}

void JsonTitles(benchmark::State& state, const char* name) {
  const std::vector<Normalised> levels = Load(name, 0);
  if (levels.empty()) {
    state.SkipWithError("collection not found or without levels");
    return;
  }
  std::string out;
  for (auto _ : state) {
    for (const Normalised& n : levels) {
      // Clearing keeps the string's capacity in practice, so later rounds time the escaping rather
      // than allocation.
      out.clear();
      AppendJsonString(out, n.level->title);
      AppendJsonString(out, n.level->author);
      benchmark::DoNotOptimize(out.data());
    }
  }
  PerLevel(state, static_cast<double>(levels.size()));
}

// 1000 generated levels of 10 by 10 squares (square forms: all eight symmetries tried).
BENCHMARK_CAPTURE(LevelIds, boxoban_medium_000, "bench/boxoban/medium_train_000.txt", 0)
    ->Unit(benchmark::kMicrosecond);
// The mode goes to both NormalizeLevel and ComputeLevelId, so form and ID agree.
BENCHMARK_CAPTURE(LevelIds, boxoban_medium_000_E, "bench/boxoban/medium_train_000.txt", 'E')
    ->Unit(benchmark::kMicrosecond);
// 90 hand-made levels of up to 20 by 17 squares.
BENCHMARK_CAPTURE(LevelIds, original, "original/allenc256_Original.txt", 0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JsonTitles, original, "original/allenc256_Original.txt")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
