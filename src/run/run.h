// The run sequence: the answer to --help or --version, or the banner or usage, both
// option passes, the reference phase, the totals and the command-line phase.
#pragma once

#include "report/html_report.h"
#include "search/entry_index.h"

// What a caller may set beyond the command line: bounds it may lower (the fuzz target
// keeps each run's page small) and the form of the stores (the store differential test).
struct RunLimits {
  HtmlReportLimits html;
  EntryIndexForm storeForm = EntryIndexForm::kHashed;
};

// Runs the tool on argv[1..argc-1]; returns the exit code.
int RunPlenvik(int argc, char** argv, const RunLimits& limits = RunLimits());
