#include "levels/level.h"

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

}  // namespace

void CLevel::Reset() {
  std::vector<uint8_t> keptCells = std::move(cells);
  std::string keptAuthor = std::move(author);
  std::string keptTitle = std::move(title);
  std::vector<int32_t> keptMen = std::move(men);
  *this = CLevel();
  cells = std::move(keptCells);
  cells.clear();
  author = std::move(keptAuthor);
  author.clear();
  title = std::move(keptTitle);
  title.clear();
  men = std::move(keptMen);
  men.clear();
}

std::unique_ptr<CLevel> BuildLevel(const LevelRows& rows, int32_t levelNumber,
                                   std::vector<std::unique_ptr<CLevel>>* spares, bool* tooLarge) {
  // Measure: the margin is the smallest column of a '#', never more than the first row
  // (as given, trailing spaces included).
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
  const size_t interior = longest > margin ? longest - margin : 0;

  // The part of row k right of the margin; rows left empty by it at either end of the
  // block are not part of the level.
  auto cut = [&](size_t k) {
    const std::string_view row = Trimmed(rows.Row(k));
    return row.size() > margin ? row.substr(margin) : std::string_view();
  };
  size_t first = 0;
  size_t last = count;
  while (last > 0 && cut(last - 1).empty()) --last;
  while (first < last && cut(first).empty()) ++first;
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
  level->cells.assign(width * (height + 2), kFrame);
  level->manPos = -1;
  for (size_t r = 0; r < height; ++r) {
    uint8_t* line = level->cells.data() + (r + 1) * width;
    const std::string_view row = cut(first + r);
    // The cells first; the men, rare, in a second pass from the right when the row
    // holds one.
    uint8_t marks = 0;
    for (size_t j = 0; j < row.size(); ++j) {
      const uint8_t cell = kChars.cell[static_cast<unsigned char>(row[j])];
      line[j + 1] = cell & static_cast<uint8_t>(~kManMark);
      marks |= cell;
    }
    std::memset(line + 1 + row.size(), 0, interior - row.size());
    if (marks & kManMark) {
      for (size_t j = row.size(); j-- > 0;) {
        if (kChars.cell[static_cast<unsigned char>(row[j])] & kManMark) {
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
  return BuildLevel(block, levelNumber, spares, tooLarge);
}
