// Level drawings for the HTML page: the grid as the file draws it, the canonical form,
// and the SVG shapes with their limits.
#include "report/level_drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels_test_util.h"

namespace {

using levels_test::Count;
using levels_test::JoinLines;

std::unique_ptr<CLevel> Build(std::vector<std::string> rows) {
  auto level = BuildLevel(rows, 1);
  EXPECT_NE(level, nullptr);
  return level;
}

// Each row: level rows, then the grid expected ('_' outside, ' ' floor).
struct DrawnCase {
  const char* name;
  std::vector<std::string> rows;
  std::vector<std::string> grid;
};

TEST(DrawnGridTest, KeepsTheFilesDrawingAndTellsOutsideFromFloor) {
  const DrawnCase cases[] = {
      {"margin left of the leftmost wall goes, the rest stays",
       {"   #####", "   #@$.#", "   #####"},
       {"#####", "#@$.#", "#####"}},
      {"open corners outside the walls are outside",
       {" #####", "##.  #", "#@$ ##", "#####"},
       {"_#####", "##.  #", "#@$ ##", "#####_"}},
      {"a box drawn outside the walls stays a box, on no floor",
       {"#####  $", "#@$.#", "#####"},
       {"#####__$", "#@$.#___", "#####___"}},
      {"a closed room the man cannot enter is floor",
       {"#######", "#@$.# #", "#######"},
       {"#######", "#@$.# #", "#######"}},
      {"man on target, box on target",
       {"#####", "#+*$#", "#. .#", "#####"},
       {"#####", "#+*$#", "#. .#", "#####"}},
  };
  for (const DrawnCase& c : cases) {
    auto level = Build(c.rows);
    ASSERT_NE(level, nullptr) << c.name;
    EXPECT_EQ(GridText(DrawnGrid(*level)), JoinLines(c.grid)) << c.name;
  }
}

TEST(CanonicalGridTest, TurnedMirroredAndDecoratedDrawingsGiveOneForm) {
  // The same puzzle: as drawn, turned a quarter, mirrored with a box outside the walls
  // and a dead-end corridor, which cleaning fills.
  auto plain = Build({"######", "#@ $.#", "#    #", "######"});
  auto turned = Build({"####", "# @#", "#  #", "# $#", "# .#", "####"});
  auto decorated = Build({"########", "#.$ @# #", "#    # #", "###### #  $", "     ###"});
  const std::string form = GridText(CanonicalGrid(*plain, 0, 0, false));
  EXPECT_EQ(GridText(CanonicalGrid(*turned, 0, 0, false)), form);
  EXPECT_EQ(GridText(CanonicalGrid(*decorated, 0, 0, false)), form);
  EXPECT_EQ(Count(form, "$"), 1u);
  EXPECT_EQ(Count(form, "."), 1u);
  EXPECT_EQ(Count(form, "@"), 1u);
}

TEST(CanonicalGridTest, ModeAndCopyShapeTheForm) {
  auto level = Build({"######", "#@ $.#", "#    #", "######"});
  const std::string withoutBoxes = GridText(CanonicalGrid(*level, 1, 0, false));
  EXPECT_EQ(Count(withoutBoxes, "$") + Count(withoutBoxes, "*"), 0u);
  EXPECT_EQ(Count(withoutBoxes, "."), 1u);

  auto copy = Build({"######", "#@ $.#", "#    #", "######"});
  const std::string withoutMan = GridText(CanonicalGrid(*copy, 0, 0, true));
  EXPECT_EQ(Count(withoutMan, "@") + Count(withoutMan, "+"), 0u);
  EXPECT_EQ(Count(withoutMan, "$"), 1u);
}

TEST(TileShapesTest, OnePathPerKindOneShapePerItem) {
  auto level = Build({"#######", "#@$$..#", "#*  + #", "#######"});
  // Two men in the rows: the parser keeps the last one ('+').
  std::string out;
  ASSERT_TRUE(AppendTileShapes(out, DrawnGrid(*level)));
  EXPECT_EQ(Count(out, "<path class=\"w\""), 1u);
  EXPECT_EQ(Count(out, "<path class=\"f\""), 1u);
  EXPECT_EQ(Count(out, "<circle class=\"m\""), 1u);
  // Boxes and targets are one subpath each, in the path of their kind.
  auto subpaths = [&](const char* cls) {
    const size_t at = out.find(std::string("<path class=\"") + cls + "\" d=\"");
    if (at == std::string::npos) return size_t{0};
    const size_t end = out.find('"', out.find("d=\"", at) + 3);
    return Count(out.substr(at, end - at), "M");
  };
  EXPECT_EQ(subpaths("b"), 2u);
  EXPECT_EQ(subpaths("B"), 1u);
  EXPECT_EQ(subpaths("t"), 3u);  // two free targets and the one under the man
  // Walls as row runs: top and bottom one run each, the middle rows two each.
  EXPECT_EQ(subpaths("w"), 6u);
  EXPECT_EQ(out.find("<script"), std::string::npos);
}

TEST(TileShapesTest, LargeGridsGetNothing) {
  // Past the square limit, and within it but with shapes past the byte limit.
  TileGrid huge;
  huge.width = 2000;
  huge.height = 2000;
  huge.squares.assign(size_t{2000} * 2000, kSquareFloor);
  std::string out = "kept";
  EXPECT_FALSE(AppendTileShapes(out, huge));
  EXPECT_EQ(out, "kept");

  TileGrid checkerboard;
  checkerboard.width = 200;
  checkerboard.height = 200;
  for (int i = 0; i < 200 * 200; ++i) {
    checkerboard.squares.push_back((i + i / 200) % 2 ? kSquareWall : (kSquareFloor | kSquareBox));
  }
  EXPECT_FALSE(AppendTileShapes(out, checkerboard));
  EXPECT_EQ(out, "kept");

  TileGrid fits;
  fits.width = 200;
  fits.height = 200;
  fits.squares.assign(size_t{200} * 200, kSquareFloor);
  EXPECT_TRUE(AppendTileShapes(out, fits));
  EXPECT_LT(out.size(), 8000u);  // a run per row
}

}  // namespace
