// The progress line: where the run is (phase, files, levels, levels per second), redrawn
// on standard error between levels by the thread that writes the report, at most ten
// times a second and only once a phase has run about a second; at the end one summary
// line of the named files.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/status_line.h"
#include "search/report_sink.h"

class ProgressReport : public ReportSink {
 public:
  // quietStart: how long a phase runs before the line is drawn.
  explicit ProgressReport(bool active,
                          std::chrono::milliseconds quietStart = std::chrono::seconds(1))
      : line_(active), quietStart_(quietStart) {}

  void PhaseStarted(ScanPhase phase) override;
  void PhaseDone(ScanPhase phase, int64_t storedLevels) override;
  void FileStarted(const FileReport& file) override;
  void LevelDone(const LevelReport& level) override;

 private:
  void Redraw();

  StatusLine line_;
  std::chrono::milliseconds quietStart_;
  ScanPhase phase_ = ScanPhase::kReference;
  std::chrono::steady_clock::time_point phaseStart_{};
  int64_t files_ = 0;
  int64_t levels_ = 0;
  // Verdicts of the named files' levels, for the summary line.
  int64_t unique_ = 0;
  int64_t duplicate_ = 0;
  int64_t invalid_ = 0;
};
