// Signature packing, signature order, grid transforms and the level dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "levels/level.h"
#include "normalize/grid_transforms.h"
#include "normalize/signature.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs 3-bit symbols by hand, most significant bit first, zero-padded.
Bytes SymbolBytes(const std::vector<int>& symbols) {
  // Rounds the bit count up to whole bytes: three symbols are 9 bits and take 2 bytes. The zero
  // fill supplies the padding.
  Bytes out((symbols.size() * 3 + 7) / 8, 0);
  for (size_t k = 0; k < symbols.size(); ++k) {
    for (int bit = 0; bit < 3; ++bit) {
      if ((symbols[k] >> (2 - bit)) & 1) {
        // A symbol may straddle two bytes: the third symbol holds bits 6, 7 and 8, so its last bit
        // is the top bit of byte 1.
        const size_t position = k * 3 + static_cast<size_t>(bit);
        out[position / 8] |= static_cast<uint8_t>(0x80 >> (position % 8));
      }
    }
  }
  return out;
}

// Copies exactly as many bytes as the packer reports, so comparing the result checks the length
// along with the content.
Bytes Pack(const Bytes& cells) {
  int32_t length = -1;
  auto signature = PackCells(cells.data(), static_cast<int64_t>(cells.size()), &length);
  EXPECT_NE(signature, nullptr);
  return Bytes(signature.get(), signature.get() + length);
}

// The parentheses matter: braces would make a list of two elements instead of count copies of
// cell.
Bytes Repeat(uint8_t cell, int count) { return Bytes(static_cast<size_t>(count), cell); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct RunCase {
  uint8_t cell;
  int length;
  std::vector<int> symbols;
};

// A floor run of 3 to 10 is 7 followed by length - 3, and a wall run of 6 to 13 is 6 followed by
// length - 6. Longer runs take the longest piece first: 24 floors are 10 + 10 + 4, so 7 7, 7 7, 7
// 1. What is left over is 0 per floor, or one of the short wall codes. Boxes and targets get one
// symbol per cell, and so do frame cells, which share the 6.
TEST(PackCellsTest, RunCodesOfSingleRuns) {
  const std::vector<RunCase> cases = {
      {0x00, 1, {0}},          {0x00, 2, {0, 0}},          {0x00, 3, {7, 0}},
      {0x00, 4, {7, 1}},       {0x00, 10, {7, 7}},         {0x00, 11, {7, 7, 0}},
      {0x00, 12, {7, 7, 0, 0}}, {0x00, 13, {7, 7, 7, 0}},  {0x00, 20, {7, 7, 7, 7}},
      {0x00, 21, {7, 7, 7, 7, 0}}, {0x00, 24, {7, 7, 7, 7, 7, 1}},
      {0x01, 1, {4}},          {0x01, 2, {5}},             {0x01, 3, {4, 5}},
      {0x01, 4, {5, 5}},       {0x01, 5, {5, 4}},          {0x01, 6, {6, 0}},
      {0x01, 7, {6, 1}},       {0x01, 13, {6, 7}},         {0x01, 14, {6, 7, 4}},
      {0x01, 15, {6, 7, 5}},   {0x01, 16, {6, 7, 4, 5}},   {0x01, 19, {6, 7, 6, 0}},
      {0x01, 27, {6, 7, 6, 7, 4}},
      {0x20, 3, {1, 1, 1}},    {0x40, 3, {2, 2, 2}},       {0x60, 3, {3, 3, 3}},
      {0xFF, 4, {6, 6, 6, 6}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE("cell " + std::to_string(c.cell) + " run " + std::to_string(c.length));
    EXPECT_EQ(Pack(Repeat(c.cell, c.length)), SymbolBytes(c.symbols));
  }
}

// The 5 by 3 grid gives symbols 6 0, 2, 0, 1, 6 0. Their bits, 110 000 010 000 001 110 000,
// regroup as 11000001 00000011 10000 and three zero bits of padding, which is C1 03 80.
TEST(PackCellsTest, WorkedExamples) {
  struct Case {
    const char* name;
    Bytes cells;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"5 by 3 grid",
       Concat({Repeat(1, 6), {0x40, 0x00, 0x20}, Repeat(1, 6)}),
       {0xC1, 0x03, 0x80}},
      {"box on target twice, target, box", {0x60, 0x60, 0x40, 0x20}, {0x6D, 0x10}},
      {"ten floor then thirteen wall", Concat({Repeat(0, 10), Repeat(1, 13)}), {0xFF, 0x70}},
      {"one frame cell", {0xFF}, {0xC0}},
      {"2 by 2 floor runs across rows", Repeat(0, 4), SymbolBytes({7, 1})},
      // 30, 1 and 29 are one wall run; the box bit of a wall is ignored.
      {"wall kinds merge", {30, 1, 29, 0x21, 0x3E}, SymbolBytes({5, 4})},
      {"eight symbols fill three bytes", Bytes{0x20, 0x40, 0x20, 0x40, 0x20, 0x40, 0x20, 0x40},
       SymbolBytes({1, 2, 1, 2, 1, 2, 1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pack(c.cells), c.expected);
  }
  // The expected bytes of that case come from SymbolBytes, so this literal checks the size
  // independently of the helper: 24 bits need no padding byte.
  EXPECT_EQ(Pack(Bytes{0x20, 0x40, 0x20, 0x40, 0x20, 0x40, 0x20, 0x40}).size(), 3u);
}

TEST(PackCellsTest, EmptySequenceHasLengthZero) {
  // Starting at -1 shows that the call really stores a length for empty input.
  int32_t length = -1;
  auto signature = PackCells(nullptr, 0, &length);
  EXPECT_NE(signature, nullptr);
  EXPECT_EQ(length, 0);
}

// Reads a signature back for cells drawn from floor, wall, box, target and box on target
// (no frame cells, so the code 6 always starts a wall run and 7 a floor run).
std::vector<int> DecodeSymbols(const Bytes& signature, size_t cellCount) {
  std::vector<int> raw;
  // Padding can look like symbols: 3 symbols fill 9 of 16 bits, and this loop then reads 5, the
  // last two being false zeros. The cell count in the next loop keeps them out of the result.
  for (size_t position = 0; position + 3 <= signature.size() * 8; position += 3) {
    int symbol = 0;
    for (size_t bit = position; bit < position + 3; ++bit) {
      symbol = (symbol << 1) | ((signature[bit / 8] >> (7 - bit % 8)) & 1);
    }
    raw.push_back(symbol);
  }
  std::vector<int> cells;
  for (size_t k = 0; k < raw.size() && cells.size() < cellCount; ++k) {
    switch (raw[k]) {
      case 4:
      case 5: {
        // The tail of a wall run: 4 / 5 / 4 5 / 5 5 / 5 4 stand for 1 to 5 walls.
        const int next = k + 1 < raw.size() ? raw[k + 1] : -1;
        // Adjacent walls are packed as one run, so a 4 or 5 right after this symbol belongs to the
        // same run and the pair can be read together.
        size_t walls = raw[k] == 4 ? 1 : 2;
        if (raw[k] == 4 && next == 5) walls = 3;
        if (raw[k] == 5 && next == 5) walls = 4;
        if (raw[k] == 5 && next == 4) walls = 5;
        // The second symbol of a pair is used up here; without the skip it would be decoded again
        // as more walls.
        if (walls >= 3) ++k;
        cells.insert(cells.end(), walls, 4);
        break;
      }
      // The symbol after 6 or 7 is a count and not a cell: 6 2 gives 8 walls and 7 2 gives 5
      // floors. Walls come back as 4, the value the random test expects for one wall cell.
      case 6: cells.insert(cells.end(), static_cast<size_t>(raw[++k] + 6), 4); break;
      case 7: cells.insert(cells.end(), static_cast<size_t>(raw[++k] + 3), 0); break;
      default: cells.push_back(raw[k]); break;
    }
  }
  return cells;
}

TEST(PackCellsTest, RandomSequencesDecodeBackAndNeverGrow) {
  // The fixed seed and the direct use of the generator's output make the trials repeat, so a
  // reported trial number can be run again.
  std::mt19937 random(12345);
  // The two arrays go in step. Both 0x01 and 30 map to 4, so neighbouring runs of the two wall
  // kinds must merge when packed.
  const uint8_t kinds[] = {0x00, 0x01, 0x20, 0x40, 0x60, 30};
  const int symbolOf[] = {0, 4, 1, 2, 3, 4};
  for (int trial = 0; trial < 300; ++trial) {
    // Some sequences long enough for lines of more than 256 symbols.
    const size_t count = trial % 10 == 0 ? 300 + random() % 400 : random() % 120;
    Bytes cells;
    std::vector<int> symbols;
    // Long runs of floor and wall, short runs of the rest.
    while (cells.size() < count) {
      const int kind = static_cast<int>(random() % 6);
      const size_t run = 1 + random() % (kind == 0 || kind == 1 || kind == 5 ? 30 : 3);
      // The size check cuts the last run short, so the sequence has exactly count cells.
      for (size_t k = 0; k < run && cells.size() < count; ++k) {
        cells.push_back(kinds[kind]);
        symbols.push_back(symbolOf[kind]);
      }
    }
    const Bytes signature = Pack(cells);
    // The bound is the size with one 3-bit symbol per cell, rounded up to bytes; run codes may
    // shorten that but must not exceed it.
    EXPECT_LE(signature.size(), (3 * count + 7) / 8);
    EXPECT_EQ(DecodeSymbols(signature, count), symbols) << "trial " << trial;

    // Packing the symbols of the cells gives the same bytes.
    Bytes converted = cells;
    // Converts in place, hence the copy.
    CellsToSymbols(converted.data(), static_cast<int64_t>(count));
    // The 0xAA fill exposes a packer that relies on a zeroed buffer, since stale bits would show
    // up in the padding.
    Bytes out(static_cast<size_t>(PackBufferSize(static_cast<int64_t>(count))), 0xAA);
    const int32_t length =
        PackSymbolsInto(converted.data(), static_cast<int64_t>(count), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), signature) << "trial " << trial;

    // Read by rows and by columns, lines in order and in reverse order, the lengths come
    // out as packing says without packing; runs go on across line ends.
    if (count == 0) continue;
    // Needs count above zero, as the remainder is taken by it. Width is 1 to count, so height is
    // at least 1, and cells beyond the last full row are left out: 10 cells at width 4 make 2 rows
    // of 4.
    const int32_t width = 1 + static_cast<int32_t>(random() % count);
    const int32_t height = static_cast<int32_t>(count) / width;
    const int64_t gridCells = int64_t{width} * height;
    Bytes turned(static_cast<size_t>(gridCells));
    Transpose(converted.data(), width, height, turned.data());
    // The lengths of packing the lines of grid (lineLength long) in order and reversed.
    auto packedLines = [&](const Bytes& grid, int32_t lineLength) {
      // Reverses the order of the lines but keeps the cells within a line in order.
      Bytes upward;
      for (int64_t line = gridCells / lineLength; line-- > 0;) {
        upward.insert(upward.end(), grid.begin() + line * lineLength,
                      grid.begin() + (line + 1) * lineLength);
      }
      // Both calls overwrite the same buffer, which is fine because just the lengths are used.
      return std::pair{PackSymbolsInto(grid.data(), gridCells, out.data()),
                       PackSymbolsInto(upward.data(), gridCells, out.data())};
    };
    std::pair<int32_t, int32_t> byRows, byColumns;
    // The arguments after the data are the number of lines, their length, the step between cells
    // of a line and the step between lines. Reading by columns swaps both pairs, with no
    // transposed copy.
    PackedLengths(converted.data(), height, width, 1, width, &byRows.first, &byRows.second);
    PackedLengths(converted.data(), width, height, width, 1, &byColumns.first,
                  &byColumns.second);
    EXPECT_EQ(byRows, packedLines(converted, width)) << "trial " << trial;
    EXPECT_EQ(byColumns, packedLines(turned, height)) << "trial " << trial;
  }
}

// Four zero bytes rank above three 0xFF bytes because length decides first. The 0x7F and 0x80 pair
// would come out the other way round if bytes were compared as signed. With length zero the
// pointers play no part, even when null.
TEST(CompareSignaturesTest, LengthFirstThenUnsignedBytes) {
  const uint8_t a3[] = {0x00, 0x00, 0x00};
  const uint8_t b4[] = {0x00, 0x00, 0x00, 0x00};
  const uint8_t high3[] = {0xFF, 0xFF, 0xFF};
  const uint8_t x7f[] = {0x7F};
  const uint8_t x80[] = {0x80};
  const uint8_t ab[] = {0x12, 0x34};
  const uint8_t ac[] = {0x12, 0x35};
  EXPECT_EQ(CompareSignatures(b4, 4, high3, 3), 1);
  EXPECT_EQ(CompareSignatures(high3, 3, b4, 4), -1);
  EXPECT_EQ(CompareSignatures(x80, 1, x7f, 1), 1);
  EXPECT_EQ(CompareSignatures(x7f, 1, x80, 1), -1);
  EXPECT_EQ(CompareSignatures(ab, 2, ac, 2), -1);
  EXPECT_EQ(CompareSignatures(ac, 2, ab, 2), 1);
  EXPECT_EQ(CompareSignatures(ab, 2, ab, 2), 0);
  EXPECT_EQ(CompareSignatures(a3, 0, b4, 0), 0);
  EXPECT_EQ(CompareSignatures(nullptr, 0, nullptr, 0), 0);
}

// A 3 wide, 2 high grid:  1 2 3 / 4 5 6.
const Bytes kGrid3x2 = {1, 2, 3, 4, 5, 6};

TEST(TransformTest, FourTransformsOfARectangle) {
  // FlipRows and MirrorRows change their argument, so they work on copies of the shared grid; the
  // two transposes write to a separate buffer.
  Bytes flipped = kGrid3x2;
  FlipRows(flipped.data(), 3, 2);
  EXPECT_EQ(flipped, (Bytes{4, 5, 6, 1, 2, 3}));

  Bytes mirrored = kGrid3x2;
  MirrorRows(mirrored.data(), 3, 2);
  EXPECT_EQ(mirrored, (Bytes{3, 2, 1, 6, 5, 4}));

  Bytes transposed(6, 0);
  Transpose(kGrid3x2.data(), 3, 2, transposed.data());  // 2 wide, 3 high
  EXPECT_EQ(transposed, (Bytes{1, 4, 2, 5, 3, 6}));

  Bytes anti(6, 0);
  // Result rows are the source columns from right to left, read bottom to top: 6 3 / 5 2 / 4 1.
  AntiTranspose(kGrid3x2.data(), 3, 2, anti.data());
  EXPECT_EQ(anti, (Bytes{6, 3, 5, 2, 4, 1}));
}

TEST(TransformTest, QuarterTurnsFromTheDiagonals) {
  // Clockwise quarter turn of 1 2 3 / 4 5 6 is 4 1 / 5 2 / 6 3.
  Bytes clockwise(6, 0);
  AntiTranspose(kGrid3x2.data(), 3, 2, clockwise.data());
  // The grid is now 2 wide and 3 high, so the flip takes the swapped dimensions.
  FlipRows(clockwise.data(), 2, 3);
  EXPECT_EQ(clockwise, (Bytes{4, 1, 5, 2, 6, 3}));
  // Anticlockwise: 3 6 / 2 5 / 1 4.
  Bytes anticlockwise(6, 0);
  Transpose(kGrid3x2.data(), 3, 2, anticlockwise.data());
  FlipRows(anticlockwise.data(), 2, 3);
  EXPECT_EQ(anticlockwise, (Bytes{3, 6, 2, 5, 1, 4}));
}

TEST(TransformTest, MiddleRowAndSingleColumnStay) {
  Bytes three = {1, 2, 3, 4, 5, 6};  // 2 wide, 3 high
  // With an odd number of rows the middle one, 3 4, has no partner and must stay.
  FlipRows(three.data(), 2, 3);
  EXPECT_EQ(three, (Bytes{5, 6, 3, 4, 1, 2}));
  Bytes column = {1, 2, 3};
  MirrorRows(column.data(), 1, 3);
  EXPECT_EQ(column, (Bytes{1, 2, 3}));
}

std::string CaptureDump(const Bytes& grid, int32_t width, int32_t height, int32_t manColumn,
                        int32_t manRow, bool markCleaned) {
  std::string out;
  DumpLevel(out, grid.data(), width, height, manColumn, manRow, markCleaned);
  return out;
}

TEST(DumpLevelTest, CellCharacters) {
  // Interior row: floor, wall, box, target, box on target, cleaned wall, frame value.
  const Bytes grid = Concat({Repeat(0xFF, 9),
                             {0xFF, 0x00, 0x01, 0x20, 0x40, 0x60, 30, 0xFF, 0xFF},
                             Repeat(0xFF, 9)});
  // The outermost ring of cells is not printed, so 9 by 3 gives one line of 7 characters. A man at
  // 0, 0 falls on that ring and is not drawn.
  EXPECT_EQ(CaptureDump(grid, 9, 3, 0, 0, false), " #$.*##\n");
  EXPECT_EQ(CaptureDump(grid, 9, 3, 0, 0, true), " #$.*X#\n");
}

TEST(DumpLevelTest, ManOnFloorAndOnTarget) {
  const Bytes grid = Concat({Repeat(0xFF, 4), {0xFF, 0x00, 0x40, 0xFF}, Repeat(0xFF, 4)});
  // Man coordinates count the frame: column 1 is the first printed character. The man replaces the
  // cell's character, with + on a target.
  EXPECT_EQ(CaptureDump(grid, 4, 3, 1, 1, false), "@.\n");
  EXPECT_EQ(CaptureDump(grid, 4, 3, 2, 1, false), " +\n");
}

TEST(DumpLevelTest, HeightThreePrintsOneLineHeightTwoNothing) {
  // The single interior cell holds the frame value and prints as a wall; at height 2 no interior
  // row is left.
  EXPECT_EQ(CaptureDump(Bytes(9, 0xFF), 3, 3, 0, 0, false), "#\n");
  EXPECT_EQ(CaptureDump(Bytes(6, 0xFF), 3, 2, 0, 0, false), "");
}

TEST(DumpNormalizedTest, HeadingAndDumpByOption) {
  std::vector<std::string> rows = {"####", "#@.#", "####"};
  auto level = BuildLevel(rows, 7);
  ASSERT_NE(level, nullptr);
  level->firstLine = 12;
  level->lastLine = 14;
  // A copy, so the cleaned wall appears in the dumped grid while the level's own cells stay as
  // built.
  Bytes grid = level->cells;
  // Row 2, column 1 counted with the frame, which is the first character of the second printed
  // row.
  grid[2 * level->width + 1] = 30;  // a cleaned wall left of the man

  auto capture = [&](int32_t manPos, char option) {
    std::string out;
    DumpNormalized(out, *level, grid.data(), manPos, option);
    return out;
  };
  const int32_t man = level->manPos;
  EXPECT_EQ(capture(man, 'N'),
            "Normalized level 7 (12 - 14)\n"
            "####\n"
            "X@.#\n"
            "####\n");
  EXPECT_EQ(capture(man, 'n'),
            "Normalized level 7 (12 - 14)\n"
            "####\n"
            "#@.#\n"
            "####\n");
  // A negated man position suppresses the dump, heading included, and so does option 0.
  EXPECT_EQ(capture(-man, 'n'), "");
  EXPECT_EQ(capture(man, 0), "");
}

}  // namespace
