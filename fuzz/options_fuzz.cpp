// libFuzzer target for the two passes over the command line: the bytes are split at
// NUL and LF into arguments, which go through ParseOptions and ApplyPositionalOption,
// and pairs of arguments go through the wildcard matcher of the folder enumeration as
// pattern and name. Nothing is scanned or created. A few properties that hold for every
// argument list are checked, so a wrong value stops the fuzzer as a crash would.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/folder.h"
#include "run/options.h"
#include "search/run_options.h"

namespace {

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

// The -T number by the C library: strtoll, then clamped to 32 bits.
int32_t ReferenceThreshold(const std::string& text) {
  errno = 0;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// '*' any run of bytes, '?' one byte, by dynamic programming over prefixes.
bool ReferenceMatch(const std::string& pattern, const std::string& name) {
  std::vector<char> row(name.size() + 1, 0);  // row[j]: pattern prefix matches name[0, j)
  row[0] = 1;
  for (char p : pattern) {
    std::vector<char> next(name.size() + 1, 0);
    if (p == '*') next[0] = row[0];
    for (size_t j = 1; j <= name.size(); ++j) {
      if (p == '*') {
        next[j] = row[j] || next[j - 1];
      } else {
        next[j] = row[j - 1] && (p == '?' || p == name[j - 1]);
      }
    }
    row.swap(next);
  }
  return row[name.size()] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    const char ch = static_cast<char>(data[i]);
    if (ch == '\0' || ch == '\n') {
      args.emplace_back();
    } else {
      args.back().push_back(ch);
    }
  }

  OptionRequests requests;
  RunOptions s;
  const bool ok = ParseOptions(args, s, requests);
  Check(s.stripMode <= StripMode::kBoxesAndTargets, "strip mode none, -b or -t");
  Check(s.extractMode <= ExtractMode::kMatched, "extract mode none, -u, -U or -l");
  Check(!s.combinedReport || (s.checkReference && s.showAllMatches), "-C implies -c and -*");
  Check(!s.referenceFolder.empty(), "reference folder never empty");
  if (ok) {
    // Every accepted dash argument is one of the options; the last -T sets the number.
    const std::string* lastT = nullptr;
    for (const std::string& arg : args) {
      if (arg.empty() || arg[0] != '-') continue;
      Check(arg.size() >= 2, "a lone dash is rejected");
      if (arg.compare(0, 2, "-T") == 0) lastT = &arg;
    }
    if (lastT) {
      Check(requests.kindT, "-T requests kind T");
      Check(s.targetThreshold == ReferenceThreshold(lastT->substr(2)), "-T number as strtoll");
    }
  }

  // The second pass never fails and only touches its own settings.
  const StripMode strip = s.stripMode;
  const std::string folder = s.referenceFolder;
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') ApplyPositionalOption(arg, s);
    ParseThreshold(arg);
  }
  Check(s.stripMode == strip && s.referenceFolder == folder, "second pass leaves first-pass settings");
  Check(s.cleanedDumpMode == CleanedDump::kNone || s.cleanedDumpMode == CleanedDump::kChanged ||
            s.cleanedDumpMode == CleanedDump::kChangedMarked,
        "dump d/D");

  // Names of a folder are at most 255 bytes; "*.*" matches every name.
  for (size_t i = 0; i + 1 < args.size() && i < 4; ++i) {
    const std::string& pattern = args[i];
    const std::string name = args[i + 1].substr(0, 255);
    const bool expected = pattern == "*.*" || ReferenceMatch(pattern, name);
    Check(MatchesPattern(pattern, name) == expected, "wildcard match as by prefixes");
  }
  Check(s.normalizedDumpMode == NormalizedDump::kNone ||
            s.normalizedDumpMode == NormalizedDump::kAll ||
            s.normalizedDumpMode == NormalizedDump::kAllMarked,
        "dump n/N");
  return 0;
}
