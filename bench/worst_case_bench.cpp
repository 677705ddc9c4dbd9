// Normalising levels built to make the repeated steps of cleaning repeat the most, at
// sizes of 1e3 to 1e6 squares, with the worklist engine (fast) and the plain passes
// (plain, the larger sizes left out where they take minutes).
//
// - snake: one corridor winding row by row through the whole level, the man at its start.
//   Both ends are dead ends; the filling runs left along every other row and up every
//   connector, one square per pass of the plain form, and the man walks out of his end.
// - staircases: diagonal chains of boxes, each box held along one axis by the box before
//   it and along the other by the box after it, free at the top left and cornered at the
//   bottom right. Every box is a frozen-box candidate; the plain sweeps, from the last
//   candidate to the first, drop one box of each chain per sweep.
// - box_row: boxes under the top wall with a square between each two. Each box is
//   cornered only after the square before it has filled, which happens in the dead-end
//   filling after the box before it became wall: one box per box-cleaning cycle.
// - maze: a maze of one-square corridors (reach flood, and dead ends branching every way).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "levels/level.h"
#include "normalize/normalize.h"
#include "support/plain_normalize.h"

namespace {

using Rows = std::vector<std::string>;

// A walled room of w x h interior squares, all floor.
Rows Room(int w, int h) {
  Rows rows(static_cast<size_t>(h + 2), std::string(static_cast<size_t>(w + 2), '#'));
  for (int r = 1; r <= h; ++r) {
    for (int c = 1; c <= w; ++c) rows[r][c] = ' ';
  }
  return rows;
}

int Side(int64_t n) { return static_cast<int>(std::sqrt(static_cast<double>(n))) - 2; }

Rows Snake(int64_t n) {
  const int side = Side(n) | 1;
  Rows rows = Room(side, side);
  for (int r = 2; r <= side; r += 2) {
    for (int c = 1; c <= side; ++c) rows[r][c] = '#';
    rows[r][(r / 2) % 2 == 1 ? side : 1] = ' ';
  }
  rows[1][1] = '@';
  rows[side][side % 4 == 1 ? side : 1] = '.';  // a target the man's end never reaches
  return rows;
}

Rows Staircases(int64_t n) {
  const int side = Side(n);
  Rows rows = Room(side, side);
  auto put = [&](int r, int c, char ch) {
    if (r >= 1 && r <= side && c >= 1 && c <= side) rows[r][c] = ch;
  };
  // Chains start one square away from the walls so that their top-left end is free.
  for (int d = -side; d < side; d += 3) {
    int lastRow = 0, lastColumn = 0;
    for (int k = 2; k <= side; ++k) {
      for (int c : {k + d, k + d + 1}) {
        if (c >= 2 && c <= side) {
          put(k, c, '$');
          lastRow = k;
          lastColumn = c;
        }
      }
    }
    // Corner the last box: a wall beside it on the axis it lacks.
    if (lastRow == side && lastColumn < side) put(lastRow, lastColumn + 1, '#');
    if (lastColumn == side && lastRow < side) put(lastRow + 1, lastColumn, '#');
  }
  rows[1][1] = '@';
  rows[1][side] = '.';
  return rows;
}

Rows BoxRow(int64_t n) {
  const int w = static_cast<int>(n / 5) - 2;
  Rows rows = Room(w, 3);
  for (int c = 1; c <= w; ++c) {
    rows[1][c] = c % 2 == 1 ? '$' : ' ';
    rows[2][c] = c % 2 == 1 ? ' ' : '#';
  }
  rows[3][1] = '@';
  rows[3][w] = '.';
  return rows;
}

Rows Maze(int64_t n) {
  const int side = Side(n) | 1;
  Rows rows(static_cast<size_t>(side + 2), std::string(static_cast<size_t>(side + 2), '#'));
  std::mt19937 rng(1);
  std::vector<std::pair<int, int>> stack = {{1, 1}};
  rows[1][1] = ' ';
  while (!stack.empty()) {
    const auto [r, c] = stack.back();
    std::pair<int, int> next[4];
    int count = 0;
    for (auto [dr, dc] : {std::pair{0, 2}, {0, -2}, {2, 0}, {-2, 0}}) {
      const int nr = r + dr, nc = c + dc;
      if (nr >= 1 && nr <= side && nc >= 1 && nc <= side && rows[nr][nc] == '#') {
        next[count++] = {nr, nc};
      }
    }
    if (count == 0) {
      stack.pop_back();
      continue;
    }
    const auto [nr, nc] = next[rng() % static_cast<unsigned>(count)];
    rows[(r + nr) / 2][(c + nc) / 2] = ' ';
    rows[nr][nc] = ' ';
    stack.emplace_back(nr, nc);
  }
  rows[side / 2 | 1][side / 2 | 1] = '@';
  rows[1][1] = '.';
  return rows;
}

// plain: the tests' reference method (full passes, every orientation packed whole).
void Normalize(benchmark::State& state, Rows (*make)(int64_t), bool plain) {
  Rows rows = make(state.range(0));
  auto level = BuildLevel(rows, 1);
  if (level == nullptr) {
    state.SkipWithError("no level");
    return;
  }
  for (auto _ : state) {
    const CanonicalForm form = plain ? NormalizePlain(*level, ManChoice::kWithMan, 0, 0, 0)
                                     : NormalizeLevel(*level, ManChoice::kWithMan, 0, 0, 0);
    benchmark::DoNotOptimize(form.key.signature);
  }
  const int64_t cells = int64_t{level->width} * level->height;
  state.counters["squares"] = static_cast<double>(cells);
  state.SetComplexityN(cells);
}

void Sizes(benchmark::internal::Benchmark* b, int64_t largest) {
  for (int64_t n = 1000; n <= largest; n *= 10) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN)->MinTime(0.2);
}

BENCHMARK_CAPTURE(Normalize, snake_fast, Snake, false)
    ->Apply([](auto* b) { Sizes(b, 1000000); });
BENCHMARK_CAPTURE(Normalize, snake_plain, Snake, true)
    ->Apply([](auto* b) { Sizes(b, 1000000); });
BENCHMARK_CAPTURE(Normalize, staircases_fast, Staircases, false)
    ->Apply([](auto* b) { Sizes(b, 1000000); });
BENCHMARK_CAPTURE(Normalize, staircases_plain, Staircases, true)
    ->Apply([](auto* b) { Sizes(b, 1000000); });
BENCHMARK_CAPTURE(Normalize, box_row_fast, BoxRow, false)
    ->Apply([](auto* b) { Sizes(b, 1000000); });
BENCHMARK_CAPTURE(Normalize, box_row_plain, BoxRow, true)
    ->Apply([](auto* b) { Sizes(b, 100000); });
BENCHMARK_CAPTURE(Normalize, maze_fast, Maze, false)
    ->Apply([](auto* b) { Sizes(b, 1000000); });
BENCHMARK_CAPTURE(Normalize, maze_plain, Maze, true)
    ->Apply([](auto* b) { Sizes(b, 1000000); });

}  // namespace

BENCHMARK_MAIN();
