// The collection scan: folders, files and the levels in them.
#pragma once

#include <memory>
#include <string>

class CLevel;
struct LevelEntry;

// Walks the file, folder or wildcard pattern at path and processes every level file.
void ScanPath(const std::string& path);

// Reads one level file, prints its lines and processes its levels.
void ProcessLevelFile(const std::string& fullName);

// Strips boxes/targets as asked, normalises the level and makes its entry.
std::unique_ptr<LevelEntry> MakeEntry(CLevel& level);
