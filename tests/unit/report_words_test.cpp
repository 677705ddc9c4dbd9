// The report's words: every reason a path is skipped has words in each output that
// always names it, and the text report's line comes whole or not at all, so a new reason
// cannot reach an output without words of its own.
#include "report/report_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReportWordsTest, EverySkipReasonHasItsWords) {
  const SkipReason kReasons[] = {SkipReason::kMissing, SkipReason::kBinary,
                                 SkipReason::kUnreadable, SkipReason::kSpecial,
                                 SkipReason::kFolderUnreadable};
  for (SkipReason reason : kReasons) {
    const SkipWords& w = SkipWordsOf(reason);
    const int n = static_cast<int>(reason);
    ASSERT_NE(w.json, nullptr) << n;
    EXPECT_NE(std::string(w.json), "") << n;
    ASSERT_NE(w.html, nullptr) << n;
    EXPECT_NE(std::string(w.html), "") << n;
    EXPECT_EQ(w.textBefore == nullptr, w.textAfter == nullptr) << n;
    // With --ids, standard error names each skipped path once: a binary file (no
    // failure) by the ID list, every other reason by the error log.
    EXPECT_NE(w.errorLog == nullptr, w.ids == nullptr) << n;
  }
}

}  // namespace
