// One level: its place in the file, its framed cell grid, the man and its metadata.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Cell byte: bits 0-4 wall kind (0 floor, 1 drawn wall), 0x20 box, 0x40 target,
// 0xFF the frame around every grid.
constexpr uint8_t kWallMask = 0x1F;
constexpr uint8_t kBox = 0x20;
constexpr uint8_t kTarget = 0x40;
constexpr uint8_t kFrame = 0xFF;
constexpr uint8_t kDrawnWall = 1;

// Largest grid (cells, frame included) a block may give; a larger block gives no level,
// which keeps every cell index and every work buffer well inside 32 bits.
constexpr int64_t kMaxLevelCells = int64_t{1} << 26;

class CLevel {
 public:
  CLevel() = default;
  CLevel(CLevel&&) = default;
  CLevel& operator=(CLevel&&) = default;
  virtual ~CLevel() = default;

  // Back to a new level's state, keeping the buffers of the grid and the texts, so that
  // a level of an earlier file can be built again without an allocation. It sets every
  // field: a field added here is added there too.
  void Reset();

  int32_t firstLine = 0;
  int32_t lastLine = 0;
  int32_t levelNumber = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t manPos = 0;
  // Every man of the drawing in the order met, rows from the top and each row from right
  // to left; manPos is the last of them (the one the search uses).
  std::vector<int32_t> men;
  bool mouse = true;
  std::vector<uint8_t> cells;
  std::string author;
  std::string title;
};

// The rows of one block, their bytes one after another, so that a reader keeps a block
// in two buffers that it reuses for the next one instead of one string per row.
class LevelRows {
 public:
  void Add(std::string_view row) {
    bytes_.append(row);
    ends_.push_back(bytes_.size());
  }
  size_t Count() const { return ends_.size(); }
  std::string_view Row(size_t k) const {
    const size_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(bytes_.data() + begin, ends_[k] - begin);
  }
  // Empties the block and keeps the buffers.
  void Clear() {
    bytes_.clear();
    ends_.clear();
  }
  // Empties the block and lets the buffers go.
  void Release() {
    std::string().swap(bytes_);
    std::vector<size_t>().swap(ends_);
  }

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
};

// Turns the rows of one block into a level, or none. Trailing spaces of a row are not
// part of it. The level is taken from the back of spares (reset) when it holds one.
// *tooLarge, when given, tells whether a block gave none for passing kMaxLevelCells.
std::unique_ptr<CLevel> BuildLevel(const LevelRows& rows, int32_t levelNumber,
                                   std::vector<std::unique_ptr<CLevel>>* spares = nullptr,
                                   bool* tooLarge = nullptr);

// The same for rows as strings (for tests and tools). Leaves only empty strings in rows.
std::unique_ptr<CLevel> BuildLevel(std::vector<std::string>& rows, int32_t levelNumber,
                                   std::vector<std::unique_ptr<CLevel>>* spares = nullptr,
                                   bool* tooLarge = nullptr);
