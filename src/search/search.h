// The engine of one run: what the search keeps from level to level. run.cpp makes one
// per run and hands it, with the options in force, to the scan and to matching; two
// runs share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "search/entry_index.h"

class Search {
 public:
  explicit Search(EntryIndexForm form = EntryIndexForm::kHashed)
      : storeForm(form), levelIndex(MakeEntryIndex(form)), manlessIndex(MakeEntryIndex(form)) {}

  // The form of every store of the run, the files' own included.
  const EntryIndexForm storeForm;
  // Every normal reference entry and the man-removed copies; each store also hands
  // out its entries in reading order (InOrder).
  std::unique_ptr<EntryIndex> levelIndex;
  std::unique_ptr<EntryIndex> manlessIndex;
  // Combined mode: for each group member, the level it was measured against when it
  // joined (its group's head, or another member).
  std::unordered_map<const LevelEntry*, const LevelEntry*> groupAgainst;
  // Combined mode: the number of the last group made.
  int32_t nextGroupId = 0;
  // What display names of reference files are relative to ("Collections/"): the
  // stored levels' files are found again through it.
  std::string referenceRoot;

  // The reference levels stored so far.
  int64_t StoredLevels() const { return levelIndex->Count(); }
};
