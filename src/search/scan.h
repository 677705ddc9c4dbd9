// The collection scan: folders, files and the levels in them.
#pragma once

#include <string>

#include "search/report_sink.h"
#include "search/run_options.h"
#include "search/search.h"

// Walks the file, folder or wildcard pattern at path and processes every level file
// under the options in force for it, telling the sink what it reads (ScanStarted first).
// Files are read and their levels normalised on options.jobs threads; matching, the
// run's stores and every event stay on the calling thread, in reading order, so the
// events are the same for every thread count.
void ScanPath(const std::string& path, const RunOptions& options, Search& search,
              ReportSink& sink);
