#include "normalize/signature.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "levels/level.h"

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

// The code of one run: its symbols as bits, the first symbol highest.
struct RunCode {
  uint64_t bits = 0;
  uint32_t length = 0;  // in bits
};

// Runs up to this length are coded by table lookup; longer ones are cut into pieces.
constexpr int kTableRun = 16;

// The run code rules: symbols with bit 0 or 1 set and single cells are written as they
// are; floor runs of 3 or more as 7 and a count, wall runs as 5, 4 5, 5 5, 5 4 (2 to 5
// walls) or 6 and a count (6 or more), the rest of a long run again by the same rules.
constexpr RunCode CodeOfRun(uint32_t symbol, int length) {
  RunCode code;
  auto put = [&code](uint32_t s) {
    code.bits = (code.bits << 3) | s;
    code.length += 3;
  };
  while (length > 0) {
    if ((symbol & 3) != 0 || length == 1) {
      for (; length > 0; --length) put(symbol);
    } else if (symbol == 0) {
      if (length == 2) {
        put(0);
        put(0);
        length = 0;
      } else {
        const int k = length - 3 < 7 ? length - 3 : 7;
        put(7);
        put(static_cast<uint32_t>(k));
        length -= k + 3;
      }
    } else if (length <= 5) {
      // Wall runs (symbol 4; 5 and 7 never stand for a cell) of 2 to 5: 5 / 4 5 / 5 5 / 5 4.
      put(length == 3 ? 4 : 5);
      if (length >= 3) put(length == 5 ? 4 : 5);
      length = 0;
    } else {
      const int k = length - 6 < 7 ? length - 6 : 7;
      put(6);
      put(static_cast<uint32_t>(k));
      length -= k + 6;
    }
  }
  return code;
}

constexpr std::array<std::array<RunCode, kTableRun + 1>, 8> MakeRunTable() {
  std::array<std::array<RunCode, kTableRun + 1>, 8> table{};
  for (uint32_t symbol = 0; symbol < 8; ++symbol) {
    for (int length = 1; length <= kTableRun; ++length) {
      table[symbol][length] = CodeOfRun(symbol, length);
    }
  }
  return table;
}

constexpr auto kRunCodes = MakeRunTable();

// Writes codes into the bit stream, from the top bit of the first byte on. Every code
// stores the next eight bytes whole and moves on by the bytes completed, so nothing
// branches on the data; the buffer needs 8 bytes beyond the signature for that.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out), start_(out) {}

  void Put(RunCode code) {
    // At most 7 bits wait here and a code has at most 3 * kTableRun = 48.
    bits_ |= code.bits << (64 - pending_ - code.length);
    pending_ += code.length;
    uint64_t bytes = bits_;
    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    std::memcpy(out_, &bytes, sizeof bytes);
    const uint32_t done = pending_ >> 3;
    out_ += done;
    bits_ <<= done * 8;
    pending_ &= 7;
  }

  void PutRun(uint32_t symbol, int64_t length) {
    // Cut long runs as the rules do: floor by 10 (7 7), wall by 13 (6 7).
    while (length > kTableRun) {
      const int piece = symbol == 0 ? 10 : (symbol == 4 ? 13 : kTableRun);
      Put(kRunCodes[symbol][piece]);
      length -= piece;
    }
    Put(kRunCodes[symbol][length]);
  }

  // Bytes completed so far.
  int32_t Done() const { return static_cast<int32_t>(out_ - start_); }

  // Completes a partly filled last byte with zero bits; returns the length in bytes.
  int32_t Finish() {
    if (pending_ > 0) {
      *out_++ = static_cast<uint8_t>(bits_ >> 56);
      pending_ = 0;
    }
    return static_cast<int32_t>(out_ - start_);
  }

 private:
  uint8_t* out_;
  uint8_t* start_;
  uint64_t bits_ = 0;  // the pending_ bits still to be written, at the top
  uint32_t pending_ = 0;
};

// One pass over the cells; symbolOf maps a cell byte to its symbol.
template <typename SymbolOf>
int32_t PackRuns(const uint8_t* cells, int64_t count, uint8_t* out, SymbolOf symbolOf) {
  BitWriter writer(out);
  const uint8_t* p = cells;
  const uint8_t* end = cells + count;
  while (p < end) {
    const uint32_t symbol = symbolOf(*p);
    const uint8_t* q = p + 1;
    while (q < end && symbolOf(*q) == symbol) ++q;
    writer.PutRun(symbol, q - p);
    p = q;
  }
  return writer.Finish();
}

// The first symbol after p that differs from *p, or end. Eight symbols are compared at a
// time, so short and long runs alike cost no mispredicted branch.
const uint8_t* RunEnd(const uint8_t* p, const uint8_t* end) {
  const uint64_t pattern = 0x0101010101010101ULL * *p;
  const uint8_t* q = p + 1;
  for (; end - q >= 8; q += 8) {
    uint64_t word;
    std::memcpy(&word, q, sizeof word);
    const uint64_t differ = word ^ pattern;
    if (differ != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                 : std::countl_zero(differ);
      return q + bit / 8;
    }
  }
  while (q < end && *q == *p) ++q;
  return q;
}

}  // namespace

namespace {

// Packs the runs a source gives (forEachRun(put) calls put(symbol, length) for each run
// in order; runs of one symbol may follow each other) while comparing, as
// PackSymbolsAgainst describes.
template <typename ForEachRun>
int32_t PackRunsAgainst(ForEachRun forEachRun, const uint8_t* other, int32_t otherLength,
                        bool sameLength, uint8_t* out, int* order) {
  BitWriter writer(out);
  int32_t compared = 0;  // bytes known equal so far; past them the next look is due
  *order = 0;
  // Compares the bytes completed since the last look; false once the reading lost. Once
  // the order is known, only the length can still decide: the next look is due when
  // the output passes the other's length.
  auto look = [&](int32_t done) {
    if (done > otherLength) return false;
    for (int32_t i = compared; i < done; ++i) {
      if (out[i] == other[i]) continue;
      *order = out[i] < other[i] ? -1 : 1;
      if (sameLength && *order > 0) return false;
      compared = sameLength ? INT32_MAX : otherLength;
      return true;
    }
    compared = done;
    return true;
  };
  const bool whole = forEachRun([&](uint32_t symbol, int64_t length) {
    writer.PutRun(symbol, length);
    return writer.Done() <= compared || look(writer.Done());
  });
  if (!whole) return -1;
  const int32_t length = writer.Finish();
  if (length > otherLength || (*order == 0 && !look(length))) return -1;
  return length;
}

// The runs of a grid of masks in reading order, runs that meet across the end of a line
// joined; put(symbol, length) returns false to stop, and so does the walk.
template <typename Put>
bool ForEachMaskRun(const MaskGrid& grid, bool reverseLines, bool reverseSquares, Put put) {
  const int32_t n = grid.lineLength;
  // Bits 0 to n - 2: the squares that have a next one in the line.
  const uint64_t inner = n <= 1 ? 0 : n >= 64 ? ~uint64_t{0} >> 1 : (uint64_t{1} << (n - 1)) - 1;
  uint32_t openSymbol = 0;
  int64_t openLength = 0;
  auto add = [&](uint32_t symbol, int64_t length) {
    if (openLength > 0 && symbol == openSymbol) {
      openLength += length;
      return true;
    }
    const bool go = openLength == 0 || put(openSymbol, openLength);
    openSymbol = symbol;
    openLength = length;
    return go;
  };
  for (int32_t line = 0; line < grid.lines; ++line) {
    const int32_t k = reverseLines ? grid.lines - 1 - line : line;
    const uint64_t w = grid.walls[k], b = grid.boxes[k], t = grid.targets[k];
    auto symbolAt = [&](int32_t j) {
      return static_cast<uint32_t>(((w >> j) & 1) * 4 | ((b >> j) & 1) | ((t >> j) & 1) * 2);
    };
    // Bit j: squares j and j + 1 differ.
    uint64_t change = ((w ^ (w >> 1)) | (b ^ (b >> 1)) | (t ^ (t >> 1))) & inner;
    if (!reverseSquares) {
      int32_t start = 0;
      for (; change != 0; change &= change - 1) {
        const int32_t j = std::countr_zero(change);
        if (!add(symbolAt(start), j + 1 - start)) return false;
        start = j + 1;
      }
      if (!add(symbolAt(start), n - start)) return false;
    } else {
      int32_t end = n - 1;  // the run's square nearest the line's end
      for (; change != 0; change &= ~(uint64_t{1} << (63 - std::countl_zero(change)))) {
        const int32_t j = 63 - std::countl_zero(change);
        if (!add(symbolAt(end), end - j)) return false;
        end = j;
      }
      if (!add(symbolAt(end), end + 1)) return false;
    }
  }
  return openLength == 0 || put(openSymbol, openLength);
}

}  // namespace

int32_t PackSymbolsAgainst(const uint8_t* symbols, int64_t count, const uint8_t* other,
                           int32_t otherLength, bool sameLength, uint8_t* out, int* order) {
  const uint8_t* const end = symbols + count;
  auto forEachRun = [&](auto put) {
    for (const uint8_t* p = symbols; p < end;) {
      const uint8_t* q = RunEnd(p, end);
      if (!put(*p, q - p)) return false;
      p = q;
    }
    return true;
  };
  return PackRunsAgainst(forEachRun, other, otherLength, sameLength, out, order);
}

int32_t PackMasksAgainst(const MaskGrid& grid, bool reverseLines, bool reverseSquares,
                         const uint8_t* other, int32_t otherLength, bool sameLength, uint8_t* out,
                         int* order) {
  auto forEachRun = [&](auto put) { return ForEachMaskRun(grid, reverseLines, reverseSquares, put); };
  return PackRunsAgainst(forEachRun, other, otherLength, sameLength, out, order);
}

int32_t PackMasksInto(const MaskGrid& grid, bool reverseLines, bool reverseSquares, uint8_t* out) {
  BitWriter writer(out);
  ForEachMaskRun(grid, reverseLines, reverseSquares, [&](uint32_t symbol, int64_t length) {
    writer.PutRun(symbol, length);
    return true;
  });
  return writer.Finish();
}

namespace {

constexpr std::array<std::array<uint8_t, kTableRun + 1>, 8> MakeRunBitsTable() {
  std::array<std::array<uint8_t, kTableRun + 1>, 8> table{};
  for (size_t symbol = 0; symbol < 8; ++symbol) {
    for (size_t length = 0; length <= kTableRun; ++length) {
      table[symbol][length] = static_cast<uint8_t>(kRunCodes[symbol][length].length);
    }
  }
  return table;
}

constexpr auto kRunBits = MakeRunBitsTable();

// Bits of the codes of a run, cut as BitWriter::PutRun cuts it.
inline int64_t RunBits(uint32_t symbol, int64_t length) {
  if (length <= kTableRun) return kRunBits[symbol][static_cast<size_t>(length)];
  const int piece = symbol == 0 ? 10 : (symbol == 4 ? 13 : kTableRun);
  const int64_t pieces = (length - kTableRun + piece - 1) / piece;
  return pieces * kRunBits[symbol][static_cast<size_t>(piece)] +
         kRunBits[symbol][static_cast<size_t>(length - pieces * piece)];
}

// Bits of a run of every symbol and length up to kShortLine, for lines that short.
constexpr int kShortLine = 256;

constexpr std::array<std::array<uint16_t, kShortLine + 1>, 8> MakeLineRunBitsTable() {
  std::array<std::array<uint16_t, kShortLine + 1>, 8> table{};
  for (uint32_t symbol = 0; symbol < 8; ++symbol) {
    for (int length = 1; length <= kShortLine; ++length) {
      int rest = length;
      int bits = 0;
      while (rest > kTableRun) {
        const int piece = symbol == 0 ? 10 : (symbol == 4 ? 13 : kTableRun);
        bits += static_cast<int>(kRunCodes[symbol][piece].length);
        rest -= piece;
      }
      table[symbol][static_cast<size_t>(length)] =
          static_cast<uint16_t>(bits + static_cast<int>(kRunCodes[symbol][rest].length));
    }
  }
  return table;
}

constexpr auto kLineRunBits = MakeLineRunBitsTable();

// A run of one symbol; length 0 for none.
struct Run {
  uint32_t symbol = 0;
  int64_t length = 0;
};

// The sequence of runs being summed up: the open run waits for the runs that follow.
struct RunSum {
  Run open;
  int64_t bits = 0;

  void Close() {
    if (open.length > 0) bits += RunBits(open.symbol, open.length);
  }
  // Appends a run that may go on from the open one and stays open itself.
  void Append(Run run) {
    if (open.length > 0 && open.symbol == run.symbol) {
      open.length += run.length;
      return;
    }
    Close();
    open = run;
  }
  // Appends a line of runs: first, inner bits, last (first and last distinct runs).
  void AppendLine(Run first, int64_t innerBits, Run last) {
    Append(first);
    Close();
    bits += innerBits;
    open = last;
  }
  int32_t Bytes() {
    Close();
    open = Run();
    return static_cast<int32_t>((bits + 7) / 8);
  }
};

}  // namespace

void PackedLengths(const uint8_t* first, int32_t lines, int32_t lineLength, int64_t cellStep,
                   int64_t lineStep, int32_t* forward, int32_t* backward) {
  // Reading the lines in reverse order gives the runs of reading them in order with
  // each line reversed, and the runs of a sequence read backwards are its runs: so both
  // lengths come from one walk, each line taken once as it is and once reversed.
  RunSum ahead;   // lines in order
  RunSum behind;  // lines in order, each reversed
  if (lineLength <= 0) lines = 0;
  for (int32_t k = 0; k < lines; ++k) {
    const uint8_t* p = first + k * lineStep;
    Run leftmost{*p, 1};
    Run current = leftmost;
    bool single = true;
    int64_t inner = 0;  // bits of the runs between the leftmost and the current one
    if (lineLength <= kShortLine) {
      // Runs are short and their ends unpredictable, so this walk does not branch on
      // them: a run's bits are added under a mask that is all ones where it ends.
      uint32_t symbol = *p;
      uint32_t length = 1;
      uint32_t firstLength = 0;  // the leftmost run's length once it has ended
      uint32_t bits = 0;         // bits of every run that ended
      for (int32_t j = 1; j < lineLength; ++j) {
        p += cellStep;
        const uint32_t next = *p;
        const uint32_t mask = 0u - static_cast<uint32_t>(next != symbol);
        bits += kLineRunBits[symbol][length] & mask;
        firstLength |= length & mask & (0u - static_cast<uint32_t>(firstLength == 0));
        length = 1 + (length & ~mask);
        symbol = next;
      }
      current = Run{symbol, length};
      if (firstLength != 0) {
        single = false;
        leftmost.length = firstLength;
        inner = bits - kLineRunBits[leftmost.symbol][firstLength];
      }
    } else {
      for (int32_t j = 1; j < lineLength; ++j) {
        p += cellStep;
        const uint32_t symbol = *p;
        if (symbol == current.symbol) {
          ++current.length;
          continue;
        }
        if (single) {
          leftmost = current;
          single = false;
        } else {
          inner += RunBits(current.symbol, current.length);
        }
        current = Run{symbol, 1};
      }
    }
    if (single) {
      ahead.Append(current);
      behind.Append(current);
    } else {
      ahead.AppendLine(leftmost, inner, current);
      behind.AppendLine(current, inner, leftmost);
    }
  }
  *forward = ahead.Bytes();
  *backward = behind.Bytes();
}

void PackedLengths(const MaskGrid& grid, int32_t* forward, int32_t* backward) {
  // As for the byte grid: each line's leftmost and rightmost runs wait for their
  // neighbours, the runs between are summed at once.
  RunSum ahead;
  RunSum behind;
  const int32_t n = grid.lineLength;
  // Bits 0 to n - 2: the squares that have a next one in the line.
  const uint64_t inner = n <= 1 ? 0 : n >= 64 ? ~uint64_t{0} >> 1 : (uint64_t{1} << (n - 1)) - 1;
  for (int32_t k = 0; k < grid.lines; ++k) {
    const uint64_t w = grid.walls[k], b = grid.boxes[k], t = grid.targets[k];
    auto symbolAt = [&](int32_t j) {
      return static_cast<uint32_t>(((w >> j) & 1) * 4 | ((b >> j) & 1) | ((t >> j) & 1) * 2);
    };
    uint64_t change = ((w ^ (w >> 1)) | (b ^ (b >> 1)) | (t ^ (t >> 1))) & inner;
    if (change == 0) {
      const Run whole{symbolAt(0), n};
      ahead.Append(whole);
      behind.Append(whole);
      continue;
    }
    const int32_t firstEnd = std::countr_zero(change);
    const Run leftmost{symbolAt(0), firstEnd + 1};
    change &= change - 1;
    int32_t start = firstEnd + 1;
    int64_t innerBits = 0;
    for (; change != 0; change &= change - 1) {
      const int32_t j = std::countr_zero(change);
      innerBits += kLineRunBits[symbolAt(start)][static_cast<size_t>(j + 1 - start)];
      start = j + 1;
    }
    const Run rightmost{symbolAt(start), n - start};
    ahead.AppendLine(leftmost, innerBits, rightmost);
    behind.AppendLine(rightmost, innerBits, leftmost);
  }
  *forward = ahead.Bytes();
  *backward = behind.Bytes();
}

int64_t SignatureCapacity(int64_t count) { return (3 * count + 7) / 8 + 100; }

int32_t PackCellsInto(const uint8_t* cells, int64_t count, uint8_t* out) {
  return PackRuns(cells, count, out, [](uint8_t b) { return uint32_t{kSymbol[b]}; });
}

void CellsToSymbols(uint8_t* cells, int64_t count) {
  for (int64_t i = 0; i < count; ++i) cells[i] = kSymbol[cells[i]];
}

int32_t PackSymbolsInto(const uint8_t* symbols, int64_t count, uint8_t* out) {
  BitWriter writer(out);
  const uint8_t* const end = symbols + count;
  for (const uint8_t* p = symbols; p < end;) {
    const uint8_t* q = RunEnd(p, end);
    writer.PutRun(*p, q - p);
    p = q;
  }
  return writer.Finish();
}

std::unique_ptr<uint8_t[]> PackCells(const uint8_t* cells, int64_t count, int32_t* length) {
  auto signature =
      std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(SignatureCapacity(count)));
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

void DumpLevel(std::string& out, const uint8_t* grid, int32_t width, int32_t height,
               int32_t manColumn, int32_t manRow, bool markCleaned) {
  const int64_t man = int64_t{manRow} * width + manColumn;
  for (int32_t row = 1; row < height - 1; ++row) {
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
      out.push_back(c);
    }
    out.push_back('\n');
  }
}

void DumpNormalized(std::string& out, const CLevel& level, const uint8_t* grid, int32_t manPos,
                    char option) {
  if (manPos < 0 || option == 0) return;
  char heading[96];
  std::snprintf(heading, sizeof heading, "Normalized level %d (%d - %d)\n", level.levelNumber,
                level.firstLine, level.lastLine);
  out += heading;
  DumpLevel(out, grid, level.width, level.height, manPos % level.width, manPos / level.width,
            option == 'N');
}
