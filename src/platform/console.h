// Console output: formatted printing to standard output, and the stream messages that
// end with a flushing line end. Both reach standard output in program order.
#pragma once

#include <string>

// printf-style report text on standard output.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes text followed by a line end and flushes standard output.
void PrintFlushedLine(const std::string& text);

// Writes raw bytes on standard output (dumps and names may hold any byte).
void PrintBytes(const char* data, size_t n);

// Writes text followed by a line end on standard error (unbuffered).
void PrintErrorLine(const std::string& text);
// Writes text as it is on standard error (unbuffered).
void PrintErrorText(const std::string& text);

// Hands what standard output holds to the host.
void FlushConsole();

// True when some of what was written to standard output so far did not reach it (a
// full disk, a closed pipe); call after a final flush.
bool ConsoleWriteFailed();

// A closed pipe on standard output ends the process quietly, whatever the parent left
// the signal set to.
void EndQuietlyOnClosedPipe();

// Something drawn on standard error that must be erased before other text reaches the
// terminal: the status line (status_line.h), which registers itself here, so that the
// console needs to know nothing more of it.
class ConsoleOverlay {
 public:
  virtual void Erase() = 0;

 protected:
  ~ConsoleOverlay() = default;
};

// The overlay on standard error, null when there is none. Every line written to standard
// error erases it first, and so does every write to standard output when standard output
// is the same terminal (stdoutSameTerminal).
void SetConsoleOverlay(ConsoleOverlay* overlay, bool stdoutSameTerminal);
