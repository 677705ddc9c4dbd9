// Level IDs: the bytes they hash, the puzzle rule they follow (same canonical form, men
// in corresponding regions) and their stability under every redrawing of real levels.
#include "normalize/level_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/normalize.h"
#include "normalize/signature.h"
#include "redraw_test_util.h"
#include "search/level_entry.h"
#include "search/match.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace redraw_test;

const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

// A level normalised as the scan does it under the given mode, and its ID.
struct Identified {
  CanonicalForm form;
  LevelEntry entry;  // holds the form's key
  std::unique_ptr<CLevel> level;
  std::string id;

  Bytes Signature() const {
    return Bytes(entry.key.signature, entry.key.signature + entry.key.length);
  }
  // The canonical form the text report compares: signature, width and height.
  bool SameForm(const Identified& other) const {
    return Signature() == other.Signature() && entry.key.width == other.entry.key.width &&
           entry.key.height == other.entry.key.height;
  }
};

Identified Identify(std::unique_ptr<CLevel> level, int32_t stripMode = 0, char checkMode = 0,
                    ManChoice man = ManChoice::kWithMan) {
  Identified out;
  out.form = StripAndNormalize(
      *level, FormModes{static_cast<StripMode>(stripMode), static_cast<CheckMode>(checkMode)}, man);
  out.entry.key = out.form.key;
  LevelIdBuffer buffer;
  out.id = std::string(ComputeLevelId(out.form.key, stripMode, checkMode, buffer));
  out.level = std::move(level);
  return out;
}

Identified Identify(std::vector<std::string> rows, int32_t stripMode = 0, char checkMode = 0) {
  auto level = BuildLevel(rows, 1);
  EXPECT_NE(level, nullptr);
  return Identify(std::move(level), stripMode, checkMode);
}

// ---------------------------------------------------------------------------------------
// Unpacking the signature gives back the canonical grid exactly.

TEST(UnpackSignatureTest, GivesBackEveryPackedGrid) {
  const uint8_t cellOf[] = {0x00, kBox, kTarget, kBox | kTarget, kDrawnWall, 30};
  const uint8_t symbolOf[] = {0, 1, 2, 3, 4, 4};
  std::vector<Bytes> grids;
  // Every run length of every symbol up to well past the longest run code.
  for (int kind = 0; kind < 6; ++kind) {
    for (int length = 1; length <= 40; ++length) {
      grids.push_back(Bytes(static_cast<size_t>(length), cellOf[kind]));
      Bytes framed = {kTarget};
      framed.insert(framed.end(), static_cast<size_t>(length), cellOf[kind]);
      framed.push_back(kBox);
      grids.push_back(framed);
    }
  }
  std::mt19937 random(2024);
  for (int trial = 0; trial < 500; ++trial) {
    Bytes cells;
    const size_t count = random() % 300;
    while (cells.size() < count) {
      const int kind = static_cast<int>(random() % 6);
      const size_t run = 1 + random() % (kind == 0 || kind >= 4 ? 25 : 3);
      for (size_t k = 0; k < run && cells.size() < count; ++k) cells.push_back(cellOf[kind]);
    }
    grids.push_back(cells);
  }
  for (const Bytes& cells : grids) {
    const int64_t count = static_cast<int64_t>(cells.size());
    int32_t length = 0;
    auto signature = PackCells(cells.data(), count, &length);
    Bytes expected;
    for (uint8_t c : cells) {
      for (int kind = 0; kind < 6; ++kind) {
        if (cellOf[kind] == c) {
          expected.push_back(symbolOf[kind]);
          break;
        }
      }
    }
    Bytes unpacked(cells.size() + 1, 0xEE);
    ASSERT_TRUE(UnpackSignature(signature.get(), length, count, unpacked.data()))
        << "grid of " << count << " squares, " << length << " bytes";
    EXPECT_EQ(Bytes(unpacked.begin(), unpacked.end() - 1), expected);
    EXPECT_EQ(unpacked.back(), 0xEE) << "wrote past the grid";
    // More squares than the bytes hold: refused, reading nothing past them.
    const Bytes exact(signature.get(), signature.get() + length);
    Bytes more(cells.size() + 24);
    EXPECT_FALSE(UnpackSignature(exact.data(), length, count + 24, more.data()));
  }
  // Set bits after the last square and a byte too many are no signature of the grid. (Zero
  // bits after it read as floor squares: the bytes alone do not tell the size of the grid,
  // which is why the canonical form is its signature with its width and height.)
  const uint8_t floorThenSetBit[] = {0x01};  // 0: one floor square, then a set bit
  const uint8_t floorThenZeroByte[] = {0x00, 0x00};
  uint8_t out[2];
  EXPECT_TRUE(UnpackSignature(floorThenZeroByte, 1, 1, out));
  EXPECT_FALSE(UnpackSignature(floorThenSetBit, 1, 1, out));
  EXPECT_FALSE(UnpackSignature(floorThenZeroByte, 2, 1, out));
}

// ---------------------------------------------------------------------------------------
// The encoding and the golden IDs. IDs are a stored format: scripts keep them, so these
// values change only with a deliberate change of the format (a new version byte) or of
// normalisation, and the Level ID section of docs/json-report.md changes with them.

// Two rooms turned into each other by the half turn; the box on the target between them
// is not frozen, so each room is its own region of the canonical form.
const std::vector<std::string> kTwoRooms = {
    "#########",
    "#.  #  @#",
    "# $ * $ #",
    "#   #  .#",
    "#########"};

// Two rooms that only the half turn maps onto each other (no mirror does), each of them
// reaching the top row in one corner and the bottom row in the other.
const std::vector<std::string> kPinwheel = {
    "#######",
    "# ##  #",
    "#@ *  #",
    "#  ## #",
    "#######"};

TEST(LevelIdTest, WorkedExampleOfTheDocumentation) {
  const Identified two = Identify(kTwoRooms);
  // Version 1, no mode letters, width 3 and height 7, the canonical grid, the region.
  const Bytes expected = {
      0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
      // rows of the canonical grid: . _ _ / _ $ _ / _ _ _ / # * # / _ _ _ / _ $ _ / _ _ .
      0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03, 0x04,
      0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      // The man stands in the upper room (squares 0-3, 5-8), whose bitmap is EF 01 00;
      // the half turn maps it onto the lower room (squares 12-15, 17-20), 00 F0 1E, which
      // is smaller and so stands for both.
      0x00, 0xF0, 0x1E};
  EXPECT_EQ(LevelIdBytes(two.entry.key, 0, 0), expected);
  EXPECT_EQ(two.id, "4be4bf0a6b06cee4222a13e05b7fc754");
}

TEST(LevelIdTest, GoldenIds) {
  const std::vector<std::string> microban1 = {
      "####", "# .#", "#  ###", "#*@  #", "#  $ #", "#  ###", "####"};
  struct Golden {
    const char* name;
    std::vector<std::string> rows;
    int32_t stripMode;
    char checkMode;
    const char* id;
  };
  const std::vector<Golden> cases = {
      {"Microban 1", microban1, 0, 0, "fc202f68da1df1f9e37ba4157abd8feb"},
      {"Microban 1 under -b", microban1, 1, 0, "b:f6738959144edb874b857c08b2d51fb2"},
      {"Microban 1 under -t", microban1, 2, 0, "t:9ba49e0e0d222f740f4c48ec8380c6b4"},
      {"Microban 1 under -E", microban1, 0, 'E', "E:e55a4823d22cc782cac7c315146c22f9"},
      {"Microban 1 under -T", microban1, 0, 'T', "T:7d61afc307956d7983084319183344a5"},
      {"Microban 1 under -i", microban1, 0, 'i', "i:3e2635896d44e72080defbd6cb637a75"},
      {"Microban 1 under -b -T", microban1, 1, 'T', "bT:3b57e94f5c4653d71031c35752206ff2"},
      {"Microban 1 under -t -i", microban1, 2, 'i', "ti:4e4fd4d7d48f0739f61e8cf4a04a6b6b"},
      {"two rooms", kTwoRooms, 0, 0, "4be4bf0a6b06cee4222a13e05b7fc754"},
      {"pinwheel", kPinwheel, 0, 0, "979e5c37d775c680a3f231b15d7f9803"},
      {"pinwheel under -E", kPinwheel, 0, 'E', "E:7a8369769da1b3589429b859867ff8ce"},
  };
  for (const Golden& g : cases) {
    EXPECT_EQ(Identify(g.rows, g.stripMode, g.checkMode).id, g.id) << g.name;
  }
}

// ---------------------------------------------------------------------------------------
// The puzzle rule on small levels.

// The two rooms with a third that has no counterpart: no symmetry is left.
std::vector<std::string> LopsidedRooms() {
  return {"#########",
          "#.  #   #",
          "# $ * $ #",
          "#   #  .#",
          "#####   #",
          "    #####"};
}

std::vector<std::string> WithMan(std::vector<std::string> rows, int row, int column) {
  for (std::string& r : rows) {
    for (char& c : r) {
      if (c == '@') c = ' ';
      if (c == '+') c = '.';
    }
  }
  char& c = rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
  c = c == '.' ? '+' : '@';
  return rows;
}

TEST(LevelIdTest, FollowsTheMansRegionUpToTheFormsSymmetries) {
  // Every square of a room gives the room's ID; the other room of a lopsided level has
  // another ID, and under the modes, which compare no men, the room does not matter.
  const std::vector<std::pair<int, int>> left = {{1, 1}, {1, 3}, {2, 1}, {3, 2}, {3, 3}};
  const std::vector<std::pair<int, int>> right = {{1, 5}, {1, 7}, {2, 7}, {3, 5}, {4, 6}};
  const std::string leftId = Identify(WithMan(LopsidedRooms(), 1, 2)).id;
  const std::string rightId = Identify(WithMan(LopsidedRooms(), 4, 7)).id;
  EXPECT_NE(leftId, rightId);
  for (auto [row, column] : left) {
    EXPECT_EQ(Identify(WithMan(LopsidedRooms(), row, column)).id, leftId) << row << "," << column;
  }
  for (auto [row, column] : right) {
    EXPECT_EQ(Identify(WithMan(LopsidedRooms(), row, column)).id, rightId) << row << "," << column;
  }
  for (char mode : {'E', 'T', 'i'}) {
    EXPECT_EQ(Identify(WithMan(LopsidedRooms(), 1, 2), 0, mode).id,
              Identify(WithMan(LopsidedRooms(), 4, 7), 0, mode).id);
  }
  EXPECT_EQ(Identify(WithMan(LopsidedRooms(), 1, 2), 1, 0).id,
            Identify(WithMan(LopsidedRooms(), 4, 7), 1, 0).id);

  // The half turn maps one room onto the other: every square of both gives the one ID.
  // In kTwoRooms the orientation chosen for the man already puts every man in one room;
  // in kPinwheel it does not (the man at 2,1 stays in the left room, the one at 3,1 is
  // turned into the right one), so only the symmetry of the form joins them.
  for (const std::vector<std::string>& rows : {kTwoRooms, kPinwheel}) {
    const std::string id = Identify(rows).id;
    for (size_t row = 1; row + 1 < rows.size(); ++row) {
      for (size_t column = 1; column + 1 < rows[row].size(); ++column) {
        if (rows[row][column] != ' ') continue;
        EXPECT_EQ(Identify(WithMan(rows, static_cast<int>(row), static_cast<int>(column))).id, id)
            << rows[1] << ": " << row << "," << column;
      }
    }
  }
}

// The text report's mark for a man elsewhere: the stored level's man is carried back
// through the checked level's orientation into its grid, so every one of the eight
// drawings of the lopsided level (transposed ones included) must tell his own room
// ("~=") from the other one ("##"), and the same square gives "==".
TEST(MatchMarkTest, ManElsewhereInEveryOrientation) {
  const Identified stored = Identify(WithMan(LopsidedRooms(), 1, 2));
  const std::vector<std::pair<std::pair<int, int>, std::string>> cases = {
      {{1, 2}, "=="}, {{1, 1}, "~="}, {{2, 1}, "~="}, {{3, 3}, "~="},
      {{1, 5}, "##"}, {{2, 7}, "##"}, {{4, 6}, "##"}};
  for (int code = 0; code < 8; ++code) {
    for (const auto& [square, mark] : cases) {
      Picture picture;
      picture.rows = WithMan(LopsidedRooms(), square.first, square.second);
      picture.outside.assign(picture.rows.size(), std::vector<bool>(picture.rows[0].size(), false));
      const Identified checked = Identify(Turn(picture, code).rows);
      ASSERT_TRUE(checked.SameForm(stored));
      EXPECT_EQ(ClassifyCandidate(checked.entry, checked.form, *checked.level, stored.entry, 0,
                                  RunOptions{})
                    .markText,
                mark)
          << "symmetry " << code << ", man at " << square.first << "," << square.second;
    }
  }
}

TEST(LevelIdTest, ModesHaveTheirOwnPrefixAndNeverMeet) {
  const std::vector<std::string> rows = LopsidedRooms();
  std::set<std::string> ids;
  const std::vector<std::pair<int32_t, char>> modes = {
      {0, 0},   {1, 0},   {2, 0},   {0, 'E'}, {0, 'T'}, {0, 'i'}, {1, 'E'},
      {1, 'T'}, {1, 'i'}, {2, 'E'}, {2, 'T'}, {2, 'i'}};
  const std::vector<std::string> prefixes = {"",    "b:",  "t:",  "E:",  "T:",  "i:",
                                             "bE:", "bT:", "bi:", "tE:", "tT:", "ti:"};
  for (size_t k = 0; k < modes.size(); ++k) {
    const std::string id = Identify(WithMan(rows, 1, 1), modes[k].first, modes[k].second).id;
    ASSERT_EQ(id.size(), prefixes[k].size() + 32) << id;
    EXPECT_EQ(id.substr(0, prefixes[k].size()), prefixes[k]);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", prefixes[k].size()), std::string::npos);
    // The hash itself differs too: the mode letters are part of the bytes.
    ids.insert(id.substr(prefixes[k].size()));
  }
  EXPECT_EQ(ids.size(), modes.size());
}

TEST(LevelIdTest, ManRemovedCopyHasNoIdWhereMenCount) {
  std::vector<std::string> rows = kTwoRooms;
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(Identify(std::move(level), 0, 0, ManChoice::kWithoutMan).id, "");
}

// ---------------------------------------------------------------------------------------
// Real levels.

struct Sample {
  const char* file;
  int step;  // every step-th level, from the first
};

const Sample kSamples[] = {
    {"original/allenc256_Original.txt", 2},
    {"microban/allenc256_microban.txt", 3},
    {"sasquatch/allenc256_sasquatch.txt", 2},
    {"696/martin-t_696.txt", 15},
    {"jsoko/SokEvo.sok", 4},
    {"boxxle/allenc256_Boxxle1.txt", 3},
    {"c-soko/loma.txt", 3},
    {"awkward/jsoko_Corrals.sok", 3},
    {"bench/boxoban/medium_train_000.txt", 20},
    {"bench/retroban/MasterHead.xsb", 3},
    {"cosmos/allenc256_MiniCosmos.txt", 2},
};

std::vector<std::unique_ptr<CLevel>> LoadSample(std::vector<std::string>* where) {
  std::vector<std::unique_ptr<CLevel>> levels;
  for (const Sample& s : kSamples) {
    CLevelFile file;
    file.ParseLevelFile(kLevels + s.file);
    for (int number = 1; number <= file.LevelCount(); number += s.step) {
      std::unique_ptr<CLevel>& level = file.levels[static_cast<size_t>(number)];
      if (level == nullptr || level->manPos < 0) continue;
      where->push_back(std::string(s.file) + " level " + std::to_string(number));
      levels.push_back(std::move(level));
    }
  }
  return levels;
}

// A copy of a level's grid with the man on another square, not yet normalised.
std::unique_ptr<CLevel> MovedMan(const CLevel& level, int32_t man) {
  auto moved = std::make_unique<CLevel>();
  moved->width = level.width;
  moved->height = level.height;
  moved->cells = level.cells;
  moved->manPos = man;
  return moved;
}

// Region numbers of the squares a man can stand on (-1 elsewhere) in a grid of symbols
// (0 floor, 2 target free) or of level cells (free when no wall kind and no box).
std::vector<int> Regions(int32_t width, int32_t height, const std::function<bool(int)>& free) {
  std::vector<int> region(static_cast<size_t>(width * height), -1);
  int next = 0;
  for (int start = 0; start < width * height; ++start) {
    if (!free(start) || region[start] >= 0) continue;
    std::vector<int> stack = {start};
    region[start] = next;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      const int r = p / width, c = p % width;
      const int around[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
      for (const auto& q : around) {
        if (q[0] < 0 || q[0] >= height || q[1] < 0 || q[1] >= width) continue;
        const int i = q[0] * width + q[1];
        if (free(i) && region[i] < 0) {
          region[i] = next;
          stack.push_back(i);
        }
      }
    }
    ++next;
  }
  return region;
}

// Whether the men of two levels with the same canonical form stand in regions that some
// symmetry of the form maps onto each other: the canonical grid turned by each of the
// eight symmetries, compared whole, and a region lookup for the turned man.
bool SamePuzzle(const Identified& a, const Identified& b) {
  const int32_t w = a.entry.key.width, h = a.entry.key.height;
  Bytes grid(static_cast<size_t>(w * h));
  EXPECT_TRUE(UnpackSignature(a.entry.key.signature, a.entry.key.length, w * h, grid.data()));
  const std::vector<int> region =
      Regions(w, h, [&](int i) { return grid[static_cast<size_t>(i)] == 0 || grid[i] == 2; });
  for (int code = 0; code < 8; ++code) {
    if (code >= 4 && w != h) continue;
    // Square (r, c) of the turned grid comes from square source(r, c).
    auto source = [&](int r, int c) {
      int x = (code & 1) ? h - 1 - r : r;
      int y = (code & 2) ? w - 1 - c : c;
      if (code >= 4) std::swap(x, y);
      return x * w + y;
    };
    bool same = true;
    int turnedMan = -1;
    for (int r = 0; r < h && same; ++r) {
      for (int c = 0; c < w; ++c) {
        same = same && grid[static_cast<size_t>(r * w + c)] == grid[source(r, c)];
        if (source(r, c) == b.entry.key.man) turnedMan = r * w + c;
      }
    }
    if (same && region[turnedMan] == region[a.entry.key.man]) return true;
  }
  return false;
}

// Whether the men of two levels with the same canonical form stand in one region of it,
// with no symmetry applied.
bool SamePuzzleWithoutSymmetry(const Identified& a, const Identified& b) {
  const int32_t w = a.entry.key.width, h = a.entry.key.height;
  Bytes grid(static_cast<size_t>(w * h));
  EXPECT_TRUE(UnpackSignature(a.entry.key.signature, a.entry.key.length, w * h, grid.data()));
  const std::vector<int> region =
      Regions(w, h, [&](int i) { return grid[static_cast<size_t>(i)] == 0 || grid[i] == 2; });
  return region[a.entry.key.man] == region[b.entry.key.man];
}

// ---------------------------------------------------------------------------------------
// The region bitmap against a plain flood, on grids of every shape: one row or column,
// widths around the 64 squares of a machine word, square and symmetric grids.

// A form made of symbols, packed into an entry as normalisation leaves it.
LevelEntry EntryOf(const Bytes& symbols, int32_t width, int32_t height, int32_t man) {
  const uint8_t cellOf[] = {0x00, kBox, kTarget, kBox | kTarget, kDrawnWall};
  Bytes cells;
  for (uint8_t symbol : symbols) cells.push_back(cellOf[symbol]);
  LevelEntry entry;
  entry.key.width = width;
  entry.key.height = height;
  entry.key.man = man;
  // Entries point at their signature bytes; these stay for the whole test program.
  static std::vector<std::unique_ptr<uint8_t[]>> kept;
  kept.push_back(PackCells(cells.data(), static_cast<int64_t>(cells.size()), &entry.key.length));
  entry.key.signature = kept.back().get();
  return entry;
}

// The bytes of format 1 as the encoding states them, square by square.
Bytes ExpectedIdBytes(const Bytes& grid, int32_t w, int32_t h, int32_t man) {
  Bytes out = {1, 0, 0};
  for (int32_t value : {w, h}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  out.insert(out.end(), grid.begin(), grid.end());
  const std::vector<int> region =
      Regions(w, h, [&](int i) { return grid[static_cast<size_t>(i)] == 0 || grid[i] == 2; });
  const int manRegion = region[static_cast<size_t>(man)];
  Bytes best;
  for (int code = 0; code < 8; ++code) {
    if (code >= 4 && w != h) continue;
    Bytes image(static_cast<size_t>((w * h + 7) / 8), 0);
    bool same = true;
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        int x = (code & 1) ? h - 1 - r : r;
        int y = (code & 2) ? w - 1 - c : c;
        if (code >= 4) std::swap(x, y);
        const size_t k = static_cast<size_t>(r * w + c);
        const size_t from = static_cast<size_t>(x * w + y);
        same = same && grid[k] == grid[from];
        if (manRegion >= 0 && region[from] == manRegion) image[k / 8] |= 1 << (k % 8);
      }
    }
    if (same && (best.empty() || image < best)) best = image;
  }
  out.insert(out.end(), best.begin(), best.end());
  return out;
}

TEST(LevelIdBytesTest, RegionIsThePlainFloodOfTheMansSquareUpToSymmetry) {
  std::mt19937 random(77);
  std::vector<std::pair<int32_t, int32_t>> shapes;
  for (int32_t w : {1, 2, 3, 7, 8, 9, 31, 63, 64, 65, 66, 127, 128, 129}) {
    for (int32_t h : {1, 2, 3, 5, 8, 13, 40}) shapes.emplace_back(w, h);
  }
  for (int32_t side : {1, 2, 3, 4, 5, 8, 9, 11, 64, 65}) shapes.emplace_back(side, side);
  int symmetric = 0;
  for (const auto& [w, h] : shapes) {
    const int32_t count = w * h;
    // Square grids have eight symmetries to try, so more of them.
    for (int trial = 0; trial < (w == h ? 40 : 8); ++trial) {
      // Open squares (floor, target) three in four, so that regions are large and wind
      // across rows and words, or half of them, so that there are many small regions that
      // the symmetries map onto each other.
      const unsigned open = trial % 8 < 4 ? 15 : 10;
      Bytes grid(static_cast<size_t>(count));
      for (uint8_t& g : grid) {
        const unsigned roll = random() % 20;
        g = roll < open ? (roll % 5 == 0 ? 2 : 0) : (roll % 3 == 0 ? 4 : 1 + 2 * (roll % 2));
      }
      // Half of the grids are made to map onto themselves by one symmetry: each square
      // takes the symbol of the first square of its orbit.
      const int code = trial % 2 == 0 ? 0 : 1 + (trial / 2) % (w == h ? 7 : 3);
      if (code != 0) {
        ++symmetric;
        auto source = [&](int32_t k) {
          const int32_t r = k / w, c = k % w;
          int32_t x = (code & 1) ? h - 1 - r : r;
          int32_t y = (code & 2) ? w - 1 - c : c;
          if (code >= 4) std::swap(x, y);
          return x * w + y;
        };
        const Bytes original = grid;
        for (int32_t k = 0; k < count; ++k) {
          int32_t first = k;
          for (int32_t j = source(k); j != k; j = source(j)) first = std::min(first, j);
          grid[static_cast<size_t>(k)] = original[static_cast<size_t>(first)];
        }
      }
      // The man on a square of his own, and now and then on a box or a wall (no region).
      const int32_t man = static_cast<int32_t>(random() % static_cast<unsigned>(count));
      if (trial % 4 != 3) grid[static_cast<size_t>(man)] = 0;
      const LevelEntry entry = EntryOf(grid, w, h, man);
      ASSERT_EQ(LevelIdBytes(entry.key, 0, 0), ExpectedIdBytes(grid, w, h, man))
          << w << " x " << h << ", symmetry " << code << ", man at " << man;
    }
  }
  EXPECT_GT(symmetric, 100);
}

class RealLevelIdTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kLevels)) GTEST_SKIP() << "no level collections at " << kLevels;
  }
};

TEST_F(RealLevelIdTest, RedrawnLevelsKeepTheirId) {
  std::vector<std::string> where;
  std::vector<std::unique_ptr<CLevel>> sample = LoadSample(&where);
  ASSERT_GT(sample.size(), 300u);
  std::vector<Picture> pictures;
  std::vector<Identified> originals;
  for (auto& level : sample) {
    pictures.push_back(PictureOf(*level));
    originals.push_back(Identify(std::move(level)));
  }
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "plenvik_ids";
  std::filesystem::create_directories(dir);
  int compared = 0;
  for (int code = 0; code < 8; ++code) {
    for (const Style& style : kStyles) {
      std::string text;
      for (size_t k = 0; k < pictures.size(); ++k) {
        const bool decorate = style.decorate && !pictures[k].open;
        if (style.decorate && !decorate) continue;
        const std::vector<std::string> rows = Draw(Turn(pictures[k], code), style, decorate);
        bool readable = true;
        for (const std::string& row : rows) readable = readable && ReadsAsRow(row);
        if (!readable) continue;
        for (const std::string& row : rows) text += row + style.lineEnd;
        text += "Title: " + std::to_string(k) + style.lineEnd + style.lineEnd;
      }
      const std::filesystem::path path = dir / "redrawn.txt";
      {
        std::ofstream out(path, std::ios::binary);
        out << text;
      }
      CLevelFile file;
      file.ParseLevelFile(path.string());
      for (int number = 1; number <= file.LevelCount(); ++number) {
        std::unique_ptr<CLevel>& level = file.levels[static_cast<size_t>(number)];
        ASSERT_NE(level, nullptr);
        const size_t k = std::stoul(level->title);
        const Identified redrawn = Identify(std::move(level));
        // Where cleaning itself depends on the drawing (see symmetry_test.cpp) the form
        // differs, and with it the ID; that is the form's business, not the ID's.
        if (!redrawn.SameForm(originals[k])) continue;
        ++compared;
        EXPECT_EQ(redrawn.id, originals[k].id)
            << where[k] << ", symmetry " << code << ", " << style.name;
      }
    }
  }
  std::filesystem::remove_all(dir);
  EXPECT_GT(compared, 10000);
}

TEST_F(RealLevelIdTest, ManMovedWithinHisRegionKeepsTheIdAndOutOfItChangesIt) {
  std::vector<std::string> where;
  std::vector<std::unique_ptr<CLevel>> sample = LoadSample(&where);
  int within = 0, outside = 0, symmetricOutside = 0;
  for (size_t k = 0; k < sample.size(); ++k) {
    const CLevel& level = *sample[k];
    const std::vector<int> region = Regions(level.width, level.height, [&](int i) {
      return (level.cells[static_cast<size_t>(i)] & (kWallMask | kBox)) == 0;
    });
    const Identified original = Identify(MovedMan(level, level.manPos));
    if (original.form.manMoved) continue;
    // Up to 16 squares on each side of the line: in the man's region or not.
    std::vector<int32_t> same, other;
    for (int32_t i = 0; i < level.width * level.height; ++i) {
      if (region[i] < 0 || i == level.manPos) continue;
      (region[i] == region[level.manPos] ? same : other).push_back(i);
    }
    for (std::vector<int32_t>* squares : {&same, &other}) {
      const size_t step = squares->size() / 16 + 1;
      for (size_t s = 0; s < squares->size(); s += step) {
        const Identified moved = Identify(MovedMan(level, (*squares)[s]));
        // A man in a dead end takes a step in cleaning and may push a box; where that
        // changes the form, the form decides.
        if (moved.form.manMoved || !moved.SameForm(original)) continue;
        const std::string what = where[k] + ", man to square " + std::to_string((*squares)[s]);
        if (squares == &same) {
          ++within;
          EXPECT_EQ(moved.id, original.id) << what;
        } else {
          const bool samePuzzle = SamePuzzle(original, moved);
          ++(samePuzzle ? symmetricOutside : outside);
          EXPECT_EQ(moved.id == original.id, samePuzzle) << what;
        }
      }
    }
  }
  EXPECT_GT(within, 2000);
  EXPECT_GT(outside, 1000);
  std::printf("man moved: %d within his region, %d to another region, %d of them to one the "
              "form's symmetry makes correspond\n", within, outside + symmetricOutside,
              symmetricOutside);
}

// Every level of every collection: distinct canonical forms get distinct IDs, and within
// one form the ID agrees with the text report's marks. A strong mark ("==", "~=") always
// joins equal IDs. Equal IDs without a strong mark are the cases where the report and the
// puzzle part: the report carries the other man through one orientation only, so a form
// with symmetries can print "##" (or nothing without -m) for men in regions its
// symmetry makes correspond, and it walks the level as drawn while the ID walks the
// cleaned form, which differ where cleaning made the man push a box out of a dead end.
TEST_F(RealLevelIdTest, IdsAgreeWithTheMatchMarksOnRealCollections) {
  std::vector<Identified> all;
  std::vector<std::string> where;
  for (const auto& item : std::filesystem::recursive_directory_iterator(kLevels)) {
    if (!item.is_regular_file()) continue;
    CLevelFile file;
    file.ParseLevelFile(item.path().string());
    for (int number = 1; number <= file.LevelCount(); ++number) {
      std::unique_ptr<CLevel>& level = file.levels[static_cast<size_t>(number)];
      if (level == nullptr || level->manPos < 0) continue;
      where.push_back(item.path().lexically_relative(kLevels).string() + " level " +
                      std::to_string(number));
      all.push_back(Identify(std::move(level)));
    }
  }
  ASSERT_GT(all.size(), 40000u);

  std::map<std::string, std::vector<size_t>> byForm;
  std::map<std::string, std::string> formOfId;
  for (size_t k = 0; k < all.size(); ++k) {
    const Bytes signature = all[k].Signature();
    std::string form(signature.begin(), signature.end());
    form += "/" + std::to_string(all[k].entry.key.width) + "x" +
            std::to_string(all[k].entry.key.height);
    auto [it, added] = formOfId.emplace(all[k].id, form);
    EXPECT_TRUE(added || it->second == form) << where[k] << ": its ID belongs to another form";
    byForm[form].push_back(k);
  }

  int strong = 0, symmetric = 0, pushed = 0;
  std::string listed;
  for (const auto& [form, members] : byForm) {
    for (size_t x = 0; x < members.size(); ++x) {
      for (size_t v = 0; v < members.size(); ++v) {
        if (x == v) continue;
        const Identified& a = all[members[x]];
        const Identified& b = all[members[v]];
        const Classification kind =
            ClassifyCandidate(a.entry, a.form, *a.level, b.entry, 0, RunOptions());
        if (kind.strong) {
          ++strong;
          EXPECT_EQ(a.id, b.id) << where[members[x]] << " " << kind.markText << " "
                                << where[members[v]];
          continue;
        }
        if (a.id != b.id) continue;
        // Same puzzle without a strong mark: say why.
        const bool pushedInCleaning = a.form.manMoved || b.form.manMoved;
        const bool symmetricForm = !SamePuzzleWithoutSymmetry(a, b);
        EXPECT_TRUE(pushedInCleaning || symmetricForm)
            << where[members[x]] << " and " << where[members[v]] << ": same ID, mark "
            << kind.markText;
        ++(symmetricForm ? symmetric : pushed);
        if (listed.size() < 2000) {
          listed += "  " + where[members[x]] + " " + kind.markText + " " + where[members[v]] +
                    (symmetricForm ? " (symmetric form)\n" : " (man moved in cleaning)\n");
        }
      }
    }
  }
  EXPECT_GT(strong, 1000);
  std::printf("%zu levels, %zu forms, %d strong marks, all with equal IDs; equal IDs without "
              "a strong mark: %d by a symmetric form, %d by cleaning moving the man\n%s",
              all.size(), byForm.size(), strong, symmetric, pushed, listed.c_str());
}

}  // namespace
