#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

#include "platform/platform.h"

namespace {

ConsoleOverlay* overlay = nullptr;
bool overlayOnStdoutTerminal = false;

void EraseStatus() {
  if (overlay && overlayOnStdoutTerminal) overlay->Erase();
}

}  // namespace

void SetConsoleOverlay(ConsoleOverlay* shown, bool stdoutSameTerminal) {
  overlay = shown;
  overlayOnStdoutTerminal = shown && stdoutSameTerminal;
}

// On the host, text goes straight to the C library's streams (no call through the
// platform per line); another platform gets it as bytes.
void Print(const char* format, ...) {
  EraseStatus();
  va_list args;
  va_start(args, format);
  if (OnHost()) {
    std::vprintf(format, args);
  } else {
    char small[512];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
      CurrentPlatform().WriteOutput(small, static_cast<size_t>(n));
    } else if (n >= 0) {
      std::string text(static_cast<size_t>(n) + 1, '\0');
      std::vsnprintf(text.data(), text.size(), format, again);
      CurrentPlatform().WriteOutput(text.data(), static_cast<size_t>(n));
    }
    va_end(again);
  }
  va_end(args);
}

void PrintFlushedLine(const std::string& text) {
  EraseStatus();
  if (OnHost()) {
    // The standard stream stays synchronised with C stdio, so this text lands in order
    // with Print output.
    std::cout << text << std::endl;
    return;
  }
  Platform& platform = CurrentPlatform();
  platform.WriteOutput(text.data(), text.size());
  platform.WriteOutput("\n", 1);
  platform.FlushOutput();
}

void PrintBytes(const char* data, size_t n) {
  EraseStatus();
  if (OnHost()) {
    std::fwrite(data, 1, n, stdout);
  } else {
    CurrentPlatform().WriteOutput(data, n);
  }
}

bool ConsoleWriteFailed() { return CurrentPlatform().OutputFailed(); }

void FlushConsole() { CurrentPlatform().FlushOutput(); }

void PrintErrorLine(const std::string& text) {
  PrintErrorText(text + "\n");
}

void PrintErrorText(const std::string& text) {
  if (overlay) overlay->Erase();
  CurrentPlatform().WriteError(text.data(), text.size());
}

void EndQuietlyOnClosedPipe() { CurrentPlatform().EndQuietlyOnClosedPipe(); }
