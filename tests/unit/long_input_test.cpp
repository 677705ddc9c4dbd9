// Input of any size: lines longer than what the reader keeps, and blocks past the
// parser's memory bound.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "levels/level_file.h"
#include "levels/line_io.h"
#include "levels_test_util.h"
#include "platform/file.h"

namespace {

using levels_test::TempDir;

TEST(ReadLineKeeping, KeepsThePrefixAndHandsOnTheRest) {
  // The second line crosses the reader's 64 KiB buffer; the tail holds a control byte.
  const std::string longTail = std::string(200000, 'X') + "\x01" + "end";
  TempDir dir;
  const std::string path = dir.Write("in.txt", "ab\tcd" + longTail + "\r\nnext\n");
  InputFile file;
  ASSERT_TRUE(file.Open(path));
  std::string line;
  std::string rest;
  auto collect = [&rest](std::string_view bytes) { rest.append(bytes); };
  EXPECT_TRUE(ReadLine(file, line, 4, collect));
  EXPECT_EQ(line, "ab      c");  // tabs expanded in the kept bytes
  EXPECT_EQ(rest, "d" + longTail);
  EXPECT_FALSE(ReadLine(file, line, 4, collect));
  EXPECT_EQ(line, "next");
  EXPECT_EQ(file.Position(), file.Length());
}

// Levels of a parse under small limits; every long line here holds 100 bytes, more
// than a line keeps.
TEST(ParseLimitsTest, LongLinesAndLargeBlocks) {
  ParseLimits limits;
  limits.lineBytes = 50;
  limits.metadataLine = 30;
  const std::string n(100, '#');
  const std::string blanks(100, ' ');
  const std::string text =
      "#####\n#@$.#\n#####\n"              // 1-3: level 1
      + n + "x\n"                          // 4: no row (the 'x'), ends the block
      + "#####\n#.$@#\n#####\n"            // 5-7
      + blanks + "#@$.#\n"                 // 8: a row (its first non-filler is '#'):
      + "\n"                               // 9   the block 5-8 is too large
      + n + "\t#\n"                        // 10: a row (a TAB is filler): too large
      + "#####\n"                          // 11
      + "Title: " + std::string(40, 't') + "\n"  // 12: too long for metadata
      + "Author: Ann\n"                    // 13: level 1, the last built
      + "; " + n + "\x01\n"                // 14: a control byte past the kept bytes
      + "#####\n#@ $.#\n#####\n"           // 15-17: level 2
      + "end\n";
  TempDir dir;
  CLevelFile file;
  file.ParseLevelFile(dir.Write("in.txt", text), limits);
  ASSERT_EQ(file.LevelCount(), 2);
  EXPECT_EQ(file.levels[1]->firstLine, 1);
  EXPECT_EQ(file.levels[1]->lastLine, 3);
  EXPECT_EQ(file.levels[1]->author, "Ann");
  EXPECT_EQ(file.levels[1]->title, "");
  EXPECT_EQ(file.levels[2]->firstLine, 15);
  EXPECT_EQ(file.levels[2]->lastLine, 17);
  EXPECT_TRUE(file.binary);
  // The two blocks with a cut row are kept apart, with their lines and the row cut.
  ASSERT_EQ(file.dropped.size(), 2u);
  EXPECT_EQ(file.dropped[0].firstLine, 5);
  EXPECT_EQ(file.dropped[0].lastLine, 8);
  EXPECT_EQ(file.dropped[0].rows, 4);
  EXPECT_EQ(file.dropped[0].longLine, 8);
  EXPECT_EQ(file.dropped[1].firstLine, 10);
  EXPECT_EQ(file.dropped[1].lastLine, 11);
  EXPECT_EQ(file.dropped[1].rows, 2);
  EXPECT_EQ(file.dropped[1].longLine, 10);
}

TEST(ParseLimitsTest, BlockPastTheLimitGivesNoLevelAndFreesItsNumber) {
  ParseLimits limits;
  limits.blockBytes = 4 * (sizeof(std::string) + 8);
  TempDir dir;
  CLevelFile file;
  file.ParseLevelFile(dir.Write("in.txt",
                                "#####\n#@$.#\n#####\n\n"          // 1-3: level 1
                                "#####\n#@$.#\n#   #\n#. $#\n#####\n"  // 5-9: five rows
                                "Title: after\n"                   // 10: goes to level 1
                                "#####\n#.$@#\n#####\n"),          // 11-13: level 2
                      limits);
  ASSERT_EQ(file.LevelCount(), 2);
  EXPECT_EQ(file.levels[1]->title, "after");
  EXPECT_EQ(file.levels[2]->firstLine, 11);
  EXPECT_EQ(file.levels[2]->lastLine, 13);
  ASSERT_EQ(file.dropped.size(), 1u);
  EXPECT_EQ(file.dropped[0].firstLine, 5);
  EXPECT_EQ(file.dropped[0].lastLine, 9);
  EXPECT_EQ(file.dropped[0].rows, 5);
  EXPECT_EQ(file.dropped[0].longestRow, 5);
  EXPECT_EQ(file.dropped[0].longLine, 0);
}

}  // namespace
