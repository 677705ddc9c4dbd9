// The extract copy of a level file with a very long line (a sparse file costs no disk for
// it) is made in bounded memory: a file of a few KiB on disk but GiBs long must not
// exhaust memory under -u.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "levels_test_util.h"
#include "report/extract_report.h"
#include "report/fan_out.h"
#include "report/text_report.h"
#include "search/scan.h"

namespace {

// Checks the file under -u as a named path, with the extract file at out; false when
// the extract file could not be written.
bool ExtractUnique(const std::string& path, const std::string& out) {
  RunOptions options;
  options.extractMode = ExtractMode::kUnique;
  options.commandLinePhase = true;
  ExtractReport extract(options.extractMode);
  if (!extract.Create(out)) return false;
  TextReport text(options);
  FanOutSink sinks;
  sinks.Add(text);
  sinks.Add(extract);
  Search search;
  ScanPath(path, options, search, sinks);
  return extract.Close();
}

// Address space of this process in bytes.
size_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(ExtractMemory, CopiesALongLineInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit does not work under AddressSanitizer";
#endif
  levels_test::TempDir dir;
  const std::string path = dir.path() + "/long.txt";
  // 768 MiB of NUL bytes in a hole, then a level: the file is no binary file (it ends in
  // a row of a level with a man), and its one level is unique, so -u copies all of it.
  constexpr off_t kLine = off_t{768} << 20;
  const std::string level = "\n#####\n#@$.#\n#####\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, level.data(), level.size(), kLine),
            static_cast<ssize_t>(level.size()));
  ::close(fd);

  EXPECT_EXIT(
      {
        // Room for the run, not for the line.
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = AddressSpace() + (size_t{512} << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(3);
        std::_Exit(ExtractUnique(path, "/dev/null") ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

std::string ExpandTabsForTest(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      out.append(8 - out.size() % 8, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Long lines are copied exactly as short ones: tabs expanded from the line's start,
// blank ones folded into one empty line with their blank neighbours.
TEST(ExtractMemory, LongLinesCopyLikeShortOnes) {
  levels_test::TempDir dir;
  std::string text;
  for (int i = 0; i < 300000; ++i) text += (i % 7 == 0) ? "\tab" : "xyz ";
  std::string blanksThenText(2000000, ' ');
  for (size_t i = 3; i < blanksThenText.size(); i += 11) blanksThenText[i] = '\t';
  blanksThenText += "end\tx";
  std::string blank(1500000, '\t');
  const std::vector<std::string> lines = {"#####", "#@$.#", "#####", text, "", blank, "  ",
                                          blanksThenText, "\t" + text};
  std::string file;
  std::string expected;
  bool previousBlank = false;
  for (const std::string& line : lines) {
    file += line + "\n";
    const std::string expanded = ExpandTabsForTest(line);
    if (expanded.find_first_not_of(' ') != std::string::npos) {
      expected += expanded + "\r\n";
      previousBlank = false;
    } else if (!previousBlank) {
      expected += "\r\n";
      previousBlank = true;
    }
  }
  expected += "\r\n\r\n";
  const std::string path = dir.Write("long.txt", file);

  testing::internal::CaptureStdout();
  EXPECT_TRUE(ExtractUnique(path, dir.path() + "/out.txt"));
  testing::internal::GetCapturedStdout();
  const std::string got = levels_test::ReadAllBytes(dir.path() + "/out.txt");
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

}  // namespace
