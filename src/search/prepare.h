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
#include "normalize/level_id.h"
#include "normalize/level_problems.h"
#include "normalize/variant_form.h"
#include "search/level_entry.h"
#include "search/run_options.h"
#include "search/variant_index.h"

class CLevel;

// What preparing needs of the options: a copy, so that threads preparing at the same
// time read nothing the run changes.
struct PrepareModes {
  FormModes form;
  bool manRemovedCopies = false;  // -m
  bool wantIds = false;
  bool variantForms = false;  // --variants
  // Whether the canonical forms are wanted (for matching or IDs): else, where the
  // normaliser makes the variant form, it stops there.
  bool canonicalForms = true;
  VariantLayout variantLayout;  // how the variant forms are packed
  bool wantProblems = false;

  PrepareModes() = default;
  PrepareModes(const RunOptions& options, bool ids, bool problems = false)
      : form{options.stripMode, options.checkMode, options.cleanedDumpMode,
             options.normalizedDumpMode},
        manRemovedCopies(options.reportManMoved && !options.idsOnly && options.matchLevels),
        wantIds(ids),
        variantForms(options.variants > 0),
        canonicalForms(options.matchLevels || ids),
        variantLayout(VariantIndex::Layout(options.variants)),
        wantProblems(problems) {}
};

// The entry of a level with that canonical form: the form's key and the level's place.
LevelEntry MakeEntry(const CLevel& level, const CanonicalForm& form);

// One normalisation of a level: its canonical form, its entry (whose key points at the
// form's signature) and its dump text.
struct PreparedForm {
  CanonicalForm form;
  LevelEntry entry;
  std::string dump;
};

struct PreparedLevel {
  PreparedForm normal;
  PreparedForm copy;  // the man-removed copy, under -m when the man moved
  bool hasCopy = false;
  PackedVariant variant;  // under --variants (size 0 for none), in the file's variantBytes
  LevelIdBuffer idBuffer;
  uint8_t idLength = 0;
  LevelProblems problems;  // found only when a sink wants them
};

// A level file read and its levels normalised, ready for matching.
struct PreparedFile {
  std::string fullName;
  CLevelFile file;
  std::vector<PreparedLevel> levels;  // by slot; empty for a binary or unreadable file
  std::vector<uint8_t> variantBytes;  // the levels' packed variant forms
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
