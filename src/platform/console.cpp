#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

#include "platform/status_line.h"

namespace {

StatusLine* statusLine = nullptr;
bool statusOnStdoutTerminal = false;

void EraseStatus() {
  if (statusLine && statusOnStdoutTerminal) statusLine->Erase();
}

}  // namespace

void SetConsoleStatusLine(StatusLine* line, bool stdoutSameTerminal) {
  statusLine = line;
  statusOnStdoutTerminal = line && stdoutSameTerminal;
}

void Print(const char* format, ...) {
  EraseStatus();
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void PrintFlushedLine(const std::string& text) {
  // The standard stream stays synchronised with C stdio, so this text lands in order
  // with Print output.
  EraseStatus();
  std::cout << text << std::endl;
}

void PrintBytes(const char* data, size_t n) {
  EraseStatus();
  std::fwrite(data, 1, n, stdout);
}

bool ConsoleWriteFailed() {
  std::cout.flush();
  return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::cout.fail();
}

void FlushConsole() {
  std::cout.flush();
  std::fflush(stdout);
}

void PrintErrorLine(const std::string& text) {
  if (statusLine) statusLine->Erase();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}
