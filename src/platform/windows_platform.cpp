// The host implementation of the platform on Windows: Win32 calls. Paths and names are
// UTF-8 inside the tool and UTF-16 at the system; paths keep the separators they were
// given ('\' or '/'), and a walk joins with '\'.
//
// Standard output and error are written as text the Windows way: every line feed goes
// out as CR LF (JSON Lines on standard output stay LF: OutputAsData). What reaches a
// console is written as UTF-16 (WriteConsoleW), so every name shows whatever the
// console's code page, and the console's state is left as it was. Redirected output
// (a file, a pipe) gets the tool's UTF-8 bytes unchanged: the ANSI code page cannot hold
// every name a folder may hold (a report of a Cyrillic collection on a Western machine
// would lose them), and a report file then reads the same on every machine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "platform/arguments.h"
#include "platform/folder.h"
#include "platform/platform.h"
#include "platform/windows_stream.h"

namespace {

std::string Narrow(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), n, nullptr,
                        nullptr);
  return narrow;
}

// The UTF-16 form of a path for the file calls. A path too long for the classic limit
// is made absolute and given the "\\?\" prefix, which lifts the limit.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\", 0) == 0) return wide;
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return wide;
  full.resize(got);
  return L"\\\\?\\" + full;
}

// The error code of this thread's last failed file call, for FailureReason.
thread_local DWORD lastError = 0;

// Keeps GetLastError() as the reason of a failed call; returns `result`.
template <typename T>
T Failed(T result) {
  lastError = ::GetLastError();
  return result;
}

bool RegularFileIdentity(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      ::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  *identity = {info.dwVolumeSerialNumber,
               (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

class WindowsReadSource : public ReadSource {
 public:
  explicit WindowsReadSource(HANDLE handle) : handle_(handle) {}
  ~WindowsReadSource() override { ::CloseHandle(handle_); }
  WindowsReadSource(const WindowsReadSource&) = delete;
  WindowsReadSource& operator=(const WindowsReadSource&) = delete;

  int64_t ReadAt(int64_t offset, char* out, int64_t n) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(n, 1 << 30));
    if (!::ReadFile(handle_, out, want, &got, &at)) {
      return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
  }

 private:
  HANDLE handle_;
};

class WindowsWriteTarget : public WriteTarget {
 public:
  explicit WindowsWriteTarget(HANDLE handle) : handle_(handle) {}
  ~WindowsWriteTarget() override { Close(); }
  WindowsWriteTarget(const WindowsWriteTarget&) = delete;
  WindowsWriteTarget& operator=(const WindowsWriteTarget&) = delete;

  bool Write(const char* data, size_t n) override {
    while (n > 0) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1 << 30));
      if (!::WriteFile(handle_, data, chunk, &put, nullptr) || put == 0) return Failed(false);
      data += put;
      n -= put;
    }
    return true;
  }

  bool Identity(FileIdentity* identity) override {
    return handle_ != INVALID_HANDLE_VALUE && RegularFileIdentity(handle_, identity);
  }

  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = ::CloseHandle(handle_) != 0;
    if (!closed) lastError = ::GetLastError();
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// Written and read at explicit offsets: a read with an offset moves the file pointer,
// so appending through it would write at the wrong place.
class WindowsScratchFile : public ScratchFile {
 public:
  explicit WindowsScratchFile(HANDLE handle) : handle_(handle) {}
  ~WindowsScratchFile() override { ::CloseHandle(handle_); }
  WindowsScratchFile(const WindowsScratchFile&) = delete;
  WindowsScratchFile& operator=(const WindowsScratchFile&) = delete;

  bool Write(const char* data, size_t n) override {
    while (n > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(size_);
      at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(size_) >> 32);
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1 << 30));
      if (!::WriteFile(handle_, data, chunk, &put, &at) || put == 0) return Failed(false);
      data += put;
      n -= put;
      size_ += put;
    }
    return true;
  }

  int64_t ReadAt(int64_t offset, char* out, int64_t n) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(n, 1 << 30));
    if (!::ReadFile(handle_, out, want, &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
      return Failed(int64_t{-1});
    }
    return got;
  }

 private:
  HANDLE handle_;
  int64_t size_ = 0;
};

class WindowsPlatform : public Platform {
 public:
  // What standard output still holds goes out when the process ends.
  ~WindowsPlatform() override { output_.Flush(); }

  std::unique_ptr<ReadSource> OpenForReading(const std::string& path, int64_t* length) override {
    const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    FileIdentity identity;
    LARGE_INTEGER size;
    if (!RegularFileIdentity(handle, &identity) || !::GetFileSizeEx(handle, &size)) {
      ::CloseHandle(handle);
      return nullptr;
    }
    *length = size.QuadPart;
    return std::make_unique<WindowsReadSource>(handle);
  }

  std::unique_ptr<WriteTarget> CreateForWriting(const std::string& path) override {
    const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed(nullptr);
    return std::make_unique<WindowsWriteTarget>(handle);
  }

  // Made in the user's folder for temporary files and deleted by the system when its
  // handle closes, also when the process ends without closing it.
  std::unique_ptr<ScratchFile> CreateScratchFile() override {
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return Failed(nullptr);
    wchar_t name[MAX_PATH + 1];
    if (::GetTempFileNameW(folder, L"plv", 0, name) == 0) return Failed(nullptr);
    const HANDLE handle = ::CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, TRUNCATE_EXISTING,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      lastError = ::GetLastError();
      ::DeleteFileW(name);
      return nullptr;
    }
    return std::make_unique<WindowsScratchFile>(handle);
  }

  bool Rename(const std::string& from, const std::string& to) override {
    if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING)) {
      return true;
    }
    return Failed(false);
  }

  // The same words as the POSIX host gives for the failures a user meets, so that the
  // messages read alike on both systems.
  std::string FailureReason() override {
    switch (lastError) {
      case 0:
        return std::string();
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_DRIVE:
      case ERROR_BAD_NETPATH:
        return "No such file or directory";
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
      case ERROR_WRITE_PROTECT:
        return "Permission denied";
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
      case ERROR_DIRECTORY:
        return "Is a directory";
      default:
        return "system error " + std::to_string(lastError);
    }
  }

  bool Remove(const std::string& path) override {
    return ::DeleteFileW(SystemPath(path).c_str()) != 0;
  }

  bool FolderWritable(const std::string& folder) override {
    // Windows tells a refused write only by trying; a folder that exists is taken as
    // writable, and a refused create reports itself.
    const DWORD attributes = ::GetFileAttributesW(SystemPath(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool Describe(const std::string& path, FolderEntry& entry) override {
    const std::wstring wide = SystemPath(path);
    // The marks are the entry's own, the kind and identity those of what a link leads to.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Hidden and system entries are both left out of walks, and both read when named.
    entry.hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    const HANDLE handle = ::CreateFileW(wide.c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE) {
      // A link that leads nowhere, or an entry the system keeps to itself.
      entry.system = true;
      return true;
    }
    const bool described = ::GetFileInformationByHandle(handle, &info) != 0;
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    if (!described) {
      entry.system = true;
      return true;
    }
    entry.isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.system = !entry.isFolder && type != FILE_TYPE_DISK;
    entry.device = info.dwVolumeSerialNumber;
    entry.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
  }

  bool ListFolder(const std::string& folder, std::vector<std::string>& names,
                  bool* unreadable) override {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':') {
      pattern += '\\';
    }
    pattern += '*';
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      *unreadable = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                    error != ERROR_DIRECTORY && error != ERROR_INVALID_NAME;
      return false;
    }
    do {
      names.push_back(Narrow(found.cFileName, std::wcslen(found.cFileName)));
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return true;
  }

  void WriteOutput(const char* data, size_t n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    output_.Write(data, n);
    if (n > 0 && output_.Console() && data[n - 1] == '\n') Flush(output_);
  }

  void FlushOutput() override {
    std::lock_guard<std::mutex> lock(mutex_);
    Flush(output_);
  }

  bool OutputFailed() override {
    std::lock_guard<std::mutex> lock(mutex_);
    Flush(output_);
    return output_.Failed();
  }

  void WriteError(const char* data, size_t n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    error_.Write(data, n);
    Flush(error_);
  }

  void OutputAsData() override {
    std::lock_guard<std::mutex> lock(mutex_);
    Flush(output_);
    output_.SetData();
  }

  void StandardStreamFiles(std::vector<FileIdentity>& files) override {
    for (StandardStream* stream : {&output_, &error_}) {
      FileIdentity identity;
      if (RegularFileIdentity(stream->Handle(), &identity)) files.push_back(identity);
    }
  }

  bool ErrorIsTerminal() override { return error_.Console(); }

  // A process has one console: two streams that are consoles show in the same one.
  bool OutputSameTerminalAsError() override { return output_.Console() && error_.Console(); }

  size_t TerminalWidth() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(error_.Handle(), &info)) {
      const int width = info.srWindow.Right - info.srWindow.Left + 1;
      if (width > 0) return static_cast<size_t>(width);
    }
    return 80;
  }

  void EndQuietlyOnClosedPipe() override { endOnClosedPipe_ = true; }

  std::string LocalDateTime() override {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone;
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    if (kind == TIME_ZONE_ID_INVALID) bias = 0;
    const long east = -bias;  // minutes east of UTC
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %c%02ld%02ld", local.wYear,
                  local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                  east < 0 ? '-' : '+', std::labs(east) / 60, std::labs(east) % 60);
    return text;
  }

 private:
  // A reader that went away ends the run quietly once asked to, as a closed pipe does
  // on POSIX (with the status a POSIX shell shows for that).
  void Flush(StandardStream& stream) {
    if (!stream.Flush() && stream.PipeClosed() && endOnClosedPipe_) ::ExitProcess(141);
  }

  std::mutex mutex_;
  StandardStream output_{STD_OUTPUT_HANDLE};
  StandardStream error_{STD_ERROR_HANDLE};
  bool endOnClosedPipe_ = false;
};

WindowsPlatform host;
Platform* current = &host;

}  // namespace

Platform& CurrentPlatform() { return *current; }

// Console text always goes through the platform, which owns the line ends and the
// console's encoding on Windows.
bool OnHost() { return false; }

void UsePlatform(Platform* platform) { current = platform ? platform : &host; }

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Narrow(argv[i], std::wcslen(argv[i])));
  return args;
}
