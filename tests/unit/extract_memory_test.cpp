// The extract copy of a level file with a very long line (a sparse file costs no disk for
// it). Disabled until the copy streams long lines: today it holds each line whole, so a
// file of a few KiB on disk but tens of GiB long exhausts memory under -u.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "levels_test_util.h"
#include "run/options.h"
#include "run/run_settings.h"
#include "search/scan.h"

namespace {

// Address space of this process in bytes.
size_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(ExtractMemory, DISABLED_CopiesALongLineInBoundedMemory) {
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
        ResetRunState();
        runSettings.extractMode = 1;
        runSettings.commandLinePhase = true;
        OpenExtractFile("/dev/null");
        ScanPath(path);
        std::_Exit(runSettings.extractFile->output.Close() ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
