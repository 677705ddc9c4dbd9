/*
 * Turns the command line into options in two passes. ParseOptions reads all arguments at once and
 * leaves in OptionRequests what the caller must still check or combine. ApplyPositionalOption then
 * takes one argument at a time, as the caller walks the paths, and changes the options for those
 * that follow. -1, -d, -D, -n and -N act only in the second pass; -0, -* and -= act in both. The
 * second pass ignores what it does not know, so invalid options have to be caught by the first.
 */
#include "run/options.h"

#include <climits>
#include <cstdint>

#include "run/long_options.h"


// Reading stops at the first byte that is no digit, and no digits at all give 0: "12abc" is 12,
// "x" is 0.
int32_t ParseThreshold(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap is 2^31, one past INT32_MAX: the next value * 10 still fits in 64 bits, and
    // "-2147483648" comes out exact. Without a minus sign the clamp below brings it to 2147483647.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // saturate
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

namespace {

// "-cName": a name ending in one backslash loses it, unless it is a drive root
// ("C:\") or ends in two backslashes.
std::string ApplyFolderRule(std::string name) {
  size_t n = name.size();
  // "Dir\" becomes "Dir". The n > 1 test keeps a lone "\" and also keeps the index n - 2 in range.
  if (n > 1 && name[n - 1] == '\\' && name[n - 2] != '\\' && name[n - 2] != ':') name.pop_back();
  return name;
}

// "--jobs=N": N a whole number from 1 to kMaxJobs, digits only.
constexpr int32_t kMaxJobs = 256;
bool ParseJobs(const std::string& text, int32_t& jobs) {
  // At most three digits, so value cannot pass 999 or overflow. "007" is 7, but "0256" is refused.
  // jobs is written only on success.
  if (text.empty() || text.size() > 3) return false;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxJobs) return false;
  jobs = value;
  return true;
}

}  // namespace

// Where options set the same field, the later one wins: "-b -t" leaves kBoxesAndTargets. The parse
// stops at the first invalid option, and what was set before it stays set.
bool ParseOptions(const std::vector<std::string>& args, RunOptions& s,
                  OptionRequests& requests) {
  for (const std::string& arg : args) {
    if (arg.empty() || arg[0] != '-') continue;
    // A lone "-" gives a prefix of one byte, matches no branch and ends as an invalid option.
    std::string prefix = arg.substr(0, 2);
    if (prefix == "--") {
      // Long options: the tool's additions, none of them positional. --help and
      // --version are answered before the parse.
      std::string value;
      const LongOption* option = FindLongOption(arg, &value);
      bool valid = option != nullptr;
      if (valid) {
        switch (option->id) {
          case LongOptionId::kJson:
            requests.jsonPath = value;
            break;
          case LongOptionId::kHtml:
            requests.htmlPath = value;
            break;
          case LongOptionId::kIds:
            requests.ids = true;
            break;
          case LongOptionId::kProblems:
            requests.problems = true;
            break;
          case LongOptionId::kQuiet:
            s.quiet = true;
            break;
          case LongOptionId::kProgress:
            requests.progress = 1;
            break;
          case LongOptionId::kNoProgress:
            requests.progress = 0;
            break;
          case LongOptionId::kJobs:
            valid = ParseJobs(value, s.jobs);
            break;
          case LongOptionId::kVariants:
            // Empty means a bare "--variants", since FindLongOption refuses "--variants=".
            if (value.empty()) {
              s.variants = 2;
            } else {
              valid = value.size() == 1 && value[0] >= '1' && value[0] <= '8';
              if (valid) s.variants = value[0] - '0';
            }
            break;
          // Reached only if the caller did not ask FindInfoRequest first; both then count as
          // invalid.
          case LongOptionId::kHelp:
          case LongOptionId::kVersion:
            valid = false;
            break;
        }
      }
      if (!valid) {
        requests.message = "invalid option >>>" + arg + "<<<\n";
        return false;
      }
    } else if (arg == "-b") {
      s.stripMode = StripMode::kBoxes;
    } else if (arg == "-t") {
      s.stripMode = StripMode::kBoxesAndTargets;
    } else if (arg == "-0") {
      s.showUnique = false;
    } else if (arg == "-m") {
      s.reportManMoved = true;
    } else if (arg == "-E") {
      requests.kindE = true;
    } else if (arg == "-i") {
      requests.kindI = true;
    } else if (arg == "-*") {
      s.showAllMatches = true;
    } else if (arg == "-1" || arg == "-D" || arg == "-N" || arg == "-d" || arg == "-n") {
      // positional only
    } else if (arg == "-C") {
      s.showAllMatches = true;
      s.checkReference = true;
      s.combinedReport = true;
    } else if (prefix == "-c") {
      if (arg.size() == 2) {
        // Only the bare -c turns the check on; "-cName" just names the folder, so a run that wants
        // both gives both.
        s.checkReference = true;
      } else {
        s.referenceFolder = ApplyFolderRule(arg.substr(2));
      }
    } else if (prefix == "-T") {
      requests.kindT = true;
      // A bare "-T" and a "-T" followed by no number both give 0.
      s.targetThreshold = arg.size() > 2 ? ParseThreshold(arg.substr(2)) : 0;
    } else if (prefix == "-l") {
      // Whatever follows the letter is the name, so "-list" means the file "ist". -l, -u and -U
      // share the name and the mode, and the last one given sets both.
      requests.extractName = arg.substr(2);
      s.extractMode = ExtractMode::kMatched;
    } else if (prefix == "-u") {
      requests.extractName = arg.substr(2);
      s.extractMode = ExtractMode::kUnique;
    } else if (prefix == "-U") {
      requests.extractName = arg.substr(2);
      s.extractMode = ExtractMode::kUniqueWithHeading;
    } else if (arg == "-=") {
      // Undoes an earlier -0, while a -0 after it hides the unique levels again.
      s.showDuplicates = false;
      s.showUnique = true;
    } else {
      requests.message = "invalid option >>>" + arg + "<<<\n";
      return false;
    }
  }
  return true;
}

void ApplyPositionalOption(const std::string& arg, RunOptions& s) {
  if (arg == "-0") {
    s.showUnique = false;
  } else if (arg == "-*") {
    s.showAllMatches = true;
  } else if (arg == "-1") {
    // The first pass has already set showAllMatches if -* stands anywhere, so in "-1 a -* b" this
    // clears it for a and the later -* sets it again for b.
    s.showAllMatches = false;
  } else if (arg == "-D") {
    // -D and -d share one mode and the later wins; -N and -n share another, so a dump of each kind
    // can be on together.
    s.cleanedDumpMode = CleanedDump::kChangedMarked;
  } else if (arg == "-d") {
    s.cleanedDumpMode = CleanedDump::kChanged;
  } else if (arg == "-N") {
    s.normalizedDumpMode = NormalizedDump::kAllMarked;
  } else if (arg == "-n") {
    s.normalizedDumpMode = NormalizedDump::kAll;
  } else if (arg == "-=") {
    s.showDuplicates = false;
    s.showUnique = true;
  }
}
