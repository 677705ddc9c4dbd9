// A list of level entry pointers, owning no entry: appended in reading order (the run's
// level list and each file's), or kept ordered by CompareEntries, the newest of equal
// entries first (the sorted store).
#pragma once

#include <cstdint>
#include <vector>

struct LevelEntry;

class CSortedLevelArray {
 public:
  CSortedLevelArray() = default;
  CSortedLevelArray(const CSortedLevelArray&) = delete;
  CSortedLevelArray& operator=(const CSortedLevelArray&) = delete;

  void Append(LevelEntry* entry) { entries_.push_back(entry); }
  // Inserts the entry in CompareEntries order, in front of the entries equal to it.
  void InsertSorted(LevelEntry* entry);
  // The position of the first (newest) entry equal to key, or -1; for a sorted list.
  int64_t Find(const LevelEntry& key) const;

  uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
  // The entry pointer stored at a position (null beyond count).
  LevelEntry* EntryAt(uint32_t position) const {
    return position < entries_.size() ? entries_[position] : nullptr;
  }

 private:
  std::vector<LevelEntry*> entries_;
};
