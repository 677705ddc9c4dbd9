// The progress line fitted to the terminal: shortened by whole words and parts, never cut
// through a number or a unit.
#include "report/progress_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProgressTextTest, LongestFormThatFits) {
  struct Case {
    size_t columns;
    const char* expected;
  };
  const Case cases[] = {
      {200, "plenvik: reading the reference folder: 12345 files, 297860 levels, 12345 levels/s"},
      {81, "plenvik: reading the reference folder: 12345 files, 297860 levels, 12345 levels/s"},
      {80, "plenvik: reference: 12345 files, 297860 levels, 12345 levels/s"},
      {61, "reference: 12345 files, 297860 levels, 12345 levels/s"},
      {52, "reference: 12345 files, 297860 levels"},
      {36, "12345 files, 297860 levels"},
      {25, "297860 levels"},
      {13, "297860 levels"},
      {12, ""},
      {0, ""},
  };
  // The full line takes 81 columns: on an 80-column terminal (79 usable) it used to lose
  // its unit to the cut.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::string text = ProgressText(ScanPhase::kReference, 12345, 297860, 12345.4, c.columns);
    EXPECT_EQ(text, c.expected);
    EXPECT_LE(text.size(), c.columns);
  }
  EXPECT_EQ(ProgressText(ScanPhase::kCheck, 2, 40, 7.0, 79),
            "plenvik: checking the named files: 2 files, 40 levels, 7 levels/s");
  EXPECT_EQ(ProgressText(ScanPhase::kCheck, 2, 40, 7.0, 39), "checking: 2 files, 40 levels");
}

}  // namespace
