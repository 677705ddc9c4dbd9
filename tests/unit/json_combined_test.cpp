// The JSON report of combined mode (-C): its reference records wait for their group
// numbers in a scratch file. The report must come out whole and numbered as the groups
// are, however many records and groups, and the scratch file must be gone after every
// run, also one whose spool or report could not be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "levels_test_util.h"
#include "platform/platform.h"
#include "run/run.h"
#include "support/memory_tree.h"

namespace {

using nlohmann::json;

// A level told apart from the others by its key: a room 3 squares high and `width`
// wide, the man at its left end, a box in the middle row at column `box` and its target
// at the right end. No two keys give the same puzzle in any orientation.
struct Key {
  int width;
  int box;
  bool operator<(const Key& o) const { return width != o.width ? width < o.width : box < o.box; }
  bool operator==(const Key& o) const = default;
};

std::string Drawing(const Key& k) {
  const std::string wall(static_cast<size_t>(k.width) + 2, '#');
  std::string middle = "#@" + std::string(static_cast<size_t>(k.width) - 1, ' ') + "#";
  middle[static_cast<size_t>(k.box)] = '$';
  middle[static_cast<size_t>(k.width)] = '.';
  const std::string open = "#" + std::string(static_cast<size_t>(k.width), ' ') + "#";
  return wall + "\n" + open + "\n" + middle + "\n" + open + "\n" + wall + "\n";
}

constexpr int kFiles = 4;
constexpr int kLevelsPerFile = 300;

// The reference folder: 600 different levels and 600 repeats of them in a fixed
// random order, over four files; one title of 200 KB, longer than the report's pieces.
struct Collection {
  std::vector<Key> keys;                     // in reading order
  std::map<std::string, std::string> files;  // path -> bytes
};

std::string PathOf(size_t p) {
  return "Collections/" + std::string(1, static_cast<char>('a' + p / kLevelsPerFile)) + ".txt";
}
int LevelOf(size_t p) { return static_cast<int>(p % kLevelsPerFile) + 1; }

Collection MakeCollection() {
  std::vector<Key> distinct;
  for (int width = 4; distinct.size() < 600; ++width) {
    for (int box = 2; box < width && distinct.size() < 600; ++box) distinct.push_back({width, box});
  }
  std::mt19937 random(26);
  Collection c;
  c.keys = distinct;
  for (int i = 0; i < 600; ++i) c.keys.push_back(distinct[random() % distinct.size()]);
  std::shuffle(c.keys.begin(), c.keys.end(), random);
  for (size_t p = 0; p < c.keys.size(); ++p) {
    std::string& file = c.files[PathOf(p)];
    const std::string title = p == 700 ? std::string(200000, 't') : "L" + std::to_string(p);
    file += Drawing(c.keys[p]) + "Title: " + title + "\n\n";
  }
  return c;
}

std::vector<json> ParseLines(const std::string& text) {
  std::vector<json> records;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    json record = json::parse(text.substr(start, end - start), nullptr, false);
    EXPECT_FALSE(record.is_discarded()) << "not JSON: " << text.substr(start, 200);
    records.push_back(std::move(record));
    start = end + 1;
  }
  return records;
}

struct RunResult {
  int status;
  std::string out;
  std::string err;
  std::string report;
};

RunResult RunInMemory(MemoryTree& tree, std::vector<std::string> args) {
  args.insert(args.begin(), {"plenvik", "-C", "-cCollections"});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  RunResult run;
  {
    ScopedPlatform use(tree);
    run.status = RunPlenvik(static_cast<int>(args.size()), argv.data());
  }
  run.out = tree.Output();
  run.err = tree.ErrorOutput();
  tree.ReadFile("out.jsonl", &run.report);
  return run;
}

void Build(MemoryTree& tree, const Collection& c) {
  tree.AddFolder("Collections");
  for (const auto& [path, bytes] : c.files) tree.AddFile(path, bytes);
}

TEST(JsonCombined, EveryRecordComesBackNumberedAsItsGroup) {
  const Collection c = MakeCollection();
  MemoryTree tree;
  Build(tree, c);
  const RunResult run = RunInMemory(tree, {"--json=out.jsonl"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tree.ScratchFilesOpen(), 0);

  // The groups as the keys make them: a key met more than once is a group, numbered in
  // the order of its first level.
  std::map<Key, std::vector<size_t>> places;
  for (size_t p = 0; p < c.keys.size(); ++p) places[c.keys[p]].push_back(p);
  std::map<Key, int> number;
  std::vector<std::vector<size_t>> groups;
  for (size_t p = 0; p < c.keys.size(); ++p) {
    const std::vector<size_t>& at = places[c.keys[p]];
    if (at.size() > 1 && at[0] == p) {
      groups.push_back(at);
      number[c.keys[p]] = static_cast<int>(groups.size());
    }
  }
  ASSERT_GT(groups.size(), 300u);

  const std::vector<json> records = ParseLines(run.report);
  // run, then per file a file record and its level records, then the group records,
  // then the reference phase's totals and the check phase's.
  size_t r = 1;
  for (size_t p = 0; p < c.keys.size(); ++p) {
    if (p % kLevelsPerFile == 0) {
      ASSERT_LT(r, records.size());
      EXPECT_EQ(records[r]["type"], "file");
      EXPECT_EQ(records[r]["path"], PathOf(p));
      ++r;
    }
    ASSERT_LT(r, records.size());
    const json& level = records[r++];
    SCOPED_TRACE("level record " + std::to_string(p));
    ASSERT_EQ(level["type"], "level");
    EXPECT_EQ(level["path"], PathOf(p));
    EXPECT_EQ(level["level"], LevelOf(p));
    EXPECT_EQ(level["title"].get<std::string>().size(),
              p == 700 ? 200000u : ("L" + std::to_string(p)).size());
    auto it = number.find(c.keys[p]);
    if (it == number.end()) {
      EXPECT_TRUE(level["group"].is_null()) << level["group"];
    } else {
      EXPECT_EQ(level["group"], it->second);
    }
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    ASSERT_LT(r, records.size());
    const json& group = records[r++];
    SCOPED_TRACE("group " + std::to_string(g + 1));
    ASSERT_EQ(group["type"], "group");
    EXPECT_EQ(group["group"], g + 1);
    ASSERT_EQ(group["members"].size(), groups[g].size());
    for (size_t m = 0; m < groups[g].size(); ++m) {
      EXPECT_EQ(group["members"][m]["path"], PathOf(groups[g][m]));
      EXPECT_EQ(group["members"][m]["level"], LevelOf(groups[g][m]));
    }
  }
  ASSERT_EQ(records.size(), r + 2);
  EXPECT_EQ(records[r]["type"], "totals");
  EXPECT_EQ(records[r]["phase"], "reference");
  EXPECT_EQ(records[r]["levels"], c.keys.size());
  EXPECT_EQ(records[r]["groups"], groups.size());
  EXPECT_EQ(records[r + 1]["phase"], "check");
}

// A spool or report that cannot be written: the run ends with status 2 and the reason,
// the text report is as without --json, no scratch file stays, and a lost spool leaves
// the report without the records after the run record (never a report that looks whole).
TEST(JsonCombined, ALostSpoolOrReportEndsTheRunWithNoScratchFileLeft) {
  struct Case {
    const char* name;
    void (*stage)(MemoryTree&);
    std::string errorLine;
    bool spoolLost;
  };
  const std::vector<Case> cases = {
      {"full temporary folder", [](MemoryTree& t) { t.LimitScratchFiles(100000); },
       "plenvik: cannot write the JSON report <out.jsonl>: temporary file: No space left on "
       "device\n",
       true},
      {"no temporary folder", [](MemoryTree& t) { t.RefuseScratchFiles(); },
       "plenvik: cannot write the JSON report <out.jsonl>: temporary file: No such file or "
       "directory\n",
       true},
      {"report full while the spool is read back",
       [](MemoryTree& t) { t.LimitWrites("out.jsonl", 300000); },
       "plenvik: cannot write the JSON report <out.jsonl>: No space left on device\n", false},
  };
  const Collection c = MakeCollection();
  MemoryTree plain;
  Build(plain, c);
  const RunResult text = RunInMemory(plain, {});
  ASSERT_EQ(text.status, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MemoryTree tree;
    Build(tree, c);
    k.stage(tree);
    const RunResult run = RunInMemory(tree, {"--json=out.jsonl"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, k.errorLine);
    EXPECT_EQ(run.out, text.out);
    EXPECT_EQ(tree.ScratchFilesOpen(), 0);
    if (k.spoolLost) {
      const std::vector<json> records = ParseLines(run.report);
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0]["type"], "run");
    }
  }
}

// TMPDIR set for the life of the object, then as it was.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

 private:
  std::optional<std::string> old_;
};

// On the host the spool lives in TMPDIR and leaves nothing there, whether the report was
// written or not; a TMPDIR that does not exist is told as the reason.
TEST(JsonCombined, TheHostSpoolLeavesNothingInTheTemporaryFolder) {
  struct Case {
    const char* name;
    std::string report;  // the --json file, under the case's folder unless absolute
    bool missingTmpdir;
    int status;
    std::string errorEnd;  // how standard error ends
  };
  const std::vector<Case> cases = {
      {"report written", "out.jsonl", false, 0, ""},
      {"report full", "/dev/full", false, 2, ">: No space left on device\n"},
      {"no temporary folder", "out.jsonl", true, 2,
       ">: temporary file: No such file or directory\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    levels_test::TempDir dir;
    std::filesystem::create_directory(dir.path() + "/tmp");
    std::filesystem::create_directory(dir.path() + "/Collections");
    dir.Write("Collections/a.txt",
              Drawing({4, 2}) + "\n" + Drawing({5, 2}) + "\n" + Drawing({4, 2}));
    const std::string report = k.report[0] == '/' ? k.report : dir.path() + "/" + k.report;
    std::vector<std::string> args = {"plenvik", "-C", "-c" + dir.path() + "/Collections",
                                     "--json=" + report};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status;
    std::string err;
    {
      ScopedTmpdir tmpdir(dir.path() + (k.missingTmpdir ? "/none" : "/tmp"));
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      status = RunPlenvik(static_cast<int>(args.size()), argv.data());
      testing::internal::GetCapturedStdout();
      err = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(status, k.status);
    EXPECT_TRUE(err.size() >= k.errorEnd.size() &&
                err.compare(err.size() - k.errorEnd.size(), std::string::npos, k.errorEnd) == 0)
        << err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/tmp"));
    if (k.status == 0) {
      const std::vector<json> records = ParseLines(levels_test::ReadAllBytes(report));
      ASSERT_EQ(records.size(), 8u);  // run, file, 3 levels, group, 2 totals
      EXPECT_EQ(records[2]["group"], 1);
      EXPECT_TRUE(records[3]["group"].is_null());
      EXPECT_EQ(records[4]["group"], 1);
      EXPECT_EQ(records[5]["type"], "group");
    }
  }
}

}  // namespace
