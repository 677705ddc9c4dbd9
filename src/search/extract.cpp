/*
 * Copies chosen levels from their source files to the extract, shrinking each run of blank lines
 * within a copy step to one empty line. SkipTo moves forward by line count, then CopyUntil or
 * CopyToEnd writes from there. Nothing rewinds, so unique levels of one file must come in
 * ascending order, with CloseSource before the next file; a matched level reopens its source each
 * time.
 */
#include "search/extract.h"

#include <cstdio>

#include "levels/level.h"
#include "levels/line_io.h"
#include "run/run_settings.h"
#include "search/level_entry.h"

namespace {

bool IsBlank(const std::string& line) {
  for (char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

}  // namespace

void ExtractFile::OpenSource(const std::string& path) {
  if (line >= 0) source.Close();
  // Set before opening, so a failed open leaves -1 and the copy steps do nothing.
  line = -1;
  if (source.Open(path)) line = 0;
}

void ExtractFile::CloseSource() {
  if (line >= 0) source.Close();
  line = -1;
}

// The copy steps read only from an open source: a source that could not be opened
// again gives nothing for its level.
void ExtractFile::SkipTo(int32_t n) {
  if (line < 0) return;
  std::string text;
  while (line < n && source.Position() < source.Length()) {
    ReadLine(source, text);
    ++line;
  }
}

void ExtractFile::CopyUntil(int32_t n) {
  if (line < 0) return;
  std::string text;
  bool previousBlank = false;
  while (line < n) {
    if (source.Position() >= source.Length()) {
      // Past the end a read gives empty lines: at most one empty line more.
      if (!previousBlank) WriteLine(output, std::string());
      break;
    }
    ReadLine(source, text);
    ++line;
    if (!IsBlank(text)) {
      WriteLine(output, text);
      previousBlank = false;
    } else if (!previousBlank) {
      WriteLine(output, std::string());
      previousBlank = true;
    }
  }
}

void ExtractFile::CopyToEnd() {
  if (line < 0) return;
  std::string text;
  bool previousBlank = false;
  while (source.Position() < source.Length()) {
    ReadLine(source, text);
    if (!IsBlank(text)) {
      WriteLine(output, text);
      previousBlank = false;
    } else if (!previousBlank) {
      WriteLine(output, std::string());
      previousBlank = true;
    }
  }
}

void ExtractFile::WriteUniqueLevel(const LevelEntry& /*entry*/, int32_t slot,
                                   const std::vector<std::unique_ptr<CLevel>>& levels,
                                   const std::string& fileName) {
  const int32_t mode = runSettings.extractMode;
  if (line < 0) OpenSource(fileName);
  if (line < 0) return;  // the source is gone: nothing to copy for this level
  // Slots count from 1 here, so the element at index 0 is left out of the count.
  const int32_t count = levels.empty() ? 0 : static_cast<int32_t>(levels.size()) - 1;
  auto at = [&](int32_t i) -> const CLevel* {
    return i >= 0 && i < static_cast<int32_t>(levels.size()) ? levels[static_cast<size_t>(i)].get()
                                                              : nullptr;
  };
  const CLevel* level = at(slot);
  if (!level) return;

  if (count <= 1) {
    CopyToEnd();
  } else if (mode == 1) {
    SkipTo(level->firstLine - 1);
    if (slot == count) {
      CopyToEnd();
    } else if (const CLevel* next = at(slot + 1)) {
      CopyUntil(next->firstLine - 1);
    } else {
      CopyUntil(level->lastLine);
    }
  } else {
    const bool toEnd = slot == count;
    if (slot != 1) {
      if (const CLevel* previous = at(slot - 1)) {
        SkipTo(previous->lastLine);
      } else {
        SkipTo(level->firstLine - 1);
      }
    }
    if (toEnd) {
      CopyToEnd();
    } else {
      CopyUntil(level->lastLine);
    }
  }
  WriteLine(output, "\r\n");
}

void ExtractFile::WriteMatchedLevel(const LevelEntry& stored, const LevelEntry& entry) {
  OpenSource(runSettings.referenceFolder + "/" + (stored.fileName ? *stored.fileName : ""));
  if (line < 0) return;
  SkipTo(stored.firstLine - 1);
  // A negative last line means the level runs to the end of its file.
  if (stored.lastLine < 0) {
    CopyToEnd();
  } else {
    CopyUntil(stored.lastLine);
  }
  char header[64];
  std::snprintf(header, sizeof header, " %d (%d -%d)\r\n", entry.levelNumber, entry.firstLine,
                entry.lastLine);
  WriteLine(output, *stored.fileName + header);
}
