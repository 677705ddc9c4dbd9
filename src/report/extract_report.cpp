#include "report/extract_report.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "levels/level.h"
#include "levels/line_io.h"
#include "search/level_entry.h"

namespace {

// Lines are held whole up to this many bytes; the rest of a longer line is streamed to
// the output, so a source with a line of any length is copied in bounded memory.
constexpr size_t kHeldLineBytes = size_t{1} << 20;

bool IsBlank(const std::string& line) {
  for (char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// Copies one line of the source to the output as the line reader delivers it (tabs
// expanded), under the blank-line rule: a run of blank lines becomes one empty line.
class LineCopier {
 public:
  explicit LineCopier(OutputFile& output) : output_(output) {}

  void CopyLine(InputFile& source) {
    streaming_ = false;
    pendingBlank_ = true;
    firstPiece_ = true;
    ReadLine(source, held_, kHeldLineBytes, [this](std::string_view rest) { Stream(rest); });
    if (streaming_) {
      output_.Write("\r\n", 2);
      previousBlank_ = false;
    } else if (!IsBlank(held_)) {
      WriteLine(output_, held_);
      previousBlank_ = false;
    } else if (!previousBlank_) {
      WriteLine(output_, std::string());
      previousBlank_ = true;
    }
  }

  // Past the end of the source a read gives an empty line.
  void CopyEmptyLine() {
    if (!previousBlank_) WriteLine(output_, std::string());
    previousBlank_ = true;
  }

 private:
  // The bytes of a long line past the held ones. Blank bytes are only counted until
  // the line shows a byte that is not blank; from then on everything is written.
  void Stream(std::string_view rest) {
    if (firstPiece_) {
      // First piece: the held part (its tabs not yet expanded) gives the starting column.
      firstPiece_ = false;
      column_ = 0;
      expanded_.clear();
      for (char c : held_) Expand(c, expanded_);
      pendingBlank_ = IsBlank(expanded_);
      if (!pendingBlank_) StartStreaming();
    }
    size_t i = 0;
    while (!streaming_ && i < rest.size()) {
      const char c = rest[i];
      if (c != ' ' && c != '\t') {
        StartStreaming();
        break;
      }
      column_ += c == '\t' ? 8 - column_ % 8 : 1;
      ++i;
    }
    // Streaming: spans without tabs go out as they are, tabs as spaces to the next stop.
    while (i < rest.size()) {
      const size_t tab = rest.find('\t', i);
      const size_t end = tab == std::string_view::npos ? rest.size() : tab;
      output_.Write(rest.data() + i, static_cast<int64_t>(end - i));
      column_ += end - i;
      if (end == rest.size()) break;
      const size_t n = 8 - column_ % 8;
      output_.Write("        ", static_cast<int64_t>(n));
      column_ += n;
      i = end + 1;
    }
  }

  void StartStreaming() {
    if (pendingBlank_) {
      // Everything so far was blank: it stands for column_ spaces.
      const std::string spaces(4096, ' ');
      for (size_t left = column_; left > 0;) {
        const size_t n = std::min(left, spaces.size());
        output_.Write(spaces.data(), static_cast<int64_t>(n));
        left -= n;
      }
    } else {
      output_.Write(expanded_.data(), static_cast<int64_t>(expanded_.size()));
      column_ = expanded_.size();
    }
    pendingBlank_ = false;
    streaming_ = true;
  }

  void Expand(char c, std::string& out) {
    if (c == '\t') {
      const size_t n = 8 - column_ % 8;
      out.append(n, ' ');
      column_ += n;
    } else {
      out.push_back(c);
      ++column_;
    }
  }

  OutputFile& output_;
  std::string held_;
  std::string expanded_;
  size_t column_ = 0;
  bool streaming_ = false;
  bool firstPiece_ = true;
  bool pendingBlank_ = true;
  bool previousBlank_ = false;
};

}  // namespace

void ExtractReport::OpenSource(const std::string& path) {
  if (line_ >= 0) source_.Close();
  line_ = -1;
  FlushOpenOutputFiles();  // the source may be an output of this run
  if (source_.Open(path)) line_ = 0;
}

void ExtractReport::CloseSource() {
  if (line_ >= 0) source_.Close();
  line_ = -1;
}

// The copy steps read only from an open source: a source that could not be opened
// again gives nothing for its level.
void ExtractReport::SkipTo(int32_t n) {
  if (line_ < 0) return;
  std::string text;
  while (line_ < n && source_.Position() < source_.Length()) {
    ReadLine(source_, text, 0, [](std::string_view) {});  // skipped lines are not held
    ++line_;
  }
}

void ExtractReport::CopyUntil(int32_t n) {
  if (line_ < 0) return;
  LineCopier copier(output_);
  while (line_ < n) {
    if (source_.Position() >= source_.Length()) {
      copier.CopyEmptyLine();  // at most one empty line more
      break;
    }
    copier.CopyLine(source_);
    ++line_;
  }
}

void ExtractReport::CopyToEnd() {
  if (line_ < 0) return;
  LineCopier copier(output_);
  while (source_.Position() < source_.Length()) copier.CopyLine(source_);
}

void ExtractReport::WriteUniqueLevel(int32_t slot) {
  const std::vector<std::unique_ptr<CLevel>>& levels = *levels_;
  if (line_ < 0) OpenSource(*path_);
  if (line_ < 0) return;  // the source is gone: nothing to copy for this level
  const int32_t count = levels.empty() ? 0 : static_cast<int32_t>(levels.size()) - 1;
  auto at = [&](int32_t i) -> const CLevel* {
    return i >= 0 && i < static_cast<int32_t>(levels.size()) ? levels[static_cast<size_t>(i)].get()
                                                              : nullptr;
  };
  const CLevel* level = at(slot);
  if (!level) return;

  if (count <= 1) {
    CopyToEnd();
  } else if (mode_ == ExtractMode::kUnique) {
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
  WriteLine(output_, "\r\n");
}

void ExtractReport::WriteMatchedLevel(std::string_view root, const LevelEntry& stored,
                                      const LevelEntry& entry) {
  OpenSource(std::string(root) + (stored.fileName ? *stored.fileName : ""));
  if (line_ < 0) return;
  SkipTo(stored.firstLine - 1);
  if (stored.lastLine < 0) {
    CopyToEnd();
  } else {
    CopyUntil(stored.lastLine);
  }
  char header[64];
  std::snprintf(header, sizeof header, " %d (%d -%d)\r\n", entry.levelNumber, entry.firstLine,
                entry.lastLine);
  WriteLine(output_, *stored.fileName + header);
}

bool ExtractReport::Close() {
  const bool written = output_.Close();
  CloseSource();
  return written;
}

void ExtractReport::ScanStarted(const RunOptions& options) {
  showDuplicates_ = options.showDuplicates;
}

void ExtractReport::FileStarted(const FileReport& file) {
  path_ = &file.path;
  levels_ = &file.levels;
  // A unique level is copied from the file being read: a source left open by the last
  // file is done with.
  if (mode_ == ExtractMode::kUnique || mode_ == ExtractMode::kUniqueWithHeading) CloseSource();
}

// A reference level a named level duplicates, while duplicates are shown.
void ExtractReport::Match(const MatchReport& m) {
  if (mode_ != ExtractMode::kMatched || m.grouped || !showDuplicates_) return;
  if (m.stored.HasFileName()) WriteMatchedLevel(m.storedRoot, m.stored, m.entry);
}

void ExtractReport::Unique(const LevelEntry& entry) {
  if (mode_ == ExtractMode::kUnique || mode_ == ExtractMode::kUniqueWithHeading) {
    WriteUniqueLevel(entry.levelNumber);
  }
}
