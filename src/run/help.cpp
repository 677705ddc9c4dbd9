/*
 * Prints the usage, help and version texts, and finds out from the raw arguments whether help or
 * version replaces the run. PrintHelp puts PrintUsage(true) between a usage line and a table built
 * from LongOptions(), so a new row there shows up without a change here. FindInfoRequest uses the
 * same FindLongOption as the option parser, so both accept the same spellings.
 */
#include "run/help.h"

#include <string>

#include "platform/console.h"
#include "run/long_options.h"

void PrintUsage(bool forHelp) {
  Print("\noptions: '-*' = show all matches.\n");
  Print("         '-1' = stop tests after first match.\n");
  Print("         '-0' = do not show unique levels.\n");
  Print("         '-m' = report levels that are not equal, because the man was moved.\n");
  Print("         '-b' = remove man & boxes before tests.\n");
  Print("         '-t' = remove man, boxes & targets before test.\n");
  Print("         '-i' = remove internal walls.\n");
  // The usage text shown without arguments stays as it always read; --help says what the
  // options do.
  if (forHelp) {
    Print("         '-T[n]' = check targets only (report levels with at least n targets).\n");
  } else {
    Print("         '-T[n]' = check targets only (report for more than n targets).\n");
  }
  Print("         '-E' = check empty spaces only.\n");
  Print("         '-d' = dump level with cleared decorations (if needed).\n");
  Print("         '-n' = dump normalized level.\n");
  Print("         '-D' = same as -d (but writes X on extra walls).\n");
  Print("         '-N' = same as -n (but writes X on extra walls).\n");
  Print(forHelp ? "         '-=' = show only unique levels.\n"
                : "         '-=' = show only uniqe levels.\n");
  Print("         '-c' = check levels from Collection folder.\n");
  Print("         '-C' = combine -c -* and report is reduced.\n");
  Print("         '-cFolderName' = 'Collections' folder name (no space after -c).\n");
  Print("         '-uFNAME' = dump unique levels in file FNAME (no space after -u).\n");
  Print("         '-UFNAME' = same as -u but with all lines in a text file before level\n");
  Print("         '-lFNAME' = dump non unique levels in file FNAME (no space after -l).\n");
}

// Returns at the first hit without judging other arguments: "--jobs=0 --version --help" gives
// kVersion, although ParseOptions would refuse the 0.
InfoRequest FindInfoRequest(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // FindLongOption writes through this pointer without a null test, so it needs a real string
    // even though the value is not used here.
    std::string value;
    const LongOption* option = FindLongOption(arg, &value);
    if (option && option->id == LongOptionId::kHelp) return InfoRequest::kHelp;
    if (option && option->id == LongOptionId::kVersion) return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

void PrintHelp() {
  Print("usage: plenvik [options] [files, folders or wildcard patterns ...]\n");
  PrintUsage(true);
  Print("\nlong options:\n");
  for (const LongOption& option : LongOptions()) {
    // "--json" with "FILE" becomes "--json=FILE", "--variants" with "K" becomes "--variants[=K]",
    // and "--help" stays as it is.
    const std::string name =
        option.value ? std::string(option.name) + (option.optionalValue ? "[=" : "=") +
                           option.value + (option.optionalValue ? "]" : "")
                     : option.name;
    // 14 is the length of the longest name, "--variants[=K]". A longer one would not be cut but
    // would push its text out of the column.
    Print("  %-14s  %s\n", name.c_str(), option.text);
  }
  Print("\n--help and --version answer wherever they stand; the first of the two wins.\n");
  Print("--ids reads no reference folder and matches nothing: of the other options only\n"
        "the modes -b, -t, -E, -T[n] and -i act there (the threshold of -T plays no part).\n");
  Print("--problems reads no reference folder and matches nothing; it lists several men,\n"
        "open levels, boxes != targets, boxes frozen or out of reach and the like.\n");
}

// The version is joined to its neighbours at compile time, so the macro must be a string literal.
void PrintVersion() { Print("plenvik " PLENVIK_VERSION "\n"); }
