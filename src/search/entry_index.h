// The sorted stores that matching searches: they own their entries, keep equal entries
// together and hand them out newest first.
#pragma once

#include <cstdint>
#include <memory>

#include "search/level_array.h"
#include "search/level_entry.h"

class EntryIndex {
 public:
  // Where a walk over equal entries stands.
  struct Cursor {
    int64_t position = -1;
  };

  virtual ~EntryIndex() = default;

  // Stores the entry (taking it over) in front of the entries equal to it.
  virtual void Insert(std::unique_ptr<LevelEntry> entry) = 0;
  // The newest entry equal to key, or null; the cursor is set for Next.
  virtual LevelEntry* First(const LevelEntry& key, Cursor& cursor) = 0;
  // The next older entry equal to key after the cursor, or null.
  virtual LevelEntry* Next(const LevelEntry& key, Cursor& cursor) = 0;
  virtual int64_t Count() const = 0;
};

// The index as one contiguous array ordered by CompareEntries.
class SortedEntryIndex : public EntryIndex {
 public:
  SortedEntryIndex();
  void Insert(std::unique_ptr<LevelEntry> entry) override;
  LevelEntry* First(const LevelEntry& key, Cursor& cursor) override;
  LevelEntry* Next(const LevelEntry& key, Cursor& cursor) override;
  int64_t Count() const override { return array_.GetCount(); }

 private:
  CSortedLevelArray array_{true};
};
