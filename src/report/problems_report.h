// The problem list of --problems: one line "PATH:LEVEL  problem, problem" on standard
// output for every level of the named files that has a problem as drawn (and
// "PATH:lines FIRST-LAST  ..." for a block that gave no level for its size); sound
// levels print nothing. What is not read is said on standard error by the error log.
#pragma once

#include <string>

#include "search/report_sink.h"

class ProblemsReport : public ReportSink {
 public:
  bool WantsProblems() const override { return true; }
  void FileStarted(const FileReport& file) override;
  void LevelDone(const LevelReport& level) override;

 private:
  std::string path_;  // the file being read, as printed
  std::string line_;
};
