// Grid building: BuildLevel and the cell grid.
#include "levels/level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "levels_test_util.h"

namespace {

using Rows = std::vector<std::string>;
using GridRow = std::vector<uint8_t>;

// r is a grid row, so 0 is the frame and the first row of the drawing is 1. The row returned is a
// copy with its two frame cells.
GridRow RowOf(const CLevel& level, int r) {
  const uint8_t* begin = level.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(level.width);
  return GridRow(begin, begin + level.width);
}

std::vector<GridRow> GridOf(const CLevel& level) {
  std::vector<GridRow> grid;
  for (int r = 0; r < level.height; ++r) grid.push_back(RowOf(level, r));
  return grid;
}

// Invariants of every grid BuildLevel returns.
void ExpectWellFormed(const CLevel& level, int32_t number) {
  // A failed ASSERT in this helper leaves only the helper; the calling test goes on with its own
  // checks.
  EXPECT_EQ(level.levelNumber, number);
  // One square with a frame around it is the smallest grid, 3 x 3.
  ASSERT_GE(level.width, 3);
  ASSERT_GE(level.height, 3);
  // The loops below index cells by width and height, so a wrong size has to stop the helper before
  // them.
  ASSERT_EQ(level.cells.size(), static_cast<size_t>(level.width) * static_cast<size_t>(level.height));
  for (int r = 0; r < level.height; ++r) {
    for (int c = 0; c < level.width; ++c) {
      const uint8_t cell = level.cells[static_cast<size_t>(r * level.width + c)];
      const bool frame = r == 0 || c == 0 || r == level.height - 1 || c == level.width - 1;
      if (frame) {
        EXPECT_EQ(cell, kFrame) << "frame cell " << r << "," << c;
      } else {
        // A wall stands alone in its cell; only the box bit 0x20 and the target bit 0x40 may be
        // joined, giving 0x60. The man has no value here: his place is kept in manPos.
        EXPECT_TRUE(cell == 0x00 || cell == 0x01 || cell == 0x20 || cell == 0x40 || cell == 0x60)
            << "interior cell " << r << "," << c << " is " << int(cell);
      }
    }
  }
  // -1 means a level without a man. Index 0 is a frame corner, so a real position is above it, and
  // the row and column are then checked against all four sides.
  if (level.manPos != -1) {
    ASSERT_GT(level.manPos, 0);
    const int r = level.manPos / level.width;
    const int c = level.manPos % level.width;
    EXPECT_TRUE(r > 0 && r < level.height - 1 && c > 0 && c < level.width - 1);
    // The man may stand on floor or on a target, so the target bit is left out of this test.
    EXPECT_EQ(level.cells[static_cast<size_t>(level.manPos)] & (kWallMask | kBox), 0);
  }
  // Fields this Part does not set keep the defaults of a new level.
  EXPECT_EQ(level.firstLine, 0);
  EXPECT_EQ(level.lastLine, 0);
  EXPECT_TRUE(level.mouse);
  EXPECT_TRUE(level.author.empty());
  EXPECT_TRUE(level.title.empty());
}

// Passes for a list with no strings too, so it holds whether BuildLevel clears the strings or also
// removes them.
void ExpectAllEmpty(const Rows& rows) {
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_TRUE(rows[k].empty()) << "row " << k;
}

constexpr uint8_t F = 0xFF;  // frame
constexpr uint8_t W = 0x01;  // wall
constexpr uint8_t O = 0x00;  // floor
constexpr uint8_t B = 0x20;  // box
constexpr uint8_t T = 0x40;  // target
constexpr uint8_t X = 0x60;  // box on target

// The two blank columns are cut, leaving 5 x 3 squares, and the frame makes it 7 x 5. The man then
// stands in grid row 2, column 2: 2 * 7 + 2 = 16.
TEST(BuildLevelTest, ExampleWithMargin) {
  Rows rows = {"  #####", "  #@$.#", "  #####"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 1);
  EXPECT_EQ(level->width, 7);
  EXPECT_EQ(level->height, 5);
  EXPECT_EQ(level->manPos, 16);
  EXPECT_EQ(GridOf(*level), (std::vector<GridRow>{
                                {F, F, F, F, F, F, F},
                                {F, W, W, W, W, W, F},
                                {F, W, O, B, T, W, F},
                                {F, W, W, W, W, W, F},
                                {F, F, F, F, F, F, F},
                            }));
  ExpectAllEmpty(rows);
}

// The longest row sets the width, 6 + 2 = 8, and the rows of four get two floor cells at their
// right end.
TEST(BuildLevelTest, ShortRowsArePaddedWithFloor) {
  Rows rows = {"####", "#  ###", "####"};
  auto level = BuildLevel(rows, 3);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 3);
  EXPECT_EQ(level->width, 8);
  EXPECT_EQ(level->height, 5);
  EXPECT_EQ(RowOf(*level, 1), (GridRow{F, W, W, W, W, O, O, F}));
  EXPECT_EQ(RowOf(*level, 2), (GridRow{F, W, O, O, W, W, W, F}));
  EXPECT_EQ(RowOf(*level, 3), (GridRow{F, W, W, W, W, O, O, F}));
  EXPECT_EQ(level->manPos, -1);
}

// The margin is the smallest column holding a '#' in any row, up to the first row's length. The
// second row has one at column 0, so nothing is cut and the dashes become floor.
TEST(BuildLevelTest, FillerBeforeWallsOfFirstRowStaysFloor) {
  Rows rows = {"--####", "###  #"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 1);
  EXPECT_EQ(level->width, 8);
  EXPECT_EQ(RowOf(*level, 1), (GridRow{F, O, O, W, W, W, W, F}));
  EXPECT_EQ(RowOf(*level, 2), (GridRow{F, W, W, W, O, O, W, F}));
}

// The first '#' of both rows is at column 1, so one column goes, whatever it holds: the '*' is
// lost with it.
TEST(BuildLevelTest, MarginCutsAwayBoxLeftOfWalls) {
  Rows rows = {"*####", " #  #"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 1);
  EXPECT_EQ(level->width, 6);
  EXPECT_EQ(RowOf(*level, 1), (GridRow{F, W, W, W, W, F}));
  EXPECT_EQ(RowOf(*level, 2), (GridRow{F, W, O, O, W, F}));
}

TEST(BuildLevelTest, MarginNeverExceedsFirstRowLength) {
  // The first row '#' at 0 would allow 0 anyway; here the first row is 3 long and the
  // only '#' stands at column 5, so the margin is 3.
  Rows rows = {"***", "     #*"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 1);
  // The second row keeps 7 - 3 = 4 squares, and the frame adds 2.
  EXPECT_EQ(level->width, 6);
  EXPECT_EQ(level->height, 3);  // the first row was emptied and removed
  EXPECT_EQ(RowOf(*level, 1), (GridRow{F, O, O, W, X, F}));
}

// A row is read from right to left and the last man met is the one used, so the '@' at grid column
// 2 wins over the one at column 3.
TEST(BuildLevelTest, LeftmostManOfRowWins) {
  Rows rows = {"#@@#"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 1);
  EXPECT_EQ(level->width, 6);
  EXPECT_EQ(level->manPos, level->width + 2);
  EXPECT_EQ(RowOf(*level, 1), (GridRow{F, W, O, O, W, F}));
}

TEST(BuildLevelTest, ManOfLowestRowWins) {
  Rows rows = {"#@ + #", "# +@ #", "######"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 1);
  EXPECT_EQ(level->manPos, 2 * level->width + 3);
  // Every man is kept in the order met, rows from the top and each from right to left;
  // the one the search uses comes last.
  const int32_t w = level->width;
  // Here w is 8, so the list reads 12, 10, 20, 19, and its last entry equals manPos.
  EXPECT_EQ(level->men, (std::vector<int32_t>{w + 4, w + 2, 2 * w + 4, 2 * w + 3}));
  // The other men leave their squares as floor or target.
  EXPECT_EQ(RowOf(*level, 1), (GridRow{F, W, O, O, T, O, W, F}));
  EXPECT_EQ(RowOf(*level, 2), (GridRow{F, W, O, T, O, O, W, F}));
  // A level built again from this one as a spare keeps none of its men.
  std::vector<std::unique_ptr<CLevel>> spares;
  // The move leaves level null until the next call fills it; the old grid, with its four men, is
  // now the spare handed to BuildLevel.
  spares.push_back(std::move(level));
  Rows one = {"#@ #"};
  level = BuildLevel(one, 2, &spares);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->men, (std::vector<int32_t>{level->width + 2}));
}

// Case matters for some letters: 'b' is a box but 'B' a box on a target, and 'o' is a target but
// 'O' plain floor. Unknown characters become floor rather than an error.
TEST(BuildLevelTest, CharacterTable) {
  struct Case {
    char c;
    uint8_t cell;
    bool man;
  };
  const std::vector<Case> cases = {
      {'#', W, false}, {'W', W, false}, {'w', W, false}, {'$', B, false}, {'b', B, false},
      {'*', X, false}, {'B', X, false}, {'.', T, false}, {'o', T, false}, {'+', T, true},
      {'M', T, true},  {'P', T, true},  {'@', O, true},  {'m', O, true},  {'p', O, true},
      {' ', O, false}, {'-', O, false}, {'=', O, false}, {'_', O, false}, {'x', O, false},
      {'\0', O, false}, {'\x80', O, false}, {'\xFF', O, false}, {'O', O, false},
  };
  for (const Case& c : cases) {
    // The code is printed as a number because some of these characters are unprintable; the cast
    // makes '\xFF' read 255 even where char is signed.
    SCOPED_TRACE(std::string("char ") + std::to_string(static_cast<unsigned char>(c.c)));
    Rows rows = {std::string("#") + c.c + "#"};
    auto level = BuildLevel(rows, 1);
    ASSERT_NE(level, nullptr);
    ExpectWellFormed(*level, 1);
    EXPECT_EQ(level->width, 5);
    EXPECT_EQ(RowOf(*level, 1), (GridRow{F, W, c.cell, W, F}));
    EXPECT_EQ(level->manPos, c.man ? level->width + 2 : -1);
  }
}

TEST(BuildLevelTest, EveryByteMapsToAKnownCell) {
  for (int b = 0; b < 256; ++b) {
    Rows rows = {std::string("#") + static_cast<char>(b) + "#"};
    if (b == ' ') rows[0] = "# #";
    auto level = BuildLevel(rows, 1);
    ASSERT_NE(level, nullptr) << b;
    const uint8_t cell = RowOf(*level, 1)[2];
    const std::string walls = "#Ww";
    const std::string boxes = "$b";
    const std::string both = "*B";
    const std::string targets = ".o+MP";
    // Floor is the default, so the men on plain floor ('@', 'm', 'p') need no group. Byte 0 stays
    // floor too, since find does not look at a string's terminator.
    uint8_t expected = O;
    if (walls.find(static_cast<char>(b)) != std::string::npos) expected = W;
    if (boxes.find(static_cast<char>(b)) != std::string::npos) expected = B;
    if (both.find(static_cast<char>(b)) != std::string::npos) expected = X;
    if (targets.find(static_cast<char>(b)) != std::string::npos) expected = T;
    EXPECT_EQ(cell, expected) << "byte " << b;
  }
}

// With no '#' and no longer row, the margin is the full length of the first row, 3, and nothing is
// left to build from.
TEST(BuildLevelTest, SingleRowOfBoxesOnTargetsGivesNoLevel) {
  Rows rows = {"***"};
  EXPECT_EQ(BuildLevel(rows, 1), nullptr);
  ExpectAllEmpty(rows);
  EXPECT_TRUE(rows.empty());
}

// The margin is 2, the first row's length. That row vanishes and the second keeps two squares, so
// the grid is 4 x 3.
TEST(BuildLevelTest, FirstRowEmptiedByMargin) {
  Rows rows = {"**", "****"};
  auto level = BuildLevel(rows, 4);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 4);
  EXPECT_EQ(level->width, 4);
  EXPECT_EQ(level->height, 3);
  EXPECT_EQ(RowOf(*level, 1), (GridRow{F, X, X, F}));
  EXPECT_EQ(level->manPos, -1);
  ExpectAllEmpty(rows);
}

TEST(BuildLevelTest, NoManGivesMinusOne) {
  Rows rows = {"#####", "#$. #", "#####"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->manPos, -1);
}

TEST(BuildLevelTest, ManTable) {
  struct Case {
    std::string row;
    uint8_t cell;
  };
  for (const Case& c : std::vector<Case>{{"#+#", T}, {"#P#", T}, {"#M#", T}, {"#m#", O}, {"#p#", O},
                                          {"#@#", O}}) {
    Rows rows = {c.row};
    auto level = BuildLevel(rows, 1);
    ASSERT_NE(level, nullptr) << c.row;
    EXPECT_EQ(level->manPos, level->width + 2) << c.row;
    // The cell under the man shows only the ground he stands on, target or floor.
    EXPECT_EQ(level->cells[static_cast<size_t>(level->manPos)], c.cell) << c.row;
  }
}

TEST(BuildLevelTest, NoLevelCases) {
  const std::vector<Rows> cases = {
      {},
      {""},
      {"", "", ""},
      {"***"},
      {"   "},
      {"****", "**", "*"},  // no '#' and no row longer than the first
      {"  ", "  "},
  };
  for (const Rows& input : cases) {
    // BuildLevel works on a copy because it changes its argument and the table is const.
    Rows rows = input;
    EXPECT_EQ(BuildLevel(rows, 1), nullptr) << rows.size();
    ExpectAllEmpty(rows);
  }
}

TEST(BuildLevelTest, TrailingEmptyStringsAreIgnoredAndRemoved) {
  Rows rows = {"####", "#@.#", "####", "", "", ""};
  auto level = BuildLevel(rows, 2);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 2);
  EXPECT_EQ(level->height, 5);
  EXPECT_EQ(level->width, 6);
  ExpectAllEmpty(rows);
  // The size is only bounded: the three trailing strings must be gone, but whether the emptied
  // level rows remain in the list is left open.
  EXPECT_LE(rows.size(), 3u);
}

TEST(BuildLevelTest, TrailingSpacesAreTrimmed) {
  Rows rows = {"####    ", "#@.#        ", "####  "};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  // Untrimmed, the second row's 12 characters would make the width 14.
  EXPECT_EQ(level->width, 6);
}

TEST(BuildLevelTest, TrailingFillerOtherThanSpaceCounts) {
  Rows rows = {"####__", "#@.#", "####"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->width, 8);
  EXPECT_EQ(RowOf(*level, 1), (GridRow{F, W, W, W, W, O, O, F}));
}

// The margin is 2 and the middle row has one character, so it is emptied. Unlike an emptied first
// row it stays, or the row below would move up beside the wrong neighbours.
TEST(BuildLevelTest, MiddleRowEmptiedByMarginStaysAsFloorRow) {
  Rows rows = {"  ###", " ", "  #.#"};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 1);
  EXPECT_EQ(level->height, 5);
  EXPECT_EQ(level->width, 5);
  EXPECT_EQ(RowOf(*level, 2), (GridRow{F, O, O, O, F}));
  EXPECT_EQ(RowOf(*level, 3), (GridRow{F, W, T, W, F}));
}

TEST(BuildLevelTest, RowsAreEmptiedAfterBuilding) {
  Rows rows = {"  #####", "  #@$.#", "  #####", "", ""};
  auto level = BuildLevel(rows, 1);
  ASSERT_NE(level, nullptr);
  ExpectAllEmpty(rows);
  // The emptied list can be used again for another block.
  rows.resize(std::max<size_t>(rows.size(), 2));
  // The resize guarantees two strings to assign to, however many the first call left. Any extra
  // ones are empty and trailing, so the height is still 2 + 2 = 4.
  rows[0] = "###";
  rows[1] = "#@#";
  auto second = BuildLevel(rows, 2);
  ASSERT_NE(second, nullptr);
  ExpectWellFormed(*second, 2);
  EXPECT_EQ(second->height, 4);
  EXPECT_EQ(second->width, 5);
}

TEST(BuildLevelTest, WideAndTallLevel) {
  Rows rows;
  // Even rows are boxes and odd rows walls; the walls at column 0 keep the margin at 0. The man
  // set at row 60, column 150 moves by one each way for the frame.
  for (int r = 0; r < 120; ++r) rows.push_back(std::string(300, r % 2 ? '#' : '$'));
  rows[60][150] = '@';
  auto level = BuildLevel(rows, 9);
  ASSERT_NE(level, nullptr);
  ExpectWellFormed(*level, 9);
  EXPECT_EQ(level->width, 302);
  EXPECT_EQ(level->height, 122);
  EXPECT_EQ(level->manPos, 61 * 302 + 151);
}

TEST(BuildLevelTest, TooLargeBlockGivesNoLevel) {
  // One row wider than kMaxLevelCells / 3 cells: the grid with its frame is too large.
  const size_t wide = static_cast<size_t>(kMaxLevelCells / 3);
  // The frame adds two columns and two rows, so the grid needs (wide + 2) * 3 cells, which is
  // above kMaxLevelCells even when the division rounds down.
  Rows rows = {std::string(wide, '#')};
  bool tooLarge = false;
  EXPECT_EQ(BuildLevel(rows, 1, nullptr, &tooLarge), nullptr);
  EXPECT_TRUE(tooLarge);
  ExpectAllEmpty(rows);
  // A block that gives no level for want of squares is not called too large.
  Rows empty = {"    "};
  // tooLarge is still true from the first call, so this also checks that BuildLevel sets it back
  // to false.
  EXPECT_EQ(BuildLevel(empty, 1, nullptr, &tooLarge), nullptr);
  EXPECT_FALSE(tooLarge);
}

}  // namespace
