// The in-memory platform: the same tree built on disk and in memory must look the same
// to the folder enumeration and give the same whole runs of the tool (output, errors,
// exit status, files written); and the misbehaviour only the memory tree can stage
// here (an unreadable entry cannot be staged for root, a failing read or a full disk
// not at all) must give the outcome the host would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "levels/level_file.h"
#include "levels_test_util.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "support/memory_tree.h"
#include "run/run.h"

namespace {

const char kLevelA[] = "#####\n#@$.#\n#####\n";
const char kLevelB[] = "######\n#    #\n# $$ #\n#@.. #\n######\n";
const char kTwoLevels[] = "Title: One\n#####\n#@$.#\n#####\n\n######\n#    #\n# $$ #\n#@.. #\n######\n";

// One entry of a test tree, made the same way on disk and in memory.
struct Entry {
  enum Kind { kFile, kFolder, kLink, kSpecial } kind;
  std::string path;
  std::string bytes;  // a file's content, a link's target
};

const std::vector<Entry>& SampleTree() {
  static const std::vector<Entry> tree = {
      {Entry::kFile, "Collections/a.txt", kTwoLevels},
      {Entry::kFile, "Collections/sub/b.sok", kLevelB},
      {Entry::kFile, "Collections/.hidden.txt", kLevelA},
      {Entry::kFolder, "Collections/empty", ""},
      {Entry::kFile, "named/in.txt", std::string(kLevelB) + "\n" + kLevelA},
      {Entry::kFile, "named/bin.txt", std::string("#####\n#@$.#\0\0\0", 15)},
      {Entry::kFile, "named/x.txt/inner.txt", kLevelA},
      {Entry::kLink, "named/link.txt", "../Collections/a.txt"},
      {Entry::kLink, "named/linkdir", "../Collections/sub"},
      {Entry::kLink, "named/gone.txt", "nowhere.txt"},
      {Entry::kLink, "named/loop", ".."},
      {Entry::kSpecial, "named/pipe.txt", ""},
  };
  return tree;
}

void BuildOnDisk(const std::string& root, const std::vector<Entry>& entries) {
  namespace fs = std::filesystem;
  for (const Entry& e : entries) {
    const fs::path path = fs::path(root) / e.path;
    fs::create_directories(path.parent_path());
    switch (e.kind) {
      case Entry::kFile: {
        std::ofstream out(path, std::ios::binary);
        out << e.bytes;
        break;
      }
      case Entry::kFolder:
        fs::create_directories(path);
        break;
      case Entry::kLink:
        fs::create_symlink(e.bytes, path);
        break;
      case Entry::kSpecial:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    }
  }
}

void BuildInMemory(MemoryTree& tree, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    switch (e.kind) {
      case Entry::kFile: tree.AddFile(e.path, e.bytes); break;
      case Entry::kFolder: tree.AddFolder(e.path); break;
      case Entry::kLink: tree.AddLink(e.path, e.bytes); break;
      case Entry::kSpecial: tree.AddSpecial(e.path); break;
    }
  }
}

// What the enumeration says about a path, identities as "same as entry k".
std::string Listing(const std::string& path) {
  bool unreadable = false;
  const std::vector<FolderEntry> entries = FindEntries(path, &unreadable);
  std::string out = unreadable ? "unreadable:" : "";
  for (size_t k = 0; k < entries.size(); ++k) {
    const FolderEntry& e = entries[k];
    out += " " + e.name + (e.isFolder ? "/" : "") + (e.system ? "!" : "") + (e.hidden ? "." : "");
    for (size_t j = 0; j < k; ++j) {
      if (e.isFolder && entries[j].isFolder && e.inode == entries[j].inode &&
          e.device == entries[j].device) {
        out += "=" + entries[j].name;
      }
    }
  }
  return out;
}

TEST(MemoryTree, FolderEnumerationAgreesWithTheHost) {
  const std::vector<std::string> paths = {
      "named/*",        "named/*.txt",       "named",           "named/",
      "named/link.txt", "named/linkdir/*",   "named/gone.txt",  "named/loop/*",
      "named/loop/named/in.txt", "named/x.txt/*", "named/in.txt/*", "named/in.txt/",
      "missing/*",      "missing",           "Collections/sub/../*.txt", "./named/./in.txt",
      "Collections/*.*", "Collections/empty/*", "*",            "named/pipe.txt",
  };
  levels_test::TempDir disk;
  BuildOnDisk(disk.path(), SampleTree());
  std::vector<std::string> onHost;
  for (const std::string& path : paths) onHost.push_back(Listing(disk.path() + "/" + path));

  MemoryTree tree;
  tree.SetWorkingFolder("/work/run");
  BuildInMemory(tree, SampleTree());
  ScopedPlatform use(tree);
  for (size_t k = 0; k < paths.size(); ++k) {
    // Relative and absolute paths reach the same entries.
    EXPECT_EQ(Listing(paths[k]), onHost[k]) << paths[k];
    EXPECT_EQ(Listing("/work/run/" + paths[k]), onHost[k]) << paths[k];
  }
}

// A run of the tool: what it printed and left.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> files;  // the bytes of the outputs asked for, "" when absent

  bool operator==(const RunResult&) const = default;
};

void PrintTo(const RunResult& r, std::ostream* os) {
  *os << "status " << r.status << "\n--- out\n" << r.out << "--- err\n" << r.err;
  for (const std::string& f : r.files) *os << "--- file\n" << f;
}

std::string Quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

RunResult RunOnHost(const std::string& root, const std::vector<std::string>& args,
                    const std::vector<std::string>& outputs) {
  std::string command = "cd " + Quoted(root) + " && " + Quoted(PLENVIK_BINARY);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " > .out 2> .err";
  RunResult result;
  const int raw = std::system(command.c_str());
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = levels_test::ReadAllBytes(root + "/.out");
  result.err = levels_test::ReadAllBytes(root + "/.err");
  for (const std::string& name : outputs) {
    result.files.push_back(levels_test::ReadAllBytes(root + "/" + name));
  }
  return result;
}

RunResult RunInMemory(MemoryTree& tree, std::vector<std::string> args,
                      const std::vector<std::string>& outputs) {
  args.insert(args.begin(), "plenvik");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  RunResult result;
  {
    ScopedPlatform use(tree);
    result.status = RunPlenvik(static_cast<int>(args.size()), argv.data());
  }
  result.out = tree.Output();
  result.err = tree.ErrorOutput();
  for (const std::string& name : outputs) {
    std::string bytes;
    tree.ReadFile(name, &bytes);
    result.files.push_back(bytes);
  }
  return result;
}

TEST(MemoryTree, WholeRunsAgreeWithTheHost) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  };
  const std::vector<Case> cases = {
      {{"named"}, {}},
      {{"-c", "-*", "named/*.txt", "named/linkdir", "named/gone.txt", "named/pipe.txt"}, {}},
      {{"-C", "--json=report.json", "named\\*.txt"}, {"report.json"}},
      {{"--json=-", "-m", "named/in.txt", "missing.txt", "named/loop"}, {}},
      {{"-uextract.txt", "-d", "named/in.txt", "named/link.txt"}, {"extract.txt"}},
      {{"-lextract.txt", "-c", "-n", "named/link.txt"}, {"extract.txt"}},
      {{"--ids", "-b", "named", "Collections"}, {}},
      {{"-cnowhere", "named/x.txt", "named/bin.txt"}, {}},
      {{"--json=nofolder/r.json", "named/in.txt"}, {}},
      // Worker threads read the files and list the folders at once.
      {{"--jobs=3", "-c", "-*", "-uextract.txt", "named", "Collections", "named/link.txt"},
       {"extract.txt"}},
  };
  for (const Case& c : cases) {
    levels_test::TempDir disk;
    BuildOnDisk(disk.path(), SampleTree());
    MemoryTree tree;
    tree.SetWorkingFolder("/home/user");
    BuildInMemory(tree, SampleTree());
    const RunResult host = RunOnHost(disk.path(), c.args, c.outputs);
    EXPECT_EQ(RunInMemory(tree, c.args, c.outputs), host) << c.args[0];
  }
}

// Misbehaviour staged in memory, and what the run must make of it.
TEST(MemoryTree, MisbehavingEntriesEndTheRunWithStatusTwo) {
  struct Case {
    const char* name;
    void (*stage)(MemoryTree&);
    std::vector<std::string> args;
    std::string errorLine;  // a line standard error must hold
  };
  const std::vector<Case> cases = {
      {"unreadable file",
       [](MemoryTree& t) { t.SetUnreadable("named/in.txt"); },
       {"named/in.txt"},
       "named/in.txt"},
      {"unreadable folder",
       [](MemoryTree& t) { t.SetUnreadable("named"); },
       {"named"},
       "named"},
      {"full extract file",
       [](MemoryTree& t) { t.LimitWrites("extract.txt", 10); },
       {"-lextract.txt", "named/in.txt"},
       "plenvik: cannot write the extract file <extract.txt>: No space left on device"},
      {"full JSON report",
       [](MemoryTree& t) { t.LimitWrites("report.json", 100); },
       {"--json=report.json", "named/in.txt"},
       "plenvik: cannot write the JSON report <report.json>: No space left on device"},
      {"full standard output",
       [](MemoryTree& t) { t.LimitOutput(50); },
       {"named/in.txt"},
       "plenvik: cannot write the report to standard output"},
      {"read-only folder for the page",
       [](MemoryTree& t) { t.SetReadOnly("pages"); },
       {"--html=pages/p.html", "named/in.txt"},
       "plenvik: cannot create the HTML report <pages/p.html>: Permission denied"},
      {"full disk under the page",
       [](MemoryTree& t) { t.LimitWrites("pages/p.html.tmp", 100); },
       {"--html=pages/p.html", "named/in.txt"},
       "plenvik: cannot write the HTML report <pages/p.html>"},
  };
  for (const Case& c : cases) {
    MemoryTree tree;
    BuildInMemory(tree, SampleTree());
    tree.AddFolder("pages");
    c.stage(tree);
    const RunResult result = RunInMemory(tree, c.args, {});
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_NE(result.err.find(c.errorLine), std::string::npos) << c.name << ": " << result.err;
    EXPECT_FALSE(tree.Exists("pages/p.html")) << c.name << ": a page that looks whole";
  }
}

TEST(MemoryTree, ReadFailingHalfwayEndsTheFileThere) {
  MemoryTree tree;
  const std::string text = std::string(kLevelA) + "\n" + kLevelB + "\n" + kLevelA;
  tree.AddFile("f.txt", text);
  tree.FailReadsFrom("f.txt", static_cast<int64_t>(std::string(kLevelA).size()) + 8);
  ScopedPlatform use(tree);
  InputFile file;
  ASSERT_TRUE(file.Open("f.txt"));
  EXPECT_EQ(file.Length(), static_cast<int64_t>(text.size()));
  file.TrackDigest();
  std::string got(text.size(), '\0');
  EXPECT_EQ(file.Read(got.data(), file.Length()), static_cast<int64_t>(std::string(kLevelA).size()) + 8);
  EXPECT_TRUE(file.ReadFailed());
  EXPECT_EQ(file.Length(), file.Position());
  EXPECT_FALSE(file.Digest().Valid());  // what was read is not the file
  file.Close();

  // The parser keeps the first level, read whole before the failure, and the one row of
  // the second that was read, as a file cut there would give.
  CLevelFile levels;
  levels.ParseLevelFile("f.txt");
  EXPECT_FALSE(levels.unreadable);
  ASSERT_EQ(levels.LevelCount(), 2);
  EXPECT_EQ(levels.levels[1]->lastLine, 3);
  EXPECT_EQ(levels.levels[2]->firstLine, 5);
  EXPECT_EQ(levels.levels[2]->lastLine, 5);
  EXPECT_FALSE(levels.digest.Valid());
}

// A level as its grid and the man's square.
std::vector<std::string> LevelsOf(const std::string& path) {
  CLevelFile file;
  file.ParseLevelFile(path);
  std::vector<std::string> levels;
  for (const auto& level : file.levels) {
    if (!level) continue;
    levels.push_back(std::to_string(level->width) + "x" + std::to_string(level->height) + "@" +
                     std::to_string(level->manPos) +
                     std::string(level->cells.begin(), level->cells.end()));
  }
  return levels;
}

TEST(MemoryTree, ExtractOfAFileWhoseReadFailsHoldsOnlyLevelsTheRunRead) {
  // Found by fuzzing: the line cut by the failed read kept its tab in the run's reading
  // (no level) but was copied into the extract, where it read back as a level.
  MemoryTree tree;
  BuildInMemory(tree, SampleTree());
  tree.AddFile("named/cut.txt", "\xcc\xdf##\n\t#@ $.$.#\n\t#####\xd5\xdc\xcc\xdf##\n\t#@ $.$.#\n");
  tree.FailReadsFrom("named/cut.txt", 32);  // after "\t#@ " of the fourth line
  const RunResult result = RunInMemory(tree, {"-T", "-uextract.txt", "named/cut.txt"}, {});
  ASSERT_EQ(result.status, 0) << result.err;
  ScopedPlatform use(tree);
  const std::vector<std::string> read = LevelsOf("named/cut.txt");
  const std::vector<std::string> extracted = LevelsOf("extract.txt");
  EXPECT_FALSE(extracted.empty());
  for (const std::string& level : extracted) {
    EXPECT_NE(std::find(read.begin(), read.end(), level), read.end());
  }
}

TEST(MemoryTree, OpenFilesKeepTheirContentWhileOthersWrite) {
  MemoryTree tree;
  tree.AddFile("shared.txt", std::string(100000, 'a'));
  ScopedPlatform use(tree);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        InputFile file;
        if (!file.Open("shared.txt")) continue;
        std::string bytes(static_cast<size_t>(file.Length()), '\0');
        file.Read(bytes.data(), file.Length());
        // Whole content of one generation: one byte repeated.
        if (!bytes.empty() && bytes.find_first_not_of(bytes[0]) != std::string::npos) ++torn;
        FindEntries("*");
      }
    });
  }
  for (char c = 'b'; c <= 'z'; ++c) {
    OutputFile out;
    ASSERT_TRUE(out.Create("next.txt"));
    const std::string chunk(100000, c);
    out.Write(chunk.data(), static_cast<int64_t>(chunk.size()));
    ASSERT_TRUE(out.Close());
    ASSERT_TRUE(RenameFile("next.txt", "shared.txt"));
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
  std::string last;
  ASSERT_TRUE(tree.ReadFile("shared.txt", &last));
  EXPECT_EQ(last, std::string(100000, 'z'));
}

}  // namespace
