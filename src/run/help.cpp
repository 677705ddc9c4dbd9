#include "run/help.h"

#include "platform/console.h"

namespace {

struct LongOption {
  const char* name;  // as typed, with its value placeholder ("--json=FILE")
  const char* text;  // one line
};

// Every long option, one line each in --help. The man page, the completion script and
// the README's options table name the same options; the install test checks that they
// do. A new long option gets its line here.
constexpr LongOption kLongOptions[] = {
    {"--help", "print this text and exit"},
    {"--version", "print the version and exit"},
    {"--json=FILE", "write the JSON Lines report to FILE ('-': standard output, no text report)"},
    {"--ids", "print 'ID  PATH:LEVEL  TITLE' per valid level of the named files, no report"},
    {"--html=FILE", "write one self-contained HTML page of the duplicates to FILE"},
    {"--jobs=N", "work with N threads, 1 to 256 (default: the hardware threads; 1: no worker threads)"},
    {"--quiet", "leave out the Processing and Reading lines of the reference folder"},
    {"--progress", "show the progress line on standard error even when it is not a terminal"},
    {"--no-progress", "never show the progress line"},
};

}  // namespace

void PrintUsage() {
  Print("\noptions: '-*' = show all matches.\n");
  Print("         '-1' = stop tests after first match.\n");
  Print("         '-0' = do not show unique levels.\n");
  Print("         '-m' = report levels that are not equal, because the man was moved.\n");
  Print("         '-b' = remove man & boxes before tests.\n");
  Print("         '-t' = remove man, boxes & targets before test.\n");
  Print("         '-i' = remove internal walls.\n");
  Print("         '-T[n]' = check targets only (report for more than n targets).\n");
  Print("         '-E' = check empty spaces only.\n");
  Print("         '-d' = dump level with cleared decorations (if needed).\n");
  Print("         '-n' = dump normalized level.\n");
  Print("         '-D' = same as -d (but writes X on extra walls).\n");
  Print("         '-N' = same as -n (but writes X on extra walls).\n");
  Print("         '-=' = show only uniqe levels.\n");
  Print("         '-c' = check levels from Collection folder.\n");
  Print("         '-C' = combine -c -* and report is reduced.\n");
  Print("         '-cFolderName' = 'Collections' folder name (no space after -c).\n");
  Print("         '-uFNAME' = dump unique levels in file FNAME (no space after -u).\n");
  Print("         '-UFNAME' = same as -u but with all lines in a text file before level\n");
  Print("         '-lFNAME' = dump non unique levels in file FNAME (no space after -l).\n");
}

InfoRequest FindInfoRequest(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help") return InfoRequest::kHelp;
    if (arg == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

void PrintHelp() {
  Print("usage: plenvik [options] [files, folders or wildcard patterns ...]\n");
  PrintUsage();
  Print("\nlong options:\n");
  for (const LongOption& option : kLongOptions) Print("  %-13s  %s\n", option.name, option.text);
  Print("\n--help and --version answer wherever they stand; the first of the two wins.\n");
  Print("--ids reads no reference folder and matches nothing: of the other options only\n"
        "the modes -b, -t, -E, -T[n] and -i act there (the threshold of -T plays no part).\n");
}

void PrintVersion() { Print("plenvik " PLENVIK_VERSION "\n"); }
