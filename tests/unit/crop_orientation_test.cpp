// The orientation choice on bit sequences against packing every orientation's symbols
// byte by byte: the counted lengths, the packed bytes, the comparison of two packings
// and the chosen orientation, on random grids with short and long runs of every symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "normalize/crop_orientation.h"
#include "normalize/sequence_packer.h"
#include "normalize/signature.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace bit_board;

// A grid of symbols (0 floor, 1 box, 2 target, 3 box on target, 4 wall), row by row.
struct Grid {
  int32_t width = 0, height = 0;
  Bytes symbols;
  uint8_t at(int32_t row, int32_t column) const {
    return symbols[static_cast<size_t>(row * width + column)];
  }
};

// Line masks of the grid's rows, or of its columns.
struct Lines {
  std::vector<uint64_t> walls, boxes, targets;
  MaskGrid View(int32_t lines, int32_t length) const {
    return MaskGrid{walls.data(), boxes.data(), targets.data(), lines, length};
  }
};

Lines LinesOf(const Grid& g, bool columns) {
  const int32_t lines = columns ? g.width : g.height;
  const int32_t length = columns ? g.height : g.width;
  Lines out;
  out.walls.assign(static_cast<size_t>(lines), 0);
  out.boxes = out.targets = out.walls;
  for (int32_t k = 0; k < lines; ++k) {
    for (int32_t j = 0; j < length; ++j) {
      const uint8_t s = columns ? g.at(j, k) : g.at(k, j);
      const uint64_t bit = uint64_t{1} << j;
      if (s == 4) out.walls[static_cast<size_t>(k)] |= bit;
      if (s & 1) out.boxes[static_cast<size_t>(k)] |= bit;
      if (s & 2) out.targets[static_cast<size_t>(k)] |= bit;
    }
  }
  return out;
}

// The grid's squares in orientation code's reading order, as the byte-grid path reads
// them: codes 0 to 3 read rows, 4 to 7 columns; bit 0 of (code & 3) reverses the order
// of the lines, and codes 2 and 3 read each line from its end (0: rows as they are,
// 1: lines from the last, 3: everything from the end, 2: each line from its end).
Bytes ReadInOrder(const Grid& g, int code) {
  const bool columns = code >= 4;
  const int flip = code & 3;
  const bool reverseLines = flip == 1 || flip == 3;
  const bool reverseSquares = flip == 2 || flip == 3;
  const int32_t lines = columns ? g.width : g.height;
  const int32_t length = columns ? g.height : g.width;
  Bytes out;
  for (int32_t k = 0; k < lines; ++k) {
    const int32_t line = reverseLines ? lines - 1 - k : k;
    for (int32_t j = 0; j < length; ++j) {
      const int32_t square = reverseSquares ? length - 1 - j : j;
      out.push_back(columns ? g.at(square, line) : g.at(line, square));
    }
  }
  return out;
}

Bytes Packed(const Bytes& symbols) {
  Bytes out(static_cast<size_t>(PackBufferSize(static_cast<int64_t>(symbols.size()))));
  out.resize(static_cast<size_t>(
      PackSymbolsInto(symbols.data(), static_cast<int64_t>(symbols.size()), out.data())));
  return out;
}

Grid RandomGrid(std::mt19937& random) {
  Grid g;
  g.width = 1 + static_cast<int32_t>(random() % 40);
  g.height = 1 + static_cast<int32_t>(random() % std::min<uint32_t>(40, 512 / g.width));
  const size_t count = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
  // Runs of random symbols; floor and wall runs long enough at times to need pieces.
  const uint8_t kinds[] = {0, 1, 2, 3, 4};
  const size_t longest = random() % 2 == 0 ? 4 : 30;
  while (g.symbols.size() < count) {
    const uint8_t kind = kinds[random() % 5];
    const size_t run = 1 + random() % (kind == 0 || kind == 4 ? longest : 2);
    for (size_t k = 0; k < run && g.symbols.size() < count; ++k) g.symbols.push_back(kind);
  }
  return g;
}

template <int W>
void CheckGrid(const Grid& g, int trial) {
  const int32_t squares = g.width * g.height;
  const Lines rowLines = LinesOf(g, false), columnLines = LinesOf(g, true);
  const MaskGrid rows = rowLines.View(g.height, g.width);
  const MaskGrid columns = columnLines.View(g.width, g.height);
  // The sequence of each code: 0 and 4 the lines in order, 1 and 5 from the last line,
  // the others read from the end of one of those.
  Sequence<W> ahead[2], back[2];
  LinesInSequence(rows, ahead[0], back[0]);
  LinesInSequence(columns, ahead[1], back[1]);
  Bytes packed[8];
  Sequence<W> sequences[8];
  for (int code = 0; code < 8; ++code) {
    const int side = code >> 2, flip = code & 3;
    const Sequence<W>& base = flip == 0 || flip == 3 ? ahead[side] : back[side];
    const Sequence<W> s = flip >= 2 ? Reversed(base, squares) : base;
    const Bytes expected = Packed(ReadInOrder(g, code));
    packed[code] = expected;
    Bytes out(static_cast<size_t>(PackBufferSize(squares)), 0xAA);
    out.resize(static_cast<size_t>(PackSequenceInto(s.View(squares), out.data())));
    ASSERT_EQ(out, expected) << "trial " << trial << " code " << code;
    EXPECT_EQ(SequenceLength(s, squares), static_cast<int32_t>(expected.size()))
        << "trial " << trial << " code " << code;
    // Compared with every earlier code's packing of the same length, as far as needed:
    // the order of the whole signatures.
    sequences[code] = s;
    for (int other = 0; other < code; ++other) {
      if (packed[other].size() != expected.size()) continue;
      SequencePacker a, b;
      a.Start(s.View(squares));
      b.Start(sequences[other].View(squares));
      const int whole = expected < packed[other] ? -1 : (packed[other] < expected ? 1 : 0);
      EXPECT_EQ(ComparePacking(a, b), whole) << "trial " << trial << " code " << code;
    }
  }
  // The choice: shortest, then smallest bytes, then smallest man; on a full tie the
  // earliest of the fixed order.
  int64_t men[8];
  for (int code = 0; code < 8; ++code) men[code] = static_cast<int64_t>(trial * 7 + code * 3) % 5;
  int expected = -1;
  for (const int code : {0, 7, 6, 4, 5, 1, 3, 2}) {
    if (expected < 0) {
      expected = code;
      continue;
    }
    const Bytes& a = packed[code];
    const Bytes& b = packed[expected];
    if (a.size() != b.size() ? a.size() < b.size()
                             : (a < b || (a == b && men[code] < men[expected]))) {
      expected = code;
    }
  }
  Bytes bestBuffer(static_cast<size_t>(PackBufferSize(squares)));
  uint8_t* best = bestBuffer.data();
  int32_t length = -1;
  const int32_t code = ChooseOrientation<W>(rows, columns, men, best, &length);
  EXPECT_EQ(code, expected) << "trial " << trial;
  EXPECT_EQ(Bytes(best, best + length), packed[expected]) << "trial " << trial;
}

TEST(CropOrientationTest, AgreesWithPackingEveryOrientationByBytes) {
  std::mt19937 random(20261214);
  for (int trial = 0; trial < 604; ++trial) {
    Grid g = RandomGrid(random);
    // Runs across every word: all floor, all wall, and a grid of one floor square.
    if (trial >= 600) {
      g.width = 20;
      g.height = 25;
      g.symbols.assign(500, trial == 600 ? 0 : 4);
      if (trial == 602) g.symbols[250] = 0;
      if (trial == 603) g.symbols[0] = 1;
    }
    // Now and then a grid mirrored onto itself, so that orientations tie.
    if (trial % 5 == 0) {
      for (int32_t r = 0; r < g.height; ++r) {
        for (int32_t c = 0; c < g.width / 2; ++c) {
          g.symbols[static_cast<size_t>(r * g.width + g.width - 1 - c)] = g.at(r, c);
        }
      }
    }
    switch ((g.width * g.height + 63) / 64) {
      case 1:
        CheckGrid<1>(g, trial);
        break;
      case 2:
        CheckGrid<2>(g, trial);
        break;
      case 3:
        CheckGrid<3>(g, trial);
        break;
      case 4:
        CheckGrid<4>(g, trial);
        break;
      case 5:
        CheckGrid<5>(g, trial);
        break;
      case 6:
        CheckGrid<6>(g, trial);
        break;
      case 7:
        CheckGrid<7>(g, trial);
        break;
      default:
        CheckGrid<8>(g, trial);
        break;
    }
  }
}

}  // namespace
