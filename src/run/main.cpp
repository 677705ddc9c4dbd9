#include <cstdlib>

#include "run/run.h"

namespace {

// Two bounds the tests lower through the environment, so that they need no large input:
// PLENVIK_TEST_PROGRESS_MS, how long a phase runs before the progress line shows, and
// PLENVIK_TEST_HTML_DRAWINGS, the page's drawing cap.
RunLimits LimitsFromEnvironment() {
  RunLimits limits;
  if (const char* ms = std::getenv("PLENVIK_TEST_PROGRESS_MS")) {
    limits.progressQuietStart = std::chrono::milliseconds(std::strtol(ms, nullptr, 10));
  }
  if (const char* drawings = std::getenv("PLENVIK_TEST_HTML_DRAWINGS")) {
    limits.html.page.drawings = std::strtoll(drawings, nullptr, 10);
  }
  return limits;
}

}  // namespace

#ifdef _WIN32
#include <vector>

#include "platform/arguments.h"

// Windows hands the arguments over in UTF-16; the tool works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return RunPlenvik(argc, pointers.data(), LimitsFromEnvironment());
}
#else
int main(int argc, char** argv) { return RunPlenvik(argc, argv, LimitsFromEnvironment()); }
#endif
