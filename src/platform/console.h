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

// Hands what standard output holds to the host.
void FlushConsole();

// True when everything written to standard output so far reached it; call after a
// final flush.
bool ConsoleWriteFailed();

class StatusLine;

// A status line shown on the terminal that standard output writes to: every write to
// standard output erases it first. Null when there is none.
void SetConsoleInterrupter(StatusLine* line);
