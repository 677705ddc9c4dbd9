/*
 * Turns the program's UTF-8 output into what a Windows handle takes. Write only adds to buffer_;
 * Flush has Open look up the handle, then sends UTF-16 to a console or plain bytes to a file or
 * pipe. A refused write sets failed_, which stays set.
 */
#include "platform/windows_stream.h"

#include <algorithm>

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures; the second fills the string.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on console handles, so it serves as the test.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

}  // namespace

void StandardStream::Write(const char* data, size_t n) {
  // Line ends are settled here, not in Flush, so SetData affects only bytes written after it.
  if (!asData_) {
    for (size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') buffer_ += '\r';
      buffer_ += data[i];
    }
  } else {
    buffer_.append(data, n);
  }
}

bool StandardStream::Flush() {
  if (buffer_.empty()) return true;
  Open();
  bool ok = console_ ? WriteConsole() : WriteBytes(buffer_.data(), buffer_.size());
  buffer_.clear();
  if (!ok) failed_ = true;
  return ok;
}

void StandardStream::Open() {
  if (opened_) return;
  opened_ = true;
  handle_ = ::GetStdHandle(which_);
  console_ = IsConsole(handle_);
  DWORD mode = 0;
  if (console_ && ::GetConsoleMode(handle_, &mode)) {
    // If the console refuses this mode, sequences_ stays false and WriteConsole erases by hand.
    sequences_ = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
                 ::SetConsoleMode(handle_, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

bool StandardStream::WriteBytes(const char* data, size_t n) {
  if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) return false;
  while (n > 0) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1 << 20));
    // A write may take only part of the chunk, so the loop advances by put; zero bytes taken
    // counts as failure, which also prevents an endless loop.
    if (!::WriteFile(handle_, data, chunk, &put, nullptr) || put == 0) {
      const DWORD error = ::GetLastError();
      pipeClosed_ = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
      return false;
    }
    data += put;
    n -= put;
  }
  return true;
}

bool StandardStream::WriteConsole() {
  size_t end = buffer_.size();
  size_t back = 0;
  // Steps back over at most three continuation bytes to the last lead byte. For a tail of E2 82,
  // back is 1 and the lead calls for 3 bytes, more than the 2 present, so end drops by 2 and no
  // partial character is converted.
  while (back < 3 && back < end && (static_cast<unsigned char>(buffer_[end - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back < end) {
    const unsigned char lead = static_cast<unsigned char>(buffer_[end - 1 - back]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > back + 1 && length <= 4) end -= back + 1;
  }
  std::string rest = buffer_.substr(end);
  buffer_.resize(end);
  static const std::string kErase = "\x1b[K";
  size_t from = 0;
  bool ok = true;
  while (ok && from < buffer_.size()) {
    // With npos the whole text goes out in one pass, sequences included.
    size_t erase = sequences_ ? std::string::npos : buffer_.find(kErase, from);
    const size_t to = erase == std::string::npos ? buffer_.size() : erase;
    const std::wstring wide = Wide(buffer_.substr(from, to - from));
    DWORD put = 0;
    if (!wide.empty()) {
      ok = ::WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr);
    }
    if (erase != std::string::npos) {
      EraseToEndOfLine();
      from = erase + kErase.size();
    } else {
      from = to;
    }
  }
  buffer_ = rest;
  return ok;
}

void StandardStream::EraseToEndOfLine() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(handle_, &info)) return;
  DWORD done = 0;
  // Blanks from the cursor to the buffer's right edge without moving the cursor: width 120 and
  // column 30 give 90 cells.
  const DWORD n = static_cast<DWORD>(std::max(0, info.dwSize.X - info.dwCursorPosition.X));
  ::FillConsoleOutputCharacterW(handle_, L' ', n, info.dwCursorPosition, &done);
}
