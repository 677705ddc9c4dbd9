// The HTML page writer: written whole or not at all, drawings under the cap and read back
// only from unchanged files, every text from input escaped. The browser test loads real
// pages; these cases pin what the writer decides.
#include "report/html_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "levels/level_file.h"
#include "levels_test_util.h"
#include "report/report_words.h"

namespace {

using levels_test::Count;
using levels_test::JoinLines;
using levels_test::ReadAllBytes;
using levels_test::TempDir;

// One small drawing shared by most of the tests, with a single box, so a test can edit that box by
// searching for '$'.
const std::vector<std::string> kLevel = {"#######", "#@ $ .#", "#######"};

// A model over level files written into a folder: each file is parsed as the run would,
// giving its digest and the lines of its levels.
class PageFixture {
 public:
  // Returns the file's index, which is valid for both model_.files and levels_, as the two grow
  // together. The digest is taken from the text as written here, so a test that edits or removes
  // the file afterwards leaves the model describing the earlier content.
  int32_t AddFile(const std::string& name, const std::string& text, bool reference = false) {
    PageFile file;
    file.path = dir_.Write(name, text);
    file.reference = reference;
    CLevelFile parsed;
    parsed.ParseLevelFile(file.path);
    file.levels = parsed.LevelCount();
    file.digest = parsed.digest;
    model_.files.push_back(file);
    levels_.emplace_back();
    // Level numbers start at 1, and parsed.levels is indexed by that number, while levels_ stores
    // the same levels from position 0.
    for (int k = 1; k <= parsed.LevelCount(); ++k) {
      const CLevel& l = *parsed.levels[static_cast<size_t>(k)];
      levels_.back().push_back(
          {static_cast<int32_t>(model_.files.size() - 1), k, l.firstLine, l.lastLine});
    }
    return static_cast<int32_t>(model_.files.size() - 1);
  }
  // n levels of the same drawing, one after another.
  static std::string Levels(int n) {
    // The extra newline after each drawing keeps neighbouring levels apart, so the parser finds n
    // levels and not one tall one.
    std::string text;
    for (int k = 0; k < n; ++k) text += JoinLines(kLevel) + "\n";
    return text;
  }
  // Takes a file index from AddFile and a level number from 1, hence the n - 1. There is no range
  // check, so the level must exist in the text that was given to AddFile.
  PageLevel Level(int32_t file, int n) const {
    return levels_[static_cast<size_t>(file)][static_cast<size_t>(n - 1)];
  }
  // Appends a row and raises the matching counter of its file, so the totals in the model agree
  // with its rows. Each match gets the mark "==" with both flags off. Files of the row and of its
  // matches have to be added first, since the levels passed in carry file indexes.
  void AddRow(int32_t file, int n, PageVerdict verdict, std::vector<PageLevel> matches = {},
              const std::string& title = "") {
    PageRow row;
    row.level = Level(file, n);
    row.verdict = verdict;
    row.title = title;
    for (const PageLevel& m : matches) row.matches.push_back({m, "==", false, false});
    // The nested conditional picks one of three counters as an lvalue, and the ++ after the
    // parentheses raises just that one. A verdict that is neither duplicate nor unique counts as
    // invalid.
    PageFile& f = model_.files[static_cast<size_t>(file)];
    (verdict == PageVerdict::kDuplicate ? f.duplicate
     : verdict == PageVerdict::kUnique  ? f.unique
                                        : f.invalid)++;
    model_.rows.push_back(row);
  }
  PageModel& model() { return model_; }
  const TempDir& dir() const { return dir_; }

  // Writes the model as it stands and returns the page's bytes. It also checks that no ".tmp" file
  // is left beside the page. It can be called again with other limits, as the path is the same and
  // the new page replaces the old one.
  std::string Write(const PageLimits& limits = PageLimits()) {
    const std::string path = dir_.path() + "/page.html";
    EXPECT_TRUE(WriteHtmlPage(model_, path, limits));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    return ReadAllBytes(path);
  }

 private:
  TempDir dir_;
  PageModel model_;
  std::vector<std::vector<PageLevel>> levels_;
};

TEST(HtmlPageTest, TextFromInputNeverBecomesMarkup) {
  PageFixture fx;
  // Closes an svg element before opening a script, so it would break out of a drawing as well as
  // out of plain text if it were copied unescaped.
  const std::string hostile = "</svg><script>alert(1)</script>";
  const int32_t ref = fx.AddFile("<img src=x onerror=alert(2)>.sok",
                                 JoinLines(kLevel) + "Title: " + hostile + "\n", true);
  const int32_t named = fx.AddFile("new.txt", PageFixture::Levels(1));
  fx.model().args = {"-c", "--html=<b>.html", "it's \"quoted\""};
  fx.model().referenceFolder = "<style>*{display:none}</style>";
  fx.model().checkReference = true;
  fx.AddRow(ref, 1, PageVerdict::kUnique, {}, hostile);
  // The title mixes an ampersand with a control byte and a byte that is not valid UTF-8. The page
  // is expected to show 0x01 as the visible symbol U+2401 and 0xff as the character U+00FF.
  fx.AddRow(named, 1, PageVerdict::kDuplicate, {fx.Level(ref, 1)}, "a & b \x01 \xff");
  const std::string page = fx.Write();

  EXPECT_EQ(Count(page, "<script"), 1u);
  EXPECT_EQ(Count(page, "<style"), 1u);
  EXPECT_EQ(Count(page, "<img"), 0u);
  // Equal counts mean that each "<b>" in the page is followed by "level", so the one in the --html
  // argument was not let through as a tag.
  EXPECT_EQ(Count(page, "<b>"), Count(page, "<b>level"));  // the page's own only
  EXPECT_NE(page.find("--html=&lt;b&gt;.html"), std::string::npos);
  EXPECT_NE(page.find("&lt;style&gt;*{display:none}&lt;/style&gt;"), std::string::npos);
  EXPECT_GE(Count(page, "&lt;/svg&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), 2u);
  EXPECT_GE(Count(page, "&lt;img src=x onerror=alert(2)&gt;.sok"), 2u);
  EXPECT_NE(page.find("a &amp; b \u2401 \u00ff"), std::string::npos);
  // The argument is quoted for a shell first and escaped for HTML second: it's becomes 'it'\''s,
  // and then each quote turns into an entity.
  EXPECT_NE(page.find("&#39;it&#39;\\&#39;&#39;s &quot;quoted&quot;&#39;"), std::string::npos);
}

TEST(HtmlPageTest, DuplicatesTakeTheCapFirstAndRowsPastItAreText) {
  PageFixture fx;
  const int32_t ref = fx.AddFile("ref.txt", PageFixture::Levels(3), true);
  const int32_t named = fx.AddFile("new.txt", PageFixture::Levels(5));
  for (int k = 1; k <= 3; ++k) fx.AddRow(named, k, PageVerdict::kDuplicate, {fx.Level(ref, k)});
  fx.AddRow(named, 4, PageVerdict::kUnique);
  fx.AddRow(named, 5, PageVerdict::kUnique);
  PageLimits limits;
  // The third duplicate needs two drawings when only one of the five is left, so it becomes a text
  // row. The spare drawing goes to level 4, and level 5 is the one counted but not drawn.
  // Canonical forms do not use up the cap, which is why nine svg elements can appear under a limit
  // of five.
  limits.drawings = 5;  // two rows of two drawings, then one unique level
  const std::string page = fx.Write(limits);

  EXPECT_EQ(Count(page, "class=\"row dup\""), 2u);
  EXPECT_EQ(Count(page, "class=\"trow\""), 1u);
  // Two drawn rows: each side and its canonical form; then one unique level.
  EXPECT_EQ(Count(page, "<svg class=\"lv\""), 2u * 4u + 1u);
  EXPECT_NE(page.find("1 unique level is counted but not drawn"), std::string::npos);
  EXPECT_EQ(Count(page, "class=\"cap\""), 1u);
  // Under a cap that leaves everything drawn the page says nothing of it.
  EXPECT_EQ(Count(fx.Write(), "class=\"cap\""), 0u);
}

// A cap met early is spread over the files: each file with duplicates gets a drawn row.
TEST(HtmlPageTest, DrawnDuplicatesAreSpreadOverTheFiles) {
  PageFixture fx;
  const int32_t ref = fx.AddFile("ref.txt", PageFixture::Levels(3), true);
  const int32_t first = fx.AddFile("first.txt", PageFixture::Levels(3));
  const int32_t second = fx.AddFile("second.txt", PageFixture::Levels(3));
  for (int32_t file : {first, second}) {
    for (int k = 1; k <= 3; ++k) fx.AddRow(file, k, PageVerdict::kDuplicate, {fx.Level(ref, k)});
  }
  PageLimits limits;
  // Handing out the cap in row order would give both drawn rows to first.txt. The counts on either
  // side of the split show one for each file.
  limits.drawings = 4;  // two rows of two drawings
  const std::string page = fx.Write(limits);
  const size_t split = page.rfind("second.txt</");  // its section, after the table
  ASSERT_NE(split, std::string::npos);
  EXPECT_EQ(Count(page.substr(0, split), "class=\"row dup\""), 1u);
  EXPECT_EQ(Count(page.substr(split), "class=\"row dup\""), 1u);
}

TEST(HtmlPageTest, ChangedVanishedAndHugeLevelsGetANoteInsteadOfADrawing) {
  PageFixture fx;
  const int32_t ref = fx.AddFile("ref.txt", PageFixture::Levels(1), true);
  const int32_t changed = fx.AddFile("changed.txt", PageFixture::Levels(1));
  const int32_t gone = fx.AddFile("gone.txt", PageFixture::Levels(1));
  // Builds 302 rows of 302 characters: a closed wall around an empty room, with the man placed in
  // its top left corner.
  std::vector<std::string> huge(302, "#" + std::string(300, ' ') + "#");
  huge.front() = huge.back() = std::string(302, '#');
  huge[1][1] = '@';
  const int32_t big = fx.AddFile("big.txt", JoinLines(huge));
  fx.AddRow(changed, 1, PageVerdict::kDuplicate, {fx.Level(ref, 1)});
  fx.AddRow(gone, 1, PageVerdict::kDuplicate, {fx.Level(ref, 1)});
  fx.AddRow(big, 1, PageVerdict::kUnique);
  std::string edited = PageFixture::Levels(1);
  // Swapping one character keeps the file's length and line numbers the same, so the change can
  // only be noticed from the content. It is made after AddFile recorded the digest and before the
  // page is written.
  edited[edited.find('$')] = '*';
  fx.dir().Write("changed.txt", edited);
  std::filesystem::remove(fx.model().files[static_cast<size_t>(gone)].path);
  const std::string page = fx.Write();

  // Each row: its own level a note (and its canonical form), the reference level drawn.
  EXPECT_EQ(Count(page, "not drawn: the file changed after it was read"), 2u);
  EXPECT_EQ(Count(page, "not drawn: the file can no longer be read"), 2u);
  EXPECT_EQ(Count(page, "too large to draw (302 x 302 squares)"), 1u);
  EXPECT_EQ(Count(page, "<svg class=\"lv\""), 2u * 2u);
  // The big level has 302 x 302 = 91204 squares, so a page that still spent a few bytes on each of
  // them would exceed this bound.
  EXPECT_LT(page.size(), size_t{200000});
}

TEST(HtmlPageTest, FailedWriteLeavesNoPage) {
  PageFixture fx;
  // The folder "missing" is never created, so neither the page nor its temporary file can be
  // opened. CanCreate has to give the same answer for this path without a write, and accept a path
  // in a folder that exists.
  const std::string path = fx.dir().path() + "/missing/page.html";
  EXPECT_FALSE(WriteHtmlPage(fx.model(), path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_FALSE(HtmlPageFile(path).CanCreate());
  EXPECT_TRUE(HtmlPageFile(fx.dir().path() + "/page.html").CanCreate());
}

TEST(MarkWordsTest, FollowModeMarkAndCopies) {
  struct Case {
    std::string mark;
    int32_t strip;
    char check;
    bool copy;
    bool storedCopy;
    const char* words;
  };
  // Strip 1 names boxes and 2 names boxes and targets; a check letter brings its own words, and 0
  // stands for no check. Strip and check combine with "and", as in the row with 1 and 'i'. For
  // "##" either copy flag leaves the words unchanged, while for "~~" the copy flag adds that the
  // man was left out. The digit inside "~4~" comes back as the count in parentheses.
  const Case cases[] = {
      {"==", 0, 0, false, false, "the same level"},
      {"~=", 0, 0, false, false, "the same level, the man starts elsewhere in his room"},
      {"##", 0, 0, true, false, "the same but for where the man starts"},
      {"##", 0, 0, false, true, "the same but for where the man starts"},
      {"~~", 1, 0, false, false, "the same without boxes"},
      {"~~", 2, 0, false, false, "the same without boxes and targets"},
      {"~~", 0, 'E', false, false, "the same free squares"},
      {"~~", 0, 'i', false, false, "the same without inner walls"},
      {"~~", 1, 'i', false, false, "the same without boxes and without inner walls"},
      {"~4~", 0, 'T', false, false, "the same targets (4)"},
      {"~~", 1, 0, true, false, "the same without boxes, compared without the man"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkWords(c.mark, c.strip, c.check, c.copy, c.storedCopy), c.words) << c.mark;
  }
}

}  // namespace
