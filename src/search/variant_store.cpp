#include "search/variant_store.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/thread_scratch.h"

using namespace store_layout;

namespace {

// Bytes of a block of levels; each block ends in kSlack spare bytes, so that a row of
// squares is read as one 8-byte word wherever it stands.
constexpr size_t kBlock = size_t{1} << 20;  // VariantStore::kPlaceBits
constexpr size_t kSlack = 8;

void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

void VariantStore::Pack(const VariantGrid& grid, const VariantLayout& layout,
                        std::vector<uint8_t>& out, PackedVariant& packed) {
  const bool wide = grid.width > UINT8_MAX || grid.height > UINT8_MAX;
  const size_t count = grid.cells.size();
  // One pass over the squares: the pieces, and the open squares of each row and column
  // (their counts give the live rows and columns, the open squares and the sketch).
  struct Scratch {
    std::vector<uint8_t> rows;
    std::vector<uint8_t> columns;
  };
  Scratch& scratch = ThreadScratch<Scratch>();
  std::vector<uint8_t>& rowCounts = scratch.rows;
  std::vector<uint8_t>& columnCounts = scratch.columns;
  rowCounts.assign(static_cast<size_t>(grid.height), 0);
  columnCounts.assign(static_cast<size_t>(grid.width), 0);
  int32_t pieces = 0;
  int32_t open = 0;
  int32_t rows = 0;
  const int32_t width = grid.width;
  const int32_t height = grid.height;
  const uint8_t* cells = grid.cells.data();
  uint8_t* columnsOpen = columnCounts.data();
  // Below 255 rows no column's count can pass 255: they are added up unchecked.
  const bool capped = height > UINT8_MAX;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = cells + static_cast<size_t>(r) * static_cast<size_t>(width);
    int32_t inRow = 0;
    for (int32_t c = 0; c < width; ++c) {
      const uint8_t isOpen = row[c] != kVariantWall;
      inRow += isOpen;
      pieces += IsPiece(row[c]);
      if (!capped || columnsOpen[c] != UINT8_MAX) columnsOpen[c] = static_cast<uint8_t>(columnsOpen[c] + isOpen);
    }
    open += inRow;
    rows += inRow != 0;
    rowCounts[static_cast<size_t>(r)] = static_cast<uint8_t>(std::min(inRow, int32_t{UINT8_MAX}));
  }
  const int32_t columns = static_cast<int32_t>(
      columnCounts.size() - static_cast<size_t>(std::count(columnCounts.begin(), columnCounts.end(), uint8_t{0})));
  pieces = std::min(pieces, int32_t{UINT8_MAX});
  const bool unplaced = pieces >= layout.unplacedLeast && pieces <= layout.unplacedMost;
  const size_t head = HeadBytes(wide, unplaced ? 0 : layout.windows);
  const size_t bytes = head + (count + 1) / 2;
  packed.at = static_cast<uint32_t>(out.size());
  packed.size = static_cast<uint32_t>(bytes);
  packed.pieces = pieces;
  packed.sketch =
      MakeCountSketch(rowCounts.data(), grid.height, columnCounts.data(), grid.width);
  out.resize(out.size() + bytes, 0);
  uint8_t* to = out.data() + packed.at;
  uint8_t* squares = to + head;
  for (size_t i = 0; i + 1 < count; i += 2) {
    squares[i / 2] = static_cast<uint8_t>(cells[i] | cells[i + 1] << 4);
  }
  if (count % 2 != 0) squares[count / 2] = cells[count - 1];
  to[0] = static_cast<uint8_t>((wide ? kWideBit : 0) | (unplaced ? kUnplacedBit : 0));
  if (wide) {
    Put32(to + 1, grid.width);
    Put32(to + 5, grid.height);
    Put32(to + 9, rows);
    Put32(to + 13, columns);
    Put32(to + 17, grid.man);
    Put32(to + 21, open);
  } else {
    to[1] = static_cast<uint8_t>(grid.width);
    to[2] = static_cast<uint8_t>(grid.height);
    to[3] = static_cast<uint8_t>(rows);
    to[4] = static_cast<uint8_t>(columns);
    const uint16_t man = static_cast<uint16_t>(grid.man + 1);
    std::memcpy(to + 5, &man, sizeof man);
    const uint16_t opens = static_cast<uint16_t>(open);
    std::memcpy(to + 7, &opens, sizeof opens);
  }
}

uint32_t VariantStore::AddPacked(const PackedVariant& packed) {
  const uint32_t id = static_cast<uint32_t>(offsets_.size());
  const size_t bytes = packed.size;
  if (blocks_.empty() || blockUsed_ + bytes > blockSize_) {
    blockSize_ = std::max(kBlock, bytes);
    blockUsed_ = 0;
    blocks_.push_back(std::make_unique<uint8_t[]>(blockSize_ + kSlack));  // zeroed
    blockBytes_ += blockSize_ + kSlack;
  }
  const uint32_t block = static_cast<uint32_t>(blocks_.size() - 1);
  if (id % kGroup == 0) groupBlocks_.push_back(block);
  const uint32_t offset =
      (block - groupBlocks_.back()) << kPlaceBits | static_cast<uint32_t>(blockUsed_);
  std::memcpy(blocks_.back().get() + blockUsed_, packed.bytes, bytes);
  blockUsed_ += bytes;
  offsets_.push_back(offset);
  pieces_.push_back(static_cast<uint8_t>(packed.pieces));
  sketches_.push_back(packed.sketch);
  return id;
}

uint32_t VariantStore::Add(const VariantGrid& grid) {
  packed_.clear();
  PackedVariant packed;
  Pack(grid, {windows_, unplacedLeast_, unplacedMost_}, packed_, packed);
  packed.bytes = packed_.data();
  return AddPacked(packed);
}

void VariantStore::SetBands(uint32_t level, int32_t bands, int32_t direction, const int32_t* tops,
                            const int32_t* lefts, int32_t count) {
  uint8_t* header = const_cast<uint8_t*>(Header(level));
  const bool wide = (header[0] & kWideBit) != 0;
  if ((header[0] & kUnplacedBit) != 0) count = 0;  // no bands kept, no room for them
  header[0] = static_cast<uint8_t>((header[0] & (kWideBit | kUnplacedBit)) |
                                   (direction == 1 ? kColumnsBit : 0) |
                                   (bands & kBandsMask));
  uint64_t& sketch = sketches_[level].bits;
  sketch = (sketch & ~kSketchColumnsBit) | (direction == 1 ? kSketchColumnsBit : 0);
  uint8_t* places = header + (wide ? kWideHead : kNarrowHead);
  for (int32_t i = 0; i < std::min(count, windows_); ++i) {
    if (wide) {
      Put32(places + 8 * i, tops[i]);
      Put32(places + 8 * i + 4, lefts[i]);
    } else {
      places[2 * i] = static_cast<uint8_t>(tops[i]);
      places[2 * i + 1] = static_cast<uint8_t>(lefts[i]);
    }
  }
}

void VariantStore::Unpack(uint32_t level, VariantGrid& grid) const {
  const StoredLevel s = At(level);
  grid.width = s.width;
  grid.height = s.height;
  grid.man = s.man;
  const size_t count = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  grid.cells.resize(count);
  // Two squares a byte, the first in its low nibble.
  uint8_t* cells = grid.cells.data();
  for (size_t i = 0; i < count / 2; ++i) {
    cells[2 * i] = s.squares[i] & 0xF;
    cells[2 * i + 1] = s.squares[i] >> 4;
  }
  if (count % 2 != 0) cells[count - 1] = s.squares[count / 2] & 0xF;
}

namespace {

// A run of at most 15 squares of a row is one word, read from its first square's byte:
// a square is wall when its bit 2 is set (kVariantWall is the only such value), so the
// nibbles' low bits of ~word >> 2 mark the open squares.
constexpr int32_t kRun = 15;
constexpr uint64_t kLow = 0x1111111111111111;
// The nibbles of squares column to column + count - 1 of row r (count at most kRun).
uint64_t RunNibbles(const StoredLevel& s, int32_t r, int32_t column, int32_t count) {
  const size_t first =
      static_cast<size_t>(r) * static_cast<size_t>(s.width) + static_cast<size_t>(column);
  uint64_t word;
  std::memcpy(&word, s.squares + first / 2, sizeof word);
  return word >> (first & 1) * 4 & ((uint64_t{1} << (4 * count)) - 1);
}

uint64_t OpenNibbles(const StoredLevel& s, int32_t r, int32_t column, int32_t count) {
  return (~RunNibbles(s, r, column, count) >> 2) & kLow & ((uint64_t{1} << (4 * count)) - 1);
}

}  // namespace

void VariantStore::RowWords(const VariantGrid& grid, std::vector<uint64_t>& rows) {
  rows.assign(static_cast<size_t>(grid.height), 0);
  for (int32_t r = 0; r < grid.height; ++r) {
    const uint8_t* row = grid.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(grid.width);
    uint64_t word = 0;
    for (int32_t c = grid.width; c-- > 0;) word = word << 4 | row[c];
    rows[static_cast<size_t>(r)] = word;
  }
}

namespace {

// A and B laid side by side as DistanceAt takes them, a word a row: each row of the two
// is one word of nibbles from the leftmost column of either (`left`, in B's columns), the
// squares outside a level wall (4). `row(r, a, b)` is called for each row r (in B's
// rows) until it returns false.
template <typename Row>
void SideBySide(const uint64_t* rowsA, int32_t height, int32_t width, const StoredLevel& b,
                int32_t dy, int32_t dx, Row row) {
  auto squares = [](int32_t n) { return n >= 16 ? ~uint64_t{0} : (uint64_t{1} << (4 * n)) - 1; };
  const int32_t left = std::min(0, dx);
  const uint64_t walls = 0x4444444444444444 & squares(std::max(b.width, dx + width) - left);
  const int32_t shiftB = -4 * left;
  const int32_t shiftA = 4 * (dx - left);
  const uint64_t besideB = walls & ~(squares(b.width) << shiftB);
  const uint64_t besideA = walls & ~(squares(width) << shiftA);
  const int32_t bottom = std::max(b.height, dy + height);
  for (int32_t r = std::min(0, dy); r < bottom; ++r) {
    const uint64_t rowB = r >= 0 && r < b.height ? RunNibbles(b, r, 0, b.width) << shiftB | besideB : walls;
    const int32_t i = r - dy;
    const uint64_t rowA = i >= 0 && i < height ? rowsA[i] << shiftA | besideA : walls;
    if (!row(r, rowA, rowB)) break;
  }
}

// The nibbles in which two words differ, as the low bit of each: two squares' values
// (0 to 4) differ where their xor has one of its low three bits set.
uint64_t Differing(uint64_t a, uint64_t b) {
  const uint64_t x = a ^ b;
  return (x | x >> 1 | x >> 2) & kLow;
}

}  // namespace

int32_t VariantStore::DistanceAt(const uint64_t* rowsA, int32_t height, int32_t width,
                                 const StoredLevel& b, int32_t dy, int32_t dx, int32_t most) {
  int32_t count = 0;
  SideBySide(rowsA, height, width, b, dy, dx, [&](int32_t, uint64_t rowA, uint64_t rowB) {
    count += std::popcount(Differing(rowA, rowB));
    return count <= most;
  });
  return count;
}

void VariantStore::DifferencesAt(const uint64_t* rowsA, int32_t height, int32_t width,
                                 const StoredLevel& b, int32_t dy, int32_t dx,
                                 std::vector<Difference>& out) {
  out.clear();
  const int32_t left = std::min(0, dx);
  SideBySide(rowsA, height, width, b, dy, dx, [&](int32_t r, uint64_t rowA, uint64_t rowB) {
    for (uint64_t marks = Differing(rowA, rowB); marks != 0; marks &= marks - 1) {
      const int32_t shift = std::countr_zero(marks);
      out.push_back({r - dy, shift / 4 + left - dx, static_cast<uint8_t>(rowA >> shift & 0xF),
                     static_cast<uint8_t>(rowB >> shift & 0xF)});
    }
    return true;
  });
}

void VariantStore::PiecesOf(const StoredLevel& s, std::vector<Piece>& pieces) {
  static_assert(std::endian::native == std::endian::little, "squares are read as words");
  pieces.clear();
  const size_t count = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  // 16 squares a word: a piece is a nibble with bit 0 or 1 set and bit 2 clear (floor
  // is 0, wall 4). The block's spare bytes let the last word be read whole. Pieces come
  // in reading order, so their row is counted up, not divided out.
  int32_t r = 0;
  size_t rowStart = 0;
  for (size_t first = 0; first < count; first += 16) {
    uint64_t word;
    std::memcpy(&word, s.squares + first / 2, sizeof word);
    if (count - first < 16) word &= (uint64_t{1} << (4 * (count - first))) - 1;
    uint64_t marks = (word | word >> 1) & ~(word >> 2) & kLow;
    while (marks != 0) {
      const int32_t bit = std::countr_zero(marks);
      marks &= marks - 1;
      const size_t i = first + static_cast<size_t>(bit / 4);
      while (i >= rowStart + static_cast<size_t>(s.width)) {
        ++r;
        rowStart += static_cast<size_t>(s.width);
      }
      pieces.push_back({r, static_cast<int32_t>(i - rowStart), static_cast<int32_t>(word >> bit & 0xF)});
    }
  }
}

void VariantStore::RowProfile(const StoredLevel& s, uint8_t* rows) {
  static_assert(std::endian::native == std::endian::little, "squares are read as words");
  for (int32_t r = 0; r < s.height; ++r) {
    // Each run's nibbles summed into the top one (at most 15: no carry).
    int32_t n = 0;
    for (int32_t c = 0; c < s.width; c += kRun) {
      n += static_cast<int32_t>((OpenNibbles(s, r, c, std::min(kRun, s.width - c)) * kLow) >> 60);
    }
    rows[r] = static_cast<uint8_t>(std::min(n, int32_t{UINT8_MAX}));
  }
}

void VariantStore::ColumnProfile(const StoredLevel& s, uint8_t* columns) {
  // Each column's count gathers in its nibble of a run's sums, poured into the bytes
  // every 15 rows.
  for (int32_t c = 0; c < s.width; c += kRun) {
    const int32_t count = std::min(kRun, s.width - c);
    std::fill(columns + c, columns + c + count, 0);
    for (int32_t top = 0; top < s.height; top += kRun) {
      uint64_t sums = 0;
      for (int32_t r = top; r < std::min(s.height, top + kRun); ++r)
        sums += OpenNibbles(s, r, c, count);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t n = columns[c + i] + static_cast<int32_t>(sums >> (4 * i) & 0xF);
        columns[c + i] = static_cast<uint8_t>(std::min(n, int32_t{UINT8_MAX}));
      }
    }
  }
}

void VariantStore::ShrinkToFit() {
  offsets_.shrink_to_fit();
  groupBlocks_.shrink_to_fit();
  sketches_.shrink_to_fit();
  pieces_.shrink_to_fit();
}

size_t VariantStore::MemoryBytes() const {
  return offsets_.capacity() * sizeof(uint32_t) + groupBlocks_.capacity() * sizeof(uint32_t) +
         pieces_.capacity() +
         sketches_.capacity() * sizeof(CountSketch) + blockBytes_;
}
