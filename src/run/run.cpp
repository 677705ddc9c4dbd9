#include "run/run.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "run/help.h"
#include "run/options.h"
#include "run/report.h"
#include "run/run_settings.h"
#include "search/scan.h"

namespace {

// The run itself; extractLost is set when the extract file could not be written.
int RunSequence(int argc, char** argv, std::string& extractLost) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  switch (FindInfoRequest(args)) {
    case InfoRequest::kHelp:
      PrintHelp();
      return 0;
    case InfoRequest::kVersion:
      PrintVersion();
      return 0;
    case InfoRequest::kNone:
      break;
  }
  Print("plenvik - finds duplicate Sokoban levels in level collections\n");
  Print("version " PLENVIK_VERSION "\n");
  if (args.empty()) {
    PrintUsage();
    return 0;
  }

  RunSettings& s = runSettings;
  s.referenceFolder = "Collections";
  s.showUnique = true;
  OptionRequests requests;
  if (!ParseOptions(args, requests)) return 1;
  if (s.combinedReport && s.extractMode != 0) {
    Print("Do not mix -C and -u, -U, -l, please use lowercase -c instead\n");
    return 1;
  }
  if (int(requests.kindE) + int(requests.kindT) + int(requests.kindI) > 1) {
    Print("Do not mix -T, -E, -i\n");
    return 1;
  }
  s.checkMode = requests.kindE ? 'E' : requests.kindT ? 'T' : requests.kindI ? 'i' : 0;

  if (requests.extractName.empty()) {
    s.extractMode = 0;
  } else {
    OpenExtractFile(requests.extractName);
  }

  ScanPath(s.referenceFolder);
  if (s.combinedReport) PrintGroupReport();
  PrintTotals();

  s.showUnique = true;
  s.commandLinePhase = true;
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      ApplyPositionalOption(arg);
    } else {
      ScanPath(arg);
    }
  }

  if (s.extractFile) {
    // A file that could not be created was reported already; a write that failed later
    // is reported at the end of the run.
    bool created = s.extractFile->output.IsOpen();
    if (!s.extractFile->output.Close() && created) extractLost = requests.extractName;
    s.extractFile->CloseSource();
    s.extractFile.reset();
  }
  return 0;
}

}  // namespace

int RunPlenvik(int argc, char** argv) {
  // A closed pipe ends the run quietly, whatever the parent left SIGPIPE set to.
  std::signal(SIGPIPE, SIG_DFL);
  std::string extractLost;
  int code = RunSequence(argc, argv, extractLost);
  // Output that did not reach its file must not end as a success.
  bool reportLost = ConsoleWriteFailed();
  if (reportLost) std::fprintf(stderr, "plenvik: could not write the report to standard output\n");
  if (!extractLost.empty()) {
    std::fprintf(stderr, "plenvik: could not write the extract file <%s>\n", extractLost.c_str());
  }
  return reportLost || !extractLost.empty() ? 2 : code;
}
