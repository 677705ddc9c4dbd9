// The long options: one table that the parser, --help and (through --help) the install
// test's check of the man page, the completion and the README read. A new long option
// gets its row here and its case in ParseOptions.
#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class LongOptionId : uint8_t {
  kHelp,
  kVersion,
  kJson,
  kIds,
  kProblems,
  kHtml,
  kJobs,
  kQuiet,
  kProgress,
  kNoProgress,
  kVariants,
};

struct LongOption {
  LongOptionId id;
  const char* name;   // as typed, without a value ("--json")
  const char* value;  // the value's placeholder ("FILE" of --json=FILE); null for none
  const char* text;   // its line in --help
  bool optionalValue = false;  // the value may be left out ("--variants" or "--variants=3")
};

// Every long option, in the order --help lists them.
std::span<const LongOption> LongOptions();

// The long option arg spells: "--name" for one without a value (or whose value may be
// left out; *value is then empty), "--name=VALUE" with a value of at least one byte for
// one with a value (left in *value). Null for none.
const LongOption* FindLongOption(const std::string& arg, std::string* value);
