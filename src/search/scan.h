// The collection scan: folders, files and the levels in them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "search/level_entry.h"
#include "search/report_sink.h"

class CLevel;

// Walks the file, folder or wildcard pattern at path and processes every level file,
// telling the sink what it reads. Files are read and their levels normalised on
// runSettings.jobs threads; matching, the stores and every event stay on the calling
// thread, in reading order, so the events are the same for every thread count.
void ScanPath(const std::string& path, ReportSink& sink);

// What making an entry needs of the run settings: a copy, so that threads normalising
// at the same time read nothing the run changes.
struct NormalizeModes {
  int32_t stripMode = 0;
  char checkMode = 0;
  char cleanedDumpMode = 0;
  char normalizedDumpMode = 0;
};

// Strips boxes/targets as asked, normalises the level and makes its entry, which points
// at level.signature. The dump text of -d/-D/-n/-N is left in ThreadWorkState().dumpText.
LevelEntry MakeEntry(CLevel& level, const NormalizeModes& modes);
