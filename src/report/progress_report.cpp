/*
 * Counts files, levels and verdicts as the run reports them and shows them on a status line.
 * PhaseStarted resets the clock and the running counts, FileStarted and LevelDone add to them, and
 * LevelDone redraws when the line is due. The verdicts are kept apart by phase and outlive a phase
 * change, because PhaseDone may sum up the check phase from those of the reference folder.
 */
#include "report/progress_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>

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
  // The forms run from longest to shortest, so the first that fits is the fullest. For 3 files,
  // 120 levels and 95 levels/s while checking, they take 67, 51, 42, 29, 19 and 10 columns; a
  // terminal of 40 gets "checking: 3 files, 120 levels".
  for (const std::string& form : forms) {
    if (form.size() <= columns) return form;
  }
  return std::string();
}

void ProgressReport::PhaseStarted(ScanPhase phase) {
  // The verdicts are left alone here: the summary after the check phase may still need reference_.
  phase_ = phase;
  phaseStart_ = std::chrono::steady_clock::now();
  files_ = 0;
  levels_ = 0;
}

void ProgressReport::FileStarted(const FileReport& /*file*/) { ++files_; }

void ProgressReport::LevelDone(const LevelReport& level) {
  ++levels_;
  Verdicts& verdicts = phase_ == ScanPhase::kCheck ? named_ : reference_;
  switch (level.status) {
    case LevelStatus::kUnique: ++verdicts.unique; break;
    case LevelStatus::kDuplicate: ++verdicts.duplicate; break;
    case LevelStatus::kInvalid: ++verdicts.invalid; break;
    case LevelStatus::kStored: ++verdicts.stored; break;
  }
  // Called between levels: the report's lines of this level are complete.
  if (line_.Due()) Redraw();
}

void ProgressReport::Redraw() {
  const auto elapsed = std::chrono::steady_clock::now() - phaseStart_;
  if (elapsed < quietStart_) return;  // a short phase shows no line at all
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
  // A run that named no file (-c or -C alone) is summed up by its reference folder,
  // whose levels got their verdicts there.
  const bool reference = files_ == 0 && reference_.stored == 0 &&
                         reference_.unique + reference_.duplicate + reference_.invalid > 0;
  const Verdicts& v = reference ? reference_ : named_;
  char text[200];
  // Stored levels are not in the total: 5 unique, 2 duplicate and 1 invalid give 8 levels. Four
  // numbers of up to 20 characters make at most 145 bytes, so the buffer holds them.
  std::snprintf(text, sizeof text,
                "plenvik: %s: %" PRId64 " levels, %" PRId64 " duplicate, %" PRId64
                " unique, %" PRId64 " invalid",
                reference ? "reference folder" : "named files", v.unique + v.duplicate + v.invalid,
                v.duplicate, v.unique, v.invalid);
  line_.Finish(text);
}
