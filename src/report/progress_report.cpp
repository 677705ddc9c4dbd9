#include "report/progress_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// A phase shorter than this shows no progress line at all.
constexpr auto kQuietStart = std::chrono::seconds(1);

}  // namespace

std::string ProgressText(ScanPhase phase, int64_t files, int64_t levels, double perSecond,
                         size_t columns) {
  const bool reference = phase == ScanPhase::kReference;
  const std::string counts = std::to_string(files) + " files, " + std::to_string(levels) + " levels";
  char rate[64];
  std::snprintf(rate, sizeof rate, ", %.0f levels/s", perSecond);
  const std::string forms[] = {
      std::string("plenvik: ") +
          (reference ? "reading the reference folder: " : "checking the named files: ") + counts +
          rate,
      std::string("plenvik: ") + (reference ? "reference: " : "checking: ") + counts + rate,
      std::string(reference ? "reference: " : "checking: ") + counts + rate,
      std::string(reference ? "reference: " : "checking: ") + counts,
      counts,
      std::to_string(levels) + " levels",
  };
  for (const std::string& form : forms) {
    if (form.size() <= columns) return form;
  }
  return std::string();
}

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
  if (elapsed < kQuietStart) return;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  line_.Draw(ProgressText(phase_, files_, levels_,
                          seconds > 0 ? static_cast<double>(levels_) / seconds : 0.0,
                          line_.Columns()));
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
