#include "levels/level.h"

#include <cstring>

#include "levels/line_io.h"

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

void RemoveEmptyEnds(std::vector<std::string>& rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t front = 0;
  while (front < rows.size() && rows[front].empty()) ++front;
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(front));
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

std::unique_ptr<CLevel> BuildLevel(std::vector<std::string>& rows, int32_t levelNumber,
                                   std::vector<std::unique_ptr<CLevel>>* spares, bool* tooLarge) {
  // Measure: the margin is the smallest column of a '#', never more than the first row.
  size_t margin = rows.empty() ? 0 : rows.front().size();
  size_t longest = 0;
  for (size_t k = rows.size(); k-- > 0;) {
    std::string& row = rows[k];
    TrimRight(row);
    if (row.size() > longest) longest = row.size();
    // The first '#' counts only when it comes before the margin so far.
    const size_t reach = row.size() < margin ? row.size() : margin;
    size_t hash = 0;
    while (hash < reach && row[hash] != '#') ++hash;
    if (hash < reach) margin = hash;
  }
  size_t interior = longest > margin ? longest - margin : 0;
  if (margin > 0) {
    for (std::string& row : rows) row.erase(0, margin);
  }
  RemoveEmptyEnds(rows);

  const bool large = static_cast<int64_t>(interior + 2) * static_cast<int64_t>(rows.size() + 2) >
                     kMaxLevelCells;
  if (tooLarge) *tooLarge = large && interior > 0 && !rows.empty();
  if (interior == 0 || rows.empty() || large) {
    for (std::string& row : rows) row.clear();
    return nullptr;
  }

  std::unique_ptr<CLevel> level;
  if (spares && !spares->empty()) {
    level = std::move(spares->back());
    spares->pop_back();
    level->Reset();
  } else {
    level = std::make_unique<CLevel>();
  }
  const int32_t width = static_cast<int32_t>(interior + 2);
  const int32_t height = static_cast<int32_t>(rows.size() + 2);
  level->cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kFrame);
  level->manPos = -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    uint8_t* line = level->cells.data() + (r + 1) * static_cast<size_t>(width);
    std::memset(line + 1, 0, interior);
    std::string& row = rows[r];
    for (size_t j = row.size(); j-- > 0;) {
      const uint8_t cell = kChars.cell[static_cast<unsigned char>(row[j])];
      line[j + 1] = cell & static_cast<uint8_t>(~kManMark);
      if (cell & kManMark) {
        level->manPos = static_cast<int32_t>((r + 1) * static_cast<size_t>(width) + j + 1);
        level->men.push_back(level->manPos);
      }
    }
    row.clear();
  }
  level->width = width;
  level->height = height;
  level->levelNumber = levelNumber;
  return level;
}
