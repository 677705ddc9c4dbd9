// The progress line: where the run is (phase, files, levels, levels per second), redrawn
// on standard error between levels by the thread that writes the report, at most ten
// times a second and only once a phase has run about a second; at the end one summary
// line of the named files.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/status_line.h"
#include "search/report_sink.h"

// The progress line's text for a terminal of the given columns: the longest of its forms
// that fits, from "plenvik: reading the reference folder: 3 files, 120 levels, 95 levels/s"
// down to "120 levels", dropping words and whole parts but never cutting a number or a
// unit; empty when not even the shortest fits.
std::string ProgressText(ScanPhase phase, int64_t files, int64_t levels, double perSecond,
                         size_t columns);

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
  // Verdicts of the levels of each phase, for the summary line.
  struct Verdicts {
    int64_t unique = 0;
    int64_t duplicate = 0;
    int64_t invalid = 0;
    int64_t stored = 0;
  };
  Verdicts reference_;
  Verdicts named_;
};
