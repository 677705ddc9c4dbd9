// Output files put in place safely on the host: a regular or missing file replaced by a
// rename, a FIFO or a device written in place, a link followed and kept.
#include "platform/output_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "levels_test_util.h"
#include "platform/file.h"

namespace {

using levels_test::TempDir;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t KindOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & S_IFMT;
}

// Writes text through the plan as a report writer does; returns whether it worked.
bool WriteThrough(OutputPlan& plan, const std::string& text) {
  OutputFile file;
  if (!OpenOutput(plan, file)) return false;
  file.Write(text.data(), static_cast<int64_t>(text.size()));
  return FinishOutput(plan, file);
}

TEST(OutputPathTest, RegularAndMissingFilesAreReplacedByRename) {
  TempDir dir;
  const std::string old = dir.Write("old.html", "old text");
  for (const std::string& path : {old, dir.path() + "/new.html"}) {
    SCOPED_TRACE(path);
    OutputPlan plan = PlanOutput(path);
    EXPECT_EQ(plan.path, path);
    EXPECT_FALSE(plan.inPlace);
    EXPECT_EQ(plan.WritePath(), path + ".tmp");
    ASSERT_TRUE(ProbeOutput(plan));
    EXPECT_NE(::access((path + ".tmp").c_str(), F_OK), 0) << "the probe leaves nothing";
    ASSERT_TRUE(WriteThrough(plan, "page"));
    EXPECT_EQ(Slurp(path), "page");
    EXPECT_EQ(KindOf(path), S_IFREG);
  }
}

TEST(OutputPathTest, LinksAreFollowedAndKept) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0755), 0);
  const std::string file = dir.Write("sub/page.html", "old");
  // A relative link, a link to that link, and a link to a file not there yet.
  ASSERT_EQ(::symlink("sub/page.html", (dir.path() + "/near").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/near").c_str(), (dir.path() + "/far").c_str()), 0);
  ASSERT_EQ(::symlink("sub/later.html", (dir.path() + "/dangling").c_str()), 0);

  OutputPlan far = PlanOutput(dir.path() + "/far");
  EXPECT_EQ(far.path, dir.path() + "/sub/page.html");
  ASSERT_TRUE(ProbeOutput(far));
  ASSERT_TRUE(WriteThrough(far, "new"));
  EXPECT_EQ(Slurp(file), "new");
  EXPECT_EQ(KindOf(dir.path() + "/far"), S_IFLNK);
  EXPECT_EQ(KindOf(dir.path() + "/near"), S_IFLNK);

  OutputPlan dangling = PlanOutput(dir.path() + "/dangling");
  EXPECT_EQ(dangling.path, dir.path() + "/sub/later.html");
  ASSERT_TRUE(WriteThrough(dangling, "made"));
  EXPECT_EQ(Slurp(dir.path() + "/dangling"), "made");
  EXPECT_EQ(KindOf(dir.path() + "/dangling"), S_IFLNK);

  ASSERT_EQ(::symlink("loop", (dir.path() + "/loop").c_str()), 0);
  OutputPlan loop = PlanOutput(dir.path() + "/loop");
  EXPECT_FALSE(ProbeOutput(loop));
  EXPECT_EQ(loop.error, "Too many levels of symbolic links");
}

TEST(OutputPathTest, FifoIsWrittenInPlace) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  OutputPlan plan = PlanOutput(fifo);
  EXPECT_TRUE(plan.inPlace);
  EXPECT_EQ(plan.WritePath(), fifo);
  ASSERT_TRUE(ProbeOutput(plan));  // does not open it: that would wait for a reader
  std::string got;
  std::thread reader([&] { got = Slurp(fifo); });
  const bool written = WriteThrough(plan, "through the pipe");
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(got, "through the pipe");
  EXPECT_EQ(KindOf(fifo), S_IFIFO);

  // Through a link, as /dev/stdout names a pipe: written through the link, which stays.
  const std::string link = dir.path() + "/out";
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  OutputPlan linked = PlanOutput(link);
  EXPECT_TRUE(linked.inPlace);
  std::thread linkReader([&] { got = Slurp(fifo); });
  EXPECT_TRUE(WriteThrough(linked, "through the link"));
  linkReader.join();
  EXPECT_EQ(got, "through the link");
  EXPECT_EQ(KindOf(link), S_IFLNK);
  EXPECT_EQ(KindOf(fifo), S_IFIFO);
}

// Device nodes made in a temporary folder: the null device and the full one, whose
// writes fail with the system's reason. Only root may make them.
TEST(OutputPathTest, DeviceIsWrittenInPlaceAndStaysADevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  TempDir dir;
  const std::string null = dir.path() + "/null";
  const std::string full = dir.path() + "/full";
  ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);

  OutputPlan toNull = PlanOutput(null);
  EXPECT_TRUE(toNull.inPlace);
  EXPECT_TRUE(WriteThrough(toNull, "gone"));
  EXPECT_EQ(KindOf(null), S_IFCHR);

  OutputPlan toFull = PlanOutput(full);
  EXPECT_TRUE(toFull.inPlace);
  EXPECT_FALSE(WriteThrough(toFull, "no room"));
  EXPECT_EQ(toFull.error, "No space left on device");
  EXPECT_EQ(KindOf(full), S_IFCHR);
}

TEST(OutputPathTest, ErrorsCarryTheSystemsReason) {
  TempDir dir;
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {dir.path(), "Is a directory"},
      {dir.path() + "/no/such/folder.html", "No such file or directory"},
      {dir.Write("plain", "x") + "/under.html", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OutputPlan plan = PlanOutput(c.path);
    EXPECT_FALSE(ProbeOutput(plan));
    EXPECT_EQ(plan.error, c.reason);
  }
}

}  // namespace
