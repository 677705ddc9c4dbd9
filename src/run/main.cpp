#include <cstdlib>

#include "run/run.h"

// Two bounds the tests lower through the environment, so that they need no large input:
// PLENVIK_TEST_PROGRESS_MS, how long a phase runs before the progress line shows, and
// PLENVIK_TEST_HTML_DRAWINGS, the page's drawing cap.
int main(int argc, char** argv) {
  RunLimits limits;
  if (const char* ms = std::getenv("PLENVIK_TEST_PROGRESS_MS")) {
    limits.progressQuietStart = std::chrono::milliseconds(std::strtol(ms, nullptr, 10));
  }
  if (const char* drawings = std::getenv("PLENVIK_TEST_HTML_DRAWINGS")) {
    limits.html.page.drawings = std::strtoll(drawings, nullptr, 10);
  }
  return RunPlenvik(argc, argv, limits);
}
