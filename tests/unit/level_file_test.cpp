// Level file parsing: CLevelFile::ParseLevelFile, and a pass over the real level collections.
#include "levels/level_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "levels_test_util.h"
#include "platform/file.h"

namespace {

using levels_test::JoinLines;
using levels_test::TempDir;
using levels_test::Visible;
using Lines = std::vector<std::string>;

// The temporary folder object ends with this function, so tests can look just at what the parse
// has stored in the returned file object.
std::unique_ptr<CLevelFile> ParseText(const std::string& text) {
  TempDir dir;
  auto file = std::make_unique<CLevelFile>();
  file->ParseLevelFile(dir.Write("levels.txt", text));
  return file;
}

// The line end also follows the last line, so a test that needs a file without a final line end
// has to cut it off itself.
std::unique_ptr<CLevelFile> ParseLines(const Lines& lines, const std::string& end = "\n") {
  return ParseText(JoinLines(lines, end));
}

// Slot k holds level k, slot 0 is empty, every level is numbered by its slot.
void ExpectSlots(const CLevelFile& file, int count) {
  // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore wrap
  // it in ASSERT_NO_FATAL_FAILURE, which stops them before they index slots that may not exist.
  ASSERT_EQ(file.LevelCount(), count);
  if (count == 0) {
    EXPECT_TRUE(file.levels.empty());
    return;
  }
  ASSERT_EQ(file.levels.size(), static_cast<size_t>(count) + 1);
  EXPECT_EQ(file.levels[0], nullptr);
  for (int k = 1; k <= count; ++k) {
    ASSERT_NE(file.levels[static_cast<size_t>(k)], nullptr) << "slot " << k;
    EXPECT_EQ(file.levels[static_cast<size_t>(k)]->levelNumber, k);
  }
}

// The slot must hold a level: at() throws past the end, but slot 0 is null and would be
// dereferenced. Tests call ExpectSlots first to rule that out.
const CLevel& Level(const CLevelFile& file, int k) { return *file.levels.at(static_cast<size_t>(k)); }

const Lines kLevelA = {"#####", "#@$.#", "#####"};
const Lines kLevelB = {"######", "#@ $.#", "######"};
const Lines kLevelC = {"  #####", "###@  #", "#.$   #", "#######"};

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// ---------------------------------------------------------------------------
// Opening.

TEST(ParseLevelFileTest, MissingFileGivesNoLevels) {
  TempDir dir;
  CLevelFile file;
  file.ParseLevelFile(dir.path() + "/does-not-exist.txt");
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(file, 0));
  EXPECT_FALSE(file.binary);
  // This flag tells a file that could not be opened from an empty one, which also gives no levels
  // but leaves unreadable false.
  EXPECT_TRUE(file.unreadable);
  EXPECT_TRUE(file.mouse);
  EXPECT_TRUE(file.author.empty());
  EXPECT_TRUE(file.title.empty());
}

TEST(ParseLevelFileTest, FolderGivesNoLevels) {
  TempDir dir;
  CLevelFile file;
  file.ParseLevelFile(dir.path());
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(file, 0));
  EXPECT_FALSE(file.binary);
}

TEST(ParseLevelFileTest, EmptyFileGivesNoLevels) {
  auto file = ParseText("");
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 0));
  EXPECT_FALSE(file->binary);
  EXPECT_FALSE(file->unreadable);
}

TEST(ParseLevelFileTest, BackslashArgumentIsTranslated) {
  TempDir dir;
  dir.Write("back.txt", JoinLines(kLevelA));
  CLevelFile file;
  // The folder and the name are joined by a backslash, and HostPath has to turn that into a path
  // that opens here before the parser gets it.
  file.ParseLevelFile(HostPath(dir.path() + "\\back.txt"));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(file, 1));
}

TEST(ParseLevelFileTest, TextWithoutLevels) {
  // The dashes alone are filler and the last line meets '$' before any '#' or '*', so neither is a
  // row. With no level to take it, the title goes to the file.
  auto file = ParseLines({"Just some text", "", "-----", "Title: Nothing", "$$$ @@@"});
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 0));
  EXPECT_EQ(file->title, "Nothing");
  EXPECT_FALSE(file->binary);
}

// ---------------------------------------------------------------------------
// Levels and line ranges.

TEST(ParseLevelFileTest, OneLevelWithTitleBelow) {
  auto file = ParseLines({"#####", "#@$.#", "#####", "Title: One"});
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  const CLevel& level = Level(*file, 1);
  EXPECT_EQ(level.firstLine, 1);
  EXPECT_EQ(level.lastLine, 3);
  EXPECT_EQ(level.title, "One");
  EXPECT_EQ(level.author, "");
  EXPECT_TRUE(level.mouse);
  // The grid has a frame one square wide around the drawing, so 5 by 3 becomes 7 by 5. The man, in
  // the second row and second column of the text, lands at row 2, column 2 counted from 0, which
  // is index 16.
  EXPECT_EQ(level.width, 7);
  EXPECT_EQ(level.height, 5);
  EXPECT_EQ(level.manPos, 2 * 7 + 2);
  EXPECT_EQ(file->title, "");
  EXPECT_FALSE(file->binary);
}

TEST(ParseLevelFileTest, EmptyLineSeparatesTwoLevels) {
  auto file = ParseLines(Concat({{"Intro"}, kLevelA, {""}, kLevelB}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 2));
  EXPECT_EQ(Level(*file, 1).firstLine, 2);
  EXPECT_EQ(Level(*file, 1).lastLine, 4);
  EXPECT_EQ(Level(*file, 2).firstLine, 6);
  EXPECT_EQ(Level(*file, 2).lastLine, 8);
  EXPECT_EQ(Level(*file, 2).width, 8);
}

TEST(ParseLevelFileTest, AdjacentDrawingsFormOneLevel) {
  // Nothing separates the two drawings, so their six rows form one block, and the frame makes the
  // height 8.
  auto file = ParseLines(Concat({kLevelA, kLevelB}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(Level(*file, 1).firstLine, 1);
  EXPECT_EQ(Level(*file, 1).lastLine, 6);
  EXPECT_EQ(Level(*file, 1).height, 8);
}

TEST(ParseLevelFileTest, LastRowWithoutFinalLineEnd) {
  std::string text = JoinLines(Concat({{"a", "b"}, kLevelC}));
  text.pop_back();
  auto file = ParseText(text);
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(Level(*file, 1).firstLine, 3);
  EXPECT_EQ(Level(*file, 1).lastLine, 6);
}

TEST(ParseLevelFileTest, LastRowWithFinalLineEnd) {
  auto file = ParseLines(Concat({{"a", "b"}, kLevelC}), "\r\n");
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(Level(*file, 1).firstLine, 3);
  EXPECT_EQ(Level(*file, 1).lastLine, 6);
}

TEST(ParseLevelFileTest, LineNumbersCountEveryKindOfLineEnd) {
  // Line 1 'x' (CR LF), 2 empty (CR), 3 'y' (LF), 4..6 rows (CR, CR LF, LF), 7 'z'.
  auto file = ParseText("x\r\n\ry\n#####\r#@$.#\r\n#####\nz");
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(Level(*file, 1).firstLine, 4);
  EXPECT_EQ(Level(*file, 1).lastLine, 6);
}

TEST(ParseLevelFileTest, ManyLevelsNumberedInOrder) {
  Lines lines;
  for (int k = 0; k < 50; ++k) {
    // The comment line is no row, so it ends the block before it. Each level thus takes four text
    // lines: level k has its comment at 4(k - 1) + 1 and its rows in the three after it, so level
    // 50 spans 198 to 200.
    lines.push_back("; " + std::to_string(k + 1));
    lines.insert(lines.end(), kLevelA.begin(), kLevelA.end());
  }
  auto file = ParseLines(lines);
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 50));
  for (int k = 1; k <= 50; ++k) {
    EXPECT_EQ(Level(*file, k).firstLine, 4 * (k - 1) + 2);
    EXPECT_EQ(Level(*file, k).lastLine, 4 * (k - 1) + 4);
  }
}

TEST(ParseLevelFileTest, RowListIsReusedAcrossBlocks) {
  // A tall block, then a short one, then a block whose first row is cut away by the
  // margin, then another tall one: each is built from its own rows alone.
  Lines tall = {"#####", "#   #", "# @ #", "#   #", "#   #", "#####"};
  auto file = ParseLines(Concat({tall, {""}, kLevelA, {""}, {"**", "****"}, {""}, tall, {""}, {"###"}}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 5));
  EXPECT_EQ(Level(*file, 1).height, 8);
  EXPECT_EQ(Level(*file, 2).height, 5);
  // Height 3 and width 4 leave one row of two squares inside the frame, yet the line range checked
  // below is 12 to 13. The range counts the rows as read, including one that the grid no longer
  // has.
  EXPECT_EQ(Level(*file, 3).height, 3);
  EXPECT_EQ(Level(*file, 3).width, 4);
  EXPECT_EQ(Level(*file, 4).height, 8);
  EXPECT_EQ(Level(*file, 5).height, 3);
  EXPECT_EQ(Level(*file, 5).width, 5);
  EXPECT_EQ(Level(*file, 3).firstLine, 12);
  EXPECT_EQ(Level(*file, 3).lastLine, 13);
  EXPECT_EQ(Level(*file, 4).firstLine, 15);
  EXPECT_EQ(Level(*file, 5).firstLine, 22);
}

TEST(ParseLevelFileTest, TrailingSpacesOfRowsAreRemoved) {
  auto file = ParseLines({"#####      ", "#@$.#   ", "#####  "});
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(Level(*file, 1).width, 7);
}

TEST(ParseLevelFileTest, TabsInRowsAreExpanded) {
  auto file = ParseLines({"\t#####", "\t#@$.#", "\t#####"});
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(Level(*file, 1).width, 7);  // the common margin of 8 is removed
}

TEST(ParseLevelFileTest, VeryLongRow) {
  std::string wall(1000, '#');
  // Four characters, 995 spaces and the closing wall make 1000, the same as the wall rows, so the
  // frame brings the width to 1002.
  std::string inside = "#@$." + std::string(995, ' ') + "#";
  auto file = ParseLines({wall, inside, wall});
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(Level(*file, 1).width, 1002);
  EXPECT_EQ(Level(*file, 1).height, 5);
}

// ---------------------------------------------------------------------------
// The row rule: a candidate line between rows either joins the block (one level of
// rows 1 to 4) or ends it (a level of rows 1-2 and a level of row 4 alone).

TEST(ParseLevelFileTest, RowRuleTable) {
  struct Case {
    std::string line;
    bool row;
  };
  // A row uses just the drawing characters, and the first one that is not filler must be '#' or
  // '*'. So 'w' is fine after a wall but not before it, and a NUL is accepted inside a row but not
  // at its start. Strings with a NUL carry an explicit length, since the literal would otherwise
  // end there.
  const std::vector<Case> cases = {
      {"--####", true},
      {"-- ####", true},
      {"*###*", true},
      {"####__", true},
      {"#### w", true},
      {"#### W", true},
      {"#", true},
      {"*", true},
      {"  #  ", true},
      {"=-_ #", true},
      {"#o.b$B*MP+mp@wW-=_ #", true},
      {"#\t#", true},  // the TAB is expanded to spaces first
      {std::string("#\0#", 3), true},
      {"   $  #", false},
      {"#### x", false},
      {"####  ;", false},
      {"=====", false},
      {"----", false},
      {"", false},
      {"     ", false},
      {"$###", false},
      {"@###", false},
      {".###", false},
      {"w###", false},
      {"-W###", false},
      {"#### X", false},
      {"#### O", false},
      {"#\xE4#", false},
      {"#\x1A#", false},
      {std::string("\0####", 5), false},
      {"Title: #", false},
      {"#:#", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.line));
    auto file = ParseLines({"#####", "#@$.#", c.line, "#####"});
    if (c.row) {
      ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
      EXPECT_EQ(Level(*file, 1).firstLine, 1);
      EXPECT_EQ(Level(*file, 1).lastLine, 4);
      EXPECT_EQ(Level(*file, 1).height, 6);
    } else {
      ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 2));
      // The rejected line ends the first block after two rows, and the wall row below it is a
      // block of its own. That row has no man and no box but still becomes a level.
      EXPECT_EQ(Level(*file, 1).lastLine, 2);
      EXPECT_EQ(Level(*file, 2).firstLine, 4);
      EXPECT_EQ(Level(*file, 2).lastLine, 4);
    }
  }
}

// ---------------------------------------------------------------------------
// Metadata.

TEST(ParseLevelFileTest, TitleTable) {
  struct Case {
    std::string line;
    std::string title;
  };
  // A line that counts replaces "Orig", even with an empty value; one that does not leaves "Orig"
  // in place. The key ends at the first colon, so "Title: A: B" gives "A: B" while ":Title: x" has
  // an empty key. Case and the blanks or tabs around key and value do not matter, but the key must
  // match as a whole, so "Subtitle" is ignored.
  const std::vector<Case> cases = {
      {"  title  :  My Level  ", "My Level"},
      {"TITLE:", ""},
      {"Title :", ""},
      {"Title: A: B", "A: B"},
      {"Subtitle: x", "Orig"},
      {"Title x", "Orig"},
      {":Title: x", "Orig"},
      {"Ti tle: x", "Orig"},
      {"tItLe:lower Case", "lower Case"},
      {"\tTitle\t:\tTabbed\t", "Tabbed"},
      {"Title: \xE4\xF6", "\xE4\xF6"},
      {"Title: -- x --", "-- x --"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.line));
    auto file = ParseLines(Concat({kLevelA, {"Title: Orig", c.line}}));
    ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
    EXPECT_EQ(Level(*file, 1).title, c.title);
    EXPECT_EQ(file->title, "");
  }
}

TEST(ParseLevelFileTest, AuthorTable) {
  struct Case {
    std::string line;
    std::string author;
  };
  const std::vector<Case> cases = {
      {"Author: Ann", "Ann"},       {"AUTHOR:Bob Smith  ", "Bob Smith"}, {"author :", ""},
      {"Authors: x", "Orig"},       {"Author x", "Orig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The first author line gives the level a known value, so an ignored line shows as "Orig" and
    // an accepted empty one as "".
    auto file = ParseLines(Concat({kLevelA, {"Author: Orig", c.line}}));
    ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
    EXPECT_EQ(Level(*file, 1).author, c.author);
    EXPECT_EQ(file->author, "");
  }
}

TEST(ParseLevelFileTest, MouseTable) {
  struct Case {
    std::string before;  // sets the level's value first
    std::string line;
    bool mouse;
  };
  // For accepted lines the value set before is the opposite of the one expected, so the result can
  // come just from the line under test. For ignored lines the expected value is the earlier one,
  // as with "Mouse: yes" after "off", which stays false.
  const std::vector<Case> cases = {
      {"Mouse: off", "Mouse: on", true},   {"Mouse: off", "mouse:ON", true},
      {"Mouse: on", "MOUSE: Off", false},  {"Mouse: on", "Mouse:   oFF  ", false},
      {"Mouse: off", "Mouse: yes", false}, {"Mouse: on", "Mouse: no", true},
      {"Mouse: off", "Mouse:", false},     {"Mouse: on", "Mouse: o n", true},
      {"Mouse: off", "Mice: on", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " / " + c.line);
    auto file = ParseLines(Concat({kLevelA, {c.before, c.line}}));
    ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
    EXPECT_EQ(Level(*file, 1).mouse, c.mouse);
    // The lines stand below a level and so change that level; the file's default must not move.
    EXPECT_TRUE(file->mouse);
  }
}

TEST(ParseLevelFileTest, MouseBeforeFirstLevelIsTheDefault) {
  // The value above the first level becomes the file's default. Level 1 overrides it for itself,
  // and levels 2 and 3 go back to the file's "off" rather than taking over the "on" of level 1.
  auto file = ParseLines(Concat({{"Mouse: off"}, kLevelA, {"Mouse: on", ""}, kLevelB, {""}, kLevelC}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 3));
  EXPECT_FALSE(file->mouse);
  EXPECT_TRUE(Level(*file, 1).mouse);
  EXPECT_FALSE(Level(*file, 2).mouse);
  EXPECT_FALSE(Level(*file, 3).mouse);
}

TEST(ParseLevelFileTest, IgnoredMouseBeforeFirstLevel) {
  // A value that is neither on nor off is ignored here too, so the default stays true and the
  // level takes it over.
  auto file = ParseLines(Concat({{"Mouse: maybe"}, kLevelA}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_TRUE(file->mouse);
  EXPECT_TRUE(Level(*file, 1).mouse);
}

TEST(ParseLevelFileTest, AuthorGoesToLevelBeforeIt) {
  auto file = ParseLines(
      Concat({{"Author: Ann", ""}, kLevelA, {""}, kLevelB, {"Author: Bob", ""}, kLevelC}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 3));
  EXPECT_EQ(Level(*file, 1).author, "Ann");
  EXPECT_EQ(Level(*file, 2).author, "Bob");
  // Level 3 has no author line of its own and gets the file's author, not Bob, who belongs to
  // level 2 alone.
  EXPECT_EQ(Level(*file, 3).author, "Ann");
  EXPECT_EQ(file->author, "Ann");
}

TEST(ParseLevelFileTest, FileTitleIsNotGivenToLevels) {
  // Unlike author and mouse, a title above the first level is no default: level 2 stays without
  // one. The empty line before "Title: First" does not cut the title off from level 1.
  auto file = ParseLines(Concat({{"Title: Collection", "Title: Collection 2", ""}, kLevelA, {"", "Title: First"},
                                  kLevelB}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 2));
  EXPECT_EQ(file->title, "Collection 2");
  EXPECT_EQ(Level(*file, 1).title, "First");
  EXPECT_EQ(Level(*file, 2).title, "");
}

TEST(ParseLevelFileTest, LaterValueReplacesEarlier) {
  auto file = ParseLines(
      Concat({kLevelA, {"Title: T1", "Author: A1", "Mouse: off", "; comment", "Title: T2", "Author: A2"}}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(Level(*file, 1).title, "T2");
  EXPECT_EQ(Level(*file, 1).author, "A2");
  EXPECT_FALSE(Level(*file, 1).mouse);
}

TEST(ParseLevelFileTest, MetadataLineBetweenDrawingsEndsTheBlock) {
  // The title line does two jobs: it ends the first block, so the drawings do not merge as
  // adjacent ones would, and it names the level above it. Its value keeps the second colon.
  auto file = ParseLines({"#####", "#@$.#", "#####", "Title: x:y", "#####", "#@$.#", "#####"});
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 2));
  EXPECT_EQ(Level(*file, 1).title, "x:y");
  EXPECT_EQ(Level(*file, 2).title, "");
}

// ---------------------------------------------------------------------------
// Blocks that give no level.

TEST(ParseLevelFileTest, DroppedBlockLeavesItsNumberFree) {
  auto file = ParseLines(
      Concat({{"Author: F"}, kLevelA, {"", "***", "Title: after dropped", "Author: X"}, kLevelB, {"Title: B"}}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 2));
  EXPECT_EQ(Level(*file, 1).title, "after dropped");
  EXPECT_EQ(Level(*file, 1).author, "X");
  EXPECT_EQ(Level(*file, 2).title, "B");
  EXPECT_EQ(Level(*file, 2).author, "F");
  EXPECT_EQ(Level(*file, 2).firstLine, 9);
  EXPECT_EQ(Level(*file, 2).lastLine, 11);
}

TEST(ParseLevelFileTest, DroppedFirstBlockMetadataGoesToFile) {
  // No level exists yet when the block is dropped, so the metadata below it still counts as the
  // file's own, and its "off" becomes the default for the level that follows.
  auto file = ParseLines(Concat({{"***", "Title: file title", "Mouse: off"}, kLevelA}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  EXPECT_EQ(file->title, "file title");
  EXPECT_FALSE(file->mouse);
  EXPECT_FALSE(Level(*file, 1).mouse);
  EXPECT_EQ(Level(*file, 1).firstLine, 4);
}

TEST(ParseLevelFileTest, DroppedBlocksOnly) {
  // These lines pass the row rule because they begin with '*', but none of the three blocks holds
  // a '#' and none gives a level. The slot list must then be empty, without even the unused slot
  // 0.
  auto file = ParseLines({"***", "", "****", "**", "", "*"});
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 0));
  EXPECT_FALSE(file->binary);
}

TEST(ParseLevelFileTest, DroppedLastBlock) {
  auto file = ParseLines(Concat({kLevelA, {"", "***"}}));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
}

// ---------------------------------------------------------------------------
// The binary flag.

TEST(ParseLevelFileTest, BinaryTable) {
  struct Case {
    const char* name;
    std::string text;
    bool binary;
    int levels;
  };
  const std::string a = JoinLines(kLevelA);
  const std::string noMan = JoinLines({"#####", "#$ .#", "#####"});
  const std::string nulRow = std::string("#####\n#@\0.#\n#####\n", 18);
  // A control byte marks the file as binary unless its last line is a row of a level with a man.
  // So 0x1A before a closing level is forgiven, but one more empty line, a title or a level
  // without a man keeps the flag. The final line end of a row does not start another line. In the
  // 0x1B case the literal is split so that the 'e' of "end" is not read as a further hex digit.
  const std::vector<Case> cases = {
      {"clean", "x\n" + a, false, 1},
      {"0x1A on a comment, ends in a level with a man", "x\x1A\n" + a, false, 1},
      {"0x1A on a comment, ends in a level with a man, no final LF", "x\x1A\n" + a.substr(0, a.size() - 1),
       false, 1},
      {"0x1A on a comment after the level", a + "x\x1A\n", true, 1},
      {"0x1A alone after the last level", a + "\x1A", true, 1},
      {"0x1A, then an empty line after the level", "\x1A\n" + a + "\n", true, 1},
      {"0x1A, ends in a level without a man", "\x1A\n" + noMan, true, 1},
      {"0x1A, ends in a dropped block", "\x1A\n" + a + "\n***\n", true, 1},
      {"0x1A, ends in a dropped block, first level has a man", "\x1A\n" + a + "\n***", true, 1},
      {"NUL inside a row, file ends in that level", nulRow, false, 1},
      {"NUL inside a row, text after it", nulRow + "Title: x\n", true, 1},
      {"NUL inside a row of a level without man", std::string("#####\n#$\0.#\n#####\n", 18), true, 1},
      {"NUL at the start of a line is no row", std::string("\0#####\n", 7), true, 0},
      {"control byte only", "\x01", true, 0},
      {"0x1B in a line that ends a block", a + "\x1B" "end\n" + a, false, 2},
      {"high bytes are text", "\xE4\xF6\xFC\xFF\x80\n" + a + "\xE4\n", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = ParseText(c.text);
    EXPECT_EQ(file->binary, c.binary);
    EXPECT_EQ(file->LevelCount(), c.levels);
  }
}

TEST(ParseLevelFileTest, NulInRowIsFloor) {
  auto file = ParseText(std::string("#####\n#@\0.#\n#####\n", 18));
  ASSERT_NO_FATAL_FAILURE(ExpectSlots(*file, 1));
  const CLevel& level = Level(*file, 1);
  EXPECT_EQ(level.width, 7);
  // The NUL keeps its place in the row instead of being dropped: "#@", NUL, ".#" fills columns 1
  // to 5, so column 3 is bare floor and the target stays in column 4.
  EXPECT_EQ(level.cells[static_cast<size_t>(2 * 7 + 3)], 0x00);
  EXPECT_EQ(level.cells[static_cast<size_t>(2 * 7 + 4)], kTarget);
  EXPECT_EQ(level.lastLine, 3);
}

// ---------------------------------------------------------------------------
// The real collections: every file parses, and the result agrees with a reference
// reading of its lines (independent of ReadLine and of the parser).

bool IsRowReference(const std::string& raw) {
  const std::string alphabet = "-=_ wW#o.b$B*MP+mp@";
  bool seen = false;
  for (char c : raw) {
    const bool filler = c == '-' || c == '=' || c == '_' || c == ' ' || c == '\t';
    const bool inAlphabet = c == '\0' || c == '\t' || alphabet.find(c) != std::string::npos;
    if (!inAlphabet) return false;
    if (!seen && !filler) {
      if (c != '#' && c != '*') return false;
      seen = true;
    }
  }
  return seen;
}

// Expects lines without their line ends, since a CR or LF left in would count as a control byte.
// The loop variable is unsigned so that bytes from 0x80 up are not taken for negative values below
// 0x20.
bool HasControlByte(const std::string& raw) {
  for (unsigned char c : raw) {
    if (c < 0x20 && c != 0x09 && c != 0x07 && c != 0x08 && c != 0x0C) return true;
  }
  return false;
}

// Adds the file's levels to levelCount before the first check, so the total includes files that
// fail. A fatal failure ends the check of this file alone, and the caller goes on to the next one.
void CheckAgainstReference(const std::string& path, const CLevelFile& file, int& levelCount) {
  const std::vector<std::string> lines = levels_test::SplitLines(levels_test::ReadAllBytes(path));
  const int count = file.LevelCount();
  levelCount += count;
  if (count > 0) {
    ASSERT_EQ(file.levels.size(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(file.levels[0], nullptr);
  } else {
    EXPECT_TRUE(file.levels.empty());
  }

  // Runs of consecutive rows; a run holding a '#' always gives a level.
  struct Run {
    int first;
    int last;
    bool hasWall;
  };
  std::vector<Run> runs;
  bool anyControl = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (HasControlByte(lines[k])) anyControl = true;
    if (!IsRowReference(lines[k])) continue;
    const int number = static_cast<int>(k) + 1;
    if (!runs.empty() && runs.back().last == number - 1) {
      runs.back().last = number;
    } else {
      runs.push_back({number, number, false});
    }
    if (lines[k].find('#') != std::string::npos) runs.back().hasWall = true;
  }

  size_t run = 0;
  int previousLast = -1;
  for (int k = 1; k <= count; ++k) {
    const CLevel* level = file.levels[static_cast<size_t>(k)].get();
    ASSERT_NE(level, nullptr) << "slot " << k;
    EXPECT_EQ(level->levelNumber, k);
    EXPECT_LE(level->firstLine, level->lastLine);
    EXPECT_GT(level->firstLine, previousLast + 1);
    previousLast = level->lastLine;
    ASSERT_GE(level->width, 3);
    ASSERT_GE(level->height, 3);
    // Has to hold before the loops below, which index cells by row and column without a bounds
    // check.
    ASSERT_EQ(level->cells.size(), static_cast<size_t>(level->width) * static_cast<size_t>(level->height));
    // Not an equality, because rows can be cut from the grid while the line range still counts
    // them.
    EXPECT_LE(level->height - 2, level->lastLine - level->firstLine + 1);
    // Bad squares are counted and reported once per level, so that one broken grid does not print
    // a failure for each of its squares.
    int badFrame = 0;
    int badInterior = 0;
    for (int r = 0; r < level->height; ++r) {
      for (int c = 0; c < level->width; ++c) {
        const uint8_t cell = level->cells[static_cast<size_t>(r * level->width + c)];
        if (r == 0 || c == 0 || r == level->height - 1 || c == level->width - 1) {
          badFrame += cell != kFrame;
        } else {
          badInterior += !(cell == 0x00 || cell == 0x01 || cell == 0x20 || cell == 0x40 || cell == 0x60);
        }
      }
    }
    EXPECT_EQ(badFrame, 0) << "level " << k;
    EXPECT_EQ(badInterior, 0) << "level " << k;
    if (level->manPos != -1) {
      // A man's square lies past the top frame row and before the bottom one; in a 7 by 5 grid
      // that means index 8 to 27. The checks come before the lookup in cells, and -1, no man,
      // skips them.
      ASSERT_GT(level->manPos, level->width);
      ASSERT_LT(level->manPos, level->width * (level->height - 1));
      EXPECT_EQ(level->cells[static_cast<size_t>(level->manPos)] & (kWallMask | kBox), 0);
    }
    // The level's lines are exactly one run of rows.
    while (run < runs.size() && runs[run].first < level->firstLine) {
      EXPECT_FALSE(runs[run].hasWall) << "run at line " << runs[run].first << " gave no level";
      ++run;
    }
    ASSERT_LT(run, runs.size()) << "level " << k << " matches no run of rows";
    EXPECT_EQ(runs[run].first, level->firstLine) << "level " << k;
    EXPECT_EQ(runs[run].last, level->lastLine) << "level " << k;
    ++run;
  }
  // Runs left after the last level gave none either, so the same condition applies to them.
  for (; run < runs.size(); ++run) {
    EXPECT_FALSE(runs[run].hasWall) << "run at line " << runs[run].first << " gave no level";
  }

  // binary: any control byte, unless the last line is a row of a level with a man.
  bool expectBinary = anyControl;
  if (count > 0 && !lines.empty()) {
    // Slots run from 0 to count, so back() is the last level. Its last line equals the number of
    // lines just when the file ends in that level, and manPos is -1 when it has no man.
    const CLevel& last = *file.levels.back();
    if (last.lastLine == static_cast<int>(lines.size()) && last.manPos > 0) expectBinary = false;
  }
  EXPECT_EQ(file.binary, expectBinary);
}

TEST(CollectionsTest, EveryFileParses) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(PLENVIK_SOURCE_DIR) / ".." / "shared" / "levels";
  std::error_code error;
  // The collections may be absent, in which case the test is skipped rather than failed.
  if (!fs::is_directory(root, error)) GTEST_SKIP() << "no collections folder at " << root;

  const auto started = std::chrono::steady_clock::now();
  int files = 0;
  int levels = 0;
  // Iterator errors go into error instead of being thrown. They end the loop, and the check after
  // it keeps a walk that was cut short from passing as complete.
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Just a "bench" folder directly under the root is left out. Cancelling the pending recursion
    // keeps the next increment from entering it; continue alone would skip the folder's own entry
    // but still visit its contents.
    if (it->is_directory() && it.depth() == 0 && it->path().filename() == "bench") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() == ".md") continue;
    const std::string path = it->path().string();
    SCOPED_TRACE(path);
    CLevelFile file;
    file.ParseLevelFile(path);
    CheckAgainstReference(path, file, levels);
    ++files;
  }
  EXPECT_FALSE(error) << error.message();
  // Without these two checks a folder that holds no level files would pass without testing
  // anything.
  EXPECT_GT(files, 0);
  EXPECT_GT(levels, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The time covers parsing and the reference check together and is printed for information; no
  // limit is tested.
  std::printf("[ collections ] %d files, %d levels, %.2f s\n", files, levels, seconds);
}

}  // namespace

namespace {

// A parse that builds again the levels of an earlier file gives exactly what a fresh
// parse gives: nothing of the earlier levels (titles, authors, MOUSE, grids, results of
// normalisation) shows through.
TEST(ParseLevelFileTest, ReusedLevelsKeepNothingOfTheirPast) {
  const std::string earlier = JoinLines({"Author: Someone", "Mouse: off", "#########",
                                         "#@ $ . $#", "#   .   #", "#########", "Title: Long one",
                                         "", "####", "#@$.#", "####", "Title: Second"});
  const std::string later = JoinLines({"#####", "#@$.#", "#####", "", "######", "#.$@ #",
                                       "######", "", "####", "#+*#", "####"});
  std::unique_ptr<CLevelFile> old = ParseText(earlier);
  ASSERT_EQ(old->LevelCount(), 2);
  for (auto& level : old->levels) {
    if (!level) continue;
    level->mouse = !level->mouse;
    // Plants three entries in each old level's list, so that a list not reset when the level is
    // built again shows up in the comparison of men below.
    level->men.assign(3, 9);
  }

  // The folder stays alive for the whole test because the same file is parsed twice, once without
  // spare levels and once with them.
  TempDir dir;
  const std::string path = dir.Write("later.txt", later);
  CLevelFile fresh;
  fresh.ParseLevelFile(path);
  CLevelFile reused;
  // Ownership of the levels moves into spareLevels, leaving null slots in old. Slot 0 is null from
  // the start and is passed over, so two spares go in. The later file has three levels, so it uses
  // up both and needs one more.
  for (auto& level : old->levels) {
    if (level) reused.spareLevels.push_back(std::move(level));
  }
  reused.ParseLevelFile(path);
  EXPECT_TRUE(reused.spareLevels.empty());  // both were built again

  // Must hold before the loop, which indexes both lists up to the fresh count.
  ASSERT_EQ(reused.LevelCount(), fresh.LevelCount());
  for (int k = 1; k <= fresh.LevelCount(); ++k) {
    SCOPED_TRACE(k);
    const CLevel& a = *fresh.levels[static_cast<size_t>(k)];
    const CLevel& b = *reused.levels[static_cast<size_t>(k)];
    EXPECT_EQ(b.cells, a.cells);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.manPos, a.manPos);
    EXPECT_EQ(b.firstLine, a.firstLine);
    EXPECT_EQ(b.lastLine, a.lastLine);
    EXPECT_EQ(b.levelNumber, a.levelNumber);
    EXPECT_EQ(b.mouse, a.mouse);
    EXPECT_EQ(b.title, a.title);
    EXPECT_EQ(b.author, a.author);
    EXPECT_EQ(b.men, a.men);
  }
}

}  // namespace
