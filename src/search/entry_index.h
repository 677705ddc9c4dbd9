// The stores that matching searches: they own their entries, keep equal entries
// together and hand them out newest first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "search/level_array.h"
#include "search/level_entry.h"

class EntryIndex {
 public:
  // Where a walk over equal entries stands.
  struct Cursor {
    int64_t position = -1;
    LevelEntry* current = nullptr;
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

// The store as one contiguous array ordered by CompareEntries: a binary search finds the
// newest of the equal entries, but every insertion moves the entries behind it.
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

// The store as a hash table of keys, each slot heading a chain of the equal entries,
// newest first: insertion and lookup cost the same at any size. It hands out the equal
// entries in the same order as the sorted array.
class HashedEntryIndex : public EntryIndex {
 public:
  void Insert(std::unique_ptr<LevelEntry> entry) override;
  LevelEntry* First(const LevelEntry& key, Cursor& cursor) override;
  LevelEntry* Next(const LevelEntry& key, Cursor& cursor) override;
  int64_t Count() const override { return static_cast<int64_t>(entries_.size()); }

 private:
  // A chain head with its key's hash, so probing reads no entry whose hash differs.
  struct Slot {
    uint64_t hash = 0;
    LevelEntry* head = nullptr;
  };

  // The slot holding the chain of key (hash h), or the empty slot where it would go.
  size_t SlotOf(const LevelEntry& key, uint64_t h) const;
  void Grow();

  std::vector<Slot> slots_;  // open addressing, linear probing; size a power of 2
  size_t keys_ = 0;                 // slots in use
  std::vector<std::unique_ptr<LevelEntry>> entries_;
};

// Which form new stores take; the hashed one unless a comparison asks for the sorted.
enum class EntryIndexForm { kHashed, kSorted };
extern EntryIndexForm entryIndexForm;
std::unique_ptr<EntryIndex> MakeEntryIndex();
