// The run's own messages on standard error about what it could not read: a path that
// matches nothing, a named entry that is no file or folder, a file or folder that could
// not be opened. Each is one line naming the path and the reason, and makes the run end
// with status 2; the report on standard output is unchanged by them.
#pragma once

#include <string>

#include "search/report_sink.h"

class ErrorLog : public ReportSink {
 public:
  // defaultReference: the reference folder was not named (-cFolder), so its absence is
  // a warning when paths are named and nothing when none are.
  ErrorLog(bool defaultReference, bool pathsNamed)
      : defaultReference_(defaultReference), pathsNamed_(pathsNamed) {}

  // Whether anything could not be read.
  bool failed() const { return failed_; }

  void PhaseStarted(ScanPhase phase) override { phase_ = phase; }
  void FileSkipped(const std::string& path, SkipReason reason) override;

 private:
  bool defaultReference_;
  bool pathsNamed_;
  ScanPhase phase_ = ScanPhase::kReference;
  bool failed_ = false;
};
