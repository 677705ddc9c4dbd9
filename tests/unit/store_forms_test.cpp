// The hashed and the sorted store give the same report, byte for byte: equal levels are
// found in the same order (newest first) under every option that walks them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/run.h"
#include "search/entry_index.h"

namespace {

// The arguments are taken by value because argv needs writable characters; its pointers refer to
// these local strings, which outlive the run.
std::string RunWith(EntryIndexForm form, std::vector<std::string> args) {
  RunLimits limits;
  limits.storeForm = form;
  std::vector<char*> argv{const_cast<char*>("plenvik")};
  // Iterates by reference: pointers into per-iteration copies would dangle.
  for (std::string& arg : args) argv.push_back(arg.data());
  testing::internal::CaptureStdout();
  int code = RunPlenvik(static_cast<int>(argv.size()), argv.data(), limits);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  return out;
}

TEST(StoreForms, SameReportOnRealCollections) {
  const std::string levels = std::string(PLENVIK_SOURCE_DIR) + "/../shared/levels";
  // Without the shared level folder the test is skipped rather than failed.
  if (!std::filesystem::exists(levels + "/microban")) GTEST_SKIP() << "no shared collections";
  const std::string microban = "-c" + levels + "/microban";
  const std::string original = "-c" + levels + "/original";
  const std::vector<std::vector<std::string>> optionSets = {
      {"-c", microban},
      {"-C", microban},
      {"-C", "-m", original},
      {"-c", "-*", "-m", original, levels + "/boxxle/allenc256_Boxxle1.txt"},
      {"-c", "-b", original},
      {"-T2", "-m", "-*", microban, levels + "/microban/c-soko_microban2.txt"},
      {"-*", original, levels + "/bench/retroban/MasterHead.xsb"},
  };
  for (const auto& args : optionSets) {
    std::string label;
    // Paths are cut to 12 characters to keep the failure label short.
    for (const std::string& a : args) label += a.substr(0, 12) + " ";
    SCOPED_TRACE(label);
    const std::string hashed = RunWith(EntryIndexForm::kHashed, args);
    const std::string sorted = RunWith(EntryIndexForm::kSorted, args);
    // Guards against two empty or very short reports passing as equal.
    EXPECT_GT(hashed.size(), 1000u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both full reports, as
    // EXPECT_EQ would.
    EXPECT_TRUE(hashed == sorted);
  }
}

}  // namespace
