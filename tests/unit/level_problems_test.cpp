// The problems of a level as drawn, and their words.
#include "normalize/level_problems.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "report/report_words.h"

namespace {

using Rows = std::vector<std::string>;

// BuildLevel empties the strings it is handed, so the rows come in by value and kCases stays
// unchanged. A null level is only recorded here, because gtest's ASSERT macros need a void
// function.
std::unique_ptr<CLevel> Build(Rows rows) {
  auto level = BuildLevel(rows, 1);
  EXPECT_NE(level, nullptr);
  return level;
}

// Square of the drawing's row and column, counted from 1 (the framed grid's index).
int32_t At(const CLevel& level, int32_t row, int32_t column) { return row * level.width + column; }

struct Case {
  const char* name;
  Rows rows;
  // The whole text is compared: problems joined by ", ", or an empty string for a sound level.
  const char* expected;  // DescribeProblems
};

// "Open" depends on the man's reach, so floor outside closed walls does no harm. In "#@$." the
// short row is padded with floor at column 5, and the man gets there although a box stands
// between: boxes do not bar this reach. A box is not named twice: of the pair "$$" on the bottom
// wall, the left one is the dead corner and only its neighbour is frozen. Without a man "no
// person" stands alone, even though that level's box is in a corner.
const Case kCases[] = {
    {"sound", {"#####", "#@$.#", "#####"}, ""},
    // The only move pushes the box along: it is not frozen where it is drawn.
    {"sound corridor from a dead end", {"######", "#@$ .#", "######"}, ""},
    {"sound with decoration outside", {"  ####", "###  ##", "#@$ .#", "######"}, ""},
    {"several men", {"#####", "#@$.#", "#  @#", "#####"},
     "several men (2; the search used row 3 column 4)"},
    {"open at a short row", {"#####", "#@$.", "#####"},
     "open (the man reaches the edge at row 2 column 5)"},
    {"open through a gap in the wall", {"#####", "#@$.#", "# ###", "# #"},
     "open (the man reaches the edge at row 4 column 2)"},
    {"boxes != targets", {"#######", "#     #", "# $ $ #", "# @ . #", "#######"},
     "boxes != targets (2 boxes; 1 target)"},
    {"no box with a target", {"#####", "#@ .#", "#####"},
     "boxes != targets (0 boxes; 1 target), no box"},
    {"no box nor target", {"####", "#@ #", "####"}, "no box"},
    {"already solved", {"####", "#@*#", "####"}, "already solved"},
    {"dead corner", {"#####", "#$ .#", "# @ #", "#####"}, "box in a dead corner (1 box)"},
    {"frozen block of four",
     {"#######", "#     #", "# $$  #", "# $$ @#", "#.... #", "#######"},
     "frozen box (4 boxes)"},
    {"a pair against a wall, one in the corner",
     {"######", "#@ . #", "#  . #", "#$$  #", "######"},
     "box in a dead corner (1 box), frozen box (1 box)"},
    {"box on a target in a corner is fine", {"#####", "#* .#", "#@$ #", "#####"}, ""},
    {"box and target out of reach",
     {"#######", "#@ $. #", "#######", "#  $ .#", "#######"},
     "box out of reach (1 box), target out of reach (1 target)"},
    {"no man", {"#####", "#$ .#", "#####"}, "no person"},
    {"several at once", {"#####", "#@$@", "#####"},
     "several men (2; the search used row 2 column 2), open (the man reaches the edge at row 2 "
     "column 5), boxes != targets (1 box; 0 targets)"},
    {"solved but open and with a second man", {"#####", "#@*@", "#####"},
     "several men (2; the search used row 2 column 2), open (the man reaches the edge at row 2 "
     "column 5), already solved"},
};

TEST(LevelProblemsTest, TableOfLevels) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto level = Build(c.rows);
    // Null ends the whole test and skips the later cases, while a wrong text is recorded and the
    // loop goes on.
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(DescribeProblems(FindLevelProblems(*level)), c.expected);
  }
}

// The squares a drawing marks: every man, rising, with the one used named apart; the
// boxes of each kind.
TEST(LevelProblemsTest, SquaresOfEachProblem) {
  auto men = Build({"######", "#@$ @#", "# .@ #", "######"});
  const LevelProblems found = FindLevelProblems(*men);
  const FoundProblem* several = found.Find(ProblemKind::kSeveralMen);
  ASSERT_NE(several, nullptr);
  EXPECT_EQ(several->count, 3);
  EXPECT_EQ(several->other, men->manPos);
  EXPECT_EQ(several->other, At(*men, 3, 4));
  // Squares must be rising, unlike the order in which BuildLevel meets the men (each row from
  // right to left). With a width of 8 they are 18, 21 and 28.
  EXPECT_EQ(several->squares,
            (std::vector<int32_t>{At(*men, 2, 2), At(*men, 2, 5), At(*men, 3, 4)}));

  // Two boxes have walls on two adjoining sides; the third, at row 3 column 5, can move and must
  // not be listed.
  auto boxes = Build({"#######", "#$@ . #", "#   $ #", "#.   $#", "#######"});
  const LevelProblems boxProblems = FindLevelProblems(*boxes);
  const FoundProblem* corner = boxProblems.Find(ProblemKind::kDeadCorner);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->squares, (std::vector<int32_t>{At(*boxes, 2, 2), At(*boxes, 4, 6)}));
  // Find gives null for a kind that was not found: the corner boxes are not reported again as
  // frozen.
  EXPECT_EQ(boxProblems.Find(ProblemKind::kFrozenBox), nullptr);

  // The wall in row 3 cuts off only the lower box and target, so those of row 2 must be missing
  // from the lists.
  auto apart = Build({"#######", "#@ $. #", "#######", "#  $ .#", "#######"});
  const LevelProblems apartProblems = FindLevelProblems(*apart);
  ASSERT_NE(apartProblems.Find(ProblemKind::kBoxOutOfReach), nullptr);
  EXPECT_EQ(apartProblems.Find(ProblemKind::kBoxOutOfReach)->squares,
            (std::vector<int32_t>{At(*apart, 4, 4)}));
  EXPECT_EQ(apartProblems.Find(ProblemKind::kTargetOutOfReach)->squares,
            (std::vector<int32_t>{At(*apart, 4, 6)}));
}

// The finder reads the level and leaves it as it was: the search normalises it after.
TEST(LevelProblemsTest, LeavesTheLevelUntouched) {
  auto level = Build({"######", "#@$$.#", "#  . #", "######"});
  const std::vector<uint8_t> before = level->cells;
  const int32_t man = level->manPos;
  const LevelProblems found = FindLevelProblems(*level);
  // The two boxes under the top wall hold each other fast, so the finder has something to report
  // and the checks below are not met by an idle run.
  EXPECT_FALSE(found.empty());
  EXPECT_EQ(level->cells, before);
  EXPECT_EQ(level->manPos, man);
}

TEST(LevelProblemsTest, BlocksThatGaveNoLevel) {
  DroppedBlock wide;
  wide.rows = 3;
  wide.longestRow = 70000;
  EXPECT_EQ(DescribeProblems(BlockProblems(wide)), "too large (70000 columns x 3 rows)");
  // The copy differs only in longLine; left at its default, as in wide, it adds no problem.
  DroppedBlock cut = wide;
  cut.longLine = 12;
  EXPECT_EQ(DescribeProblems(BlockProblems(cut)),
            "too large (70000 columns x 3 rows), unreadable line (line 12)");
}

TEST(ProblemWordsTest, EveryKindHasItsOwnWord) {
  std::vector<std::string> seen;
  for (int k = 0; k < kProblemKinds; ++k) {
    const std::string word(ProblemWord(static_cast<ProblemKind>(k)));
    EXPECT_FALSE(word.empty());
    // DescribeProblems separates problems with a comma, so a comma inside a word would blur where
    // one ends.
    EXPECT_EQ(word.find(','), std::string::npos) << word;
    for (const std::string& other : seen) EXPECT_NE(word, other);
    seen.push_back(word);
  }
  // The word a level without a man has is the one of the JSON report's "problem".
  EXPECT_EQ(ProblemWord(ProblemKind::kNoMan), "no person");
}

}  // namespace
