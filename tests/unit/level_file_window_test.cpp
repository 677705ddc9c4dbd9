// Level file parsing where the reader's buffer ends inside the text: a row, a line end,
// a tab, a control byte or an overlong line split across two windows must parse exactly
// as the same text read in one window.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "levels/level_file.h"
#include "levels_test_util.h"

namespace {

using levels_test::TempDir;

// Everything the parse tells about a file, with line numbers counted from firstLine.
std::string Describe(const CLevelFile& file, int32_t firstLine) {
  // Line numbers are printed relative to firstLine, so a padded file described with its padding's
  // line count gives the same text as the bare file described with 0.
  auto line = [firstLine](int32_t n) { return std::to_string(n - firstLine); };
  std::string out = "title=" + file.title + " author=" + file.author +
                    " mouse=" + std::to_string(file.mouse) + " binary=" +
                    std::to_string(file.binary) + " unreadable=" +
                    std::to_string(file.unreadable) + "\n";
  // Slot 0 is skipped: levels are numbered from 1.
  for (size_t k = 1; k < file.levels.size(); ++k) {
    const CLevel* level = file.levels[k].get();
    // An empty slot still gets its own line, so a level lost in only one of the two parses shows
    // up as a difference.
    if (level == nullptr) {
      out += "level " + std::to_string(k) + " none\n";
      continue;
    }
    out += "level " + std::to_string(level->levelNumber) + " lines " + line(level->firstLine) +
           "-" + line(level->lastLine) + " " + std::to_string(level->width) + "x" +
           std::to_string(level->height) + " man " + std::to_string(level->manPos) + " men";
    for (int32_t man : level->men) out += " " + std::to_string(man);
    out += " mouse=" + std::to_string(level->mouse) + " title=" + level->title +
           " author=" + level->author + "\n";
    for (int32_t y = 0; y < level->height; ++y) {
      for (int32_t x = 0; x < level->width; ++x) {
        const uint8_t cell = level->cells[static_cast<size_t>(y * level->width + x)];
        // Wall bits and the bits from 5 up both go into the letter, so cells that differ in either
        // can print differently; bits outside these do not show.
        out += cell == kFrame ? '~' : static_cast<char>('A' + (cell & kWallMask) + (cell >> 5) * 4);
      }
      out += "\n";
    }
  }
  for (const DroppedBlock& block : file.dropped) {
    // A longLine of 0 means no overlong line and must not go through line(): with 6553 padding
    // lines it would print -6553 and differ from the unpadded parse.
    out += "dropped lines " + line(block.firstLine) + "-" + line(block.lastLine) + " rows " +
           std::to_string(block.rows) + " longest " + std::to_string(block.longestRow) +
           " long line " + (block.longLine == 0 ? "none" : line(block.longLine)) + "\n";
  }
  return out;
}

// Comment lines of 10 bytes, then one shorter line: length bytes, no row, no metadata.
std::string Padding(size_t length, int32_t* lines) {
  std::string pad;
  *lines = 0;
  // The subtraction is unsigned but cannot wrap, since 10 bytes are added only while at least 10
  // are missing.
  while (length - pad.size() >= 10) {
    pad += "; padding\n";
    ++*lines;
  }
  // For length 65528, 6552 full lines leave 8 bytes: seven semicolons and the line feed, 6553
  // lines in all. A remainder of 1 gives a bare line feed, which still counts as a line.
  if (pad.size() < length) {
    pad += std::string(length - pad.size() - 1, ';') + "\n";
    ++*lines;
  }
  return pad;
}

TEST(ParseLevelFileWindowTest, SplitAnywhereParsesAsInOneWindow) {
  // This has to match the reader's buffer size; with another value the window end would miss the
  // text and the comparisons would pass without testing a split.
  constexpr int64_t kWindow = 64 * 1024;
  ParseLimits limits;
  limits.lineBytes = 24;
  limits.blockBytes = 400;
  limits.metadataLine = 20;
  const std::string a = "#####\n#@$.#\n#####\n";
  struct Case {
    const char* name;
    std::string text;
    size_t edge;  // the byte of text placed around the window end
  };
  // The texts with a NUL pass their length explicitly, because a plain literal would end at the
  // NUL. In an edge such as 18 + 24, 18 is where the long row starts and 24 is limits.lineBytes.
  const std::vector<Case> cases = {
      {"LF rows", a + "\n" + a, 5},
      {"CR LF rows", "#####\r\n#@$.#\r\n#####\r\n\r\n#####\r\n#@$.#\r\n#####\r\n", 5},
      {"CR LF, LF next window", "#####\r\n#@$.#\r\n#####\r\n", 13},
      {"lone CRs, an empty line between blocks", "#####\r#@$.#\r#####\r\r#####\r#+$#\r#####", 18},
      {"tab margins", "\t#####\n\t#@$.#\n\t#####\n", 0},
      {"tab inside a row", "#####\n#@\t#\n#.$######\n", 8},
      {"control byte on a comment", "; \x01 x\n" + a + "; end\n", 2},
      {"NUL in a row, file ends in the level", std::string("#####\n#@\0.#\n#####\n", 18), 8},
      {"NUL in a row, text after", std::string("#####\n#@\0.#\n#####\nx\n", 20), 8},
      {"row cut at keep", a + "#@ $.###########################\n" + a, 18 + 24},
      {"row cut at keep, tab in the rest", "#####\n#@$.               \t#\n#####\n", 6 + 24},
      {"cut tail ends the block", "#####\n#@$.#\n#####                   x\n" + a, 12 + 24},
      {"block past blockBytes", a + "#\n#\n#\n#\n#\n#\n#\n#\n#\n#\n#\n#\n" + a, 20},
      {"metadata, CR LF", "Title: one\r\nAuthor: me\r\n" + a + "Title: two\r\nMouse: off\r\n", 6},
      {"metadata past its limit", "Title: a title of thirty bytes\n" + a + "Title: t\n", 20},
      {"last row without line end", "#####\r\n#@$.#\r\n#####", 18},
      {"CR last byte of the file", "#####\r#@$.#\r#####\r", 17},
  };
  TempDir dir;
  for (const Case& c : cases) {
    CLevelFile whole;
    // Unpadded, the text is far shorter than a window, so this parse never meets a window end and
    // serves as the reference.
    whole.ParseLevelFile(dir.Write("whole.txt", c.text), limits);
    const std::string expected = Describe(whole, 0);
    // A text that yields nothing would compare equal at every shift and prove nothing.
    ASSERT_FALSE(whole.levels.empty() && whole.dropped.empty()) << c.name;
    for (int64_t shift = -3; shift <= 3; ++shift) {
      SCOPED_TRACE(std::string(c.name) + ", edge at window end " + std::to_string(shift));
      int32_t padLines = 0;
      // This puts text[edge] at file offset kWindow + shift. With edge 5 on the CR of a CR LF,
      // shift 0 makes the CR the first byte of the second window, and shift -1 leaves it last in
      // the first window with its LF in the next.
      const std::string pad = Padding(static_cast<size_t>(kWindow + shift) - c.edge, &padLines);
      CLevelFile split;
      split.ParseLevelFile(dir.Write("split.txt", pad + c.text), limits);
      EXPECT_EQ(Describe(split, padLines), expected);
      // Describe leaves the digest out, so it is checked here, for validity only.
      EXPECT_TRUE(split.digest.Valid());
    }
  }
}

}  // namespace
