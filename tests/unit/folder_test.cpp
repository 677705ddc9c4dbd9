#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/file.h"
#include "platform/folder.h"

namespace {

TEST(MatchesPattern, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "noDot", true},   {"*.*", ".", true},       {"*.txt", "a.txt", true},
      {"*.txt", "a.TXT", false}, {"a?c", "abc", true},    {"a?c", "ac", false},
      {"*", "", true},          {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYc!", false},
      {"*x", "xxxx", true},     {"lev??.*", "lev01.sok", true}, {"lev??.*", "lev1.sok", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(MatchesPattern, NamesHoldingWildcardBytes) {
  // The host allows '*' and '?' in names; in the pattern they stay wildcards even where
  // the name holds the same byte.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.txt", "*a.txt", true}, {"-*", "-*-*", true}, {"a*", "a*b", true},
      {"*?", "**", true},        {"?", "*", true},     {"a*c", "a*b", false},
      {"a?c", "a?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

class FindEntriesTest : public testing::Test {
 protected:
  // A fresh folder under the system's temporary folder (the Windows build runs these
  // tests against the Win32 platform too).
  void SetUp() override {
    std::random_device random;
    root_ = (std::filesystem::temp_directory_path() /
             ("plenvik-folder-" + std::to_string(random()))).string();
    ASSERT_TRUE(std::filesystem::create_directory(root_));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  void Touch(const std::string& rel) { std::ofstream(root_ + "/" + rel) << "x"; }
  std::string root_;
};

#ifndef _WIN32

TEST_F(FindEntriesTest, ListsSortedWithMarks) {
  Touch("b.txt");
  Touch("B.txt");
  Touch("a");
  Touch(".hidden");
  ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (root_ + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub", (root_ + "/linked").c_str()), 0);

  // Backslash-joined arguments, in the host's form, work like slash-joined ones.
  std::vector<FolderEntry> entries = FindEntries(HostPath(root_ + "\\*.*"));
  std::vector<std::string> names;
  for (const FolderEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden", "B.txt", "a", "b.txt",
                                             "dangling", "linked", "pipe", "sub"}));
  for (const FolderEntry& e : entries) {
    EXPECT_EQ(e.hidden, e.name[0] == '.') << e.name;
    bool system = e.name == "pipe" || e.name == "dangling";
    EXPECT_EQ(e.system, system) << e.name;
    bool folder = e.name == "sub" || e.name == "linked" || e.name == "." || e.name == "..";
    EXPECT_EQ(e.isFolder, folder) << e.name;
  }
  // A link to a folder has the identity of the folder it leads to.
  EXPECT_EQ(entries[7].inode, entries[9].inode);
}
#else
TEST_F(FindEntriesTest, ListsSortedWithAttributeMarks) {
  Touch("b.txt");
  Touch("a");
  Touch("hidden.txt");
  Touch("system.txt");
  Touch("both.txt");
  std::filesystem::create_directory(root_ + "/sub");
  std::filesystem::create_directory(root_ + "/hiddendir");
  const auto mark = [&](const char* name, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesA((root_ + "\\" + name).c_str(), attributes)) << name;
  };
  mark("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  mark("system.txt", FILE_ATTRIBUTE_SYSTEM);
  mark("both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  mark("hiddendir", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);

  // Arguments keep their separators on Windows: '\' and '/' both work.
  for (const std::string& pattern : {root_ + "\\*.*", root_ + "/*.*"}) {
    std::vector<FolderEntry> entries = FindEntries(HostPath(pattern));
    std::vector<std::string> names;
    for (const FolderEntry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b.txt", "both.txt", "hidden.txt",
                                               "hiddendir", "sub", "system.txt"}));
    for (const FolderEntry& e : entries) {
      // The hidden and the system attribute both leave an entry out of a walk; a dot
      // at the start of a name means nothing on Windows.
      const bool hidden = e.name == "hidden.txt" || e.name == "system.txt" ||
                          e.name == "both.txt" || e.name == "hiddendir";
      EXPECT_EQ(e.hidden, hidden) << e.name;
      EXPECT_FALSE(e.system) << e.name;
      const bool folder = e.name == "sub" || e.name == "hiddendir" || e.name == "." || e.name == "..";
      EXPECT_EQ(e.isFolder, folder) << e.name;
    }
    // "." is the folder itself; distinct files have distinct identities.
    EXPECT_EQ(entries[0].inode, FindEntries(root_)[0].inode);
    EXPECT_NE(entries[2].inode, entries[3].inode);
  }
}
#endif

TEST_F(FindEntriesTest, PlainNameMatchesOneEntry) {
  Touch("one.txt");
  ASSERT_EQ(FindEntries(root_ + "/one.txt").size(), 1u);
  EXPECT_FALSE(FindEntries(root_ + "/one.txt")[0].isFolder);
  ASSERT_EQ(FindEntries(root_).size(), 1u);
  EXPECT_TRUE(FindEntries(root_)[0].isFolder);
  EXPECT_TRUE(FindEntries(root_ + "/missing").empty());
  EXPECT_TRUE(FindEntries(root_ + "/missing/*.*").empty());
  EXPECT_EQ(FindEntries(root_ + "/*.txt").size(), 1u);
  EXPECT_TRUE(FindEntries(root_ + "/*.sok").empty());
}

}  // namespace
