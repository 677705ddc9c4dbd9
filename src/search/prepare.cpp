#include "search/prepare.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "levels/level.h"
#include "normalize/normalize.h"
#include "normalize/work_state.h"

void NormalForm::TakeFrom(CLevel& level) {
  normWidth = level.normWidth;
  normHeight = level.normHeight;
  normMan = level.normMan;
  signatureLength = level.signatureLength;
  orientation = level.orientation;
  cropLeft = level.cropLeft;
  cropTop = level.cropTop;
  boxTargetBalance = level.boxTargetBalance;
  signature = std::move(level.signature);
}

void NormalForm::GiveTo(CLevel& level) {
  level.normWidth = normWidth;
  level.normHeight = normHeight;
  level.normMan = normMan;
  level.signatureLength = signatureLength;
  level.orientation = orientation;
  level.cropLeft = cropLeft;
  level.cropTop = cropTop;
  level.boxTargetBalance = boxTargetBalance;
  level.signature = std::move(signature);
}

namespace {

void PrepareForm(CLevel& level, const PrepareModes& modes, PreparedForm& out) {
  out.entry = MakeEntry(level, modes);
  out.form.TakeFrom(level);
  std::string& dump = ThreadWorkState().dumpText;
  if (!dump.empty()) {
    out.dump = std::move(dump);
    dump.clear();
  }
}

}  // namespace

void SpareLevels::Give(CLevelFile& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto* list : {&file.levels, &file.spareLevels}) {
    for (std::unique_ptr<CLevel>& level : *list) {
      if (level && level->cells.capacity() <= kKeptCells && levels_.size() < kKeptLevels) {
        levels_.push_back(std::move(level));
      }
    }
  }
}

void SpareLevels::Lend(CLevelFile& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t n = std::min(levels_.size(), kLentLevels);
  file.spareLevels.assign(std::make_move_iterator(levels_.end() - static_cast<ptrdiff_t>(n)),
                          std::make_move_iterator(levels_.end()));
  levels_.resize(levels_.size() - n);
}

std::unique_ptr<PreparedFile> PrepareLevelFile(const std::string& fullName,
                                               const PrepareModes& modes, SpareLevels& spares) {
  auto prepared = std::make_unique<PreparedFile>();
  prepared->fullName = fullName;
  CLevelFile& file = prepared->file;
  spares.Lend(file);
  file.ParseLevelFile(fullName);
  if (file.binary || file.unreadable) return prepared;
  prepared->levels.resize(file.levels.size());
  for (size_t i = 0; i < file.levels.size(); ++i) {
    CLevel* level = file.levels[i].get();
    if (!level) continue;
    PreparedLevel& out = prepared->levels[i];
    // Found on the level as drawn, before the modes strip anything from it.
    if (modes.wantProblems) out.problems = FindLevelProblems(*level);
    if (level->manPos < 0) continue;
    PrepareForm(*level, modes, out.normal);
    if (modes.variantForms) {
      const NormalForm& f = out.normal.form;
      out.variant = MakeVariantForm(
          f.signature.get(), f.signatureLength, f.normWidth, f.normHeight,
          modes.checkMode == CheckMode::kTargets ? -1 : f.normMan, f.orientation, f.cropLeft,
          f.cropTop);
    }
    if (modes.wantIds) {
      out.idLength = static_cast<uint8_t>(
          ComputeLevelId(out.normal.entry, StripNumber(modes.stripMode),
                         static_cast<char>(modes.checkMode), out.idBuffer)
              .size());
    }
    if (modes.manRemovedCopies && out.normal.entry.manMoved) {
      level->manPos = -level->manPos;
      PrepareForm(*level, modes, out.copy);
      level->manPos = -level->manPos;
      out.hasCopy = true;
    }
  }
  return prepared;
}

LevelEntry MakeEntry(CLevel& level, const PrepareModes& modes) {
  LevelEntry entry;
  if (modes.stripMode != StripMode::kNone) {
    const uint8_t clear =
        modes.stripMode == StripMode::kBoxes ? kBox : static_cast<uint8_t>(kBox | kTarget);
    for (int32_t r = 1; r < level.height - 1; ++r) {
      uint8_t* row = level.cells.data() + static_cast<size_t>(r) * level.width;
      for (int32_t c = 1; c < level.width - 1; ++c) row[c] &= static_cast<uint8_t>(~clear);
    }
  }
  entry.manMoved = NormalizeLevel(level, static_cast<char>(modes.checkMode),
                                  static_cast<char>(modes.cleanedDumpMode),
                                  static_cast<char>(modes.normalizedDumpMode));
  entry.normWidth = level.normWidth;
  entry.normHeight = level.normHeight;
  entry.normMan = level.normMan;
  entry.signatureLength = level.signatureLength;
  entry.signature = level.signature.get();
  entry.firstLine = level.firstLine;
  entry.lastLine = level.lastLine;
  return entry;
}
