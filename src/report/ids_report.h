// The ID list of --ids: one line "ID  PATH:LEVEL  TITLE" on standard output for every
// valid level (one with a man), in the manner of sha256sum; what is not listed (missing
// paths, binary and unreadable files, levels without a man) is said on standard error.
#pragma once

#include <string>

#include "search/report_sink.h"

class IdsReport : public ReportSink {
 public:
  bool WantsIds() const override { return true; }
  void FileSkipped(const std::string& path, SkipReason reason) override;
  void FileStarted(const FileReport& file) override;
  void Problem(const CLevel& level, int32_t number, LevelProblem problem) override;
  void LevelDone(const LevelReport& level) override;

 private:
  std::string path_;  // the file being read, as printed
  std::string line_;
};
