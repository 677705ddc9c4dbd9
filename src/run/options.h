// The two passes over the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/run_options.h"

// What the first pass gathers besides the options it sets directly.
struct OptionRequests {
  bool kindE = false;
  bool kindT = false;
  bool kindI = false;
  std::string extractName;
  std::string jsonPath;  // --json=FILE: the last one given; "-" for standard output
  bool ids = false;      // --ids
  bool problems = false;  // --problems
  std::string htmlPath;  // --html=FILE: the last one given
  int progress = -1;     // --progress 1, --no-progress 0, -1: when standard error is a terminal
  std::string message;   // the message of an invalid option, with its line end
};

// First pass: sets options from every argument that begins with '-'. On an invalid
// option leaves its message in requests.message and returns false.
bool ParseOptions(const std::vector<std::string>& args, RunOptions& options,
                  OptionRequests& requests);

// Second pass: the positional effect of one argument that begins with '-' on the
// options of the paths after it.
void ApplyPositionalOption(const std::string& arg, RunOptions& options);

// Reads the number of -T: leading white space, optional sign, digits; clamped to 32 bits.
int32_t ParseThreshold(const std::string& text);
