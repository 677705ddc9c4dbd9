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

size_t HashedEntryIndex::SlotOf(const LevelEntry& key, uint64_t h) const {
  const size_t mask = slots_.size() - 1;
  size_t slot = h & mask;
  while (slots_[slot].head &&
         (slots_[slot].hash != h || CompareEntries(key, *slots_[slot].head) != 0)) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

void HashedEntryIndex::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (!s.head) continue;
    size_t slot = s.hash & mask;  // keys in the old table are distinct: no comparison
    while (slots_[slot].head) slot = (slot + 1) & mask;
    slots_[slot] = s;
  }
}

void HashedEntryIndex::Insert(std::unique_ptr<LevelEntry> entry) {
  if ((keys_ + 1) * 4 > slots_.size() * 3) Grow();  // load factor at most 3/4
  const uint64_t h = HashKey(*entry);
  Slot& slot = slots_[SlotOf(*entry, h)];
  if (!slot.head) {
    ++keys_;
    slot.hash = h;
  }
  entry->olderEqual = slot.head;
  slot.head = entry.get();
  entries_.push_back(std::move(entry));
}

LevelEntry* HashedEntryIndex::First(const LevelEntry& key, Cursor& cursor) {
  cursor.current = slots_.empty() ? nullptr : slots_[SlotOf(key, HashKey(key))].head;
  return cursor.current;
}

LevelEntry* HashedEntryIndex::Next(const LevelEntry& /*key*/, Cursor& cursor) {
  if (cursor.current) cursor.current = cursor.current->olderEqual;
  return cursor.current;
}
