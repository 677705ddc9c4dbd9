// The three ways of normalising against each other: the bit boards of small levels, the
// worklist cleaning and pruned orientation choice on the byte grid, and the plain passes.
// The same grid, man, counts, reports and canonical form, on real collections and on
// generated levels built to stress the repeated steps (snakes, mazes, box blocks and
// chains, rooms cut apart by walled boxes), small ones up to the largest the boards take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/cleaning.h"
#include "normalize/level_problems.h"
#include "normalize/level_problems_internal.h"
#include "normalize/normalize.h"
#include "normalize/small_board.h"
#include "normalize/work_state.h"
#include "support/plain_normalize.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

// Everything a normalisation gives back or prints.
struct Outcome {
  bool manMoved = false;
  int32_t normWidth = 0;
  int32_t normHeight = 0;
  int32_t normMan = 0;
  int32_t orientation = 0;
  int32_t cropLeft = 0;
  int32_t cropTop = 0;
  int32_t balance = 0;
  std::vector<uint8_t> signature;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "moved " << o.manMoved << " size " << o.normWidth << "x" << o.normHeight << " man "
      << o.normMan << " code " << o.orientation << " crop " << o.cropLeft << "," << o.cropTop
      << " balance " << o.balance << " signature";
  for (uint8_t b : o.signature) out << ' ' << static_cast<int>(b);
  return out;
}

constexpr char kModes[] = {0, 'E', 'T', 'i'};

// The dump options used for the n-th variant: both cases of each letter take turns.
char CleanedDump(int n) { return n % 2 == 0 ? 'D' : 'd'; }
char NormalizedDump(int n) { return n % 2 == 0 ? 'N' : 'n'; }

// Normalises the level in every check mode, with and without its man, by one method.
// The dump text of each normalisation is appended to printed.
// The ways to normalise: NormalizeLevel by its two methods, and the plain reference.
enum class Way { kBoards, kGrid, kPlain };

CanonicalForm NormalizeBy(Way way, const CLevel& level, ManChoice man, char checkMode,
                          char cleanedDump, char normalizedDump) {
  if (way == Way::kPlain) return NormalizePlain(level, man, checkMode, cleanedDump, normalizedDump);
  return NormalizeLevel(level, man, checkMode, cleanedDump, normalizedDump,
                        way == Way::kBoards ? Method::kFast : Method::kGrid);
}

std::vector<Outcome> NormalizeAll(const CLevel& level, Way method, std::string& printed) {
  std::vector<Outcome> outcomes;
  int variant = 0;
  for (char mode : kModes) {
    for (ManChoice man : {ManChoice::kWithMan, ManChoice::kWithoutMan}) {
      const CanonicalForm f =
          NormalizeBy(method, level, man, mode, CleanedDump(variant), NormalizedDump(variant));
      printed += ThreadWorkState().dumpText;
      ++variant;
      Outcome o;
      o.manMoved = f.manMoved;
      o.normWidth = f.key.width;
      o.normHeight = f.key.height;
      o.normMan = f.key.man;
      o.orientation = f.orientation;
      o.cropLeft = f.cropLeft;
      o.cropTop = f.cropTop;
      o.balance = f.boxBalance;
      o.signature.assign(f.key.signature, f.key.signature + f.key.length);
      outcomes.push_back(std::move(o));
    }
  }
  return outcomes;
}

const char* NameOf(Way way) {
  return way == Way::kBoards ? "boards" : way == Way::kGrid ? "grid" : "plain";
}

// Normalises a batch of levels by each method and compares every outcome and the dumps
// made for each level with the first method's (one text per method and batch; a line
// naming the level separates the levels' dumps).
void CompareNormalizations(const std::vector<CLevel*>& levels,
                           const std::vector<std::string>& names,
                           std::vector<Way> methods = {Way::kBoards, Way::kGrid, Way::kPlain}) {
  const size_t ways = methods.size();
  std::vector<std::vector<std::vector<Outcome>>> outcomes(ways);
  std::vector<std::string> printed(ways);
  for (size_t k = 0; k < ways; ++k) {
    for (size_t n = 0; n < levels.size(); ++n) {
      printed[k] += "=== " + std::to_string(n) + "\n";
      outcomes[k].push_back(NormalizeAll(*levels[n], methods[k], printed[k]));
    }
  }
  for (size_t k = 1; k < ways; ++k) {
    for (size_t n = 0; n < levels.size(); ++n) {
      for (size_t v = 0; v < outcomes[0][n].size(); ++v) {
        EXPECT_EQ(outcomes[0][n][v], outcomes[k][n][v])
            << names[n] << " mode " << int{kModes[v / 2]}
            << (v % 2 ? " without man" : " with man") << ", " << NameOf(methods[0])
            << " against " << NameOf(methods[k]);
      }
    }
    if (printed[0] == printed[k]) continue;
    // Name the first level whose reports differ.
    size_t at = 0;
    while (at < printed[0].size() && at < printed[k].size() && printed[0][at] == printed[k][at]) {
      ++at;
    }
    const size_t marker = printed[0].rfind("=== ", at);
    const size_t n = marker == std::string::npos ? 0 : std::stoul(printed[0].substr(marker + 4));
    ADD_FAILURE() << "reports differ for " << names[n] << "\n" << NameOf(methods[0]) << ":\n"
                  << printed[0].substr(marker, 2000) << "\n" << NameOf(methods[k]) << ":\n"
                  << printed[k].substr(marker, 2000);
  }
}

// The cleaning steps alone, on copies of one grid: the grid bytes (cleaned walls apart
// from drawn ones), the man and the counts must agree. Their reports are compared through
// the normalisations above.
void CompareCleaning(const CLevel& level, const std::string& where) {
  const int32_t w = level.width;
  const int32_t h = level.height;
  for (int32_t sign : {1, -1}) {
    const int32_t man = sign * level.manPos;
    for (char mode : kModes) {
      std::vector<uint8_t> grids[2] = {level.cells, level.cells};
      int32_t men[2] = {man, man};
      for (int k = 0; k < 2; ++k) {
        SetUpWorkState(w, h, &level);
        if (k == 0) {
          CleanByCheckMode(grids[k].data(), w, h, men[k], mode, 0);
        } else {
          PlainCleanByCheckMode(grids[k].data(), w, h, men[k], mode, 0);
        }
      }
      EXPECT_EQ(grids[0], grids[1]) << where << " mode " << int{mode} << " man " << man;
      EXPECT_EQ(men[0], men[1]) << where << " mode " << int{mode} << " man " << man;
    }
    // One dead-end filling and one box cleaning call on the level as drawn.
    std::vector<uint8_t> grids[2] = {level.cells, level.cells};
    int32_t men[2] = {man, man};
    int32_t filled[2];
    for (int k = 0; k < 2; ++k) {
      SetUpWorkState(w, h, &level);
      filled[k] = k == 0 ? FillDeadEnds(grids[k].data(), w, h, men[k])
                         : PlainFillDeadEnds(grids[k].data(), w, h, men[k]);
    }
    EXPECT_EQ(filled[0], filled[1]) << where;
    EXPECT_EQ(grids[0], grids[1]) << where;
    EXPECT_EQ(men[0], men[1]) << where;
    bool walled[2];
    for (int k = 0; k < 2; ++k) {
      SetUpWorkState(w, h, &level);
      walled[k] = k == 0 ? CleanBoxes(grids[k].data(), w, h, men[k], 0)
                         : PlainCleanBoxes(grids[k].data(), w, h, men[k], 0);
    }
    EXPECT_EQ(walled[0], walled[1]) << where;
    EXPECT_EQ(grids[0], grids[1]) << where;
    EXPECT_EQ(men[0], men[1]) << where;
  }
  ReleaseWorkGrid(ThreadWorkState());
}

// ---- Real collections ----

// The benchmark corpus holds tens of thousands of generated levels of one kind; every
// k-th of them is enough. PLENVIK_DIFFERENTIAL_ALL=1 takes every level.
int StrideFor(const fs::path& path) {
  if (std::getenv("PLENVIK_DIFFERENTIAL_ALL") != nullptr) return 1;
  const std::string p = path.generic_string();
  if (p.find("/bench/boxoban/") != std::string::npos) return 100;
  if (p.find("/bench/") != std::string::npos) return 20;
  return 1;
}

TEST(NormalizeDifferentialTest, RealCollectionsAllModesWithAndWithoutMan) {
  if (!fs::is_directory(kLevels)) GTEST_SKIP() << "no level collections at " << kLevels;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kLevels)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".xz" || ext == ".md") continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  size_t compared = 0;
  for (const fs::path& path : files) {
    CLevelFile file;
    file.ParseLevelFile(path.string());
    const int stride = StrideFor(path);
    int seen = 0;
    std::vector<CLevel*> levels;
    std::vector<std::string> names;
    for (int number = 1; number <= file.LevelCount(); ++number) {
      CLevel* level = file.levels[number].get();
      if (level == nullptr || level->manPos < 0) continue;
      if (seen++ % stride != 0) continue;
      levels.push_back(level);
      names.push_back(path.string() + " level " + std::to_string(number));
    }
    CompareNormalizations(levels, names);
    compared += levels.size();
    if (HasFailure()) return;
  }
  // The tree holds tens of thousands of levels; a sampled run still sees thousands.
  EXPECT_GT(compared, 5000);
}

// The bit boards against the byte grid on every level of the collections, unsampled.
TEST(NormalizeDifferentialTest, BoardsOnEveryRealLevel) {
  if (!fs::is_directory(kLevels)) GTEST_SKIP() << "no level collections at " << kLevels;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kLevels)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".xz" || ext == ".md") continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    CLevelFile file;
    file.ParseLevelFile(path.string());
    std::vector<CLevel*> levels;
    std::vector<std::string> names;
    for (int number = 1; number <= file.LevelCount(); ++number) {
      CLevel* level = file.levels[number].get();
      if (level == nullptr || level->manPos < 0) continue;
      levels.push_back(level);
      names.push_back(path.string() + " level " + std::to_string(number));
    }
    CompareNormalizations(levels, names, {Way::kBoards, Way::kGrid});
    if (HasFailure()) return;
  }
}

// ---- Generated levels ----

// Applies one of the eight symmetries to a rectangular drawing.
Rows Transformed(const Rows& rows, int code) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  const int outW = code >= 4 ? h : w;
  const int outH = code >= 4 ? w : h;
  Rows out(static_cast<size_t>(outH), std::string(static_cast<size_t>(outW), ' '));
  for (int r = 0; r < outH; ++r) {
    for (int c = 0; c < outW; ++c) {
      int x = r, y = c;
      if (code & 1) x = outH - 1 - x;
      if (code & 2) y = outW - 1 - y;
      if (code >= 4) std::swap(x, y);
      out[r][c] = rows[x][y];
    }
  }
  return out;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  // A walled rectangle of w x h interior squares, all floor.
  static Rows Room(int w, int h) {
    Rows rows(static_cast<size_t>(h + 2), std::string(static_cast<size_t>(w + 2), '#'));
    for (int r = 1; r <= h; ++r) {
      for (int c = 1; c <= w; ++c) rows[r][c] = ' ';
    }
    return rows;
  }

  // Scatters walls, boxes and targets over the floor.
  void Scatter(Rows& rows, double wall, double box, double target) {
    for (size_t r = 1; r + 1 < rows.size(); ++r) {
      for (size_t c = 1; c + 1 < rows[r].size(); ++c) {
        if (rows[r][c] != ' ') continue;
        const bool t = Chance(target);
        if (Chance(wall)) {
          rows[r][c] = '#';
        } else if (Chance(box)) {
          rows[r][c] = t ? '*' : '$';
        } else if (t) {
          rows[r][c] = '.';
        }
      }
    }
  }

  // Puts the man on a random square without wall or box (making one when there is none).
  void PlaceMan(Rows& rows) {
    std::vector<std::pair<size_t, size_t>> free;
    for (size_t r = 1; r + 1 < rows.size(); ++r) {
      for (size_t c = 1; c + 1 < rows[r].size(); ++c) {
        if (rows[r][c] == ' ' || rows[r][c] == '.') free.emplace_back(r, c);
      }
    }
    if (free.empty()) {
      rows[1][1] = '@';
      return;
    }
    const auto [r, c] = free[static_cast<size_t>(Int(0, static_cast<int>(free.size()) - 1))];
    rows[r][c] = rows[r][c] == '.' ? '+' : '@';
  }

  // A corridor winding through the room row by row: each row open, the rows between
  // closed but for one end, alternating.
  Rows Snake(int w, int h) {
    Rows rows = Room(w, h);
    for (int r = 2; r <= h; r += 2) {
      for (int c = 1; c <= w; ++c) rows[r][c] = '#';
      rows[r][(r / 2) % 2 == 1 ? w : 1] = ' ';
    }
    return rows;
  }

  // A maze of one-square corridors (depth-first carving), full of dead ends.
  Rows Maze(int w, int h) {
    w |= 1;
    h |= 1;
    Rows rows(static_cast<size_t>(h + 2), std::string(static_cast<size_t>(w + 2), '#'));
    std::vector<std::pair<int, int>> stack = {{1, 1}};
    rows[1][1] = ' ';
    while (!stack.empty()) {
      const auto [r, c] = stack.back();
      std::vector<std::pair<int, int>> next;
      for (auto [dr, dc] : {std::pair{0, 2}, {0, -2}, {2, 0}, {-2, 0}}) {
        const int nr = r + dr, nc = c + dc;
        if (nr >= 1 && nr <= h && nc >= 1 && nc <= w && rows[nr][nc] == '#') {
          next.emplace_back(nr, nc);
        }
      }
      if (next.empty()) {
        stack.pop_back();
        continue;
      }
      const auto [nr, nc] = next[static_cast<size_t>(Int(0, static_cast<int>(next.size()) - 1))];
      rows[(r + nr) / 2][(c + nc) / 2] = ' ';
      rows[nr][nc] = ' ';
      stack.emplace_back(nr, nc);
    }
    // Knock out a few walls so that regions hang together by more than one path.
    for (int k = Int(0, w * h / 20); k > 0; --k) rows[Int(1, h)][Int(1, w)] = ' ';
    return rows;
  }

  // Rectangles of boxes and diagonal chains of boxes in an open room.
  Rows BoxBlocks(int w, int h) {
    Rows rows = Room(w, h);
    for (int k = Int(1, 4); k > 0; --k) {
      const int bw = Int(1, 3), bh = Int(1, 3);
      const int r0 = Int(1, h), c0 = Int(1, w);
      for (int r = r0; r < r0 + bh && r <= h; ++r) {
        for (int c = c0; c < c0 + bw && c <= w; ++c) rows[r][c] = Chance(0.3) ? '*' : '$';
      }
    }
    for (int k = Int(0, 2); k > 0; --k) {
      int r = Int(1, h), c = Int(1, w);
      const int dc = Chance(0.5) ? 1 : -1;
      for (int n = Int(2, 12); n > 0 && r <= h && c >= 1 && c <= w; --n) {
        rows[r][c] = '$';
        if (n % 2 == 0) {
          c += dc;
        } else {
          ++r;
        }
      }
    }
    return rows;
  }

  Rows Any() {
    const int w = Int(1, 24);
    const int h = Int(1, 18);
    Rows rows;
    switch (Int(0, 4)) {
      case 0:
        rows = Room(w, h);
        Scatter(rows, Chance(0.5) ? 0.15 : 0.4, Chance(0.5) ? 0.1 : 0.35, 0.15);
        break;
      case 1:
        rows = Snake(w, h);
        Scatter(rows, 0.02, 0.1, 0.05);
        break;
      case 2:
        rows = Maze(w, h);
        Scatter(rows, 0.0, 0.15, 0.08);
        break;
      case 3:
        rows = BoxBlocks(w, h);
        Scatter(rows, 0.08, 0.05, 0.1);
        break;
      default:
        // Pockets along a wall, each closed by a box: walling one cuts the next off.
        rows = Room(w, h);
        Scatter(rows, 0.25, 0.25, 0.1);
        for (int c = 1; c <= w; c += 2) rows[1][c] = Chance(0.7) ? '$' : '#';
        break;
    }
    PlaceMan(rows);
    // Sometimes the outside is floor drawn in the file (squares the man may or may not
    // reach).
    if (Chance(0.1)) {
      for (auto& row : rows) {
        if (Chance(0.5)) row[0] = ' ';
      }
    }
    return Transformed(rows, Int(0, 7));
  }

 private:
  std::mt19937 rng_;
};

std::string Drawn(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

TEST(NormalizeDifferentialTest, GeneratedLevels) {
  Generator generator(20240611);
  for (int batch = 0; batch < 15; ++batch) {
    std::vector<std::unique_ptr<CLevel>> owned;
    std::vector<CLevel*> levels;
    std::vector<std::string> names;
    for (int n = 0; n < 100; ++n) {
      Rows rows = generator.Any();
      const std::string where = "generated level:\n" + Drawn(rows);
      auto level = BuildLevel(rows, n + 1);
      ASSERT_NE(level, nullptr) << where;
      if (level->manPos < 0) continue;
      CompareCleaning(*level, where);
      levels.push_back(level.get());
      names.push_back(where);
      owned.push_back(std::move(level));
    }
    CompareNormalizations(levels, names);
    if (HasFailure()) return;
  }
}

// Large generated levels, where the repeated steps run long: a snake filled from its far
// end, a maze, a field of box chains.
TEST(NormalizeDifferentialTest, LargeGeneratedLevels) {
  Generator generator(7);
  std::vector<Rows> drawings;
  for (int code = 0; code < 8; ++code) {
    Rows snake = generator.Snake(60, 40);
    snake[1][1] = '@';
    drawings.push_back(Transformed(snake, code));
  }
  for (int k = 0; k < 4; ++k) {
    Rows maze = generator.Maze(61, 41);
    generator.Scatter(maze, 0.0, 0.1, 0.05);
    generator.PlaceMan(maze);
    drawings.push_back(Transformed(maze, k * 2 + 1));
    Rows blocks = generator.BoxBlocks(50, 30);
    generator.Scatter(blocks, 0.05, 0.2, 0.1);
    generator.PlaceMan(blocks);
    drawings.push_back(Transformed(blocks, k * 2));
  }
  std::vector<std::unique_ptr<CLevel>> owned;
  std::vector<CLevel*> levels;
  std::vector<std::string> names;
  for (Rows& rows : drawings) {
    const std::string where = "large level:\n" + Drawn(rows);
    auto level = BuildLevel(rows, static_cast<int32_t>(owned.size()) + 1);
    ASSERT_NE(level, nullptr);
    CompareCleaning(*level, where);
    levels.push_back(level.get());
    names.push_back(where);
    owned.push_back(std::move(level));
  }
  CompareNormalizations(levels, names);
}

// Levels at the edge of what the bit boards take (framed rows of up to 63 squares, framed
// grids of up to 512) in all eight orientations: long corridors and mazes that the dead-end passes
// fill square by square, blocks and chains of boxes, rooms full of everything.
TEST(NormalizeDifferentialTest, LevelsAtTheBoardLimit) {
  Generator generator(99);
  std::vector<Rows> drawings;
  const std::pair<int, int> sizes[] = {{59, 4}, {18, 19}, {12, 12}, {4, 59}, {28, 12}, {6, 6}};
  for (const auto& [w, h] : sizes) {
    for (int code = 0; code < 8; ++code) {
      Rows snake = generator.Snake(w, h);
      snake[1][1] = '@';
      drawings.push_back(Transformed(snake, code));
      Rows maze = generator.Maze(w - 1, h - 1);
      generator.Scatter(maze, 0.0, 0.1, 0.05);
      generator.PlaceMan(maze);
      drawings.push_back(Transformed(maze, code));
      Rows blocks = generator.BoxBlocks(w, h);
      generator.Scatter(blocks, 0.05, 0.2, 0.1);
      generator.PlaceMan(blocks);
      drawings.push_back(Transformed(blocks, code));
      Rows room = Generator::Room(w, h);
      generator.Scatter(room, 0.3, 0.3, 0.2);
      generator.PlaceMan(room);
      drawings.push_back(Transformed(room, code));
    }
  }
  std::vector<std::unique_ptr<CLevel>> owned;
  std::vector<CLevel*> levels;
  std::vector<std::string> names;
  for (Rows& rows : drawings) {
    const std::string where = "level at the board limit:\n" + Drawn(rows);
    auto level = BuildLevel(rows, static_cast<int32_t>(owned.size()) + 1);
    ASSERT_NE(level, nullptr);
    CanonicalForm form;
    ASSERT_TRUE(NormalizeSmallLevel(*level, ManChoice::kWithMan, 0, 0, 0, form))
        << where;  // the boards take it
    levels.push_back(level.get());
    names.push_back(where);
    owned.push_back(std::move(level));
  }
  CompareNormalizations(levels, names);
}

// The boards take only the cells the level builder writes, the frame whole; any other
// grid goes to the byte grid path, and the problem finder's boards refuse it too.
TEST(NormalizeDifferentialTest, BoardsRefuseCellsTheBuilderNeverWrites) {
  const Rows drawing = {"#####", "#@$.#", "#####"};
  Rows rows = drawing;
  const auto built = BuildLevel(rows, 1);
  ASSERT_NE(built, nullptr);
  const int32_t w = built->width, h = built->height;
  CanonicalForm form;
  ASSERT_TRUE(NormalizeSmallLevel(*built, ManChoice::kWithMan, 0, 0, 0, form));
  struct Case {
    const char* what;
    int32_t square;
    uint8_t value;
  };
  const Case cases[] = {
      {"top frame row", 2, 0},
      {"bottom frame row", (h - 1) * w + 3, 0},
      {"left frame of a middle row", 2 * w, kDrawnWall},
      {"interior byte with the high bit", 2 * w + 3, 0x80},
      {"interior wall of no builder's kind", 2 * w + 3, 2},
  };
  for (const Case& c : cases) {
    rows = drawing;
    const auto changed = BuildLevel(rows, 1);
    CLevel& level = *changed;
    level.cells[static_cast<size_t>(c.square)] = c.value;
    EXPECT_FALSE(NormalizeSmallLevel(level, ManChoice::kWithMan, 0, 0, 0, form)) << c.what;
    ProblemBoards boards;
    EXPECT_FALSE(FindProblemBoards(level, boards, [](const ProblemBoards&) { return true; }))
        << c.what;
  }
}

// ---- The problem finder: bit boards against the byte grid ----

// Everything of a level's problems, one line a problem.
std::string ProblemText(const LevelProblems& found) {
  std::string text = "width " + std::to_string(found.width) + "\n";
  for (const FoundProblem& p : found.list) {
    text += std::to_string(static_cast<int>(p.kind)) + ": " + std::to_string(p.count) + " " +
            std::to_string(p.other) + " [";
    for (int32_t i : p.squares) text += " " + std::to_string(i);
    text += " ]\n";
  }
  return text;
}

// Finds the level's problems on the boards and on the byte grid and compares them;
// returns the problems, or nothing when the boards did not take the level. seen counts
// the kinds found.
bool CompareProblems(const CLevel& level, const std::string& where,
                     std::vector<int>* seen = nullptr) {
  const LevelProblems onGrid = FindLevelProblemsOnGrid(level);
  EXPECT_EQ(ProblemText(FindLevelProblems(level)), ProblemText(onGrid)) << where;
  LevelProblems onBoards;
  if (!FindLevelProblemsOnBoards(level, onBoards)) return false;
  EXPECT_EQ(ProblemText(onBoards), ProblemText(onGrid)) << where;
  if (seen != nullptr) {
    for (const FoundProblem& p : onGrid.list) ++(*seen)[static_cast<size_t>(p.kind)];
  }
  return true;
}

// Every level of the collections, with or without a man, unsampled.
TEST(LevelProblemsDifferentialTest, EveryRealLevel) {
  if (!fs::is_directory(kLevels)) GTEST_SKIP() << "no level collections at " << kLevels;
  size_t onBoards = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kLevels)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".xz" || ext == ".md") continue;
    CLevelFile file;
    file.ParseLevelFile(entry.path().string());
    for (int number = 1; number <= file.LevelCount(); ++number) {
      const CLevel* level = file.levels[number].get();
      if (level == nullptr) continue;
      onBoards += CompareProblems(*level, entry.path().string() + " level " +
                                              std::to_string(number));
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(onBoards, 5000u);  // the boards take most real levels
}

// A generated level made faulty: a second or third man, no man, holes in the outer wall.
Rows WithFaults(Generator& generator, Rows rows) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  for (int k = generator.Int(0, 2) == 0 ? generator.Int(1, 2) : 0; k > 0; --k) {
    const int r = generator.Int(0, h - 1), c = generator.Int(0, w - 1);
    if (rows[r][c] == ' ' || rows[r][c] == '.') rows[r][c] = rows[r][c] == '.' ? '+' : '@';
  }
  if (generator.Chance(0.1)) {
    for (auto& row : rows) {
      for (char& ch : row) ch = ch == '@' ? ' ' : ch == '+' ? '.' : ch;
    }
  }
  for (int k = generator.Chance(0.2) ? generator.Int(1, 3) : 0; k > 0; --k) {
    const int r = generator.Int(0, h - 1);
    rows[r][generator.Chance(0.5) ? 0 : w - 1] = ' ';
  }
  return rows;
}

// Random levels of every shape the generator makes, made faulty, and levels at the
// boards' limits (framed rows of 63 squares, framed grids of 512) and just past them.
// Every kind a drawn level can have must turn up, so that each list is compared.
TEST(LevelProblemsDifferentialTest, GeneratedLevels) {
  Generator generator(271828);
  std::vector<int> seen(kProblemKinds, 0);
  for (int n = 0; n < 3000; ++n) {
    Rows rows = WithFaults(generator, generator.Any());
    const std::string where = "generated level:\n" + Drawn(rows);
    auto level = BuildLevel(rows, n + 1);
    ASSERT_NE(level, nullptr) << where;
    const bool small = int64_t{level->width} * level->height <= kSmallBoardCells;
    EXPECT_EQ(CompareProblems(*level, where, &seen), small) << where;
    if (HasFailure()) return;
  }
  // Limits: rooms of 59 and 60 squares a row (framed rows of 63 take the boards, 64 do
  // not), and of 28 x 12 and 28 x 13 (framed grids of 512 and 544 squares).
  const std::pair<int, int> sizes[] = {{59, 4}, {60, 4}, {28, 12}, {28, 13}, {4, 59}, {12, 28}};
  for (const auto& [w, h] : sizes) {
    for (int code = 0; code < 8; ++code) {
      Rows maze = generator.Maze(w - 1, h - 1);
      generator.Scatter(maze, 0.0, 0.15, 0.1);
      generator.PlaceMan(maze);
      Rows blocks = generator.BoxBlocks(w, h);
      generator.Scatter(blocks, 0.1, 0.3, 0.1);
      generator.PlaceMan(blocks);
      for (Rows rows : {maze, blocks}) {
        rows = WithFaults(generator, Transformed(rows, code));
        const std::string where = "level at the limits:\n" + Drawn(rows);
        auto level = BuildLevel(rows, 1);
        ASSERT_NE(level, nullptr) << where;
        const bool small = level->width < 64 && level->height < 64 &&
                           int64_t{level->width} * level->height <= kSmallBoardCells;
        EXPECT_EQ(CompareProblems(*level, where, &seen), small) << where;
      }
    }
  }
  for (int kind = static_cast<int>(ProblemKind::kNoMan); kind < kProblemKinds; ++kind) {
    EXPECT_GT(seen[static_cast<size_t>(kind)], 0) << "no generated level has problem kind " << kind;
  }
}

}  // namespace
