// The host implementation of the platform: POSIX calls and the C library's streams.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "platform/folder.h"
#include "platform/platform.h"

namespace {

// The errno of this thread's last failed file call, for FailureReason.
thread_local int lastError = 0;

// Keeps errno as the reason of a failed call; returns `result`.
template <typename T>
T Failed(T result) {
  // Saved at once, because a later library call, even one made during cleanup, may overwrite
  // errno.
  lastError = errno;
  return result;
}

// Asks the descriptor, not a path, so the identity stays right after the file is renamed. A
// negative descriptor, as a closed target has, gives false.
bool RegularFileIdentity(int fd, FileIdentity* identity) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

// Writes all n bytes, going on after an interrupted or partial write.
bool WriteAll(int fd, const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    // After a partial write the rest follows: with n = 10 and 4 bytes taken, the next call offers
    // 6 bytes from data + 4.
    const ssize_t put = ::write(fd, data + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Failed(false);
    if (put == 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

class HostReadSource : public ReadSource {
 public:
  explicit HostReadSource(int fd) : fd_(fd) {}
  ~HostReadSource() override { ::close(fd_); }
  HostReadSource(const HostReadSource&) = delete;
  HostReadSource& operator=(const HostReadSource&) = delete;

  // pread takes its own offset and moves no shared file position, so reads from several threads do
  // not disturb each other. Only an interrupted call is repeated; another error comes back as -1.
  int64_t ReadAt(int64_t offset, char* out, int64_t n) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, out, static_cast<size_t>(n), offset);
      if (got < 0 && errno == EINTR) continue;
      return got;
    }
  }

 private:
  int fd_;
};

class HostWriteTarget : public WriteTarget {
 public:
  explicit HostWriteTarget(int fd) : fd_(fd) {}
  ~HostWriteTarget() override { Close(); }
  HostWriteTarget(const HostWriteTarget&) = delete;
  HostWriteTarget& operator=(const HostWriteTarget&) = delete;

  bool Write(const char* data, size_t n) override { return WriteAll(fd_, data, n); }

  bool Identity(FileIdentity* identity) override { return RegularFileIdentity(fd_, identity); }

  bool Close() override {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    if (!closed) lastError = errno;
    // Cleared even when close reported an error, so the destructor's own Close does nothing. A
    // second close of the same number could hit a descriptor another thread has opened since.
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

class HostScratchFile : public ScratchFile {
 public:
  explicit HostScratchFile(int fd) : fd_(fd) {}
  ~HostScratchFile() override { ::close(fd_); }
  HostScratchFile(const HostScratchFile&) = delete;
  HostScratchFile& operator=(const HostScratchFile&) = delete;

  bool Write(const char* data, size_t n) override { return WriteAll(fd_, data, n); }

  // pread leaves the file position where the last Write put it, so appending can go on after a
  // part has been read back.
  int64_t ReadAt(int64_t offset, char* out, int64_t n) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, out, static_cast<size_t>(n), offset);
      if (got < 0 && errno == EINTR) continue;
      return got < 0 ? Failed(int64_t{-1}) : got;
    }
  }

 private:
  int fd_;
};

// Compares st_rdev, the number of the terminal device itself, not st_dev, which names the file
// system holding the device node. The isatty tests come first because the number means nothing for
// regular files.
bool SameTerminal(int a, int b) {
  struct stat sa;
  struct stat sb;
  return ::isatty(a) && ::isatty(b) && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

class HostPlatform : public Platform {
 public:
  std::unique_ptr<ReadSource> OpenForReading(const std::string& path, int64_t* length) override {
    // Non-blocking, so that a FIFO raced in under the name cannot stall the open;
    // regular files read the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    // The check is made on the open descriptor, so it holds for the very file that will be read.
    // It also turns away folders, which open accepts for reading.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    *length = st.st_size;
    return std::make_unique<HostReadSource>(fd);
  }

  std::unique_ptr<WriteTarget> CreateForWriting(const std::string& path) override {
    // An existing file is emptied by this call, before any byte is written. The mode 0666 is
    // narrowed by the process's umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Failed(nullptr);
    return std::make_unique<HostWriteTarget>(fd);
  }

  // Made in TMPDIR (or /tmp) and unlinked at once, so no name stays behind it however
  // the run ends.
  std::unique_ptr<ScratchFile> CreateScratchFile() override {
    const char* folder = std::getenv("TMPDIR");
    std::string name = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    name += "/plenvik-XXXXXX";
    // mkstemp replaces the six X's inside the string, hence the writable data(); the unlink below
    // needs the name it chose.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Failed(nullptr);
    ::unlink(name.c_str());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return std::make_unique<HostScratchFile>(fd);
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 || Failed(false);
  }

  bool Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 || Failed(false);
  }

  bool FolderWritable(const std::string& folder) override {
    struct stat st;
    // Making a file in a folder takes both write and search permission on it.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
  }

  bool Describe(const std::string& path, FolderEntry& entry) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      // stat follows links and fails on a dangling one; lstat looks at the link itself and so
      // tells it from a name that does not exist. Device and inode are not set in that case.
      struct stat lst;
      if (::lstat(path.c_str(), &lst) != 0) return false;
      entry.system = true;  // a dangling link
      return true;
    }
    entry.isFolder = S_ISDIR(st.st_mode);
    entry.system = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
    entry.device = static_cast<uint64_t>(st.st_dev);
    entry.inode = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  bool ListFolder(const std::string& folder, std::vector<std::string>& names,
                  bool* unreadable) override {
    DIR* dir = ::opendir(folder.c_str());
    // ENOENT and ENOTDIR mean there is no such folder; other reasons, such as EACCES, are reported
    // as a folder that could not be read.
    if (!dir) {
      *unreadable = errno != ENOENT && errno != ENOTDIR;
      return false;
    }
    while (struct dirent* d = ::readdir(dir)) names.emplace_back(d->d_name);
    ::closedir(dir);
    return true;
  }

  void WriteOutput(const char* data, size_t n) override { std::fwrite(data, 1, n, stdout); }

  void FlushOutput() override {
    // The stream goes first, since its bytes may pass into stdout's buffer, which the next call
    // then hands to the system.
    std::cout.flush();
    std::fflush(stdout);
  }

  bool OutputFailed() override {
    std::cout.flush();
    // A full disk may show only when buffered bytes are written out, so both buffers are flushed
    // before the answer. ferror also recalls a failure from an earlier write.
    return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::cout.fail();
  }

  void WriteError(const char* data, size_t n) override {
    std::fwrite(data, 1, n, stderr);
    std::fflush(stderr);
  }

  void StandardStreamFiles(std::vector<FileIdentity>& files) override {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      FileIdentity identity;
      if (RegularFileIdentity(fd, &identity)) files.push_back(identity);
    }
  }

  bool ErrorIsTerminal() override { return ::isatty(STDERR_FILENO) != 0; }

  bool OutputSameTerminalAsError() override { return SameTerminal(STDOUT_FILENO, STDERR_FILENO); }

  size_t TerminalWidth() override {
    struct winsize size;
    // Asks standard error, not standard output, so the width is still found when output goes to a
    // file. A width of 0 counts as unknown and gives 80.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
  }

  // An ignored SIGPIPE is inherited from the parent process; the default action is set so that a
  // write to a closed pipe ends the process.
  void EndQuietlyOnClosedPipe() override { std::signal(SIGPIPE, SIG_DFL); }

  std::string LocalDateTime() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return "unknown";
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return n > 0 ? std::string(text, n) : std::string("unknown");
  }

  PathKind Examine(const std::string& path, std::string* linkText) override {
    struct stat st;
    // lstat keeps a link visible as a link. Any failure here counts as missing, with its errno
    // kept for FailureReason.
    if (::lstat(path.c_str(), &st) != 0) return Failed(PathKind::kMissing);
    if (S_ISLNK(st.st_mode)) {
      // A link that ends at a FIFO or device is written through in place: /dev/stdout
      // names a pipe by a link whose text ("pipe:[N]") is no path.
      struct stat target;
      if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) &&
          !S_ISDIR(target.st_mode)) {
        return PathKind::kStream;
      }
      // For a link, st_size is normally the length of its text, but some file systems, such as
      // /proc, report 0; then 255 is assumed. readlink adds no terminator, so the string is cut to
      // the count returned: a 5-byte text gets a 6-byte buffer and is trimmed to 5.
      std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
      if (n < 0) return Failed(PathKind::kMissing);
      text.resize(static_cast<size_t>(n));
      if (linkText) *linkText = text;
      return PathKind::kLink;
    }
    if (S_ISREG(st.st_mode)) return PathKind::kRegular;
    if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
    return PathKind::kStream;
  }

  // A later success does not clear lastError, so the reason is meaningful only when asked for
  // right after a failed call on the same thread.
  std::string FailureReason() override {
    if (lastError == 0) return std::string();
    char text[256];
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    return std::string(::strerror_r(lastError, text, sizeof text));
  }
};

HostPlatform host;
Platform* current = &host;

}  // namespace

Platform& CurrentPlatform() { return *current; }

bool OnHost() { return current == &host; }

void UsePlatform(Platform* platform) { current = platform ? platform : &host; }
