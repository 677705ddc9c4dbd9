// The Win32 platform: UTF-8 names against UTF-16 ones on disk, long paths, the
// identities of files being written, and the separators of typed paths. Built only for
// Windows (run under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "platform/file.h"
#include "platform/folder.h"

namespace {

// Gives each test a folder of its own under the temp directory, deleted with its contents
// afterwards, so a test may assume that it holds just what it wrote.
class WindowsPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = (std::filesystem::temp_directory_path() /
             ("plenvik-windows-" + std::to_string(random()))).string();
    // create_directory returns false for a folder that already exists, so a clash of random names
    // fails here instead of mixing two runs' files.
    ASSERT_TRUE(std::filesystem::create_directory(root_));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(L"\\\\?\\" + std::filesystem::path(root_).wstring(), ignored);
  }
  // A failed ASSERT returns from this helper only: the calling test is marked failed but runs on.
  static void WriteFile(const std::string& path, const std::string& text) {
    OutputFile out;
    ASSERT_TRUE(out.Create(path)) << path;
    out.Write(text.data(), static_cast<int64_t>(text.size()));
    ASSERT_TRUE(out.Close());
  }
  // A file that can't be opened gives a marker text, so the caller's comparison fails and shows
  // why.
  static std::string ReadFile(const std::string& path) {
    InputFile in;
    if (!in.Open(path)) return "<not opened>";
    std::string text(static_cast<size_t>(in.Length()), '\0');
    text.resize(static_cast<size_t>(in.Read(text.data(), in.Length())));
    return text;
  }
  std::string root_;
};

TEST_F(WindowsPlatformTest, NamesAreUtf8InsideAndUtf16OnDisk) {
  // Accented Latin, Cyrillic and CJK: no single ANSI code page holds them all.
  const std::string names[] = {"Caf\xC3\xA9.txt", "\xD0\xBD\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9.sok",
                               "\xE6\x97\xA5\xE6\x9C\xAC.txt"};
  const std::wstring wide[] = {L"Caf\u00E9.txt", L"\u043D\u043E\u0432\u044B\u0439.sok",
                               L"\u65E5\u672C.txt"};
  // Each file holds its own name as text, so reading it back also shows that the right file was
  // opened.
  for (const std::string& name : names) WriteFile(root_ + "\\" + name, name);
  for (const std::wstring& name : wide) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root_) / name));
  }
  std::vector<std::string> found;
  for (const FolderEntry& e : FindEntries(root_ + "\\*.*")) {
    if (e.name != "." && e.name != "..") found.push_back(e.name);
  }
  std::vector<std::string> sorted(std::begin(names), std::end(names));
  std::sort(sorted.begin(), sorted.end());
  // The entries are compared as found, so this also requires FindEntries to return them in byte
  // order.
  EXPECT_EQ(found, sorted);
  for (const std::string& name : names) EXPECT_EQ(ReadFile(root_ + "\\" + name), name);
  // A pattern beyond ASCII matches by the UTF-8 bytes.
  ASSERT_EQ(FindEntries(root_ + "\\Caf\xC3\xA9.*").size(), 1u);
}

TEST_F(WindowsPlatformTest, PathsPastTheClassicLimitWork) {
  std::wstring folder = L"\\\\?\\" + std::filesystem::path(root_).wstring();
  std::string path = root_;
  // Four parts of 90 characters, each with a separator, add 364 to the root: past MAX_PATH (260),
  // while each part stays within the 255 allowed for one name.
  for (int depth = 0; depth < 4; ++depth) {
    const std::string part(90, static_cast<char>('a' + depth));
    folder += L"\\" + std::wstring(part.begin(), part.end());
    path += "\\" + part;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
  WriteFile(path + "\\deep.txt", "deep");
  EXPECT_EQ(ReadFile(path + "\\deep.txt"), "deep");
  const std::vector<FolderEntry> entries = FindEntries(path + "\\*.txt");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "deep.txt");
  EXPECT_TRUE(RenameFile(path + "\\deep.txt", path + "\\moved.txt"));
  EXPECT_EQ(ReadFile(path + "\\moved.txt"), "deep");
  EXPECT_TRUE(RemoveFile(path + "\\moved.txt"));
  EXPECT_TRUE(FindEntries(path + "\\moved.txt").empty());
}

TEST_F(WindowsPlatformTest, FilesBeingWrittenMatchTheirWalkIdentity) {
  WriteFile(root_ + "\\other.txt", "x");
  OutputFile out;
  ASSERT_TRUE(out.Create(root_ + "\\out.txt"));
  // Taken while out is still open; other.txt was closed by WriteFile and serves as the
  // counterexample.
  const std::vector<FileIdentity> written = FilesBeingWritten();
  FileIdentity walked[2];
  for (const FolderEntry& e : FindEntries(root_ + "\\*.txt")) {
    walked[e.name == "out.txt" ? 0 : 1] = {e.device, e.inode};
  }
  EXPECT_NE(std::find(written.begin(), written.end(), walked[0]), written.end());
  EXPECT_EQ(std::find(written.begin(), written.end(), walked[1]), written.end());
  ASSERT_TRUE(out.Close());
}

TEST(WindowsPaths, TypedPathsKeepTheirForm) {
  struct Case {
    const char* given;
    const char* trimmed;
  };
  // Trailing separators go, however many and of either kind, but a root keeps one: "C:\\" in full
  // becomes "C:\", not the drive-relative "C:".
  const Case cases[] = {
      {"new\\x.txt", "new\\x.txt"}, {"new/x.txt", "new/x.txt"}, {"lib\\", "lib"},
      {"lib/\\/", "lib"},           {"C:\\", "C:\\"},           {"C:\\\\", "C:\\"},
      {"C:lib\\", "C:lib"},         {"\\", "\\"},               {"\\\\server\\share\\", "\\\\server\\share"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPath(c.given), c.given);
    EXPECT_EQ(WithoutTrailingSeparators(c.given), c.trimmed) << c.given;
  }
  // The folder part ends at the last '\', '/' or drive colon.
  EXPECT_EQ(FolderPartEnd("a/b\\c"), 3u);
  // The result is the index of the separator itself: 3 for the '/' here, 1 for a drive colon.
  EXPECT_EQ(FolderPartEnd("a\\b/c"), 3u);
  EXPECT_EQ(FolderPartEnd("C:x.txt"), 1u);
  EXPECT_EQ(FolderPartEnd("x.txt"), std::string::npos);
}

}  // namespace
