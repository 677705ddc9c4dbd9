#include "platform/status_line.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

// Width of the terminal on standard error; 80 when it cannot be asked.
size_t TerminalWidth() {
  struct winsize size;
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

bool SameTerminal(int a, int b) {
  struct stat sa;
  struct stat sb;
  return ::isatty(a) && ::isatty(b) && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

void WriteError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

StatusLine::StatusLine(bool active) : active_(active) {
  stdoutSameTerminal_ = active_ && SameTerminal(STDOUT_FILENO, STDERR_FILENO);
  if (active_) SetConsoleStatusLine(this, stdoutSameTerminal_);
}

StatusLine::~StatusLine() {
  Erase();
  if (active_) SetConsoleStatusLine(nullptr, false);
}

bool StatusLine::Due() {
  if (!active_) return false;
  auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return false;
  last_ = now;
  return true;
}

void StatusLine::Draw(const std::string& text) {
  if (!active_) return;
  // The report written so far goes first, so the line is drawn below it.
  std::fflush(stdout);
  std::string line = "\r";
  // Cut to the width less one column, so the cursor never wraps to a new line.
  const size_t width = TerminalWidth();
  line.append(text, 0, width > 1 ? width - 1 : 0);
  line += "\x1b[K";
  WriteError(line);
  shown_ = true;
}

void StatusLine::Erase() {
  if (!shown_) return;
  shown_ = false;
  WriteError("\r\x1b[K");
}

void StatusLine::Finish(const std::string& text) {
  if (!active_) return;
  std::fflush(stdout);
  Erase();
  WriteError(text + "\n");
}
