// The operating system behind one interface: files, folders, the console streams and the
// clock. The host implementation makes the system calls (POSIX in host_platform.cpp,
// Win32 in windows_platform.cpp); MemoryTree (in the test support,
// tests/support/memory_tree.h) serves the same calls from a tree held in memory, for
// tests and fuzzing. The free functions and classes of file.h, folder.h, console.h,
// status_line.h and clock.h go to the current implementation, chosen once before a run
// starts (and before any thread).
// Every implementation is safe for concurrent calls from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FolderEntry;

// Device and inode of a file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a path names, a link not followed.
enum class PathKind : uint8_t {
  kMissing,  // nothing (or it cannot be examined)
  kRegular,
  kFolder,
  kLink,     // a symbolic link
  kStream,   // a FIFO, a device or a socket: written in place, never replaced
};

// An open file being read: bytes at an offset, as pread gives them.
class ReadSource {
 public:
  virtual ~ReadSource() = default;
  // Reads up to n bytes at offset into out; the number read, 0 at the end, -1 on error.
  virtual int64_t ReadAt(int64_t offset, char* out, int64_t n) = 0;
  // All of the file's bytes, when the source holds them in memory and reading them
  // cannot fail; valid while the source is open. Null otherwise.
  virtual const char* Whole() { return nullptr; }
};

// An open file being written from its start.
class WriteTarget {
 public:
  virtual ~WriteTarget() = default;
  // Appends all n bytes; false when they could not all be written.
  virtual bool Write(const char* data, size_t n) = 0;
  // Closes the file; false when closing reported an error.
  virtual bool Close() = 0;
  // The file's identity; false when it is no regular file (or is closed).
  virtual bool Identity(FileIdentity* identity) = 0;
};

// A temporary file the process writes and reads back itself, with no name left behind
// it: removed when destroyed, or by the system when the process ends first.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  // Appends all n bytes; false when they could not all be written.
  virtual bool Write(const char* data, size_t n) = 0;
  // Reads up to n bytes at offset into out; the number read, 0 at the end, -1 on error.
  virtual int64_t ReadAt(int64_t offset, char* out, int64_t n) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // A regular file opened for reading, with its length then; null when the path names
  // no regular file or it could not be opened.
  virtual std::unique_ptr<ReadSource> OpenForReading(const std::string& path,
                                                     int64_t* length) = 0;
  // A file created (or truncated) for writing; null when that was refused.
  virtual std::unique_ptr<WriteTarget> CreateForWriting(const std::string& path) = 0;
  // A scratch file in the system's folder for temporary files; null when none can be
  // made there.
  virtual std::unique_ptr<ScratchFile> CreateScratchFile() = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool Remove(const std::string& path) = 0;
  // Whether the folder exists and a file may be made in it.
  virtual bool FolderWritable(const std::string& folder) = 0;
  // Fills the kind and identity of the entry at path (links followed); false when
  // there is none. A link that leads nowhere is an entry marked `system`. Where the host
  // keeps hidden and system marks (Windows), sets `hidden` from them too.
  virtual bool Describe(const std::string& path, FolderEntry& entry) = 0;
  // The names in a folder, "." and ".." included, in no particular order. False when it
  // could not be listed; *unreadable then tells whether it exists but was refused.
  virtual bool ListFolder(const std::string& folder, std::vector<std::string>& names,
                          bool* unreadable) = 0;

  // Standard output (buffered until flushed) and standard error.
  virtual void WriteOutput(const char* data, size_t n) = 0;
  virtual void FlushOutput() = 0;
  // True when something written to standard output did not reach it.
  virtual bool OutputFailed() = 0;
  virtual void WriteError(const char* data, size_t n) = 0;
  // From now on standard output carries data (JSON Lines), not text: where text lines
  // end otherwise than in a line feed, its bytes go out unchanged.
  virtual void OutputAsData() {}
  // The identities of standard output and error, for each that is a regular file.
  virtual void StandardStreamFiles(std::vector<FileIdentity>& files) = 0;
  virtual bool ErrorIsTerminal() = 0;
  // Whether standard output and standard error are the same terminal.
  virtual bool OutputSameTerminalAsError() = 0;
  virtual size_t TerminalWidth() = 0;
  // A closed pipe on standard output ends the process quietly.
  virtual void EndQuietlyOnClosedPipe() = 0;
  // The local date and time now, as "2026-03-14 15:09:26 +0100".
  virtual std::string LocalDateTime() = 0;

  // The kind of the entry at path itself; for a link, *linkText receives what it holds
  // (a link that ends at a FIFO or device is told as kStream, to be written through).
  // The default tells what Describe tells (links followed, so never kLink).
  virtual PathKind Examine(const std::string& path, std::string* linkText);
  // The system's words for why the last failed call of this thread failed, such as
  // "Permission denied"; empty when it gives none.
  virtual std::string FailureReason() { return std::string(); }
};

// The implementation in use: the host unless UsePlatform chose another.
Platform& CurrentPlatform();
// Whether console text may go straight through the C library: the POSIX host's (on
// Windows the platform writes every byte itself).
bool OnHost();
// Makes `platform` the one in use; null goes back to the host. Call only while no other
// thread uses the platform; the caller keeps `platform` alive while it is in use.
void UsePlatform(Platform* platform);

// Uses a platform for the lifetime of the object, then the host again.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& platform) { UsePlatform(&platform); }
  ~ScopedPlatform() { UsePlatform(nullptr); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};
