// The text report: the report lines of the specified format, byte for byte, and the
// counters its totals print.
#pragma once

#include <cstdint>

#include "search/report_sink.h"


class TextReport : public ReportSink {
 public:
  // Counted in 64 bits: with -* the duplicate lines grow with the square of the number
  // of equal levels and pass 2^31 for a reference file of a few hundred KB. They count
  // lines (and the levels -0 hides), and run on across the phases.
  struct Counts {
    int64_t unique = 0;
    int64_t duplicate = 0;
    int64_t groups = 0;
  };

  // settings: the run's; each path's own (the positional options change what is shown)
  // come with ScanStarted.
  explicit TextReport(const RunOptions& settings) : settings_(settings) {}

  Counts& counts() { return counts_; }

  void PhaseDone(ScanPhase phase, int64_t storedLevels) override;
  void ScanStarted(const RunOptions& options) override { settings_ = options; }
  void PathEntered(const std::string& path) override;
  void FileSkipped(const std::string& path, SkipReason reason) override;
  void FileStarted(const FileReport& file) override;
  void FileDone() override { pendingReading_.clear(); }
  void Dump(std::string_view text) override;
  void Problem(const CLevel& level, int32_t number, LevelProblem problem) override;
  void Match(const MatchReport& match) override;
  void Unique(const LevelEntry& entry) override;
  void Ungrouped(const LevelEntry& entry) override;
  void Group(const LevelEntry& head, const std::vector<GroupMember>& members) override;

 private:
  // --quiet in the reference phase: no Processing and Reading lines, but a file's
  // Reading line just before the first line that belongs to it.
  bool Quiet() const;
  void ShowPendingReading();

  RunOptions settings_;
  Counts counts_;
  std::string pendingReading_;  // quiet: the Reading line of the file, not yet printed
  bool blankPending_ = false;  // group listing: a unique line after a group gets a blank line
};
