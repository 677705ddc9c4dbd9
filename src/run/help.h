// The usage text, the --help text with its table of long options, and --version.
#pragma once

#include <string>
#include <vector>

// The usage text printed after the banner when there are no arguments.
void PrintUsage(bool forHelp = false);

enum class InfoRequest { kNone, kHelp, kVersion };

// --help and --version answer in place of a run wherever they stand among the
// arguments, whatever else is there (an invalid option too); the first of the two
// wins. Only the exact spellings count: "--help=x" or "-h" stay invalid options.
InfoRequest FindInfoRequest(const std::vector<std::string>& args);

// "usage: ..." line, the usage text and one line per long option, without the banner.
void PrintHelp();

// "plenvik VERSION".
void PrintVersion();
