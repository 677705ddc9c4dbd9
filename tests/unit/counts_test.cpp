#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "levels_test_util.h"
#include "report/text_report.h"
#include "search/scan.h"

namespace {

// With -c and -*, every reference level prints a line for each equal level stored
// before it, so n equal levels print n(n-1)/2 lines: about 66,000 of the smallest
// levels (a file of 264 KB) pass 2^31 duplicate lines. The count starts just below that
// here instead of printing them all; it must go on counting and print whole.
TEST(Totals, DuplicateCountPassesThirtyOneBits) {
  levels_test::TempDir dir;
  dir.Write("d.txt", "#@\n\n#@\n\n#@\n");
  RunOptions options;
  options.referenceFolder = dir.path();
  options.checkReference = true;
  options.showAllMatches = true;
  Search search;
  TextReport text(options);
  text.counts().duplicate = INT32_MAX - 1;

  testing::internal::CaptureStdout();
  ScanPath(options.referenceFolder, options, search, text);
  text.PhaseDone(ScanPhase::kReference, search.StoredLevels());
  const std::string out = testing::internal::GetCapturedStdout();

  // Levels 2 and 3 print one and two lines.
  EXPECT_NE(out.find("\nTotal number of levels: 3\n"
                     "Total number of unique levels: 1\n"
                     "Total number of duplicate levels: 2147483649\n"),
            std::string::npos)
      << out;
}

}  // namespace
