#include "report/progress_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>

void ProgressReport::PhaseStarted(ScanPhase phase) {
  phase_ = phase;
  phaseStart_ = std::chrono::steady_clock::now();
  files_ = 0;
  levels_ = 0;
}

void ProgressReport::FileStarted(const FileReport& /*file*/) { ++files_; }

void ProgressReport::LevelDone(const LevelReport& level) {
  ++levels_;
  if (phase_ == ScanPhase::kCheck) {
    switch (level.status) {
      case LevelStatus::kUnique: ++unique_; break;
      case LevelStatus::kDuplicate: ++duplicate_; break;
      case LevelStatus::kInvalid: ++invalid_; break;
      case LevelStatus::kStored: break;
    }
  }
  // Called between levels: the report's lines of this level are complete.
  if (line_.Due()) Redraw();
}

void ProgressReport::Redraw() {
  const auto elapsed = std::chrono::steady_clock::now() - phaseStart_;
  if (elapsed < quietStart_) return;  // a short phase shows no line at all
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char text[160];
  std::snprintf(text, sizeof text,
                "plenvik: %s: %" PRId64 " files, %" PRId64 " levels, %.0f levels/s",
                phase_ == ScanPhase::kReference ? "reading the reference folder"
                                                : "checking the named files",
                files_, levels_, seconds > 0 ? static_cast<double>(levels_) / seconds : 0.0);
  line_.Draw(text);
}

void ProgressReport::PhaseDone(ScanPhase phase, int64_t /*storedLevels*/) {
  if (phase != ScanPhase::kCheck) {
    line_.Erase();
    return;
  }
  char text[200];
  std::snprintf(text, sizeof text,
                "plenvik: named files: %" PRId64 " levels, %" PRId64 " duplicate, %" PRId64
                " unique, %" PRId64 " invalid",
                unique_ + duplicate_ + invalid_, duplicate_, unique_, invalid_);
  line_.Finish(text);
}
