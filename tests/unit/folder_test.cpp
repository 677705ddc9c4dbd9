#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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
  void SetUp() override {
    char templ[] = "/tmp/plenvik-folder-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
  void Touch(const std::string& rel) { std::ofstream(root_ + "/" + rel) << "x"; }
  std::string root_;
};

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
