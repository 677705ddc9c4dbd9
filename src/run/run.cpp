#include "run/run.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/output_path.h"
#include "platform/status_line.h"
#include "report/error_log.h"
#include "report/extract_report.h"
#include "report/fan_out.h"
#include "report/html_report.h"
#include "report/ids_report.h"
#include "report/json_report.h"
#include "report/problems_report.h"
#include "report/progress_report.h"
#include "report/text_report.h"
#include "report/variant_report.h"
#include "run/help.h"
#include "run/options.h"
#include "search/groups.h"
#include "search/run_options.h"
#include "search/scan.h"
#include "search/search.h"
#include "search/variant_search.h"

namespace {

// Outputs that were lost, reported at the end of the run with exit status 2.
struct Losses {
  // "PATH>: reason" of each output whose write failed after its creation.
  std::string extract;  // the extract file
  std::string json;     // the JSON report
  bool jsonNotCreated = false;
  std::string html;  // the HTML report, when it could not be written at the end
  bool htmlNotCreated = false;
  bool extractNotCreated = false;
  bool inputsUnread = false;  // a path or file that could not be read (named on stderr)
};

bool PathsNamed(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] != '-') return true;
  }
  return false;
}

// Whether -cFolder named the reference folder (rather than the default one).
bool ReferenceNamed(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.size() > 2 && arg.compare(0, 2, "-c") == 0) return true;
  }
  return false;
}

// -u, -U or -l with nothing after it: the name must follow with no space, so a name
// given after a space became a path to check instead.
void WarnEmptyExtractNames(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "-u" || arg == "-U" || arg == "-l") {
      PrintErrorLine("plenvik: warning: " + arg + " names no file, so nothing is extracted (" +
                     "the name must follow with no space: " + arg + "FILE)");
    }
  }
}

// Where the messages that are no report lines go: standard output beside the text
// report, standard error when standard output holds the JSON report or the IDs.
struct Messages {
  bool toStandardOutput = true;

  void Say(const std::string& text) const {
    if (toStandardOutput) {
      Print("%s", text.c_str());
    } else {
      PrintErrorText(text);
    }
  }
  void SayFlushed(const std::string& line) const {
    if (toStandardOutput) {
      PrintFlushedLine(line);
    } else {
      PrintErrorLine(line);
    }
  }
};

// The value of the last --json= argument, looked at before the first pass so that
// even its messages go to the right stream.
std::string JsonPathOf(const std::vector<std::string>& args) {
  std::string path;
  for (const std::string& arg : args) {
    if (arg.size() > 7 && arg.compare(0, 7, "--json=") == 0) path = arg.substr(7);
  }
  return path;
}

// --ids and --problems: the named files' levels by ID, or their problems; no reference
// folder, no report, no extract.
int ListLevels(const std::vector<std::string>& args, RunOptions options, ReportSink& list) {
  // Nothing of the reference folder is read, so no missing reference is warned of.
  options.idsOnly = true;
  options.commandLinePhase = true;
  options.extractMode = ExtractMode::kNone;
  Search search;
  ErrorLog errors(false, true);
  FanOutSink sinks;
  sinks.Add(list);
  sinks.Add(errors);
  sinks.PhaseStarted(ScanPhase::kCheck);
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      ApplyPositionalOption(arg, options);
    } else {
      ScanPath(arg, options, search, sinks);
    }
  }
  return errors.failed() ? 2 : 0;
}

// The run itself.
int RunSequence(int argc, char** argv, const RunLimits& limits, Losses& losses) {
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
  Messages messages;
  bool idsMode = false;
  // --variants without --json=- or --html lists the pairs on standard output in place
  // of the text report.
  bool variantsOption = false;
  bool htmlOption = false;
  for (const std::string& arg : args) {
    idsMode = idsMode || arg == "--ids" || arg == "--problems";
    variantsOption = variantsOption || arg.rfind("--variants", 0) == 0;
    htmlOption = htmlOption || arg.rfind("--html=", 0) == 0;
  }
  const bool listVariants = variantsOption && !htmlOption && JsonPathOf(args) != "-";
  messages.toStandardOutput = JsonPathOf(args) != "-" && !idsMode && !listVariants;
  if (messages.toStandardOutput) {
    Print("plenvik - finds duplicate Sokoban levels in level collections\n");
    Print("version " PLENVIK_VERSION "\n");
  }
  if (args.empty()) {
    PrintUsage();
    return 0;
  }

  RunOptions s;
  OptionRequests requests;
  if (!ParseOptions(args, s, requests)) {
    messages.Say(requests.message);
    return 1;
  }
  if (s.combinedReport && s.extractMode != ExtractMode::kNone) {
    messages.Say("Do not mix -C and -u, -U, -l, please use lowercase -c instead\n");
    return 1;
  }
  if (int(requests.kindE) + int(requests.kindT) + int(requests.kindI) > 1) {
    messages.Say("Do not mix -T, -E, -i\n");
    return 1;
  }
  s.checkMode = requests.kindE   ? CheckMode::kFreeSquares
                : requests.kindT ? CheckMode::kTargets
                : requests.kindI ? CheckMode::kNoInnerWalls
                                 : CheckMode::kWhole;
  if (requests.ids || requests.problems) {
    const std::string list = requests.ids ? "--ids" : "--problems";
    if (requests.ids && requests.problems) {
      messages.Say("Do not mix --ids and --problems\n");
      return 1;
    }
    if (!requests.jsonPath.empty()) {
      messages.Say("Do not mix " + list + " and --json\n");
      return 1;
    }
    if (!requests.htmlPath.empty()) {
      messages.Say("Do not mix " + list + " and --html\n");
      return 1;
    }
    if (requests.ids) {
      IdsReport ids;
      return ListLevels(args, s, ids);
    }
    ProblemsReport problems;
    return ListLevels(args, s, problems);
  }

  WarnEmptyExtractNames(args);
  if (requests.extractName.empty()) s.extractMode = ExtractMode::kNone;
  std::unique_ptr<ExtractReport> extract;
  if (s.extractMode != ExtractMode::kNone) {
    extract = std::make_unique<ExtractReport>(s.extractMode);
  }
  if (extract && !extract->Create(HostPath(requests.extractName))) {
    const std::string reason = LastFailureReason();
    extract.reset();
    s.extractMode = ExtractMode::kNone;
    messages.SayFlushed("Can not create <" + HostPath(requests.extractName) + ">!");
    if (messages.toStandardOutput) {
      PrintErrorLine("plenvik: cannot create the extract file <" +
                     HostPath(requests.extractName) + ">: " + reason);
    }
    losses.extractNotCreated = true;
  }

  // The sinks: the text report on standard output unless the JSON report or the
  // variants listing is there.
  TextReport text(s);
  std::unique_ptr<JsonReport> json;
  FanOutSink sinks;
  if (messages.toStandardOutput) sinks.Add(text);
  VariantReport variantListing;
  if (listVariants && s.variants > 0) sinks.Add(variantListing);
  // The pairs are searched when an output shows them: the listing, the JSON report or
  // the page's Variants section.
  std::unique_ptr<VariantSearch> variants;
  if (s.variants > 0 &&
      (listVariants || !requests.jsonPath.empty() || !requests.htmlPath.empty())) {
    variants = std::make_unique<VariantSearch>(s);
    sinks.Add(*variants);
  }
  if (!requests.jsonPath.empty()) {
    json = std::make_unique<JsonReport>(s, requests.jsonPath);
    if (json->Open()) {
      json->WriteRunRecord(args, s.referenceFolder);
      sinks.Add(*json);
    } else {
      PrintErrorLine("plenvik: cannot create the JSON report <" + requests.jsonPath +
                     ">: " + LastFailureReason());
      losses.jsonNotCreated = true;
      json.reset();
    }
  }
  // The page is written at the end; that it cannot be is told now, before any file is
  // read.
  std::unique_ptr<HtmlReport> html;
  if (!requests.htmlPath.empty()) {
    const std::string htmlPath = HostPath(requests.htmlPath);
    html = std::make_unique<HtmlReport>(s, htmlPath, limits.html);
    if (html->CanCreate()) {
      html->SetRun(args, s.referenceFolder, LocalDateTime());
      sinks.Add(*html);
    } else {
      PrintErrorLine("plenvik: cannot create the HTML report <" + htmlPath + ">: " +
                     html->error());
      losses.htmlNotCreated = true;
      html.reset();
    }
  }
  if (extract) sinks.Add(*extract);
  ErrorLog errors(!ReferenceNamed(args), PathsNamed(args));
  sinks.Add(errors);
  // Last, so that it draws once the report's lines of a level are out.
  const bool showProgress =
      requests.progress == 1 || (requests.progress == -1 && StandardErrorIsTerminal());
  ProgressReport progress(showProgress, limits.progressQuietStart);
  sinks.Add(progress);
  // The variants listing alone shows no verdict of the duplicate search (the progress
  // line's last line counts them): then levels are neither matched nor stored.
  s.matchLevels = messages.toStandardOutput || json || html || extract || showProgress;
  ReportSink& sink = sinks;

  Search search(limits.storeForm);
  sink.PhaseStarted(ScanPhase::kReference);
  ScanPath(s.referenceFolder, s, search, sink);
  if (s.combinedReport) ReportGroups(search, sink);
  sink.PhaseDone(ScanPhase::kReference, search.StoredLevels());

  // The named paths: the positional options change the options of the paths after them.
  RunOptions named = s;
  named.showUnique = true;
  named.commandLinePhase = true;
  sink.PhaseStarted(ScanPhase::kCheck);
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      ApplyPositionalOption(arg, named);
    } else {
      ScanPath(arg, named, search, sink);
    }
  }
  const int64_t storedLevels = search.StoredLevels();
  if (variants) {
    // Every report of the stores is out by now (the reports keep no entry past its
    // event): their memory goes back before the variant index is built beside it.
    search.levelIndex.reset();
    search.manlessIndex.reset();
    search.groupAgainst = {};
    ReturnFreedMemory();
    sink.Variants(variants->FindPairs());
  }
  sink.PhaseDone(ScanPhase::kCheck, storedLevels);
  losses.inputsUnread = errors.failed();

  // Each lost output is named with the system's reason, taken right after the failure.
  if (json && !json->Close()) losses.json = requests.jsonPath + ">: " + json->error();
  // The page comes last: it reads the levels it draws back from their files. It may go
  // to a stream that the run writes too (--html=/dev/stdout): what is written so far
  // goes first.
  if (html) {
    FlushConsole();
    FlushOpenOutputFiles();
  }
  if (html && !html->Write()) losses.html = html->path() + ">: " + html->error();
  // A file that could not be created was reported already; a write that failed later
  // is reported at the end of the run.
  if (extract && !extract->Close()) {
    losses.extract = requests.extractName + ">: " + LastFailureReason();
  }
  return 0;
}

}  // namespace

int RunPlenvik(int argc, char** argv, const RunLimits& limits) {
  // A closed pipe ends the run quietly, whatever the parent left SIGPIPE set to.
  EndQuietlyOnClosedPipe();
  Losses losses;
  int code = RunSequence(argc, argv, limits, losses);
  // Output that did not reach its file must not end as a success.
  bool reportLost = ConsoleWriteFailed();
  if (reportLost) PrintErrorLine("plenvik: cannot write the report to standard output");
  if (!losses.extract.empty()) {
    PrintErrorLine("plenvik: cannot write the extract file <" + losses.extract);
  }
  // A JSON report that could not be created was reported when that happened.
  if (!losses.json.empty()) PrintErrorLine("plenvik: cannot write the JSON report <" + losses.json);
  if (!losses.html.empty()) PrintErrorLine("plenvik: cannot write the HTML report <" + losses.html);
  const bool lost = reportLost || !losses.extract.empty() || !losses.json.empty() ||
                    losses.jsonNotCreated || losses.extractNotCreated || losses.inputsUnread ||
                    !losses.html.empty() || losses.htmlNotCreated;
  return lost ? 2 : code;
}
