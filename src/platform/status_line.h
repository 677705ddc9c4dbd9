// One status line on standard error that stays put: drawn over itself with a carriage
// return, kept within the terminal's width, and erased before anything else reaches the
// terminal, so that it never mixes with the report.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/console.h"

// Whether standard error is a terminal (the default for showing a status line).
bool StandardErrorIsTerminal();

class StatusLine final : public ConsoleOverlay {
 public:
  // An inactive line prints nothing; Draw and Finish are then no-ops.
  explicit StatusLine(bool active);
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  bool active() const { return active_; }

  // Whether a redraw is due: at most ten a second. Cheap enough to ask per level.
  bool Due();
  // The columns a line may take on the terminal: its width less one, so that the cursor
  // never wraps to a new line. A caller fits its text to them; Draw cuts what is longer.
  size_t Columns() const;
  // Draws text as the status line (the caller asks Due first to keep the rate low).
  void Draw(const std::string& text);
  // Erases the line if it is shown; called before other output reaches the terminal.
  void Erase() override;
  // Erases the line and leaves text as an ordinary line on standard error.
  void Finish(const std::string& text);

 private:
  bool active_;
  bool shown_ = false;
  bool stdoutSameTerminal_ = false;
  std::chrono::steady_clock::time_point last_{};
};
