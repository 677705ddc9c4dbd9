// Preparing a level file for matching: reading it and normalising its levels, the work
// that runs on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "levels/level_file.h"
#include "normalize/variant_form.h"
#include "normalize/level_problems.h"
#include "search/level_entry.h"
#include "search/level_id.h"
#include "search/run_options.h"

class CLevel;

// What preparing needs of the options: a copy, so that threads preparing at the same
// time read nothing the run changes.
struct PrepareModes {
  StripMode stripMode = StripMode::kNone;
  CheckMode checkMode = CheckMode::kWhole;
  CleanedDump cleanedDumpMode = CleanedDump::kNone;
  NormalizedDump normalizedDumpMode = NormalizedDump::kNone;
  bool manRemovedCopies = false;  // -m
  bool wantIds = false;
  bool variantForms = false;  // --variants
  bool wantProblems = false;

  PrepareModes() = default;
  PrepareModes(const RunOptions& options, bool ids, bool problems = false)
      : stripMode(options.stripMode),
        checkMode(options.checkMode),
        cleanedDumpMode(options.cleanedDumpMode),
        normalizedDumpMode(options.normalizedDumpMode),
        manRemovedCopies(options.reportManMoved && !options.idsOnly),
        wantIds(ids),
        variantForms(options.variants > 0),
        wantProblems(problems) {}
};

// Strips boxes/targets as asked, normalises the level and makes its entry, which points
// at level.signature. The dump text of -d/-D/-n/-N is left in ThreadWorkState().dumpText.
LevelEntry MakeEntry(CLevel& level, const PrepareModes& modes);

// What normalisation leaves in a level besides the entry. A worker moves it out of the
// level, so that the -m copy's normalisation does not overwrite the normal one, and the
// ordered thread moves it back in at the point where one thread would have made it.
struct NormalForm {
  int32_t normWidth = 0;
  int32_t normHeight = 0;
  int32_t normMan = 0;
  int32_t signatureLength = 0;
  int32_t orientation = 0;
  int32_t cropLeft = 0;
  int32_t cropTop = 0;
  int32_t boxTargetBalance = 0;
  std::unique_ptr<uint8_t[]> signature;

  void TakeFrom(CLevel& level);
  void GiveTo(CLevel& level);
};

// One normalisation of a level: its entry (pointing at form.signature), its form and
// its dump text.
struct PreparedForm {
  LevelEntry entry;
  NormalForm form;
  std::string dump;
};

struct PreparedLevel {
  PreparedForm normal;
  PreparedForm copy;  // the man-removed copy, under -m when the man moved
  bool hasCopy = false;
  VariantForm variant;  // under --variants
  LevelIdBuffer idBuffer;
  uint8_t idLength = 0;
  LevelProblems problems;  // found only when a sink wants them
};

// A level file read and its levels normalised, ready for matching.
struct PreparedFile {
  std::string fullName;
  CLevelFile file;
  std::vector<PreparedLevel> levels;  // by slot; empty for a binary or unreadable file
};

// Levels of consumed files, handed to the parses of the next ones, so that reading file
// after file allocates no level object and no grid. Shared by the threads of one walk.
class SpareLevels {
 public:
  // Takes back the levels of a consumed file (on the ordered thread). Large grids and
  // levels past the pool's size are let go, so the pool never holds much.
  void Give(CLevelFile& file);
  // Hands a file about to be parsed levels to build again.
  void Lend(CLevelFile& file);

 private:
  static constexpr size_t kKeptCells = size_t{1} << 12;
  static constexpr size_t kKeptLevels = size_t{1} << 14;
  static constexpr size_t kLentLevels = size_t{1} << 10;
  std::mutex mutex_;
  std::vector<std::unique_ptr<CLevel>> levels_;  // guarded by mutex_
};

// Reads the file and normalises its levels.
std::unique_ptr<PreparedFile> PrepareLevelFile(const std::string& fullName,
                                               const PrepareModes& modes, SpareLevels& spares);
