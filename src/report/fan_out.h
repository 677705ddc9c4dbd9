// A sink that hands every event to several sinks, in the order they were added.
#pragma once

#include <vector>

#include "search/report_sink.h"

// Keeps raw pointers to the added sinks and calls each one in turn. The two Wants questions are
// merged: one yes among the sinks is enough. The other overrides pass their arguments on
// unchanged. With no sinks added, the questions answer false and events go nowhere. A new event in
// ReportSink needs an override here too, or it does not reach the added sinks.
class FanOutSink : public ReportSink {
 public:
  // The sink is not owned; it must outlive the fan-out's use.
  void Add(ReportSink& sink) { sinks_.push_back(&sink); }

  // Stops at the first sink that says yes. Sinks that said no still get the same events as the one
  // that said yes.
  bool WantsIds() const override {
    for (ReportSink* s : sinks_) {
      if (s->WantsIds()) return true;
    }
    return false;
  }
  // Merged in the same way as WantsIds.
  bool WantsProblems() const override {
    for (ReportSink* s : sinks_) {
      if (s->WantsProblems()) return true;
    }
    return false;
  }
  void PhaseStarted(ScanPhase phase) override {
    for (ReportSink* s : sinks_) s->PhaseStarted(phase);
  }
  void PhaseDone(ScanPhase phase, int64_t storedLevels) override {
    for (ReportSink* s : sinks_) s->PhaseDone(phase, storedLevels);
  }
  void ScanStarted(const RunOptions& options) override {
    for (ReportSink* s : sinks_) s->ScanStarted(options);
  }
  void PathEntered(const std::string& path) override {
    for (ReportSink* s : sinks_) s->PathEntered(path);
  }
  void FileSkipped(const std::string& path, SkipReason reason) override {
    for (ReportSink* s : sinks_) s->FileSkipped(path, reason);
  }
  // Each sink gets a reference to the same report, not a copy. ExtractReport keeps pointers to its
  // path and levels, so the caller's object must live on after this call returns.
  void FileStarted(const FileReport& file) override {
    for (ReportSink* s : sinks_) s->FileStarted(file);
  }
  void FileDone() override {
    for (ReportSink* s : sinks_) s->FileDone();
  }
  void Dump(std::string_view text) override {
    for (ReportSink* s : sinks_) s->Dump(text);
  }
  void Problem(const CLevel& level, int32_t number, LevelProblem problem) override {
    for (ReportSink* s : sinks_) s->Problem(level, number, problem);
  }
  void Match(const MatchReport& match) override {
    for (ReportSink* s : sinks_) s->Match(match);
  }
  void Unique(const LevelEntry& entry) override {
    for (ReportSink* s : sinks_) s->Unique(entry);
  }
  void LevelDone(const LevelReport& level) override {
    for (ReportSink* s : sinks_) s->LevelDone(level);
  }
  void Ungrouped(const LevelEntry& entry) override {
    for (ReportSink* s : sinks_) s->Ungrouped(entry);
  }
  void Group(const LevelEntry& head, const std::vector<GroupMember>& members) override {
    for (ReportSink* s : sinks_) s->Group(head, members);
  }
  void GroupsDone() override {
    for (ReportSink* s : sinks_) s->GroupsDone();
  }
  void Variants(const VariantResults& results) override {
    for (ReportSink* s : sinks_) s->Variants(results);
  }

 private:
  // In order of Add, without a check for duplicates: a sink added twice gets each event twice.
  std::vector<ReportSink*> sinks_;
};
