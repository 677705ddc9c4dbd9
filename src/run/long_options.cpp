/*
 * Keeps the option table and matches one argument against it row by row. A row fits only if its
 * name is followed by the end of the argument or by '=', so the order of the rows matters to the
 * help listing but not to the lookup.
 */
#include "run/long_options.h"

#include <cstring>

namespace {

constexpr LongOption kLongOptions[] = {
    {LongOptionId::kHelp, "--help", nullptr, "print this text and exit"},
    {LongOptionId::kVersion, "--version", nullptr, "print the version and exit"},
    {LongOptionId::kJson, "--json", "FILE",
     "write the JSON Lines report to FILE ('-': standard output, no text report)"},
    {LongOptionId::kIds, "--ids", nullptr,
     "print 'ID  PATH:LEVEL  TITLE' per valid level of the named files, no report"},
    {LongOptionId::kProblems, "--problems", nullptr,
     "print 'PATH:LEVEL  problem, problem' per level of the named files with a problem"},
    {LongOptionId::kHtml, "--html", "FILE",
     "write one self-contained HTML page of the duplicates to FILE"},
    {LongOptionId::kJobs, "--jobs", "N",
     "work with N threads, 1 to 256 (default: the processors it may use; 1: no worker threads)"},
    {LongOptionId::kQuiet, "--quiet", nullptr,
     "leave out the Processing and Reading lines of the reference folder"},
    {LongOptionId::kProgress, "--progress", nullptr,
     "show the progress line on standard error even when it is not a terminal"},
    {LongOptionId::kNoProgress, "--no-progress", nullptr, "never show the progress line"},
    {LongOptionId::kVariants, "--variants", "K",
     "list the pairs of levels at most K squares apart (1 to 8, default 2) instead of the text "
     "report; --html draws them",
     true},
};

}  // namespace

std::span<const LongOption> LongOptions() { return kLongOptions; }

// On a null return *value is left as it was.
const LongOption* FindLongOption(const std::string& arg, std::string* value) {
  for (const LongOption& option : kLongOptions) {
    const size_t n = std::strlen(option.name);
    // compare stops at the end of arg, so an argument shorter than the name just differs.
    if (arg.compare(0, n, option.name) != 0) continue;
    if (arg.size() == n) {
      // A bare "--json" fits no row, while a bare "--variants" is found with an empty value.
      if (option.value && !option.optionalValue) continue;
      value->clear();
      return &option;
    }
    // "--jobs=4" gives "4"; "--jobs=" has no byte after the '=' and "--quiet=1" belongs to a row
    // without a value, so both end in null.
    if (option.value && arg.size() > n + 1 && arg[n] == '=') {
      *value = arg.substr(n + 1);
      return &option;
    }
  }
  return nullptr;
}
