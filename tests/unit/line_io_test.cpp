// Line input and output: ReadLine, WriteLine, TrimRight, TrimLeft, MakeUpper.
#include "levels/line_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "levels_test_util.h"
#include "platform/file.h"
#include "support/memory_tree.h"

namespace {

using levels_test::TempDir;
using levels_test::Visible;

// One call's outcome. ReadAll hands the same string to ReadLine over and over, so line is a copy
// that later calls cannot change.
struct ReadResult {
  std::string line;
  bool control = false;
  int64_t position = 0;  // file position after the call
};

// Reads the whole file with ReadLine, one result per call, until position == length.
std::vector<ReadResult> ReadAll(const std::string& path) {
  std::vector<ReadResult> results;
  InputFile file;
  EXPECT_TRUE(file.Open(path));
  std::string line = "stale text";  // ReadLine must empty it first
  // The loop goes by position because the return value of ReadLine is the control flag, not an
  // end-of-file sign. A file of length 0 therefore gives no results at all.
  while (file.Position() < file.Length()) {
    ReadResult r;
    r.control = ReadLine(file, line);
    r.line = line;
    r.position = file.Position();
    results.push_back(r);
    // A reader that stops advancing before the end would keep this loop going forever. The bound
    // turns that into a test failure, and it also limits inputs to 100000 lines.
    if (results.size() > 100000) {
      ADD_FAILURE() << "ReadLine does not advance";
      break;
    }
  }
  return results;
}

// The InputFile lives inside ReadAll, so it is gone before dir removes the folder. Text with NUL
// bytes must come as a std::string built with its length, as a plain literal would be cut at the
// first NUL.
std::vector<ReadResult> ReadAllText(const std::string& text) {
  TempDir dir;
  return ReadAll(dir.Write("input.txt", text));
}

// Drops flags and positions so that a whole list can be compared in one assertion, which checks
// the number of lines at the same time.
std::vector<std::string> LinesOf(const std::vector<ReadResult>& results) {
  std::vector<std::string> lines;
  for (const ReadResult& r : results) lines.push_back(r.line);
  return lines;
}

// ---------------------------------------------------------------------------
// Line ends.

struct LineEndCase {
  const char* name;
  std::string text;
  // Needs as many entries as positions, since the test uses one index for both.
  std::vector<std::string> lines;
  std::vector<int64_t> positions;  // position after each call
};

// A CR takes the next byte with it only if that byte is LF. In "\r\r\n" the first CR ends an empty
// line at 1 and the second pairs with the LF, ending at 3. In "ab\n\rcd" the LF ends at 3 and the
// CR then makes an empty line ending at 4.
TEST(ReadLineTest, LineEndTable) {
  const std::vector<LineEndCase> cases = {
      {"CR LF then unterminated", "ab\r\ncd", {"ab", "cd"}, {4, 6}},
      {"CR then LF", "ab\rcd\n", {"ab", "cd"}, {3, 6}},
      {"LF then CR", "ab\n\rcd", {"ab", "", "cd"}, {3, 4, 6}},
      {"lone CR at the end", "ab\r", {"ab"}, {3}},
      {"only CR", "\r", {""}, {1}},
      {"only LF", "\n", {""}, {1}},
      {"only CR LF", "\r\n", {""}, {2}},
      {"CR CR LF", "\r\r\n", {"", ""}, {1, 3}},
      {"LF LF", "\n\n", {"", ""}, {1, 2}},
      {"CR LF CR LF", "a\r\n\r\nb", {"a", "", "b"}, {3, 5, 6}},
      {"LF CR LF", "a\n\r\nb", {"a", "", "b"}, {2, 4, 5}},
      {"no line end", "abc", {"abc"}, {3}},
      {"mixed", "1\n2\r\n3\r4", {"1", "2", "3", "4"}, {2, 5, 7, 8}},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ReadResult> results = ReadAllText(c.text);
    // Must be an ASSERT: with a wrong number of lines the loop below could index past the end of
    // positions.
    ASSERT_EQ(LinesOf(results), c.lines);
    for (size_t k = 0; k < results.size(); ++k) {
      EXPECT_EQ(results[k].position, c.positions[k]) << "call " << k;
      EXPECT_FALSE(results[k].control);
    }
  }
}

// ReadAll never calls ReadLine on an empty file, so the call is made directly here. It must still
// empty the old text and leave the position at 0.
TEST(ReadLineTest, EmptyFileGivesNoLine) {
  TempDir dir;
  InputFile file;
  ASSERT_TRUE(file.Open(dir.Write("empty.txt", "")));
  std::string line = "old";
  EXPECT_FALSE(ReadLine(file, line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(file.Position(), 0);
}

// The LF at the end of "abc\n" closes the only line and does not open an empty one: the position
// is already 4, the file length. A further call is harmless and reports no control byte.
TEST(ReadLineTest, AtEndReturnsEmptyAndKeepsPosition) {
  TempDir dir;
  InputFile file;
  ASSERT_TRUE(file.Open(dir.Write("a.txt", "abc\n")));
  std::string line;
  EXPECT_FALSE(ReadLine(file, line));
  EXPECT_EQ(line, "abc");
  EXPECT_EQ(file.Position(), 4);
  line = "keep?";
  EXPECT_FALSE(ReadLine(file, line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(file.Position(), 4);
}

// A CR LF pair whose CR is the 256th byte read is still one line end.
TEST(ReadLineTest, CrLfSplitAtWindowBoundary) {
  // The 255 letters fill offsets 0 to 254, the CR is at 255 and the LF at 256, so the line ends at
  // 257. An LF left behind would show up as an extra empty line. "next" and its CR LF add 6,
  // giving 263.
  const std::string first(255, 'a');
  std::vector<ReadResult> results = ReadAllText(first + "\r\nnext\r\n");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].line, first);
  EXPECT_EQ(results[0].position, 257);
  EXPECT_EQ(results[1].line, "next");
  EXPECT_EQ(results[1].position, 263);
}

TEST(ReadLineTest, CrLfSplitAtSecondWindowBoundary) {
  // The first window takes 256 line bytes; the second holds 255 more and the CR.
  const std::string first(511, 'b');
  std::vector<ReadResult> results = ReadAllText(first + "\r\nz");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].line, first);
  EXPECT_EQ(results[0].position, 513);
  EXPECT_EQ(results[1].line, "z");
}

TEST(ReadLineTest, CrLfSplitAtBoundaryOfLaterLine) {
  // The second line starts at 10, so its CR is the 256th byte of its first read.
  const std::string second(255, 'c');
  std::vector<ReadResult> results = ReadAllText("123456789\n" + second + "\r\nend");
  ASSERT_EQ(LinesOf(results), (std::vector<std::string>{"123456789", second, "end"}));
  // Start 10, plus 255 letters, plus 2 bytes for the CR LF.
  EXPECT_EQ(results[1].position, 10 + 257);
}

// Telling a lone CR from a CR LF takes a look at the next byte, here 'x'. That byte must not be
// used up: the position stays at 256 and the next line still begins with it.
TEST(ReadLineTest, LoneCrAtWindowBoundary) {
  const std::string first(255, 'a');
  std::vector<ReadResult> results = ReadAllText(first + "\rxy");
  ASSERT_EQ(LinesOf(results), (std::vector<std::string>{first, "xy"}));
  EXPECT_EQ(results[0].position, 256);
}

// The byte after the boundary is again a CR, not an LF, so it is a line end of its own and gives
// an empty line from 256 to 257.
TEST(ReadLineTest, CrAtBoundaryThenCr) {
  const std::string first(255, 'a');
  std::vector<ReadResult> results = ReadAllText(first + "\r\rq");
  ASSERT_EQ(LinesOf(results), (std::vector<std::string>{first, "", "q"}));
  EXPECT_EQ(results[0].position, 256);
  EXPECT_EQ(results[1].position, 257);
}

TEST(ReadLineTest, CrAsLastByteOfFinalWindow) {
  // 256 bytes in all: one final read, the CR its last byte: a line end of length 1.
  const std::string first(255, 'a');
  std::vector<ReadResult> results = ReadAllText(first + "\r");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].line, first);
  EXPECT_EQ(results[0].position, 256);
}

TEST(ReadLineTest, CrLfAtEveryOffsetAroundTheWindow) {
  // Line lengths up to 800, every one near a multiple of 256, with each line end, followed by a second line:
  // the split points of the window fall everywhere relative to the line end.
  const std::vector<std::string> ends = {"\n", "\r\n", "\r"};
  TempDir dir;
  for (const std::string& end : ends) {
    // Steps by 1 close to a multiple of 256 and by 9 elsewhere to save time. From 12 the steps of
    // 9 reach 246, then each length from 246 to 268 is tried before the wide steps start again.
    for (size_t length = 0; length <= 800; length += (length % 256 < 12 || length % 256 > 244) ? 1 : 9) {
      SCOPED_TRACE("length " + std::to_string(length) + " end " + Visible(end));
      std::string first(length, 'x');
      // The changing letters make lost, repeated or swapped pieces visible even when the length
      // comes out right.
      for (size_t k = 0; k < length; k += 7) first[k] = static_cast<char>('a' + k % 26);
      std::string text = first + end + "tail" + end;
      InputFile file;
      // Each round overwrites the same file. The InputFile of the round before has already gone
      // out of scope.
      ASSERT_TRUE(file.Open(dir.Write("t.txt", text)));
      std::string line;
      EXPECT_FALSE(ReadLine(file, line));
      ASSERT_EQ(line, first);
      // Stops the test on a mismatch, because a wrong position would make the checks of the second
      // line meaningless.
      ASSERT_EQ(file.Position(), static_cast<int64_t>(length + end.size()));
      EXPECT_FALSE(ReadLine(file, line));
      ASSERT_EQ(line, "tail");
      ASSERT_EQ(file.Position(), file.Length());
    }
  }
}

TEST(ReadLineTest, ThousandByteLineWithoutLineEnd) {
  std::string text(1000, 'k');
  for (size_t k = 0; k < text.size(); k += 13) text[k] = '#';
  std::vector<ReadResult> results = ReadAllText(text);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].line, text);
  EXPECT_EQ(results[0].position, 1000);
  EXPECT_FALSE(results[0].control);
}

TEST(ReadLineTest, ThousandByteLinesInSequence) {
  std::string a(1000, 'a');
  std::string b(1000, 'b');
  std::vector<ReadResult> results = ReadAllText(a + "\r\n" + b + "\n");
  ASSERT_EQ(LinesOf(results), (std::vector<std::string>{a, b}));
  EXPECT_EQ(results[0].position, 1002);
  EXPECT_EQ(results[1].position, 2003);
}

TEST(ReadLineTest, SeveralMegabyteLineWithoutLineEnd) {
  const size_t size = 5u * 1024 * 1024 + 17;
  std::string text(size, '-');
  // 4099 is 16 * 256 + 3, so each mark sits 3 bytes further along within its 256-byte block than
  // the one before, and pieces put together in the wrong order do not match.
  for (size_t k = 0; k < size; k += 4099) text[k] = static_cast<char>('A' + k % 26);
  std::vector<ReadResult> results = ReadAllText(text);
  ASSERT_EQ(results.size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure reports the size instead of printing megabytes
  // of text.
  EXPECT_TRUE(results[0].line == text) << "line of " << results[0].line.size() << " bytes";
  EXPECT_EQ(results[0].position, static_cast<int64_t>(size));
  EXPECT_FALSE(results[0].control);
}

TEST(ReadLineTest, SeveralMegabyteLineThenShortLine) {
  const size_t size = 3u * 1024 * 1024;
  std::string text(size, '#');
  text[size - 1] = '\x1A';  // control byte at the very end of the long line
  std::vector<ReadResult> results = ReadAllText(text + "\r\nshort");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].line.size(), size);
  EXPECT_TRUE(results[0].control);
  EXPECT_EQ(results[0].position, static_cast<int64_t>(size + 2));
  EXPECT_EQ(results[1].line, "short");
  EXPECT_FALSE(results[1].control);
}

// The lines get shorter, 300 then 2 then 0 bytes, so text left over from an earlier call would be
// seen.
TEST(ReadLineTest, LineStringIsReusedAndEmptiedFirst) {
  TempDir dir;
  InputFile file;
  ASSERT_TRUE(file.Open(dir.Write("r.txt", std::string(300, 'l') + "\nab\n\n")));
  std::string line;
  ReadLine(file, line);
  EXPECT_EQ(line.size(), 300u);
  ReadLine(file, line);
  EXPECT_EQ(line, "ab");
  ReadLine(file, line);
  EXPECT_EQ(line, "");
}

// ---------------------------------------------------------------------------
// Tabs.

TEST(ReadLineTest, TabExpansionTable) {
  struct Case {
    std::string raw;
    std::string expanded;
  };
  // A tab fills up to the next multiple of 8 columns and gives at least one space. After "a" it
  // adds 7, after seven letters 1, and after eight letters a full 8. In "1234567\t\t8" the two
  // tabs add 1 and 8, so 9 spaces.
  const std::vector<Case> cases = {
      {"a\tb", "a       b"},
      {"\t", "        "},
      {"abcdefg\tx", "abcdefg x"},
      {"abcdefgh\tx", "abcdefgh        x"},
      {"\t\t", std::string(16, ' ')},
      {"\t#", std::string(8, ' ') + "#"},
      {"ab\tcd\te", "ab      cd      e"},
      {"1234567\t\t8", "1234567         8"},
      {"#\t ", "#        "},
      {"no tabs", "no tabs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.raw));
    std::vector<ReadResult> results = ReadAllText(c.raw + "\n");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].line, c.expanded);
    EXPECT_FALSE(results[0].control);
    // The seek counts the raw bytes, not the expanded ones.
    EXPECT_EQ(results[0].position, static_cast<int64_t>(c.raw.size() + 1));
  }
}

// The first line is 6 raw bytes with its CR LF but 25 characters once expanded. A position taken
// from the expanded length would skip the second line.
TEST(ReadLineTest, TabsExpandedAfterTheSeek) {
  std::vector<ReadResult> results = ReadAllText("\t\t\tx\r\n\ty");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].line, std::string(24, ' ') + "x");
  EXPECT_EQ(results[0].position, 6);
  EXPECT_EQ(results[1].line, std::string(8, ' ') + "y");
  EXPECT_EQ(results[1].position, 8);
}

TEST(ReadLineTest, TabsInLongLine) {
  std::string raw;
  std::string expanded;
  for (int k = 0; k < 200; ++k) {
    // Each group is 4 raw bytes and 8 columns: the tab at column 3 adds 5 spaces. The 800 raw
    // bytes become 1600 characters, while the position ends at 801.
    raw += "abc\t";
    expanded += "abc     ";
  }
  std::vector<ReadResult> results = ReadAllText(raw + "\n");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].line, expanded);
  EXPECT_EQ(results[0].position, static_cast<int64_t>(raw.size() + 1));
}

// ---------------------------------------------------------------------------
// Control bytes.

TEST(ReadLineTest, ControlByteTableForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    // These two end a line, so they could not stand between "a" and "b".
    if (b == '\n' || b == '\r') continue;
    SCOPED_TRACE("byte " + std::to_string(b));
    std::string text = "a";
    text.push_back(static_cast<char>(b));
    text += "b\n";
    std::vector<ReadResult> results = ReadAllText(text);
    ASSERT_EQ(results.size(), 1u);
    // Bytes below 0x20 count as control bytes, except tab, 0x07, 0x08 and 0x0C.
    const bool expected = b < 0x20 && b != 0x09 && b != 0x07 && b != 0x08 && b != 0x0C;
    EXPECT_EQ(results[0].control, expected);
    // A tab is replaced by spaces, so the raw byte is not expected back.
    if (b != '\t') {
      std::string line = "a";
      line.push_back(static_cast<char>(b));
      line += "b";
      EXPECT_EQ(results[0].line, line);  // the byte stays in the line
    }
  }
}

TEST(ReadLineTest, ControlBytesTable) {
  struct Case {
    std::string text;
    bool control;
  };
  // The NUL cases give an explicit length because the literal would otherwise end at the NUL. The
  // last case guards against comparing as signed char, where 0x80 and above would be negative and
  // so count as below 0x20.
  const std::vector<Case> cases = {
      {std::string("x\x1Ay"), true},
      {std::string("x\x1By"), true},
      {std::string("x\x0By"), true},
      {std::string("x\0y", 3), true},
      {std::string("\0", 1), true},
      {std::string("plain text #$@"), false},
      {std::string("\t\x07\x08\x0C"), false},
      {std::string("\x7F\x80\xE4\xFF"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Visible(c.text));
    std::vector<ReadResult> results = ReadAllText(c.text + "\r\n");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].control, c.control);
  }
}

// The flag starts afresh with each call, so the 0x1A in the second line does not mark the third.
// The CR and LF that end a line do not set it, and a last line without a line end is tested too.
TEST(ReadLineTest, OnlyTheLineItselfIsTested) {
  std::vector<ReadResult> results = ReadAllText("clean\n\x1A\nclean again\r\n\x01");
  ASSERT_EQ(results.size(), 4u);
  EXPECT_FALSE(results[0].control);
  EXPECT_TRUE(results[1].control);
  EXPECT_FALSE(results[2].control);
  EXPECT_TRUE(results[3].control);
}

TEST(ReadLineTest, ControlByteBeforeSplitCr) {
  // The control byte sits right before a CR that ends the first window.
  std::string first(254, 'a');
  first.push_back('\x1A');
  std::vector<ReadResult> results = ReadAllText(first + "\r\nok");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].line, first);
  EXPECT_TRUE(results[0].control);
  EXPECT_FALSE(results[1].control);
}

TEST(ReadLineTest, NulBytesStayInTheLine) {
  // The length 5 keeps both embedded NULs in the string.
  const std::string raw("#\0@\0#", 5);
  std::vector<ReadResult> results = ReadAllText(raw + "\n");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].line, raw);
  EXPECT_TRUE(results[0].control);
}

// ---------------------------------------------------------------------------
// Failure: the file shrinks under the reader (the file layer then ends the file).

TEST(ReadLineTest, FileShrinkingDuringReadEndsQuietly) {
  TempDir dir;
  // With its LF this line ends at 65501, just 35 bytes short of 64 KiB, so the second line begins
  // inside the buffered part and runs on beyond it.
  const std::string first(65500, 'a');
  const std::string second(1000, 'b');
  const std::string path = dir.Write("shrink.txt", first + "\n" + second + "\n");
  InputFile file;
  ASSERT_TRUE(file.Open(path));
  std::string line;
  EXPECT_FALSE(ReadLine(file, line));
  ASSERT_EQ(line, first);
  // The reader has buffered the first 64 KiB; cut the file before the second line.
  ASSERT_EQ(::truncate(path.c_str(), 65501), 0);
  EXPECT_FALSE(ReadLine(file, line));
  // How much of the second line survives is left open: up to 35 of its bytes may already be
  // buffered. Whatever comes back must be made of 'b' only and be no longer than the original
  // line.
  EXPECT_LE(line.size(), second.size());
  EXPECT_EQ(line, std::string(line.size(), 'b'));
  EXPECT_LE(file.Position(), file.Length());
  // Whatever the reader did, the caller's loop ends.
  int calls = 0;
  while (file.Position() < file.Length() && calls < 10) {
    ReadLine(file, line);
    ++calls;
  }
  EXPECT_LT(calls, 10);
  EXPECT_FALSE(ReadLine(file, line));
  EXPECT_EQ(line, "");
}

TEST(ReadLineTest, LineCutByAFailedReadHasItsTabsExpanded) {
  // The row a copy of the cut line gives when read back must be the row the reader gave.
  MemoryTree tree;
  tree.AddFile("cut.txt", "#####\n\t#@ $.#\n#####\n");
  // The second line starts at offset 6, so the tab, '#', '@' and the space at 6 to 9 can be read
  // and the '$' at 10 cannot.
  tree.FailReadsFrom("cut.txt", 10);  // within "\t#@ $.#"
  // Stands before Open so that cut.txt is looked up in the tree. By order of declaration, file is
  // destroyed first, then this object, then the tree it refers to.
  ScopedPlatform use(tree);
  InputFile file;
  ASSERT_TRUE(file.Open("cut.txt"));
  std::string line;
  ReadLine(file, line);
  EXPECT_EQ(line, "#####");
  ReadLine(file, line);
  EXPECT_TRUE(file.ReadFailed());
  EXPECT_EQ(line, "        #@ ");
  // After the failed read the position equals the length, so a loop of the kind used in ReadAll
  // ends instead of trying again.
  EXPECT_EQ(file.Position(), file.Length());
}

// ---------------------------------------------------------------------------
// WriteLine.

TEST(WriteLineTest, WritesCrLfAfterEveryLine) {
  TempDir dir;
  const std::string path = dir.path() + "/out.txt";
  {
    // The inner scope destroys the OutputFile before the file is read back, and the ASSERT on
    // Close stops the test if the output could not be completed.
    OutputFile out;
    ASSERT_TRUE(out.Create(path));
    WriteLine(out, "");
    WriteLine(out, "abc");
    WriteLine(out, "x\ty");
    WriteLine(out, std::string("n\0n", 3));
    ASSERT_TRUE(out.Close());
  }
  // The length 17 covers the NUL: 2 bytes for the empty line and 5 for each of the other three.
  // The tab is written as it is, not expanded.
  EXPECT_EQ(levels_test::ReadAllBytes(path), std::string("\r\nabc\r\nx\ty\r\nn\0n\r\n", 17));
}

TEST(WriteLineTest, EmptyLineIsExactlyCrLf) {
  TempDir dir;
  const std::string path = dir.path() + "/empty.txt";
  {
    OutputFile out;
    ASSERT_TRUE(out.Create(path));
    WriteLine(out, "");
    ASSERT_TRUE(out.Close());
  }
  EXPECT_EQ(levels_test::ReadAllBytes(path), "\r\n");
}

TEST(WriteLineTest, RoundTripThroughReadLine) {
  TempDir dir;
  const std::string path = dir.path() + "/round.txt";
  // None of these lines holds a tab, since ReadLine would expand it and the result would differ.
  // The 700-byte line makes the trip cross several 256-byte windows.
  const std::vector<std::string> lines = {"#####", "", "#@$.#", std::string(700, '='), "Title: x"};
  {
    OutputFile out;
    ASSERT_TRUE(out.Create(path));
    for (const std::string& line : lines) WriteLine(out, line);
    ASSERT_TRUE(out.Close());
  }
  EXPECT_EQ(LinesOf(ReadAll(path)), lines);
}

// ---------------------------------------------------------------------------
// TrimRight, TrimLeft, MakeUpper.

struct StringCase {
  std::string in;
  std::string out;
};

// Only spaces are removed from the end. A tab there stays and also shields the space before it, so
// "## \t" is unchanged, and a NUL counts as an ordinary character.
TEST(TrimRightTest, Table) {
  const std::vector<StringCase> cases = {
      {"##  ", "##"},        {"##--", "##--"},   {"## \t", "## \t"}, {"   ", ""},
      {"", ""},              {" a b ", " a b"},  {"x", "x"},         {"#=_ ", "#=_"},
      {std::string("a\0 ", 3), std::string("a\0", 2)},
  };
  for (const StringCase& c : cases) {
    std::string s = c.in;
    TrimRight(s);
    EXPECT_EQ(s, c.out) << Visible(c.in);
  }
}

// Unlike TrimRight, this removes tabs as well as spaces. Anything else stops it, even an LF, so
// "\n x" keeps its space.
TEST(TrimLeftTest, Table) {
  const std::vector<StringCase> cases = {
      {" \t x ", "x "}, {"\t\t", ""}, {"", ""}, {"x", "x"}, {"  -x", "-x"}, {"\n x", "\n x"},
  };
  for (const StringCase& c : cases) {
    // A copy, because the function changes its argument in place and the table is const.
    std::string s = c.in;
    TrimLeft(s);
    EXPECT_EQ(s, c.out) << Visible(c.in);
  }
}

// Only 'a' to 'z' change. The table includes the neighbours '`' and '{' to catch a range that is
// off by one, and bytes above 0x7F, which must not depend on a locale.
TEST(MakeUpperTest, Table) {
  const std::vector<StringCase> cases = {
      {"Mouse: on", "MOUSE: ON"},
      {"\xE4\xF6z", "\xE4\xF6Z"},
      {"", ""},
      {"az{`@AZ09", "AZ{`@AZ09"},
  };
  for (const StringCase& c : cases) {
    std::string s = c.in;
    MakeUpper(s);
    EXPECT_EQ(s, c.out) << Visible(c.in);
  }
}

TEST(MakeUpperTest, EveryByte) {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  MakeUpper(s);
  for (int b = 0; b < 256; ++b) {
    const int expected = (b >= 'a' && b <= 'z') ? b - 0x20 : b;
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // never equal the expected value.
    EXPECT_EQ(static_cast<unsigned char>(s[static_cast<size_t>(b)]), expected) << b;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ReadLineView: the same lines, control flags, positions and rest bytes as ReadLine with
// keep and rest, when the edge of a case (a line end, a tab, a control byte, the keep
// limit) falls just before, on or after the end of the reader's first 64 KiB window.

namespace {

struct ReadEvent {
  std::string line;
  bool control = false;
  int64_t position = 0;
  std::string rest;  // the bytes handed to rest for this line

  bool operator==(const ReadEvent&) const = default;
};

// Joins the pieces, so the two readers may hand over the same bytes in different portions and
// still compare equal.
struct CollectRest final : LineRest {
  std::string bytes;
  void Take(std::string_view more) override { bytes.append(more); }
};

// Runs one of the two readers over the file and records both in the same form, so that the results
// can be compared entry by entry. The cap on events ends the loop if the position stalls.
std::vector<ReadEvent> ReadEvents(const std::string& path, size_t keep, bool view) {
  std::vector<ReadEvent> events;
  InputFile file;
  EXPECT_TRUE(file.Open(path));
  std::string line;
  std::string scratch;
  while (file.Position() < file.Length() && events.size() < 100000) {
    ReadEvent e;
    // New for each line, so the bytes of one line never mix with those of the next.
    CollectRest rest;
    if (view) {
      std::string_view got;
      e.control = ReadLineView(file, scratch, keep, rest, &got);
      // The view does not own its bytes, so they are copied before the next call can reuse the
      // memory behind it.
      e.line = std::string(got);
    } else {
      e.control = ReadLine(file, line, keep, [&rest](std::string_view b) { rest.Take(b); });
      e.line = line;
    }
    e.position = file.Position();
    e.rest = rest.bytes;
    events.push_back(e);
  }
  return events;
}

// Lines of 10 bytes, then one shorter line, length bytes in all.
std::string Padding(size_t length) {
  std::string pad;
  while (length - pad.size() >= 10) pad += "pad pad p\n";
  // Fills what is left, 1 to 9 bytes, and still ends in LF so that the case text begins a new
  // line. For a length of 65533 there are 6553 full lines and 3 bytes left, which become "pp\n".
  if (pad.size() < length) pad += std::string(length - pad.size() - 1, 'p') + "\n";
  return pad;
}

}  // namespace

TEST(ReadLineViewTest, SameAsReadLineAroundTheWindowEnd) {
  constexpr int64_t kWindow = 64 * 1024;
  // The case texts depend on this value: with edge 16 the marked byte is the first one past the
  // limit.
  constexpr size_t kKeep = 16;
  struct Case {
    const char* name;
    std::string text;
    size_t edge;  // the byte of text placed around the window end
  };
  const std::vector<Case> cases = {
      {"LF", "abc\ndef\n", 3},
      {"CR LF", "abc\r\ndef\r\n", 3},
      {"lone CRs", "abc\rdef\r\rg", 3},
      {"CR LF, then an empty line", "abc\r\n\r\nx\n", 4},
      {"tabs", "a\tb\tc\n\tx\n", 1},
      {"control bytes", std::string("x\x01y\nz\0w\r\n", 10), 1},
      {"line past keep", "0123456789abcdefghijKLMN\r\nshort\n", 16},
      {"line end of a line past keep", "0123456789abcdefghijKLMN\r\nshort\n", 24},
      {"tab past keep", "0123456789abcdef\tgh\x02\n", 16},
      {"line of exactly keep bytes", "0123456789abcdef\nz\n", 16},
      {"last line without end", "abc\r\ndef", 7},
      {"CR last byte of the file", "abc\r", 3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // Moves the edge byte from 4 bytes before the first offset after the window to 4 bytes beyond
    // it.
    for (int64_t shift = -4; shift <= 4; ++shift) {
      SCOPED_TRACE(std::string(c.name) + ", edge at window end " + std::to_string(shift));
      // Puts text[edge] at offset 65536 + shift. For "LF" with shift 0 the padding is 65533 bytes,
      // "abc" fills the last 3 bytes of the window and the LF is the first byte after it. With
      // shift -1 the LF is the last byte inside.
      const size_t start = static_cast<size_t>(kWindow + shift) - c.edge;
      const std::string path = dir.Write("t.txt", Padding(start) + c.text);
      // ReadLine serves as the reference, so this test shows only that the two agree. What the
      // lines should be is settled by the ReadLine tests above.
      const std::vector<ReadEvent> expected = ReadEvents(path, kKeep, false);
      const std::vector<ReadEvent> got = ReadEvents(path, kKeep, true);
      // Both lists are indexed together below, so a difference in size must stop the test here.
      ASSERT_EQ(got.size(), expected.size());
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].line, expected[k].line) << "line " << k;
        EXPECT_EQ(got[k].control, expected[k].control) << "line " << k;
        EXPECT_EQ(got[k].position, expected[k].position) << "line " << k;
        EXPECT_EQ(got[k].rest, expected[k].rest) << "line " << k;
      }
    }
  }
}
