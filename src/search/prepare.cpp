/*
 * Turns one level file into data ready for matching, on whichever thread calls it. The file is
 * parsed with levels borrowed from a shared, locked pool; each level with a man is then
 * normalised, and its results go to the slot of the same number. Dump text and the variant buffer
 * are per thread, so parallel calls do not mix them. Once the file is consumed, its levels go back
 * to the pool.
 */
#include "search/prepare.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "levels/level.h"
#include "normalize/normalize.h"
#include "normalize/work_state.h"
#include "platform/thread_scratch.h"

namespace {

void PrepareForm(CLevel& level, const PrepareModes& modes, ManChoice man, PreparedForm& out,
                 VariantFormOut* variant = nullptr) {
  out.form = StripAndNormalize(level, modes.form, man, variant);
  out.entry = MakeEntry(level, out.form);
  std::string& dump = ThreadWorkState().dumpText;
  if (!dump.empty()) {
    out.dump = std::move(dump);
    // A moved-from string has unspecified content, so it is cleared to keep this text out of the
    // thread's next form.
    dump.clear();
  }
}

}  // namespace

void SpareLevels::Give(CLevelFile& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto* list : {&file.levels, &file.spareLevels}) {
    for (std::unique_ptr<CLevel>& level : *list) {
      // Levels not taken stay owned by the file and go with it.
      if (level && level->cells.capacity() <= kKeptCells && levels_.size() < kKeptLevels) {
        levels_.push_back(std::move(level));
      }
    }
  }
}

void SpareLevels::Lend(CLevelFile& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Takes from the back: of 1500 pooled levels, 1024 are lent and 476 stay. The resize below then
  // drops the emptied pointers.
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
  // Sized once before the loop: entry keys point into the forms stored here, so the elements must
  // not move afterwards.
  prepared->levels.resize(file.levels.size());
  for (size_t i = 0; i < file.levels.size(); ++i) {
    CLevel* level = file.levels[i].get();
    if (!level) continue;
    PreparedLevel& out = prepared->levels[i];
    // Found on the level as drawn, before the modes strip anything from it.
    if (modes.wantProblems) out.problems = FindLevelProblems(*level);
    // A level without a man keeps its problems but gets no form, variant or ID.
    if (level->manPos < 0) continue;
    // The variant form is made in a buffer of the thread's (by the normaliser where it
    // has the crop at hand, else from the canonical form) and packed into the file's
    // bytes, as the variant index keeps it: the ordered thread only copies it in.
    struct Form {
      VariantForm form;
    };
    VariantFormOut variant;
    if (modes.variantForms) variant.form = &ThreadScratch<Form>().form;
    variant.formOnly = !modes.canonicalForms;
    PrepareForm(*level, modes, ManChoice::kWithMan, out.normal,
                variant.form != nullptr ? &variant : nullptr);
    if (variant.form != nullptr) {
      VariantForm& form = *variant.form;
      if (!variant.made) {
        MakeVariantFormInto(out.normal.form, static_cast<char>(modes.form.check), form);
      }
      // An empty grid packs nothing, leaving size 0, which the scan reports as no variant.
      if (form.grid.width > 0) {
        VariantStore::Pack(form.grid, modes.variantLayout, prepared->variantBytes, out.variant);
        out.variant.cropLeft = form.cropLeft;
        out.variant.cropTop = form.cropTop;
      }
    }
    if (modes.wantIds) {
      out.idLength =
          static_cast<uint8_t>(ComputeLevelId(out.normal.form.key, StripNumber(modes.form.strip),
                                              static_cast<char>(modes.form.check), out.idBuffer)
                                   .size());
    }
    if (modes.manRemovedCopies && out.normal.form.manMoved) {
      PrepareForm(*level, modes, ManChoice::kWithoutMan, out.copy);
      out.hasCopy = true;
    }
  }
  // Pointers are set only now because variantBytes may reallocate while levels are still being
  // packed; until then the offset in at locates each form.
  for (PreparedLevel& level : prepared->levels) {
    if (level.variant.size != 0) level.variant.bytes = prepared->variantBytes.data() + level.variant.at;
  }
  return prepared;
}

// Level number, file name and list position are filled in later, on the ordered thread.
LevelEntry MakeEntry(const CLevel& level, const CanonicalForm& form) {
  LevelEntry entry;
  entry.key = form.key;
  entry.firstLine = level.firstLine;
  entry.lastLine = level.lastLine;
  return entry;
}
