// The collection scan: folders, files and the levels in them.
#pragma once

#include <memory>
#include <string>

#include "search/report_sink.h"

class CLevel;
struct LevelEntry;

// Walks the file, folder or wildcard pattern at path and processes every level file,
// telling the sink what it reads.
void ScanPath(const std::string& path, ReportSink& sink);

// Reads one level file and processes its levels.
void ProcessLevelFile(const std::string& fullName, ReportSink& sink);

// Strips boxes/targets as asked, normalises the level and makes its entry. The dump
// text of -d/-D/-n/-N is left in ThreadWorkState().dumpText.
std::unique_ptr<LevelEntry> MakeEntry(CLevel& level);
