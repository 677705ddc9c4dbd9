// The HTML report sink: what it keeps of the events for the page, and what it only counts
// past its limits.
#include "report/html_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "levels_test_util.h"
#include "search/level_entry.h"
#include "search/run_options.h"

namespace {

using levels_test::Count;
using levels_test::JoinLines;
using levels_test::ReadAllBytes;
using levels_test::TempDir;

// Feeds the events of a reference file of `stored` levels and a named file whose first
// `duplicates` levels match reference level 1 (`matches` times each), then `unique` unique
// levels and `invalid` invalid ones.
std::string PageOf(const HtmlReportLimits& limits, int duplicates, int matches, int unique,
                   int invalid) {
  TempDir dir;
  const std::vector<std::unique_ptr<CLevel>> kNoLevels;
  RunOptions settings;
  settings.checkReference = true;
  HtmlReport report(settings, dir.path() + "/page.html", limits);
  EXPECT_TRUE(report.CanCreate());
  report.SetRun({"-c", "new.txt"}, "Collections", "today");

  const std::string refPath = dir.Write("ref.txt", JoinLines({"#####", "#@$.#", "#####"}));
  const std::string refName = "ref.txt";
  LevelEntry stored;
  stored.fileName = &refName;
  stored.levelNumber = 1;
  stored.firstLine = 1;
  stored.lastLine = 3;
  CLevel level;
  report.PhaseStarted(ScanPhase::kReference);
  CLevelFile parsed;
  parsed.ParseLevelFile(refPath);
  report.FileStarted({refPath, 1, &refName, parsed.digest, parsed.levels});
  level.firstLine = 1;
  level.lastLine = 3;
  report.LevelDone({level, 1, LevelStatus::kUnique, LevelProblem::kNone, &stored, {}});
  report.FileDone();
  report.PhaseDone(ScanPhase::kReference, 1);

  const std::string newPath = dir.path() + "/new.txt";
  const int total = duplicates + unique + invalid;
  report.PhaseStarted(ScanPhase::kCheck);
  report.FileStarted({newPath, total, nullptr, {}, kNoLevels});
  LevelEntry entry;
  for (int n = 1; n <= total; ++n) {
    entry.levelNumber = n;
    level.firstLine = level.lastLine = n;
    LevelStatus status = LevelStatus::kUnique;
    LevelProblem problem = LevelProblem::kNone;
    if (n <= duplicates) {
      for (int m = 0; m < matches; ++m) {
        report.Match({entry, stored, "==", false, false, m > 0, false});
      }
      status = LevelStatus::kDuplicate;
    } else if (n > duplicates + unique) {
      status = LevelStatus::kInvalid;
      problem = LevelProblem::kNoPerson;
    }
    report.LevelDone({level, n, status, problem, &entry, {}});
  }
  report.FileDone();
  report.PhaseDone(ScanPhase::kCheck, 1);
  EXPECT_TRUE(report.Write());
  return ReadAllBytes(dir.path() + "/page.html");
}

TEST(HtmlReportTest, KeepsEveryRowWithinItsLimits) {
  const std::string page = PageOf(HtmlReportLimits(), 3, 2, 4, 2);
  EXPECT_EQ(Count(page, "class=\"row dup\""), 3u);
  EXPECT_EQ(Count(page, "class=\"match\""), 6u);
  // The named file was not read by a parser here, so it has no digest: its levels get
  // notes; the reference level is drawn.
  EXPECT_EQ(Count(page, "not drawn: the file could not be read to its end"), 3u * 2u + 4u + 2u);
  EXPECT_EQ(Count(page, "counted but not"), 0u);
}

// The head's totals are the text report's: valid levels, the invalid ones apart.
TEST(HtmlReportTest, TotalsCountValidLevelsAndInvalidOnesApart) {
  const std::string page = PageOf(HtmlReportLimits(), 3, 1, 4, 2);
  const std::string row = "<tr><th>checked files</th><td class=\"num\">7</td><td class=\"num\">4"
                          "</td><td class=\"num\">3</td><td class=\"num\">2</td>";
  EXPECT_NE(page.find(row), std::string::npos);
}

TEST(HtmlReportTest, CountsWhatIsPastItsLimits) {
  // Four duplicate rows of two matches each, past the row limit or the match limit.
  struct Case {
    const char* name;
    int64_t rows;
    int64_t matches;
  };
  for (const Case& c : {Case{"row limit", 2, 100}, Case{"match limit", 100, 5}}) {
    HtmlReportLimits limits;
    limits.listedRows = c.rows;
    limits.listedMatches = c.matches;
    limits.listedInvalid = 1;
    limits.page.drawings = 4;
    const std::string page = PageOf(limits, 4, 2, 7, 3);
    // The first row is drawn, the second listed as text; two are only counted.
    EXPECT_EQ(Count(page, "class=\"row dup\""), 1u) << c.name;
    EXPECT_EQ(Count(page, "class=\"trow\""), 2u) << c.name;
    EXPECT_NE(page.find("2 more duplicate levels are counted but not listed"), std::string::npos)
        << c.name;
    EXPECT_NE(page.find("2 more invalid levels are counted but not listed"), std::string::npos)
        << c.name;
    // Unique levels: no more kept than the page can draw, and the drawings went to the
    // duplicates and the reference level: all seven counted, none drawn.
    EXPECT_NE(page.find("7 unique levels are counted but not drawn"), std::string::npos) << c.name;
  }
}

}  // namespace
