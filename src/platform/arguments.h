// The command line of a Windows program, which arrives in UTF-16, as the UTF-8 the tool
// works in.
#pragma once

#ifdef _WIN32
#include <string>
#include <vector>

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
#endif
