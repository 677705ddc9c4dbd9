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
#include "search/variant_search.h"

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
        report.Match({entry, stored, "==", false, false, m > 0, false, {}});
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

// The pairs name the files by the order they were read in (a skipped path before them
// is a file of the page, not of the search); all pairs are counted per distance, those
// past the limit only counted, and a query stopped at the bound is named.
TEST(HtmlReportTest, VariantsNameTheirFilesAndCountWhatIsPastTheLimit) {
  TempDir dir;
  RunOptions settings;
  settings.variants = 2;
  HtmlReportLimits limits;
  limits.listedVariants = 2;
  HtmlReport report(settings, dir.path() + "/page.html", limits);
  report.SetRun({"--variants", "new.txt"}, "Collections", "today");
  const std::string room = JoinLines({"#####", "#@$.#", "#   #", "#####"});
  const std::string refName = "ref.txt";
  const std::string refPath = dir.Write("ref.txt", room);
  const std::string newPath = dir.Write("new.txt", room);
  CLevel level;
  level.firstLine = 1;
  level.lastLine = 4;
  LevelEntry entry;
  for (ScanPhase phase : {ScanPhase::kReference, ScanPhase::kCheck}) {
    const bool reference = phase == ScanPhase::kReference;
    report.PhaseStarted(phase);
    if (reference) report.FileSkipped(dir.path() + "/gone.txt", SkipReason::kMissing);
    CLevelFile parsed;
    parsed.ParseLevelFile(reference ? refPath : newPath);
    report.FileStarted({reference ? refPath : newPath, 1, reference ? &refName : nullptr,
                        parsed.digest, parsed.levels});
    report.LevelDone({level,
                      1,
                      reference ? LevelStatus::kStored : LevelStatus::kUnique,
                      LevelProblem::kNone,
                      &entry,
                      {}});
    report.FileDone();
    if (!reference) {
      VariantResults results;
      results.k = 2;
      results.bound = 7;
      const std::string none;
      const VariantLevel a{&newPath, 1, 1, 4, &none, false, 1};
      const VariantLevel b{&refPath, 1, 1, 4, &none, true, 0};
      for (int32_t distance : {1, 2, 2}) {
        VariantRecord pair;
        pair.distance = distance;
        pair.a = a;
        pair.b = b;
        pair.changes = {{3, 3, kVariantWall, kVariantFloor}};
        results.pairs.push_back(pair);
      }
      results.boundHits = {a};
      report.Variants(results);
    }
    report.PhaseDone(phase, 1);
  }
  ASSERT_TRUE(report.Write());
  const std::string page = ReadAllBytes(dir.path() + "/page.html");
  const size_t first = page.find("<figure class=\"pair\">");
  ASSERT_NE(first, std::string::npos);
  const std::string pair = page.substr(first, page.find("</figure>\n", first) - first);
  EXPECT_NE(pair.find(newPath), std::string::npos);
  EXPECT_NE(pair.find(refPath), std::string::npos);
  EXPECT_EQ(pair.find("gone.txt"), std::string::npos);
  EXPECT_EQ(Count(page, "<figure class=\"pair\">"), 2u);
  EXPECT_EQ(Count(page, "<rect class=\"v\""), 2u * 2u + 1u);  // and the key's
  EXPECT_NE(page.find("<td class=\"num\">0</td><td class=\"num\">1</td><td class=\"num\">2</td>"),
            std::string::npos);
  EXPECT_NE(page.find("1 more pair is counted but not listed"), std::string::npos);
  EXPECT_NE(page.find("stopped at its bound of 7 candidate alignments"), std::string::npos);
}

}  // namespace
