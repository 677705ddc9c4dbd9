// The standard streams of the Windows host (windows_platform.cpp): line ends, buffering
// and UTF-16 for a console. Compiled only for Windows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// UTF-8 to UTF-16, for the system's calls.
std::wstring Wide(const std::string& text);

// One standard stream: bytes are kept until flushed (standard output) or written at once
// (standard error), line feeds become CR LF unless the stream carries data, and a console
// gets UTF-16.
class StandardStream {
 public:
  explicit StandardStream(DWORD which) : which_(which) {}

  void Write(const char* data, size_t n);
  // Writes what is kept; false when the stream refused it.
  bool Flush();

  void SetData() { asData_ = true; }
  bool Failed() const { return failed_; }
  bool PipeClosed() const { return pipeClosed_; }
  HANDLE Handle() {
    Open();
    return handle_;
  }
  bool Console() {
    Open();
    return console_;
  }
  // Whether the console shows the sequences of the status line itself.
  bool Sequences() {
    Open();
    return sequences_;
  }

 private:
  void Open();
  bool WriteBytes(const char* data, size_t n);
  // The kept UTF-8 as UTF-16; an incomplete sequence at the end waits for its rest. The
  // erase-to-end-of-line sequence is done by hand on a console that does not know it.
  bool WriteConsole();
  void EraseToEndOfLine();

  DWORD which_;
  bool opened_ = false;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool console_ = false;
  bool sequences_ = false;
  bool asData_ = false;
  bool failed_ = false;
  bool pipeClosed_ = false;
  std::string buffer_;
};
