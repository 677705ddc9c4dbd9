// The extract file (-u, -U, -l): unique or duplicated levels copied, line by line, from
// their source files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "search/report_sink.h"

class ExtractReport : public ReportSink {
 public:
  explicit ExtractReport(ExtractMode mode) : mode_(mode) {}

  // Creates the file (path in the host's form); false when it cannot be created.
  bool Create(const std::string& path) { return output_.Create(path); }
  // Closes the file and the source; false when a write failed.
  bool Close();

  void ScanStarted(const RunOptions& options) override;
  void FileStarted(const FileReport& file) override;
  void Match(const MatchReport& match) override;
  void Unique(const LevelEntry& entry) override;

 private:
  void OpenSource(const std::string& path);
  void CloseSource();
  void SkipTo(int32_t n);
  void CopyUntil(int32_t n);
  void CopyToEnd();
  void WriteUniqueLevel(int32_t slot);
  void WriteMatchedLevel(std::string_view root, const LevelEntry& stored,
                         const LevelEntry& entry);

  const ExtractMode mode_;
  bool showDuplicates_ = true;
  InputFile source_;   // the level file being copied from
  OutputFile output_;  // the extract file
  int32_t line_ = -1;  // -1: no source open; else source lines read so far
  // The file being read (-u, -U): its path and levels, valid until its FileDone.
  const std::string* path_ = nullptr;
  const std::vector<std::unique_ptr<CLevel>>* levels_ = nullptr;
};
