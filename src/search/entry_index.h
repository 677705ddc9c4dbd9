// The stores that matching searches: they own their entries, keep equal entries
// together and hand them out newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "search/level_array.h"
#include "search/level_entry.h"

// Entries and the bytes they point at, owned in bulk so that a stored level costs its
// 56-byte entry and its signature bytes and nothing more: entries sit in blocks that never
// move (a stored entry keeps its address), signatures one after another in an arena of
// byte blocks, and each file name once, shared by the entries of its file.
class EntryPool {
 public:
  EntryPool() = default;
  EntryPool(const EntryPool&) = delete;
  EntryPool& operator=(const EntryPool&) = delete;

  // Copies the entry with its signature bytes and its file name; the copy points at the
  // pool's own. Its index is Count() - 1 after the call.
  LevelEntry* Add(const LevelEntry& entry);
  LevelEntry& At(uint32_t index) { return blocks_[index >> kBlockShift][index & kBlockMask]; }
  uint32_t Count() const { return count_; }

 private:
  static constexpr uint32_t kBlockShift = 10;  // 1024 entries a block
  static constexpr uint32_t kBlockMask = (uint32_t{1} << kBlockShift) - 1;

  // Room for `bytes` bytes: from a block of their own while the pool is small, then cut
  // from huge blocks, so a large pool is filled with few page faults.
  void* Carve(size_t bytes);
  const uint8_t* KeepBytes(const uint8_t* bytes, size_t n);
  const std::string* KeepName(const std::string& name);

  std::vector<LevelEntry*> blocks_;  // entry blocks, carved from the chunks
  uint32_t count_ = 0;
  std::vector<Block> chunks_;        // every block of memory the pool holds
  size_t carved_ = 0;                // bytes carved so far
  uint8_t* chunkNext_ = nullptr;     // free room of the newest huge chunk
  size_t chunkRoom_ = 0;
  uint8_t* byteNext_ = nullptr;      // free room of the newest signature block
  size_t byteRoom_ = 0;
  size_t nextByteBlock_ = 0;         // size of the next signature block (they grow)
  std::vector<std::unique_ptr<const std::string>> names_;
};

class EntryIndex {
 public:
  // Where a walk over equal entries stands.
  struct Cursor {
    int64_t position = -1;
    LevelEntry* current = nullptr;
  };

  virtual ~EntryIndex() = default;

  // Stores a copy of the entry, with its signature and file name, in front of the entries
  // equal to it; returns the stored copy, whose address stays valid as long as the store.
  virtual LevelEntry* Insert(const LevelEntry& entry) = 0;
  // The newest entry equal to key, or null; the cursor is set for Next.
  virtual LevelEntry* First(const LevelEntry& key, Cursor& cursor) = 0;
  // The next older entry equal to key after the cursor, or null.
  virtual LevelEntry* Next(const LevelEntry& key, Cursor& cursor) = 0;
  virtual int64_t Count() const = 0;
  // The entry stored index-th (from 0), or null past the last.
  virtual LevelEntry* InOrder(uint32_t index) = 0;
  // A hint that key will be looked up or stored soon: starts loading what that reads.
  virtual void Prefetch(const LevelEntry& /*key*/) const {}
};

// The store as one contiguous array ordered by CompareEntries: a binary search finds the
// newest of the equal entries, but every insertion moves the entries behind it.
class SortedEntryIndex : public EntryIndex {
 public:
  LevelEntry* Insert(const LevelEntry& entry) override;
  LevelEntry* First(const LevelEntry& key, Cursor& cursor) override;
  LevelEntry* Next(const LevelEntry& key, Cursor& cursor) override;
  int64_t Count() const override { return array_.GetCount(); }
  LevelEntry* InOrder(uint32_t index) override {
    return index < pool_.Count() ? &pool_.At(index) : nullptr;
  }

 private:
  EntryPool pool_;
  CSortedLevelArray array_;
};

// The store as a hash table of keys, each slot heading a chain of the equal entries,
// newest first: insertion and lookup cost the same at any size. It hands out the equal
// entries in the same order as the sorted array.
class HashedEntryIndex : public EntryIndex {
 public:
  LevelEntry* Insert(const LevelEntry& entry) override;
  LevelEntry* First(const LevelEntry& key, Cursor& cursor) override;
  LevelEntry* Next(const LevelEntry& key, Cursor& cursor) override;
  int64_t Count() const override { return pool_.Count(); }
  LevelEntry* InOrder(uint32_t index) override {
    return index < pool_.Count() ? &pool_.At(index) : nullptr;
  }
  void Prefetch(const LevelEntry& key) const override;

 private:
  // A chain head in 8 bytes: the top 32 bits of its key's hash, so probing reads no entry
  // whose hash differs and growing reads no entry at all, and 1 + the index of the
  // newest entry of the chain (0: the slot is empty).
  struct Slot {
    uint32_t tag = 0;
    uint32_t head = 0;
  };

  // The slot holding the chain of key (hash tag), or the empty slot where it would go.
  size_t SlotOf(const LevelEntry& key, uint32_t tag);
  void Grow();

  EntryPool pool_;
  Block table_;             // the slots: open addressing, linear probing
  Slot* slots_ = nullptr;   // 2^bits_ of them, or none before the first insertion
  size_t slotCount_ = 0;
  uint32_t bits_ = 0;
  size_t keys_ = 0;  // slots in use
};

// Which form a store takes; the hashed one unless a comparison asks for the sorted.
enum class EntryIndexForm { kHashed, kSorted };
std::unique_ptr<EntryIndex> MakeEntryIndex(EntryIndexForm form);
