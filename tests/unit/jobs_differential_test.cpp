// The whole tool gives the same bytes on one thread and on several: the text report, the
// JSON report, the HTML page, the ID list and the extract files, under options that
// reach dumps, -m, -c, -C, -* and every extract mode. Only what records the arguments
// (--jobs itself) and the page's date may differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "levels_test_util.h"
#include "run/run.h"

namespace {

namespace fs = std::filesystem;

const std::string kLevels = std::string(PLENVIK_SOURCE_DIR) + "/../shared/levels";

struct Outputs {
  int code = -1;
  std::string text;
  std::vector<std::string> files;  // the contents of the output files, in order
};

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Masks what may differ between the runs: the --jobs argument and the page's date.
std::string Masked(std::string text, const std::string& jobsArg) {
  Replace(text, jobsArg, "--jobs=N");
  const std::string dateStart = "<dt>date</dt><dd>";
  const size_t at = text.find(dateStart);
  if (at != std::string::npos) {
    const size_t end = text.find("</dd>", at + dateStart.size());
    text.erase(at + dateStart.size(), end - at - dateStart.size());
  }
  return text;
}

// Runs the tool in-process with --jobs=N in front of args, then reads and removes the
// output files.
Outputs RunTool(int jobs, std::vector<std::string> args, const std::vector<std::string>& outputFiles) {
  const std::string jobsArg = "--jobs=" + std::to_string(jobs);
  args.insert(args.begin(), {"plenvik", jobsArg});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  Outputs out;
  testing::internal::CaptureStdout();
  out.code = RunPlenvik(static_cast<int>(argv.size()), argv.data());
  out.text = Masked(testing::internal::GetCapturedStdout(), jobsArg);
  for (const std::string& file : outputFiles) {
    out.files.push_back(Masked(levels_test::ReadAllBytes(file), jobsArg));
    fs::remove(file);
  }
  return out;
}

class JobsDifferential : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kLevels + "/microban")) GTEST_SKIP() << "no level collections at " << kLevels;
  }
};

TEST_F(JobsDifferential, SameOutputsOnOneThreadAndOnSeveral) {
  levels_test::TempDir dir;
  const std::string L = kLevels;
  const std::string json = dir.path() + "/report.json";
  const std::string html = dir.path() + "/page.html";
  const std::string extract = dir.path() + "/extract.txt";
  // A named folder that holds the extract file being written: it is read while the run
  // writes it, between the collection files that come before and after it by name.
  const std::string mixed = dir.path() + "/mixed";
  fs::create_directory(mixed);
  fs::copy_file(L + "/jsoko/Fibo.sok", mixed + "/a.txt");
  fs::copy_file(L + "/original/allenc256_Original.txt", mixed + "/z.txt");
  const std::string inside = mixed + "/m_extract.txt";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"-c -m -* dumps json html",
       {"-c", "-m", "-*", "--json=" + json, "--html=" + html, "-c" + L + "/microban", "-D", "-N",
        L + "/original"},
       {json, html}},
      {"-C -m json html",
       {"-C", "-m", "--json=" + json, "--html=" + html, "-c" + L + "/original", L + "/cosmos"},
       {json, html}},
      {"-c --variants=3 json html",
       {"-c", "--variants=3", "--json=" + json, "--html=" + html, "-c" + L + "/microban",
        L + "/original"},
       {json, html}},
      {"-c -b -d -n -u", {"-c", "-b", "-u" + extract, "-c" + L + "/c-soko", "-d", "-n", L + "/jsoko",
                          L + "/microban"}, {extract}},
      {"-T2 -* -U into the named folder",
       {"-T2", "-*", "-U" + inside, "-c" + L + "/cosmos", mixed, mixed + "/*.txt"}, {inside}},
      {"-E -l", {"-E", "-l" + extract, "-c" + L + "/microban", L + "/c-soko", L + "/jsoko"}, {extract}},
      {"-i -0 -m", {"-i", "-0", "-m", "-c" + L + "/microban", L + "/original", L + "/cosmos"}, {}},
      {"--ids", {"--ids", L + "/cosmos", L + "/microban"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outputs one = RunTool(1, c.args, c.files);
    for (int jobs : {2, 4}) {
      SCOPED_TRACE(jobs);
      const Outputs several = RunTool(jobs, c.args, c.files);
      EXPECT_EQ(several.code, one.code);
      EXPECT_GT(one.text.size(), 1000u);
      EXPECT_TRUE(several.text == one.text) << "text report differs";
      ASSERT_EQ(several.files.size(), one.files.size());
      for (size_t f = 0; f < one.files.size(); ++f) {
        EXPECT_FALSE(one.files[f].empty()) << c.files[f];
        EXPECT_TRUE(several.files[f] == one.files[f]) << c.files[f] << " differs";
      }
    }
  }
}

}  // namespace
