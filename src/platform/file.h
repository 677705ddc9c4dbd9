// File access: a buffered reader and a buffered writer over the files of the current
// platform (platform.h). Paths are in the host's form: on POSIX '/' between parts
// (HostPath turns an argument written with '\' into that form); on Windows '\' or '/'
// as the user wrote them, a walk joining with '\', and a drive's ':' ending the folder
// part too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr const char* kFolderPartEnds = "\\/:";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kFolderPartEnds = "/";
#endif

// Turns a path given by the user, with parts joined by '\' or '/', into the host's form:
// on POSIX parts joined with '/'; on Windows the path as given (it is printed as typed).
// Applied to arguments only: a POSIX name found in a folder may hold a '\' of its own.
std::string HostPath(const std::string& path);

// Where the folder part of a host path ends: its last separator (or drive colon), npos
// when it has none.
inline size_t FolderPartEnd(const std::string& path) { return path.find_last_of(kFolderPartEnds); }

// The path without trailing separators, keeping one where it is all the path is ("/",
// "C:\").
std::string WithoutTrailingSeparators(const std::string& path);

// Size and XXH3-64 hash of a file's bytes as they were read, so that a later reader can
// tell whether the file still holds what was read then.
struct ContentDigest {
  int64_t size = -1;  // -1: no digest (the bytes were not read in one pass to the end)
  uint64_t hash = 0;

  bool Valid() const { return size >= 0; }
  bool operator==(const ContentDigest&) const = default;
};

// Read-only file with a buffer of its own that serves reads, position, length and
// seek, so moving back inside the buffered window costs no system call. A read error
// ends the file: the length shrinks to the position reached, so loops that read while
// position < length always terminate.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return source_ != nullptr; }

  int64_t Position() const { return position_; }
  int64_t Length() const { return length_; }
  // Moves to an absolute position; false (and no move) outside 0..Length().
  bool Seek(int64_t position);
  // Reads up to n bytes at the position; returns the number read (0 at the end).
  int64_t Read(void* out, int64_t n);
  // The buffered bytes from the position on, filling the buffer when it holds none;
  // *available receives their number (0 at the end of the file or after a failed read).
  // They stay valid until the next Peek, Read, Open or Close (Skip and Seek leave the
  // buffer as it is).
  const char* Peek(int64_t* available) {
    // Inside the buffered window: no call needed.
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferSize_ && position_ < length_) {
      *available = std::min(bufferStart_ + bufferSize_, length_) - position_;
      return window_ + (position_ - bufferStart_);
    }
    return PeekFilling(available);
  }
  // Moves the position forward over n of the bytes that Peek returned.
  void Skip(int64_t n) { position_ += n; }
  // True once a read failed (the file then ended where reading stopped).
  bool ReadFailed() const { return readFailed_; }

  // Hashes the bytes as the buffer loads them, from offset 0 on; call right after Open.
  // Reading straight through costs one pass of the hash over the buffer and nothing else.
  void TrackDigest();
  // The digest of the whole file: valid once every byte from 0 to Length() went through
  // the hash in order and no read failed; invalid otherwise (or without TrackDigest).
  ContentDigest Digest() const;

 private:
  bool Fill();  // loads the window that holds position_
  const char* PeekFilling(int64_t* available);  // Peek outside the buffered window
  void HashWindow();

  struct DigestState;
  struct DigestStateDeleter {
    void operator()(DigestState* state) const;
  };

  std::unique_ptr<ReadSource> source_;  // null: not open
  int64_t position_ = 0;
  int64_t length_ = 0;
  std::vector<char> buffer_;
  // The window of bytes served: buffer_, or all of the file when the source holds it in
  // memory (then nothing is copied).
  const char* window_ = nullptr;
  int64_t bufferStart_ = 0;  // file offset of window_[0]
  int64_t bufferSize_ = 0;   // valid bytes in the window
  bool readFailed_ = false;
  std::unique_ptr<DigestState, DigestStateDeleter> digest_;  // null: not tracked
  int64_t digestEnd_ = 0;  // bytes 0 .. digestEnd_ went through the hash
};

// Write-only file, created or truncated, written through a buffer. A failed write is
// remembered (Failed()) and later writes are dropped.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Create(const std::string& path);
  void Write(const void* data, int64_t n);
  // Hands the buffered bytes to the host; false when writing failed (now or before).
  bool Flush();
  // Flushes and closes; false when any write failed.
  bool Close();
  bool IsOpen() const { return target_ != nullptr; }
  bool Failed() const { return failed_; }
  const std::string& Name() const { return name_; }

 private:
  friend std::vector<FileIdentity> FilesBeingWritten();
  std::unique_ptr<WriteTarget> target_;  // null: not open
  bool failed_ = false;
  std::string name_;
  std::vector<char> buffer_;
};

// The regular files this process writes now: every open OutputFile, and standard output
// and error where they are files. A reader that must see such a file as the run has
// written it so far reads it in the run's order.
std::vector<FileIdentity> FilesBeingWritten();

// A scratch file of the current platform (platform.h); null, with LastFailureReason
// telling why, when none can be made.
std::unique_ptr<ScratchFile> CreateScratchFile();

// Renames a file, replacing the target; false when the host refused.
bool RenameFile(const std::string& from, const std::string& to);
// Whether a file could be made at path: the folder it names (the working folder when
// it names none) exists and may be written.
bool CanCreateFileIn(const std::string& path);
// Removes a file; false when there was none or the host refused.
bool RemoveFile(const std::string& path);

// Hands the buffered bytes of every open output file to the host, so that a reader of
// an output file sees everything written so far. Called by the thread that writes them.
void FlushOpenOutputFiles();
