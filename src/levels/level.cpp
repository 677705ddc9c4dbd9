#include "levels/level.h"

#include <bit>
#include <cstdint>
#include <cstring>


namespace {

// Cell byte of every level character, with kManMark added for a man; one table lookup
// keeps the per-character work free of branches.
constexpr uint8_t kManMark = 0x80;
struct CharTable {
  uint8_t cell[256] = {};
  constexpr CharTable() {
    for (unsigned char c : {'#', 'W', 'w'}) cell[c] = kDrawnWall;
    for (unsigned char c : {'$', 'b'}) cell[c] = kBox;
    for (unsigned char c : {'*', 'B'}) cell[c] = kBox | kTarget;
    for (unsigned char c : {'.', 'o', '+', 'M', 'P'}) cell[c] = kTarget;
    for (unsigned char c : {'+', 'M', 'P', '@', 'm', 'p'}) cell[c] |= kManMark;
  }
};
constexpr CharTable kChars;

// The row without its trailing spaces (0x20 only).
std::string_view Trimmed(std::string_view row) {
  size_t end = row.size();
  while (end > 0 && row[end - 1] == ' ') --end;
  return row.substr(0, end);
}

// Where the drawing of a block lies: the margin is the smallest column of a '#', never
// more than the first row (as given, trailing spaces included); rows [first, last) are
// those left between the rows that the margin empties at either end.
struct BlockShape {
  size_t margin = 0;
  size_t interior = 0;  // columns right of the margin
  size_t first = 0;
  size_t last = 0;
};

// The part of a row right of the margin.
std::string_view Cut(std::string_view row, size_t margin) {
  row = Trimmed(row);
  return row.size() > margin ? row.substr(margin) : std::string_view();
}

inline BlockShape MeasureBlock(const LevelRows& rows) {
  BlockShape shape;
  const size_t count = rows.Count();
  size_t margin = count == 0 ? 0 : rows.Row(0).size();
  size_t longest = 0;
  for (size_t k = 0; k < count; ++k) {
    const std::string_view row = Trimmed(rows.Row(k));
    if (row.size() > longest) longest = row.size();
    const size_t reach = row.size() < margin ? row.size() : margin;
    size_t hash = 0;
    while (hash < reach && row[hash] != '#') ++hash;
    if (hash < reach) margin = hash;
  }
  shape.margin = margin;
  shape.interior = longest > margin ? longest - margin : 0;
  shape.last = count;
  while (shape.last > 0 && Cut(rows.Row(shape.last - 1), margin).empty()) --shape.last;
  while (shape.first < shape.last && Cut(rows.Row(shape.first), margin).empty()) ++shape.first;
  return shape;
}

}  // namespace

void CLevel::Reset() {
  // Field by field rather than from a new CLevel: assigning a whole level built and
  // destroyed a temporary with four containers for every level read.
  firstLine = 0;
  lastLine = 0;
  levelNumber = 0;
  width = 0;
  height = 0;
  manPos = 0;
  men.clear();
  mouse = true;
  cells.clear();
  author.clear();
  title.clear();
}

std::unique_ptr<CLevel> BuildLevel(const LevelRows& rows, int32_t levelNumber,
                                   std::vector<std::unique_ptr<CLevel>>* spares, bool* tooLarge) {
  const BlockShape shape = MeasureBlock(rows);
  const size_t margin = shape.margin;
  const size_t interior = shape.interior;
  const size_t first = shape.first;
  const size_t last = shape.last;
  const size_t height = last - first;

  const bool large = static_cast<int64_t>(interior + 2) * static_cast<int64_t>(height + 2) >
                     kMaxLevelCells;
  if (tooLarge) *tooLarge = large && interior > 0 && height > 0;
  if (interior == 0 || height == 0 || large) return nullptr;

  std::unique_ptr<CLevel> level;
  if (spares && !spares->empty()) {
    level = std::move(spares->back());
    spares->pop_back();
    level->Reset();
  } else {
    level = std::make_unique<CLevel>();
  }
  const size_t width = interior + 2;
  level->cells.assign(width * (height + 2), 0);  // floor; the frame is drawn below
  uint8_t* const cells = level->cells.data();
  std::memset(cells, kFrame, width);
  std::memset(cells + (height + 1) * width, kFrame, width);
  level->manPos = -1;
  for (size_t r = 0; r < height; ++r) {
    uint8_t* line = cells + (r + 1) * width;
    const std::string_view row = Cut(rows.Row(first + r), margin);
    const auto* chars = reinterpret_cast<const unsigned char*>(row.data());
    const size_t size = row.size();
    // The cells first, eight at a time into one word where bytes are stored from the
    // low end; the men, rare, in a second pass from the right when the row holds one.
    uint8_t marks = 0;
    size_t j = 0;
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t seen = 0;
      for (; j + 8 <= size; j += 8) {
        uint64_t word = 0;
        for (size_t b = 0; b < 8; ++b) {
          word |= static_cast<uint64_t>(kChars.cell[chars[j + b]]) << (8 * b);
        }
        seen |= word;
        word &= 0x7F7F7F7F7F7F7F7FULL;  // kManMark off
        std::memcpy(line + j + 1, &word, sizeof word);
      }
      if (seen & 0x8080808080808080ULL) marks = kManMark;
    }
    for (; j < size; ++j) {
      const uint8_t cell = kChars.cell[chars[j]];
      marks |= cell;
      line[j + 1] = cell & static_cast<uint8_t>(~kManMark);
    }
    line[0] = kFrame;
    line[width - 1] = kFrame;
    if (marks & kManMark) {
      for (j = size; j-- > 0;) {
        if (kChars.cell[chars[j]] & kManMark) {
          level->manPos = static_cast<int32_t>((r + 1) * width + j + 1);
          level->men.push_back(level->manPos);
        }
      }
    }
  }
  level->width = static_cast<int32_t>(width);
  level->height = static_cast<int32_t>(height + 2);
  level->levelNumber = levelNumber;
  return level;
}

std::unique_ptr<CLevel> BuildLevel(std::vector<std::string>& rows, int32_t levelNumber,
                                   std::vector<std::unique_ptr<CLevel>>* spares, bool* tooLarge) {
  LevelRows block;
  for (std::string& row : rows) {
    block.Add(row);
    row.clear();
  }
  // rows keeps as many (empty) strings as the drawing had rows.
  const BlockShape shape = MeasureBlock(block);
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(shape.last), rows.end());
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shape.first));
  return BuildLevel(block, levelNumber, spares, tooLarge);
}
