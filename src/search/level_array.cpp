/*
 * Keeps entry pointers in CompareEntries order by binary search, so a lookup lands on the newest
 * of equal entries.
 */
#include "search/level_array.h"

#include <algorithm>

#include "search/level_entry.h"

namespace {

bool Before(const LevelEntry* a, const LevelEntry& b) { return CompareEntries(*a, b) < 0; }

}  // namespace

void CSortedLevelArray::InsertSorted(LevelEntry* entry) {
  entries_.insert(std::lower_bound(entries_.begin(), entries_.end(), *entry, Before), entry);
}

int64_t CSortedLevelArray::Find(const LevelEntry& key) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), key, Before);
  // The search may stop at a larger entry, so equality is checked.
  if (at == entries_.end() || CompareEntries(**at, key) != 0) return -1;
  return at - entries_.begin();
}
