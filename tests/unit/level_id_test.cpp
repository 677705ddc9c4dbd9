// Level IDs: the bytes they hash, the puzzle rule they follow (same canonical form, men
// in corresponding regions) and their stability under every redrawing of real levels.
#include "search/level_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/normalize.h"
#include "normalize/signature.h"
#include "redraw_test_util.h"
#include "search/level_entry.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace redraw_test;

const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

// A level normalised as the scan does it under the given mode, and its ID.
struct Identified {
  LevelEntry entry;
  std::unique_ptr<CLevel> level;
  bool manMoved = false;
  std::string id;

  Bytes Signature() const {
    return Bytes(entry.signature.get(), entry.signature.get() + entry.signatureLength);
  }
  // The canonical form the text report compares: signature, width and height.
  bool SameForm(const Identified& other) const {
    return Signature() == other.Signature() && entry.normWidth == other.entry.normWidth &&
           entry.normHeight == other.entry.normHeight;
  }
};

Identified Identify(std::unique_ptr<CLevel> level, int32_t stripMode = 0, char checkMode = 0) {
  Identified out;
  if (stripMode != 0) {
    // -b clears the boxes, -t the boxes and the targets, before normalising.
    const uint8_t clear = stripMode == 1 ? kBox : static_cast<uint8_t>(kBox | kTarget);
    for (int32_t r = 1; r < level->height - 1; ++r) {
      for (int32_t c = 1; c < level->width - 1; ++c) {
        level->cells[static_cast<size_t>(r * level->width + c)] &= static_cast<uint8_t>(~clear);
      }
    }
  }
  out.manMoved = NormalizeLevel(*level, checkMode, 0, 0);
  out.entry.normWidth = level->normWidth;
  out.entry.normHeight = level->normHeight;
  out.entry.normMan = level->normMan;
  out.entry.signatureLength = level->signatureLength;
  out.entry.signature = std::move(level->signature);
  out.id = ComputeLevelId(*level, out.entry, stripMode, checkMode);
  out.level = std::move(level);
  return out;
}

Identified Identify(std::vector<std::string> rows, int32_t stripMode = 0, char checkMode = 0) {
  auto level = BuildLevel(rows, 1);
  EXPECT_NE(level, nullptr);
  return Identify(std::move(level), stripMode, checkMode);
}

// ---------------------------------------------------------------------------------------
// Unpacking the signature gives back the canonical grid exactly.

TEST(UnpackSignatureTest, GivesBackEveryPackedGrid) {
  const uint8_t cellOf[] = {0x00, kBox, kTarget, kBox | kTarget, kDrawnWall, 30};
  const uint8_t symbolOf[] = {0, 1, 2, 3, 4, 4};
  std::vector<Bytes> grids;
  // Every run length of every symbol up to well past the longest run code.
  for (int kind = 0; kind < 6; ++kind) {
    for (int length = 1; length <= 40; ++length) {
      grids.push_back(Bytes(static_cast<size_t>(length), cellOf[kind]));
      Bytes framed = {kTarget};
      framed.insert(framed.end(), static_cast<size_t>(length), cellOf[kind]);
      framed.push_back(kBox);
      grids.push_back(framed);
    }
  }
  std::mt19937 random(2024);
  for (int trial = 0; trial < 500; ++trial) {
    Bytes cells;
    const size_t count = random() % 300;
    while (cells.size() < count) {
      const int kind = static_cast<int>(random() % 6);
      const size_t run = 1 + random() % (kind == 0 || kind >= 4 ? 25 : 3);
      for (size_t k = 0; k < run && cells.size() < count; ++k) cells.push_back(cellOf[kind]);
    }
    grids.push_back(cells);
  }
  for (const Bytes& cells : grids) {
    const int64_t count = static_cast<int64_t>(cells.size());
    int32_t length = 0;
    auto signature = PackCells(cells.data(), count, &length);
    Bytes expected;
    for (uint8_t c : cells) {
      for (int kind = 0; kind < 6; ++kind) {
        if (cellOf[kind] == c) {
          expected.push_back(symbolOf[kind]);
          break;
        }
      }
    }
    Bytes unpacked(cells.size() + 1, 0xEE);
    ASSERT_TRUE(UnpackSignature(signature.get(), length, count, unpacked.data()))
        << "grid of " << count << " squares, " << length << " bytes";
    EXPECT_EQ(Bytes(unpacked.begin(), unpacked.end() - 1), expected);
    EXPECT_EQ(unpacked.back(), 0xEE) << "wrote past the grid";
  }
  // Set bits after the last square and a byte too many are no signature of the grid. (Zero
  // bits after it read as floor squares: the bytes alone do not tell the size of the grid,
  // which is why the canonical form is its signature with its width and height.)
  const uint8_t floorThenSetBit[] = {0x01};  // 0: one floor square, then a set bit
  const uint8_t floorThenZeroByte[] = {0x00, 0x00};
  uint8_t out[2];
  EXPECT_TRUE(UnpackSignature(floorThenZeroByte, 1, 1, out));
  EXPECT_FALSE(UnpackSignature(floorThenSetBit, 1, 1, out));
  EXPECT_FALSE(UnpackSignature(floorThenZeroByte, 2, 1, out));
}

// ---------------------------------------------------------------------------------------
// The encoding and the golden IDs. IDs are a stored format: scripts keep them, so these
// values change only with a deliberate change of the format (a new version byte) or of
// normalisation, and docs/level-ids.md changes with them.

// Two rooms turned into each other by the half turn; the box on the target between them
// is not frozen, so each room is its own region of the canonical form.
const std::vector<std::string> kTwoRooms = {
    "#########",
    "#.  #  @#",
    "# $ * $ #",
    "#   #  .#",
    "#########"};

TEST(LevelIdTest, WorkedExampleOfTheDocumentation) {
  const Identified two = Identify(kTwoRooms);
  // Version 1, no mode letters, width 3 and height 7, the canonical grid, the region.
  const Bytes expected = {
      0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
      // rows of the canonical grid: . _ _ / _ $ _ / _ _ _ / # * # / _ _ _ / _ $ _ / _ _ .
      0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03, 0x04,
      0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      // The man stands in the upper room (squares 0-3, 5-8), whose bitmap is EF 01 00;
      // the half turn maps it onto the lower room (squares 12-15, 17-20), 00 F0 1E, which
      // is smaller and so stands for both.
      0x00, 0xF0, 0x1E};
  EXPECT_EQ(LevelIdBytes(two.entry, 0, 0), expected);
  EXPECT_EQ(two.id, "4be4bf0a6b06cee4222a13e05b7fc754");
}

TEST(LevelIdTest, GoldenIds) {
  const std::vector<std::string> microban1 = {
      "####", "# .#", "#  ###", "#*@  #", "#  $ #", "#  ###", "####"};
  struct Golden {
    const char* name;
    std::vector<std::string> rows;
    int32_t stripMode;
    char checkMode;
    const char* id;
  };
  const std::vector<Golden> cases = {
      {"Microban 1", microban1, 0, 0, "fc202f68da1df1f9e37ba4157abd8feb"},
      {"Microban 1 under -b", microban1, 1, 0, "b:f6738959144edb874b857c08b2d51fb2"},
      {"Microban 1 under -t", microban1, 2, 0, "t:9ba49e0e0d222f740f4c48ec8380c6b4"},
      {"Microban 1 under -E", microban1, 0, 'E', "E:e55a4823d22cc782cac7c315146c22f9"},
      {"Microban 1 under -T", microban1, 0, 'T', "T:7d61afc307956d7983084319183344a5"},
      {"Microban 1 under -i", microban1, 0, 'i', "i:3e2635896d44e72080defbd6cb637a75"},
      {"Microban 1 under -b -T", microban1, 1, 'T', "bT:3b57e94f5c4653d71031c35752206ff2"},
      {"Microban 1 under -t -i", microban1, 2, 'i', "ti:4e4fd4d7d48f0739f61e8cf4a04a6b6b"},
      {"two rooms", kTwoRooms, 0, 0, "4be4bf0a6b06cee4222a13e05b7fc754"},
  };
  for (const Golden& g : cases) {
    EXPECT_EQ(Identify(g.rows, g.stripMode, g.checkMode).id, g.id) << g.name;
  }
}

}  // namespace
