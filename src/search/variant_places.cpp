/*
 * Packs each level's place into five variable-length numbers and decodes them again on request.
 * Add writes differences against last_, and At replays the same steps from the nearest mark, so
 * the two must keep the same fields in the same order. Files are kept apart, as runs of levels.
 */
#include "search/variant_places.h"

#include <algorithm>

namespace {

// Small values of either sign become small codes: 0, -1, 1, -2 give 0, 1, 2, 3.
uint64_t Zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t Unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Seven bits a byte, lowest first, the top bit meaning more follow: 300 becomes 0xAC, 0x02.
void Put(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

uint64_t Get(const uint8_t*& in) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *in++;
    v |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return v;
  }
}

}  // namespace

void VariantPlaces::Add(uint32_t file, int32_t number, int32_t firstLine, int32_t lastLine,
                        int32_t cropLeft, int32_t cropTop, bool titled) {
  if (files_.empty() || files_.back().second != file) {
    files_.emplace_back(static_cast<uint32_t>(count_), file);
  }
  if (count_ % kMarkEvery == 0) {
    // Taken before this level is written, so the mark holds the state its differences start from.
    last_.offset = bytes_.size();
    marks_.push_back(last_);
  }
  Put(bytes_, Zigzag(int64_t{number} - last_.number));
  Put(bytes_, Zigzag(int64_t{firstLine} - last_.lastLine));
  Put(bytes_, Zigzag(int64_t{lastLine} - firstLine) << 1 | (titled ? 1 : 0));
  Put(bytes_, Zigzag(cropLeft));
  Put(bytes_, Zigzag(cropTop));
  last_.number = number;
  last_.lastLine = lastLine;
  last_.titles += titled ? 1 : 0;
  ++count_;
}

VariantPlace VariantPlaces::At(uint32_t level) const {
  const Mark& mark = marks_[level / kMarkEvery];
  const uint8_t* in = bytes_.data() + mark.offset;
  VariantPlace p;
  p.number = mark.number;
  p.lastLine = mark.lastLine;
  uint32_t titles = mark.titles;
  // Level 37 starts at mark 2 and decodes levels 32 to 37; `level` must be below Count().
  for (uint32_t i = level - level % kMarkEvery; i <= level; ++i) {
    p.number = static_cast<int32_t>(p.number + Unzigzag(Get(in)));
    p.firstLine = static_cast<int32_t>(p.lastLine + Unzigzag(Get(in)));
    const uint64_t lines = Get(in);
    p.lastLine = static_cast<int32_t>(p.firstLine + Unzigzag(lines >> 1));
    p.title = (lines & 1) != 0 ? ++titles : 0;
    p.cropLeft = static_cast<int32_t>(Unzigzag(Get(in)));
    p.cropTop = static_cast<int32_t>(Unzigzag(Get(in)));
  }
  p.file = FileOf(level);
  return p;
}

// The last run starting at or before `level` holds it: with runs from 0 and 5, level 4 is in the
// first.
uint32_t VariantPlaces::FileOf(uint32_t level) const {
  const auto after = std::upper_bound(files_.begin(), files_.end(), level,
                                      [](uint32_t l, const auto& f) { return l < f.first; });
  return std::prev(after)->second;
}

uint32_t VariantPlaces::FileStart(uint32_t level) const {
  const auto after = std::upper_bound(files_.begin(), files_.end(), level,
                                      [](uint32_t l, const auto& f) { return l < f.first; });
  return std::prev(after)->first;
}

void VariantPlaces::ShrinkToFit() {
  bytes_.shrink_to_fit();
  marks_.shrink_to_fit();
  files_.shrink_to_fit();
}
