// The variants listing alone shows no verdict of the duplicate search, so the run matches
// and stores no level: it must list the very pairs of a run that does match them (the
// progress line on, whose last line counts the duplicates), under every mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/run.h"

namespace {

namespace fs = std::filesystem;

const std::string kLevels = std::string(PLENVIK_SOURCE_DIR) + "/../shared/levels";

struct Outputs {
  int code = -1;
  std::string out;
  std::string err;
};

Outputs RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "plenvik");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  Outputs run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.code = RunPlenvik(static_cast<int>(argv.size()), argv.data());
  run.err = testing::internal::GetCapturedStderr();
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

TEST(VariantListing, SamePairsWhetherLevelsAreMatchedOrNot) {
  if (!fs::exists(kLevels + "/microban")) GTEST_SKIP() << "no level collections at " << kLevels;
  const std::string L = kLevels;
  // Each names a folder the reference holds too, so that the matched run finds
  // duplicates.
  const std::string ref = "-c" + L + "/microban";
  const std::vector<std::vector<std::string>> cases = {
      {"-c", "--variants=2", ref, L + "/original", L + "/microban"},
      {"-c", "--variants=3", "-b", ref, L + "/microban"},
      {"--variants=1", "-T", ref, L + "/microban"},
      {"-c", "--variants=2", "-E", ref, L + "/microban"},
      {"--variants=2", "-i", ref, L + "/microban", L + "/original"},
      {"-C", "--variants=2", "-m", ref, L + "/original", L + "/microban"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string name;
    for (const std::string& a : args) name += a.substr(0, a.find(L)) + " ";
    SCOPED_TRACE(name);
    std::vector<std::string> alone = args;
    alone.push_back("--no-progress");
    std::vector<std::string> matched = args;
    matched.push_back("--progress");
    const Outputs listed = RunTool(alone);
    const Outputs both = RunTool(matched);
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(both.code, 0);
    EXPECT_NE(listed.out.find("  ~"), std::string::npos) << "no pair listed";
    EXPECT_TRUE(listed.out == both.out) << "the listings differ";
    EXPECT_TRUE(listed.err.empty()) << listed.err;
    // The matched run's summary counts duplicates: it did match the levels.
    const size_t summary = both.err.rfind("plenvik: ");
    ASSERT_NE(summary, std::string::npos) << both.err;
    EXPECT_EQ(both.err.find(", 0 duplicate", summary), std::string::npos) << both.err.substr(summary);
  }
}

}  // namespace
