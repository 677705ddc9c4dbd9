/*
 * Draws, erases and replaces a single line on standard error. Draw sets shown_ and Erase clears
 * it, so Erase writes only while a line is up, and an inactive object has nothing to erase.
 */
#include "platform/status_line.h"

#include "platform/platform.h"

namespace {

void WriteError(const std::string& text) { CurrentPlatform().WriteError(text.data(), text.size()); }

}  // namespace

bool StandardErrorIsTerminal() { return CurrentPlatform().ErrorIsTerminal(); }

StatusLine::StatusLine(bool active) : active_(active) {
  stdoutSameTerminal_ = active_ && CurrentPlatform().OutputSameTerminalAsError();
  if (active_) SetConsoleOverlay(this, stdoutSameTerminal_);
}

StatusLine::~StatusLine() {
  Erase();
  if (active_) SetConsoleOverlay(nullptr, false);
}

bool StatusLine::Due() {
  if (!active_) return false;
  auto now = std::chrono::steady_clock::now();
  // A refused call leaves last_ alone: after a true at 0 ms, calls at 60 and 120 ms give false and
  // true.
  if (now - last_ < std::chrono::milliseconds(100)) return false;
  last_ = now;
  return true;
}

size_t StatusLine::Columns() const {
  const size_t width = CurrentPlatform().TerminalWidth();
  // A width of 80 gives 79; the test keeps 0 from wrapping round in size_t.
  return width > 1 ? width - 1 : 0;
}

void StatusLine::Draw(const std::string& text) {
  if (!active_) return;
  // The report written so far goes first, so the line is drawn below it.
  CurrentPlatform().FlushOutput();
  std::string line = "\r";
  line.append(text, 0, Columns());
  // Clears what a longer earlier text left to the right.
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
  CurrentPlatform().FlushOutput();
  Erase();
  WriteError(text + "\n");
}
