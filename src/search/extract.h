// The extract file: unique or duplicated levels copied from their source files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

class CLevel;
struct LevelEntry;

struct ExtractFile {
  InputFile source;   // the level file being copied from
  OutputFile output;  // the extract file
  int32_t line = -1;  // -1: no source open; else source lines read so far

  void OpenSource(const std::string& path);
  void CloseSource();
  void SkipTo(int32_t n);
  void CopyUntil(int32_t n);
  void CopyToEnd();

  void WriteUniqueLevel(const LevelEntry& entry, int32_t slot,
                        const std::vector<std::unique_ptr<CLevel>>& levels,
                        const std::string& fileName);
  void WriteMatchedLevel(const LevelEntry& stored, const LevelEntry& entry);
};
