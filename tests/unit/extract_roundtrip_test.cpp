// An extract of the unique levels of a real collection, read back, holds exactly those
// levels, each once, in report order, with the same canonical forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "levels/level_file.h"
#include "levels_test_util.h"
#include "normalize/normalize.h"

namespace {

// Holds what counts as the same canonical form here: the signature bytes plus both dimensions, all
// compared by the defaulted ==. The signature is copied into a string, so a Form stays valid after
// the CLevelFile it came from is destroyed.
struct Form {
  std::string signature;
  int32_t width;
  int32_t height;
  bool operator==(const Form&) const = default;
};

// Canonical forms of the levels with a man, in file order, keyed by level number.
std::vector<std::pair<int, Form>> FormsOf(const std::string& path) {
  CLevelFile file;
  file.ParseLevelFile(path);
  std::vector<std::pair<int, Form>> forms;
  for (size_t i = 0; i < file.levels.size(); ++i) {
    CLevel* level = file.levels[i].get();
    // Skipped entries still use up their index, so the number stored with each form remains the
    // level's own number in the file.
    if (!level || level->manPos < 0) continue;
    const CanonicalForm f = NormalizeLevel(*level, ManChoice::kWithMan, 0, 0, 0);
    forms.push_back({static_cast<int>(i),
                     {std::string(reinterpret_cast<const char*>(f.key.signature),
                                  static_cast<size_t>(f.key.length)),
                      f.key.width, f.key.height}});
  }
  return forms;
}

TEST(ExtractRoundTrip, UniqueLevelsOfARealCollection) {
  const std::string source =
      std::string(PLENVIK_SOURCE_DIR) + "/../shared/levels/bench/retroban/MasterHead.xsb";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no shared collections";
  for (const char* mode : {"-u", "-U"}) {
    SCOPED_TRACE(mode);
    levels_test::TempDir dir;
    std::filesystem::create_directory(dir.path() + "/Collections");
    // The output name is joined straight to the option, giving "-uout.txt" or "-Uout.txt". The cd
    // makes this name and report.txt land in the temporary folder.
    const std::string command = "cd '" + dir.path() + "' && '" PLENVIK_BINARY "' " + mode +
                                "out.txt '" + source + "' > report.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::vector<int> unique;
    std::istringstream report(levels_test::ReadAllBytes(dir.path() + "/report.txt"));
    std::string line;
    while (std::getline(report, line)) {
      // The suffix " is unique" is 10 characters long, and a line must be longer than that to
      // carry a number. The atoi call then starts after the first five characters and stops at the
      // first non-digit.
      if (line.size() > 10 && line.compare(line.size() - 10, 10, " is unique") == 0) {
        unique.push_back(std::atoi(line.c_str() + 5));
      }
    }
    std::vector<std::pair<int, Form>> all = FormsOf(source);
    ASSERT_GT(unique.size(), 10u);
    ASSERT_LT(unique.size(), all.size());  // the collection repeats some of its levels

    std::vector<Form> expected;
    // Going through the report's numbers in the outer loop puts the expected forms in report
    // order, which the final comparison also checks.
    for (int number : unique) {
      for (const auto& [n, form] : all) {
        if (n == number) expected.push_back(form);
      }
    }
    std::vector<Form> extracted;
    // Level numbers are dropped because the extract numbers its levels afresh; only the forms and
    // their order can be compared.
    for (const auto& [n, form] : FormsOf(dir.path() + "/out.txt")) extracted.push_back(form);
    EXPECT_EQ(extracted.size(), expected.size());
    EXPECT_TRUE(extracted == expected);
  }
}

}  // namespace
