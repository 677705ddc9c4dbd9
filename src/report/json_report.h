// The JSON Lines report (--json=FILE, --json=-): one object per line for every file,
// level, group and phase total of the run, written as the run goes. The schema is in
// docs/json-report.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "report/json_spool.h"
#include "search/report_sink.h"


class JsonReport : public ReportSink {
 public:
  // settings: read for the combined mode. path: the file to write, "-" for standard
  // output.
  JsonReport(const RunOptions& settings, std::string path);

  // Creates the file (nothing to do for standard output); false when it cannot be
  // created, and the report is then dropped.
  bool Open();
  // The first record: the tool, its version, the arguments and the reference folder.
  void WriteRunRecord(const std::vector<std::string>& args, const std::string& referenceFolder);
  // Writes out what is held and closes the file; false when any write failed, error()
  // then telling why.
  bool Close();
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  bool WantsIds() const override { return true; }
  bool WantsProblems() const override { return true; }
  void PhaseStarted(ScanPhase phase) override;
  void PhaseDone(ScanPhase phase, int64_t storedLevels) override;
  void FileSkipped(const std::string& path, SkipReason reason) override;
  void FileStarted(const FileReport& file) override;
  void FileDone() override;
  void Match(const MatchReport& match) override;
  void LevelDone(const LevelReport& level) override;
  void Group(const LevelEntry& head, const std::vector<GroupMember>& members) override;
  void GroupsDone() override;
  void Variants(const VariantResults& results) override;

 private:
  // What a match record needs of a file read before: its path and its levels' titles,
  // as JSON text.
  struct FileText {
    std::string path;         // JSON string literal
    std::string titles;       // the titles' JSON literals, one after the other
    std::vector<size_t> end;  // end[k]: end of level k's title in titles (empty: null)
    size_t filled = 0;        // the last level whose title is in
    void Reset(const std::string& filePath, int32_t levelCount);
    void AddTitle(int32_t level, const std::string& title);
    // The level's title as a JSON literal, "null" when it has none.
    std::string_view Title(int32_t level) const;
  };

  // The file a stored entry comes from (the file being read when it has no name).
  const FileText& FileOf(const LevelEntry& entry) const;
  void AppendPlace(std::string& out, const FileText& file, const LevelEntry& entry) const;
  // Hands the buffer to the output when it is large or when flush is asked.
  void Emit(bool flush);
  // Marks the report lost for the reason given: nothing more is written.
  void Lose(const std::string& reason);

  const RunOptions settings_;
  std::string path_;
  std::unique_ptr<OutputFile> file_;  // null for standard output
  bool open_ = false;
  std::string error_;  // why the report is lost; empty while it is not
  std::string out_;  // records not yet handed to the output
  // --variants: pairs per distance 0 to K, for the check phase's totals; empty without.
  std::vector<int64_t> variantsPerDistance_;

  ScanPhase phase_ = ScanPhase::kReference;
  const char* phaseName_ = "reference";
  // Counts of the phase's level records by status, and its groups.
  int64_t levels_ = 0;
  int64_t unique_ = 0;
  int64_t duplicate_ = 0;
  int64_t invalid_ = 0;
  int64_t stored_ = 0;
  int64_t groups_ = 0;

  // Files of the reference phase by their entries' display name, and the file being
  // read in the check phase.
  std::unordered_map<std::string, FileText> referenceFiles_;  // by display name
  FileText checkFile_;
  FileText* current_ = nullptr;
  std::string levelStart_;  // what every level record of the current file starts with
  std::string matches_;  // the match objects of the level being read

  // Combined mode: the reference records, then the group records, wait in the spool for
  // the group numbers, each level record's text followed by the slot of its entry's.
  bool holding_ = false;
  JsonSpool spool_;
  std::unordered_map<const LevelEntry*, int64_t> groupOf_;
};
