#include "search/entry_index.h"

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
