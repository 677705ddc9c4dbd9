// Decoration cleaning: reachability, dead ends, frozen boxes and the check-mode reductions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "levels/level.h"
#include "normalize/cleaning.h"
#include "normalize/signature.h"
#include "normalize/work_state.h"

namespace {

using Rows = std::vector<std::string>;

// A level's grid set up as the normaliser sets it up, and drawn back as text: '#' for a
// drawn wall, 'X' for a cleaned wall, the usual characters for the rest.
class Board {
 public:
  // The rows must build into a level, because the lines after the check read through the pointer.
  // Making a board also sets up the calling thread's work state for this width, height and level,
  // so a test makes a board before it calls the cleaning functions on it.
  explicit Board(Rows rows, int32_t number = 1) {
    level_ = BuildLevel(rows, number);
    EXPECT_NE(level_, nullptr);
    // The tests clean this vector, not the level's own cells, so the level keeps the grid it was
    // built with.
    cells = level_->cells;
    man = level_->manPos;
    SetUpWorkState(level_->width, level_->height, level_.get());
  }

  CLevel& level() { return *level_; }
  int32_t width() const { return level_->width; }
  int32_t height() const { return level_->height; }
  // Turns a row and column of the stored grid, margin included, into an index. One step right is
  // +1 and one step down is +width(), which is why the tests pass -1, 1 and -width() as
  // directions.
  int32_t At(int32_t row, int32_t column) const { return row * level_->width + column; }

  // Gives the grid in the notation of the test rows, so that a failed comparison prints two
  // readable pictures. It reads cells and man as they are now, so a test that let a function move
  // a local man must copy it back first.
  Rows Drawn() const {
    Rows rows;
    // The stored grid has a margin of one square on each side that the rows don't have: "#####" is
    // stored 7 wide, and columns 1 to 5 are drawn.
    for (int32_t row = 1; row < height() - 1; ++row) {
      std::string line;
      for (int32_t column = 1; column < width() - 1; ++column) {
        const uint8_t b = cells[At(row, column)];
        // A negative man matches no index, so a board with man at -1 is drawn without him.
        const bool isMan = At(row, column) == man;
        char c = ' ';
        // The whole value is compared before the wall bits are tested, so a cleaned wall is told
        // apart from a drawn one. It also comes before the man: if his square was filled, X is
        // drawn there even when man still points at it.
        if (b == kCleanedWall) {
          c = 'X';
        } else if (b & kWallMask) {
          c = '#';
        } else if (isMan) {
          c = (b & kTarget) ? '+' : '@';
        } else if (b & kBox) {
          c = (b & kTarget) ? '*' : '$';
        } else if (b & kTarget) {
          c = '.';
        }
        line.push_back(c);
      }
      rows.push_back(line);
    }
    return rows;
  }

  std::vector<uint8_t> cells;
  // Index of the man's square in cells. The cleaning functions take the man by reference, so tests
  // hand them a local copy and store the result here for drawing.
  int32_t man = -1;

 private:
  // Held as long as the board, since the work state was given a plain pointer to it.
  std::unique_ptr<CLevel> level_;
};

struct Case {
  const char* name;
  Rows rows;
  Rows expected;
};

TEST(ReachFloodTest, UnreachableSquaresBecomeCleanedWalls) {
  const std::vector<Case> cases = {
      {"room out of reach, its target and box included",
       {"#######", "#@ # .#", "#  # $#", "#######"},
       {"#######", "#@ #XX#", "#  #XX#", "#######"}},
      {"leading spaces outside the walls",
       {"  ####", "###  #", "#@ $.#", "######"},
       {"XX####", "###  #", "#@ $.#", "######"}},
      {"boxes do not block the walk",
       {"#######", "#@$# .#", "# $$$ #", "#######"},
       {"#######", "#@$# .#", "# $$$ #", "#######"}},
      {"floor right of short rows",
       {"####", "#@ ###", "#  $.#", "######"},
       {"####XX", "#@ ###", "#  $.#", "######"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(c.rows);
    // No man is handed back here: the flood starts from his square and turns what it can't reach
    // into cleaned walls, so board.man is still right for drawing.
    ReachFlood(board.cells.data(), board.man);
    EXPECT_EQ(board.Drawn(), c.expected);
    // The same from the negated man position.
    Board manless(c.rows);
    ReachFlood(manless.cells.data(), -manless.man);
    EXPECT_EQ(manless.Drawn(), c.expected);
  }
}

// Each step is judged by the return value and by man, which must stay put when the step is
// refused. The steps build on each other: the man goes from column 2 to 1, back to 2, then to 3,
// pushing the box from 3 to 4.
TEST(TryStepTest, WalksAndPushes) {
  Board board({"#########", "# @$ $$.#", "#########"});
  const int32_t start = board.man;
  int32_t man = start;
  EXPECT_FALSE(TryStep(board.cells.data(), man, -board.width()));  // wall above
  EXPECT_EQ(man, start);
  EXPECT_TRUE(TryStep(board.cells.data(), man, -1));  // floor
  EXPECT_EQ(man, start - 1);
  EXPECT_TRUE(TryStep(board.cells.data(), man, 1));
  EXPECT_TRUE(TryStep(board.cells.data(), man, 1));  // pushes the box
  EXPECT_EQ(man, start + 1);
  board.man = man;
  EXPECT_EQ(board.Drawn(), Rows({"#########", "#  @$$$.#", "#########"}));
  // The boxes now stand in columns 4, 5 and 6 with a free target in column 7. The step is still
  // refused, because one push moves one box and the square behind it holds another.
  EXPECT_FALSE(TryStep(board.cells.data(), man, 1));  // box behind box
  EXPECT_EQ(man, start + 1);
}

// The box bit moves and the target bit stays with its square: the man ends on the target the box
// left, drawn '+', and the box arrives on the next target, drawn '*'.
TEST(TryStepTest, BoxKeepsNoTargetAndTargetStays) {
  Board board({"######", "#@*. #", "######"});
  int32_t man = board.man;
  EXPECT_TRUE(TryStep(board.cells.data(), man, 1));
  board.man = man;
  EXPECT_EQ(board.Drawn(), Rows({"######", "# +* #", "######"}));
}

struct DeadEndCase {
  const char* name;
  Rows rows;
  // When set, the man's position is passed negated, which tells the cleaning to treat his square
  // as plain floor.
  bool manless;
  Rows expected;
  // The number of squares turned into walls, which is the return value. A push by the man isn't
  // counted: the case where he leaves his dead end gives 1, for the square he left.
  int32_t filled;
};

TEST(FillDeadEndsTest, Cases) {
  const std::vector<DeadEndCase> cases = {
      {"a corridor closed at its end fills square by square in one call",
       {"######", "#@   #", "#    #", "### ##", "### ##", "### ##", "######"}, false,
       {"######", "#@   #", "#    #", "###X##", "###X##", "###X##", "######"}, 3},
      {"a corridor going up fills as well",
       {"######", "### ##", "### ##", "#    #", "#@   #", "######"}, false,
       {"######", "###X##", "###X##", "#    #", "#@   #", "######"}, 2},
      {"a dead end holding a target is never filled",
       {"######", "#@   #", "#    #", "### ##", "###.##", "######"}, false,
       {"######", "#@   #", "#    #", "### ##", "###.##", "######"}, 0},
      {"the man leaves his dead end pushing the box before him",
       {"######", "##@###", "# $  #", "#    #", "######"}, false,
       {"######", "##X###", "# @  #", "# $  #", "######"}, 1},
      {"the man stays when the box before him cannot move",
       {"######", "##@###", "# $  #", "# $  #", "######"}, false,
       {"######", "##@###", "# $  #", "# $  #", "######"}, 0},
      {"without the man the dead end fills, box and all",
       {"######", "##@###", "# $  #", "# $  #", "######"}, true,
       {"######", "##X###", "# $  #", "# $  #", "######"}, 1},
      {"a box in a dead end is lost with it",
       {"#######", "#@    #", "#     #", "### ###", "###$###", "#######"}, false,
       {"#######", "#@    #", "#     #", "###X###", "###X###", "#######"}, 2},
  };
  for (const DeadEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(c.rows);
    int32_t man = c.manless ? -board.man : board.man;
    const int32_t filled =
        FillDeadEnds(board.cells.data(), board.width(), board.height(), man);
    // Without the man, the position is left at his old square. Drawn() still shows X there once it
    // is filled, because it looks for cleaned walls first.
    if (!c.manless) board.man = man;
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(board.Drawn(), c.expected);
  }
}

struct BoxCase {
  const char* name;
  Rows rows;
  Rows expected;
  // The return value: whether a box became a wall. Extra walls made from dead ends are counted
  // apart, in the report.
  bool boxWalled;
  const char* report;  // with option 'D'
};

// Boxes freeze when neither axis lets them move, and new walls can then close dead ends. In the
// first case the corner box becomes a wall, which leaves the square below it with walls above,
// left and below, so it is filled as the one extra wall. A walled box takes its target with it, as
// the second case shows.
TEST(CleanBoxesTest, Cases) {
  const std::vector<BoxCase> cases = {
      {"a box in a corner; the square beside it is then a dead end",
       {"#####", "#$  #", "#  @#", "#####"},
       {"#####", "#X  #", "#X @#", "#####"}, true,
       "Cleaned level 1 (0 - 0), number of boxes changed to walls = 1, extra walls 1\n"
       "#####\n#X  #\n#X @#\n#####\n"},
      {"a box on a target in a corner",
       {"######", "#*   #", "# @ .#", "######"},
       {"######", "#X   #", "#X@ .#", "######"}, true,
       "Cleaned level 1 (0 - 0), number of boxes changed to walls = 1, extra walls 1\n"
       "######\n#X   #\n#X@ .#\n######\n"},
      {"two boxes under the top wall hold each other",
       {"#######", "# $$  #", "#  @ .#", "#   . #", "#######"},
       {"#######", "#XXX  #", "#  @ .#", "#   . #", "#######"}, true,
       "Cleaned level 1 (0 - 0), number of boxes changed to walls = 2, extra walls 1\n"
       "#######\n#XXX  #\n#  @ .#\n#   . #\n#######\n"},
      {"two boxes side by side in open floor stay",
       {"#######", "#     #", "#  $$ #", "#  @ .#", "#   . #", "#######"},
       {"#######", "#     #", "#  $$ #", "#  @ .#", "#   . #", "#######"}, false, ""},
      {"a 2 by 2 block of boxes in open floor freezes",
       {"########", "#      #", "#  $$  #", "#  $$  #", "#   @  #", "########"},
       {"########", "#      #", "#  XX  #", "#  XX  #", "#   @  #", "########"}, true,
       "Cleaned level 1 (0 - 0), number of boxes changed to walls = 4, extra walls 0\n"
       "########\n#      #\n#  XX  #\n#  XX  #\n#   @  #\n########\n"},
      {"a box beside a box that is only held by the wall on one axis stays",
       {"#######", "#  $  #", "#  $  #", "# @ ..#", "#######"},
       {"#######", "#  $  #", "#  $  #", "# @ ..#", "#######"}, false, ""},
      {"a row along a wall from a corner: each box sees the one walled before it",
       {"########", "#$$$   #", "#   @ .#", "#   .. #", "########"},
       {"########", "#XXX   #", "#   @ .#", "#   .. #", "########"}, true,
       "Cleaned level 1 (0 - 0), number of boxes changed to walls = 3, extra walls 0\n"
       "########\n#XXX   #\n#   @ .#\n#   .. #\n########\n"},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(c.rows);
    int32_t man = board.man;
    // The text lives in the thread's work state and outlasts a board. Without clearing it, a case
    // that expects no report would find the one from the case before.
    ThreadWorkState().dumpText.clear();
    const bool walled = CleanBoxes(board.cells.data(), board.width(), board.height(), man, 'D');
    const std::string report = ThreadWorkState().dumpText;
    board.man = man;
    EXPECT_EQ(walled, c.boxWalled);
    EXPECT_EQ(board.Drawn(), c.expected);
    EXPECT_EQ(report, c.report);
  }
}

TEST(CleanBoxesTest, ReportNamesTheLevelAndPrintsHashesWithLowerD) {
  // The grid is that of the two boxes under the top wall, where option 'D' prints "#XXX  #". Here
  // 'd' prints the same row as "####  #", so cleaned walls can't be told from drawn ones.
  Board board({"#######", "# $$  #", "#  @ .#", "#   . #", "#######"}, 9);
  // These are set after the board has set up the work state and still appear in the report, so the
  // line numbers are read from the level when the report is written. The tests that leave them
  // alone get "(0 - 0)".
  board.level().firstLine = 31;
  board.level().lastLine = 35;
  int32_t man = board.man;
  ThreadWorkState().dumpText.clear();
  CleanBoxes(board.cells.data(), board.width(), board.height(), man, 'd');
  EXPECT_EQ(ThreadWorkState().dumpText,
            "Cleaned level 9 (31 - 35), number of boxes changed to walls = 2, extra walls 1\n"
            "#######\n"
            "####  #\n"
            "#  @ .#\n"
            "#   . #\n"
            "#######\n");
}

TEST(CleanBoxesTest, NoReportWithoutChangeOrWithoutMan) {
  // Nothing to change.
  Board quiet({"#######", "#     #", "#  $  #", "#  @ .#", "#######"});
  int32_t man = quiet.man;
  ThreadWorkState().dumpText.clear();
  EXPECT_FALSE(CleanBoxes(quiet.cells.data(), quiet.width(), quiet.height(), man, 'd'));
  EXPECT_EQ(ThreadWorkState().dumpText, "");
  // A change, but the man position is negative.
  Board manless({"#####", "#$  #", "#  @#", "#####"});
  // This is the corner box that gives a report in the cases above. The box is still walled and the
  // return value is still true; the sign of the man's position alone silences the report.
  int32_t negated = -manless.man;
  ThreadWorkState().dumpText.clear();
  EXPECT_TRUE(CleanBoxes(manless.cells.data(), manless.width(), manless.height(), negated, 'd'));
  EXPECT_EQ(ThreadWorkState().dumpText, "");
  // A change, but no dump asked for.
  Board silent({"#####", "#$  #", "#  @#", "#####"});
  man = silent.man;
  ThreadWorkState().dumpText.clear();
  EXPECT_TRUE(CleanBoxes(silent.cells.data(), silent.width(), silent.height(), man, 0));
  EXPECT_EQ(ThreadWorkState().dumpText, "");
}

// Removed walls become plain floor, so the results hold no X. What counts is thickness and not
// just being joined to the outer wall: a spur one square thick goes, one two squares thick stays.
TEST(RemoveInternalWallsTest, Cases) {
  const std::vector<Case> cases = {
      {"a single wall square in a room",
       {"#######", "#@    #", "#  #  #", "#     #", "#######"},
       {"#######", "#@    #", "#     #", "#     #", "#######"}},
      {"a free-standing 2 by 2 block of wall",
       {"########", "#@     #", "#  ##  #", "#  ##  #", "#      #", "########"},
       {"########", "#@     #", "#      #", "#      #", "#      #", "########"}},
      {"a spur one square thick",
       {"#########", "#@  #   #", "#       #", "#########"},
       {"#########", "#@      #", "#       #", "#########"}},
      {"a spur two squares thick stays, joined to the outer wall",
       {"#########", "#@  ##  #", "#       #", "#########"},
       {"#########", "#@  ##  #", "#       #", "#########"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(c.rows);
    RemoveInternalWalls(board.cells.data(), board.width(), board.height());
    EXPECT_EQ(board.Drawn(), c.expected);
  }
}

// In the default case "#@ $ .#" the man stands in a dead end. He walks out and pushes the box on
// while the squares behind him fill, until he is in column 4 and the box on the target in column
// 5. There the box is frozen and becomes a wall too, which gives "#XXX@X#".
TEST(CheckModeTest, Reductions) {
  struct ModeCase {
    const char* name;
    Rows rows;
    char mode;
    Rows expected;
  };
  const std::vector<ModeCase> cases = {
      {"-E: boxes become walls, nothing else",
       {"#######", "#@ $  #", "# #* .#", "#     #", "#######"}, 'E',
       {"#######", "#@ X  #", "# #X .#", "#     #", "#######"}},
      {"-T: only targets stay, the man's square too becomes wall",
       {"#######", "#@ $  #", "# #* .#", "#     #", "#######"}, 'T',
       {"XXXXXXX", "XXXXXXX", "XXX.X.X", "XXXXXXX", "XXXXXXX"}},
      {"-T: a level without targets becomes all walls",
       {"#####", "#@ $#", "#####"}, 'T',
       {"XXXXX", "XXXXX", "XXXXX"}},
      {"default: dead ends and frozen boxes, repeated until nothing changes",
       {"#######", "#@ $ .#", "#######"}, 0,
       {"#######", "#XXX@X#", "#######"}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(c.rows);
    int32_t man = board.man;
    CleanByCheckMode(board.cells.data(), board.width(), board.height(), man, c.mode, 0);
    // With -T the man's square becomes a wall like the rest, so no man is drawn.
    board.man = c.mode == 'T' ? -1 : man;
    EXPECT_EQ(board.Drawn(), c.expected);
  }
}

// Drives single steps of the flood by hand. A step takes the square at one index of positionList,
// marks its free neighbours in workGrid and adds them at fill, which moves by fillDirection.
TEST(FloodStepTest, StopsNextToTheTargetAndMarksFreeNeighbours) {
  Board board({"#####", "#@ .#", "# $ #", "#####"});
  WorkState& workState = ThreadWorkState();
  workState.workGrid = board.cells;
  const int32_t w = board.width();
  const int32_t start = board.man;
  // A step marks neighbours, not its own square, so the start must be marked here. Otherwise the
  // last step, from the square below, could take the start as free and add it again.
  workState.workGrid[start] = kReached;
  workState.positionList[0] = start;
  workState.fillDirection = 1;
  workState.floodTarget = start + 2;  // not a neighbour
  int32_t fill = 1;
  EXPECT_FALSE(FloodStep(workState, 0, fill));
  // Right and down are free (left and up are walls); the target bit does not block.
  ASSERT_EQ(fill, 3);
  EXPECT_EQ(workState.positionList[1], start + 1);
  EXPECT_EQ(workState.positionList[2], start + w);
  EXPECT_EQ(workState.workGrid[start + 1], kReached);
  EXPECT_EQ(workState.workGrid[start + w], kReached);
  // From the square right of the man: the target is next to it, nothing is marked.
  fill = 3;
  EXPECT_TRUE(FloodStep(workState, 1, fill));
  EXPECT_EQ(fill, 3);
  // Filling downwards from the high end with the target out of reach: the box blocks.
  workState.floodTarget = -1;
  workState.fillDirection = -1;
  fill = workState.cellCount - 1;
  EXPECT_FALSE(FloodStep(workState, 2, fill));  // square below the man: box right of it
  EXPECT_EQ(fill, workState.cellCount - 1);
}

}  // namespace
