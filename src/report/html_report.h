// The HTML report (--html=FILE): one self-contained page with every duplicate drawn
// beside its match. The sink gathers what the page shows from the report events (places,
// marks, verdicts, titles; never a drawing) and writes the page at the end of the run,
// when the drawn levels are read back from their files.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/html_page.h"
#include "search/report_sink.h"

// Bounds on what the sink keeps, so that no run (quadratic match lists under -*, a
// million levels) makes the page or the memory grow without limit; what is past them is
// counted per file, and the page says that --json lists it.
struct HtmlReportLimits {
  int64_t listedMatches = 200000;   // matches and group members kept
  int64_t listedRows = 100000;      // duplicate rows kept
  int64_t listedInvalid = 20000;    // invalid levels kept
  int64_t listedVariants = 100000;  // pairs of variants kept
  PageLimits page;                  // unique levels kept: as many as the page can draw
};

class HtmlReport : public ReportSink {
 public:
  // settings: read for the mode words and the combined mode. path: the page's file.
  HtmlReport(const RunOptions& settings, std::string path,
             const HtmlReportLimits& limits = HtmlReportLimits());

  // Whether the page can be made where it is asked for (its folder exists and may be
  // written); the page itself is made by Write.
  bool CanCreate() const { return file_.CanCreate(); }
  const std::string& error() const { return file_.error(); }
  // What was run, for the head of the page.
  void SetRun(const std::vector<std::string>& args, const std::string& referenceFolder,
              const std::string& date);
  // Writes the page; false when it could not be written in full (or Open failed).
  bool Write();
  const std::string& path() const { return file_.path(); }

  bool WantsProblems() const override { return true; }
  void PhaseStarted(ScanPhase phase) override;
  void PhaseDone(ScanPhase phase, int64_t storedLevels) override;
  void FileSkipped(const std::string& path, SkipReason reason) override;
  void FileStarted(const FileReport& file) override;
  void Match(const MatchReport& match) override;
  void LevelDone(const LevelReport& level) override;
  void Group(const LevelEntry& head, const std::vector<GroupMember>& members) override;
  void Variants(const VariantResults& results) override;

 private:
  // The place of a stored entry: its reference file, or the file being read.
  PageLevel PlaceOf(const LevelEntry& entry) const;

  const RunOptions settings_;
  HtmlReportLimits limits_;
  HtmlPageFile file_;
  PageModel model_;
  bool reference_ = true;                                    // the phase
  PageTotals totals_;                                        // of the phase
  int32_t current_ = -1;                                     // the file being read
  std::unordered_map<std::string, int32_t> referenceFiles_;  // by display name
  std::vector<int32_t> startedFiles_;  // the model's file of each FileStarted, in order
  std::vector<PageMatch> pending_;     // matches of the level being read
  bool pendingCut_ = false;            // some of its matches were past the limit
  int64_t listedMatches_ = 0;
  int64_t listedRows_ = 0;
  int64_t listedUnique_ = 0;
  int64_t listedInvalid_ = 0;
};
