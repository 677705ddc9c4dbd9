// The tool keeps nothing from one run to the next: two runs in one process with the same
// arguments give the same bytes (report, JSON, page, extract files), with nothing reset
// between them. Group numbers, the reference root and the stores belong to one run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "levels_test_util.h"
#include "run/run.h"

namespace {

// What one run left behind: exit code, captured standard output, and the bytes of its output files
// in the order they were asked for.
struct Outputs {
  int code = -1;
  std::string text;
  std::vector<std::string> files;
};

// Takes args by value because argv points into these strings. The program name goes in before the
// pointers are collected, since inserting later could move the strings and leave the pointers
// dangling.
Outputs RunOnce(std::vector<std::string> args, const std::vector<std::string>& files) {
  args.insert(args.begin(), "plenvik");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  Outputs out;
  testing::internal::CaptureStdout();
  out.code = RunPlenvik(static_cast<int>(argv.size()), argv.data());
  out.text = testing::internal::GetCapturedStdout();
  // Read right away, because the next run writes to the same paths.
  for (const std::string& file : files) out.files.push_back(levels_test::ReadAllBytes(file));
  return out;
}

// Removes the page's date, which may change between the runs.
std::string WithoutDate(std::string page) {
  // Only the text between the tags is removed, so a date entry present in just one of the pages
  // still shows as a difference. Content without this marker comes back unchanged, which lets JSON
  // and extract files pass through as well.
  const std::string start = "<dt>date</dt><dd>";
  const size_t at = page.find(start);
  if (at != std::string::npos) {
    // With the marker at 100 and its closing tag at 127, this erases 127 - 100 - 17 = 10
    // characters from position 117.
    page.erase(at + start.size(), page.find("</dd>", at) - at - start.size());
  }
  return page;
}

TEST(RepeatRun, TwoRunsInOneProcessGiveTheSameBytes) {
  levels_test::TempDir dir;
  const std::string a = "#####\n#@$.#\n#####\n";
  const std::string b = "######\n#@ $.#\n######\n";
  // The same walls, box and target as b, with the man one square to the right.
  const std::string bMoved = "######\n# @$.#\n######\n";
  const std::string c = "#######\n#@ $ .#\n#  . $#\n#######\n";
  const std::string d = "#######\n#.@ $.#\n#  $  #\n#######\n";
  std::filesystem::create_directories(dir.path() + "/ref/sub");
  // The reference repeats a within one file and has b and bMoved in different folders, so there
  // are repeats to find; d occurs only in the named file.
  dir.Write("ref/one.txt", "One\n\n" + a + "\n" + b + "\n" + a);
  dir.Write("ref/sub/two.txt", bMoved + "\n" + c + "\nAuthor: x\n");
  const std::string named = dir.Write("named.txt", a + "\n" + bMoved + "\n" + d + "\n" + c + "\n" + b);
  const std::string ref = "-c" + dir.path() + "/ref";
  const std::string json = dir.path() + "/out.json";
  const std::string page = dir.path() + "/page.html";
  const std::string extract = dir.path() + "/extract.txt";

  // Each case lists the arguments and the files to compare afterwards; an empty list compares the
  // exit code and standard output alone.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> files;
  } cases[] = {
      {{ref, "-C", "-m", "--json=" + json, "--html=" + page}, {json, page}},
      {{ref, "-c", "-m", "-*", named, "-1", "-0", named}, {}},
      {{ref, "-c", "-l" + extract, named}, {extract}},
      {{ref, "-U" + extract, "-=", named}, {extract}},
      {{ref, "-b", "-n", named, "--json=" + json}, {json}},
      {{"--ids", "-t", named, dir.path() + "/ref"}, {}},
  };
  for (const auto& test : cases) {
    const std::string label = levels_test::JoinLines(test.args, " ");
    Outputs first = RunOnce(test.args, test.files);
    // The first run's files are not removed, so output that depended on what already stood at
    // those paths would differ here.
    Outputs second = RunOnce(test.args, test.files);
    // A zero code and non-empty output keep two equally failed or silent runs from passing as a
    // match.
    EXPECT_EQ(first.code, 0) << label;
    EXPECT_EQ(second.code, first.code) << label;
    EXPECT_FALSE(first.text.empty()) << label;
    EXPECT_EQ(second.text, first.text) << label;
    ASSERT_EQ(second.files.size(), first.files.size());
    for (size_t i = 0; i < first.files.size(); ++i) {
      EXPECT_FALSE(first.files[i].empty()) << label << ": " << test.files[i];
      EXPECT_EQ(WithoutDate(second.files[i]), WithoutDate(first.files[i]))
          << label << ": " << test.files[i];
    }
  }
}

}  // namespace
