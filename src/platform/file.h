// Host file access: a buffered reader and a buffered writer over POSIX descriptors.
// Paths are in the host's form ('/' between parts); HostPath turns an argument written
// with '\' into that form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Turns a path given by the user, with parts joined by '\' or '/', into the host's form
// (parts joined with '/'). Applied to arguments only: a name found in a folder may hold
// a '\' of its own.
std::string HostPath(const std::string& path);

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
  bool IsOpen() const { return fd_ >= 0; }

  int64_t Position() const { return position_; }
  int64_t Length() const { return length_; }
  // Moves to an absolute position; false (and no move) outside 0..Length().
  bool Seek(int64_t position);
  // Reads up to n bytes at the position; returns the number read (0 at the end).
  int64_t Read(void* out, int64_t n);
  // The buffered bytes from the position on, filling the buffer when it holds none;
  // *available receives their number (0 at the end of the file or after a failed read).
  // They stay valid until the next call that moves or reads.
  const char* Peek(int64_t* available) {
    // Inside the buffered window: no call needed.
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferSize_ && position_ < length_) {
      *available = std::min(bufferStart_ + bufferSize_, length_) - position_;
      return buffer_.data() + (position_ - bufferStart_);
    }
    return PeekFilling(available);
  }
  // Moves the position forward over n of the bytes that Peek returned.
  void Skip(int64_t n) { position_ += n; }
  // True once a read failed (the file then ended where reading stopped).
  bool ReadFailed() const { return readFailed_; }

 private:
  bool Fill();  // loads the window that holds position_
  const char* PeekFilling(int64_t* available);  // Peek outside the buffered window

  int fd_ = -1;
  int64_t position_ = 0;
  int64_t length_ = 0;
  std::vector<char> buffer_;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  int64_t bufferSize_ = 0;   // valid bytes in buffer_
  bool readFailed_ = false;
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
  bool IsOpen() const { return fd_ >= 0; }
  bool Failed() const { return failed_; }
  const std::string& Name() const { return name_; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::string name_;
  std::vector<char> buffer_;
};

// Output files that are open for writing; flushed before any file is opened for
// reading, so a scan that reads an output file sees everything written so far.
void FlushOpenOutputFiles();
