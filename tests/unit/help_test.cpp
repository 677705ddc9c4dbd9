#include <gtest/gtest.h>

#include "run/help.h"

namespace {

TEST(FindInfoRequest, FirstExactHelpOrVersionAnywhereWins) {
  struct Case {
    std::vector<std::string> args;
    InfoRequest want;
  };
  const Case cases[] = {
      {{}, InfoRequest::kNone},
      {{"--help"}, InfoRequest::kHelp},
      {{"--version"}, InfoRequest::kVersion},
      {{"-c", "new.txt", "-T3", "--version"}, InfoRequest::kVersion},
      {{"-zz", "--help"}, InfoRequest::kHelp},        // after an invalid option
      {{"-C", "-uX", "--help"}, InfoRequest::kHelp},  // after a forbidden mix
      {{"--version", "--help"}, InfoRequest::kVersion},
      {{"x.txt", "--help", "-zz", "--version"}, InfoRequest::kHelp},
      // Near misses are no request (they stay invalid options).
      {{"-h", "-help", "--Help", "--hel", "--help=x", "--help ", "-v", "--versions", "--", "-"},
       InfoRequest::kNone},
      {{"-c--help", "-u--version"}, InfoRequest::kNone},  // values of other options
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(FindInfoRequest(c.args), c.want) << joined;
  }
}

}  // namespace
