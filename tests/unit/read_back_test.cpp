// The digest a file gets as it is read, and reading a level file back against it.
#include "report/read_back.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <filesystem>
#include <string>
#include <vector>

#include "levels/level_file.h"
#include "levels_test_util.h"
#include "platform/file.h"

namespace {

using levels_test::TempDir;

// Makes n lowercase letters, the same for a given n on each call. The i / 13 term keeps the text
// from repeating every 26 bytes: position 0 holds 'a' but position 26 holds (182 + 2) % 26 = 2, a
// 'c', so hashing a wrong stretch of the file changes the digest.
std::string Bytes(size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + i / 13) % 26));
  return s;
}

TEST(ContentDigestTest, ParserDigestIsTheHashOfEveryByte) {
  // Sizes around the reader's 64 KiB window.
  TempDir dir;
  for (size_t n :
       {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    std::string bytes = Bytes(n);
    // The new text is also 10 bytes long, so the file keeps its size n. The expected hash is taken
    // from the edited bytes.
    if (n > 10) bytes.replace(0, 10, "#####\n#@$.");
    const std::string path = dir.Write("f.txt", bytes);
    CLevelFile file;
    file.ParseLevelFile(path);
    // This holds for n = 0 too: an empty file that was read has a valid digest of size 0.
    ASSERT_TRUE(file.digest.Valid()) << n;
    EXPECT_EQ(file.digest.size, static_cast<int64_t>(n));
    EXPECT_EQ(file.digest.hash, XXH3_64bits(bytes.data(), bytes.size())) << n;
  }
}

TEST(ContentDigestTest, OnlyAReadWithoutGapsGivesADigest) {
  TempDir dir;
  const std::string bytes = Bytes(300000);
  const std::string path = dir.Write("f.txt", bytes);
  std::vector<char> sink(bytes.size());

  InputFile untracked;
  ASSERT_TRUE(untracked.Open(path));
  // Even a complete read from the start gives no digest when TrackDigest was not called first.
  untracked.Read(sink.data(), static_cast<int64_t>(sink.size()));
  EXPECT_FALSE(untracked.Digest().Valid());

  // Moving back and reading again hashes nothing twice.
  InputFile back;
  ASSERT_TRUE(back.Open(path));
  back.TrackDigest();
  back.Read(sink.data(), 150000);
  ASSERT_TRUE(back.Seek(5));
  // Asks for 300000 bytes with 299995 left. Bytes 5 to 149999 come by a second time, so hashing
  // has to resume at 150000 to match the plain hash below.
  back.Read(sink.data(), static_cast<int64_t>(sink.size()));
  EXPECT_EQ(back.Digest(), (ContentDigest{300000, XXH3_64bits(bytes.data(), bytes.size())}));

  // Jumping ahead leaves bytes out.
  InputFile skipped;
  ASSERT_TRUE(skipped.Open(path));
  skipped.TrackDigest();
  ASSERT_TRUE(skipped.Seek(200000));
  skipped.Read(sink.data(), static_cast<int64_t>(sink.size()));
  EXPECT_FALSE(skipped.Digest().Valid());
}

TEST(ReadBackTest, DrawsOnlyFromTheBytesTheRunRead) {
  TempDir dir;
  const std::string text = "; first\n#####\n#@$.#\n#####\nTitle: One\n\n######\n#@ $.#\n######\n";
  const std::string path = dir.Write("levels.txt", text);
  CLevelFile first;
  first.ParseLevelFile(path);
  ASSERT_EQ(first.LevelCount(), 2);
  const ContentDigest digest = first.digest;

  ReadBack same = ReadFileBack(path, digest);
  ASSERT_EQ(same.state, ReadBackState::kSame);
  ASSERT_NE(same.Level(1, 2, 4), nullptr);
  EXPECT_EQ(same.Level(1, 2, 4)->title, "One");
  EXPECT_NE(same.Level(2, 7, 9), nullptr);
  EXPECT_EQ(same.Level(2, 7, 10), nullptr);  // other lines: not the level the run saw
  EXPECT_EQ(same.Level(3, 11, 13), nullptr);

  struct Case {
    const char* name;
    std::string bytes;  // the file now; empty: removed
    ReadBackState state;
  };
  std::string oneByte = text;
  oneByte[text.find('$')] = '*';  // same size, other bytes
  const Case cases[] = {
      {"same size, one byte changed", oneByte, ReadBackState::kChanged},
      {"a line added", text + "\n", ReadBackState::kChanged},
      {"cut short", text.substr(0, 20), ReadBackState::kChanged},
      {"removed", "", ReadBackState::kGone},
  };
  for (const Case& c : cases) {
    if (c.bytes.empty()) {
      std::filesystem::remove(path);
    } else {
      dir.Write("levels.txt", c.bytes);
    }
    ReadBack back = ReadFileBack(path, digest);
    EXPECT_EQ(back.state, c.state) << c.name;
    EXPECT_EQ(back.Level(1, 2, 4), nullptr) << c.name;
    EXPECT_NE(std::string(ReadBackNote(back.state)), "") << c.name;
  }
  // The file is still missing here, yet the answer is kNoDigest and not kGone: an absent digest
  // takes precedence over an absent file.
  EXPECT_EQ(ReadFileBack(path, ContentDigest()).state, ReadBackState::kNoDigest);
}

}  // namespace
