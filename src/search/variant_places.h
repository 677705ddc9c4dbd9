// Where the levels of a --variants run stand (file, number, lines, crop, title), a few
// bytes a level: each level is written as small differences from the one before, and
// read back from the last of the marks kept every 16 levels. Only the levels named in
// the results are read back; a query needs only a level's file, found by its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct VariantPlace {
  uint32_t file = 0;  // the file's number among the files read, from 0
  int32_t number = 0;
  int32_t firstLine = 0;
  int32_t lastLine = 0;
  int32_t cropLeft = 0;
  int32_t cropTop = 0;
  uint32_t title = 0;  // 0 for none, else 1 + the number of earlier levels with one
};

class VariantPlaces {
 public:
  // Adds the next level; its file is never before the last level's. `titled`: whether
  // the level has a title (its number is then given by the count of them).
  void Add(uint32_t file, int32_t number, int32_t firstLine, int32_t lastLine, int32_t cropLeft,
           int32_t cropTop, bool titled);
  VariantPlace At(uint32_t level) const;
  // Asks for the mark At reads, then (once that is in) for the bytes after it.
  void PrefetchMark(uint32_t level) const { __builtin_prefetch(&marks_[level / kMarkEvery]); }
  void PrefetchBytes(uint32_t level) const {
    __builtin_prefetch(bytes_.data() + marks_[level / kMarkEvery].offset);
  }
  size_t Count() const { return count_; }
  uint32_t FileOf(uint32_t level) const;
  // The first level of the file of `level`.
  uint32_t FileStart(uint32_t level) const;
  void ShrinkToFit();

 private:
  // What the next level is written against, kept every kMarkEvery levels.
  struct Mark {
    uint64_t offset = 0;  // in bytes_
    int32_t number = 0;
    int32_t lastLine = 0;
    uint32_t titles = 0;
  };
  static constexpr uint32_t kMarkEvery = 16;

  std::vector<uint8_t> bytes_;
  std::vector<Mark> marks_;
  Mark last_;  // of the last level added
  size_t count_ = 0;
  // The first level of each file that has levels, and the file's number.
  std::vector<std::pair<uint32_t, uint32_t>> files_;
};
