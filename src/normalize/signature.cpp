#include "normalize/signature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "levels/level.h"
#include "platform/console.h"

namespace {

// Symbol of every cell byte: 4 for any wall kind, else 1 for a box; the target adds 2.
constexpr std::array<uint8_t, 256> MakeSymbolTable() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    uint8_t base = (b & kWallMask) != 0 ? 4 : ((b & kBox) != 0 ? 1 : 0);
    table[b] = static_cast<uint8_t>((b & kTarget) != 0 ? (base | 2) : base);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kSymbol = MakeSymbolTable();

// Writes 3-bit symbols from the top bit of the first byte on.
class SymbolWriter {
 public:
  explicit SymbolWriter(uint8_t* out) : out_(out), start_(out) {}

  void Put(uint32_t symbol) {
    bits_ = (bits_ << 3) | symbol;
    count_ += 3;
    if (count_ >= 8) {
      count_ -= 8;
      *out_++ = static_cast<uint8_t>(bits_ >> count_);
    }
  }

  void PutRepeated(uint32_t symbol, int64_t times) {
    for (int64_t i = 0; i < times; ++i) Put(symbol);
  }

  // Completes a partly filled last byte with zero bits; returns the length in bytes.
  int64_t Finish() {
    if (count_ > 0) {
      *out_++ = static_cast<uint8_t>(bits_ << (8 - count_));
      count_ = 0;
    }
    return out_ - start_;
  }

 private:
  uint8_t* out_;
  uint8_t* start_;
  uint32_t bits_ = 0;  // only the low count_ bits are pending
  int count_ = 0;
};

void WriteRun(SymbolWriter& writer, uint32_t symbol, int64_t length) {
  while (length > 0) {
    if ((symbol & 3) != 0 || length == 1) {
      writer.PutRepeated(symbol, length);
      return;
    }
    if (symbol == 0) {
      if (length == 2) {
        writer.Put(0);
        writer.Put(0);
        return;
      }
      int64_t k = std::min<int64_t>(length - 3, 7);
      writer.Put(7);
      writer.Put(static_cast<uint32_t>(k));
      length -= k + 3;
      continue;
    }
    // Wall runs (symbol 4).
    switch (length) {
      case 2: writer.Put(5); return;
      case 3: writer.Put(4); writer.Put(5); return;
      case 4: writer.Put(5); writer.Put(5); return;
      case 5: writer.Put(5); writer.Put(4); return;
      default: break;
    }
    int64_t k = std::min<int64_t>(length - 6, 7);
    writer.Put(6);
    writer.Put(static_cast<uint32_t>(k));
    length -= k + 6;
  }
}

}  // namespace

int64_t SignatureCapacity(int64_t count) { return (3 * count + 7) / 8 + 100; }

int32_t PackCellsInto(const uint8_t* cells, int64_t count, uint8_t* out) {
  SymbolWriter writer(out);
  if (count > 0) {
    uint32_t current = kSymbol[cells[0]];
    int64_t run = 1;
    for (int64_t i = 1; i < count; ++i) {
      uint32_t symbol = kSymbol[cells[i]];
      if (symbol == current) {
        ++run;
      } else {
        WriteRun(writer, current, run);
        current = symbol;
        run = 1;
      }
    }
    WriteRun(writer, current, run);
  }
  return static_cast<int32_t>(writer.Finish());
}

std::unique_ptr<uint8_t[]> PackCells(const uint8_t* cells, int64_t count, int32_t* length) {
  auto signature = std::make_unique_for_overwrite<uint8_t[]>(
      static_cast<size_t>(SignatureCapacity(count)));
  *length = PackCellsInto(cells, count, signature.get());
  return signature;
}

int CompareSignatures(const uint8_t* a, int32_t lengthA, const uint8_t* b, int32_t lengthB) {
  if (lengthA != lengthB) return lengthA > lengthB ? 1 : -1;
  if (lengthA <= 0) return 0;
  int result = std::memcmp(a, b, static_cast<size_t>(lengthA));
  return result > 0 ? 1 : (result < 0 ? -1 : 0);
}

void FlipRows(uint8_t* grid, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(width);
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* top = grid + static_cast<size_t>(i) * stride;
    uint8_t* bottom = grid + static_cast<size_t>(height - 1 - i) * stride;
    std::swap_ranges(top, top + stride, bottom);
  }
}

void MirrorRows(uint8_t* grid, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(width);
  for (int32_t i = 0; i < height; ++i) {
    uint8_t* row = grid + static_cast<size_t>(i) * stride;
    std::reverse(row, row + stride);
  }
}

void Transpose(const uint8_t* grid, int32_t width, int32_t height, uint8_t* out) {
  // Source row k becomes column k of the result, whose rows are `height` cells long.
  const size_t outWidth = static_cast<size_t>(height);
  for (int32_t k = 0; k < height; ++k) {
    const uint8_t* row = grid + static_cast<size_t>(k) * static_cast<size_t>(width);
    uint8_t* column = out + k;
    for (int32_t i = 0; i < width; ++i) column[static_cast<size_t>(i) * outWidth] = row[i];
  }
}

void AntiTranspose(const uint8_t* grid, int32_t width, int32_t height, uint8_t* out) {
  // Source row k becomes column height - 1 - k of the result, read from its end.
  const size_t outWidth = static_cast<size_t>(height);
  for (int32_t k = 0; k < height; ++k) {
    const uint8_t* row = grid + static_cast<size_t>(k) * static_cast<size_t>(width);
    uint8_t* column = out + (height - 1 - k);
    for (int32_t i = 0; i < width; ++i) {
      column[static_cast<size_t>(i) * outWidth] = row[width - 1 - i];
    }
  }
}

void DumpLevel(const uint8_t* grid, int32_t width, int32_t height, int32_t manColumn,
               int32_t manRow, bool markCleaned) {
  if (width < 3 || height < 3) return;
  const int64_t man = int64_t{manRow} * width + manColumn;
  std::string line;
  line.reserve(static_cast<size_t>(width - 1));
  for (int32_t row = 1; row < height - 1; ++row) {
    line.clear();
    const int64_t rowStart = int64_t{row} * width;
    for (int32_t column = 1; column < width - 1; ++column) {
      const int64_t index = rowStart + column;
      const uint8_t b = grid[index];
      char c = (b & kTarget) != 0 ? '.' : ' ';
      if ((b & kBox) != 0) c = c == ' ' ? '$' : '*';
      if (index == man) {
        c = c == ' ' ? '@' : '+';
      } else if ((b & kWallMask) != 0) {
        c = markCleaned && b == kCleanedWall ? 'X' : '#';
      }
      line.push_back(c);
    }
    line.push_back('\n');
    PrintBytes(line.data(), line.size());
  }
}

void PrintNormalized(const CLevel& level, const uint8_t* grid, int32_t manPos, char option) {
  if (manPos < 0 || option == 0) return;
  Print("Normalized level %d (%d - %d)\n", level.levelNumber, level.firstLine, level.lastLine);
  DumpLevel(grid, level.width, level.height, manPos % level.width, manPos / level.width,
            option == 'N');
}
