#include "search/entry_index.h"

#include <cstring>

EntryIndexForm entryIndexForm = EntryIndexForm::kHashed;

std::unique_ptr<EntryIndex> MakeEntryIndex() {
  if (entryIndexForm == EntryIndexForm::kSorted) return std::make_unique<SortedEntryIndex>();
  return std::make_unique<HashedEntryIndex>();
}

SortedEntryIndex::SortedEntryIndex() { array_.SetKey(0, sizeof(LevelEntry*), -1); }

void SortedEntryIndex::Insert(std::unique_ptr<LevelEntry> entry) {
  LevelEntry* raw = entry.get();
  if (array_.Insert(&raw)) entry.release();  // the array owns it now
}

LevelEntry* SortedEntryIndex::First(const LevelEntry& key, Cursor& cursor) {
  const LevelEntry* raw = &key;
  uint32_t position = 0;
  if (!array_.Find(&raw, &position, 0, 0, -1)) {
    cursor.position = -1;
    return nullptr;
  }
  cursor.position = position;
  return array_.EntryAt(position);
}

LevelEntry* SortedEntryIndex::Next(const LevelEntry& key, Cursor& cursor) {
  if (cursor.position < 0) return nullptr;
  LevelEntry* next = array_.EntryAt(static_cast<uint32_t>(cursor.position + 1));
  if (!next || CompareEntries(key, *next) != 0) {
    cursor.position = -1;
    return nullptr;
  }
  ++cursor.position;
  return next;
}

namespace {

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Hash of exactly what CompareEntries looks at.
uint64_t HashKey(const LevelEntry& e) {
  uint64_t h = Mix((static_cast<uint64_t>(static_cast<uint32_t>(e.signatureLength)) << 32) ^
                   (static_cast<uint64_t>(static_cast<uint32_t>(e.normWidth)) << 16) ^
                   static_cast<uint32_t>(e.normHeight));
  const uint8_t* p = e.signature.get();
  int32_t n = p ? e.signatureLength : 0;
  while (n >= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    h = Mix(h ^ chunk);
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t chunk = 0;
    std::memcpy(&chunk, p, static_cast<size_t>(n));
    h = Mix(h ^ chunk ^ (static_cast<uint64_t>(n) << 56));
  }
  return h;
}

}  // namespace

size_t HashedEntryIndex::SlotOf(const LevelEntry& key) const {
  const size_t mask = heads_.size() - 1;
  size_t slot = HashKey(key) & mask;
  while (heads_[slot] && CompareEntries(key, *heads_[slot]) != 0) slot = (slot + 1) & mask;
  return slot;
}

void HashedEntryIndex::Grow() {
  std::vector<LevelEntry*> old;
  old.swap(heads_);
  heads_.assign(old.empty() ? 1024 : old.size() * 2, nullptr);
  for (LevelEntry* head : old) {
    if (head) heads_[SlotOf(*head)] = head;
  }
}

void HashedEntryIndex::Insert(std::unique_ptr<LevelEntry> entry) {
  if ((keys_ + 1) * 4 > heads_.size() * 3) Grow();  // load factor at most 3/4
  size_t slot = SlotOf(*entry);
  if (!heads_[slot]) ++keys_;
  entry->olderEqual = heads_[slot];
  heads_[slot] = entry.get();
  entries_.push_back(std::move(entry));
}

LevelEntry* HashedEntryIndex::First(const LevelEntry& key, Cursor& cursor) {
  cursor.current = heads_.empty() ? nullptr : heads_[SlotOf(key)];
  return cursor.current;
}

LevelEntry* HashedEntryIndex::Next(const LevelEntry& /*key*/, Cursor& cursor) {
  if (cursor.current) cursor.current = cursor.current->olderEqual;
  return cursor.current;
}
