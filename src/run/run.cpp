#include "run/run.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "report/text_report.h"
#include "run/options.h"
#include "search/groups.h"
#include "search/run_settings.h"
#include "search/scan.h"

namespace {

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

// The run itself; extractLost is set when the extract file could not be written.
int RunSequence(int argc, char** argv, std::string& extractLost) {
  Print("plenvik - finds duplicate Sokoban levels in level collections\n");
  Print("version " PLENVIK_VERSION "\n");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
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

  TextReport text(s);
  ReportSink& sink = text;

  sink.PhaseStarted(ScanPhase::kReference);
  ScanPath(s.referenceFolder, sink);
  if (s.combinedReport) ReportGroups(sink);
  sink.PhaseDone(ScanPhase::kReference, runStores->levelIndex->Count());

  s.showUnique = true;
  s.commandLinePhase = true;
  sink.PhaseStarted(ScanPhase::kCheck);
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      ApplyPositionalOption(arg);
    } else {
      ScanPath(arg, sink);
    }
  }
  sink.PhaseDone(ScanPhase::kCheck, runStores->levelIndex->Count());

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
