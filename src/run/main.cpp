#include "run/run.h"

#ifdef _WIN32
#include <vector>

#include "platform/arguments.h"

// Windows hands the arguments over in UTF-16; the tool works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return RunPlenvik(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return RunPlenvik(argc, argv); }
#endif
