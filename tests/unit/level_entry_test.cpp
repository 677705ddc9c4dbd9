/*
 * Pins down the order that CompareEntries gives to level entries: length, then width, then height,
 * then the signature bytes. The table is run through Make into pairs of entries, and each pair is
 * compared both ways round. A second test gives two equal entries different bookkeeping and
 * expects them to stay equal.
 */
#include "search/level_entry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct EntryFields {
  int32_t length;
  int32_t width;
  int32_t height;
  std::vector<uint8_t> bytes;  // may be longer than length: the tail must be ignored
  int32_t man = 0;
};

// The entry borrows the bytes of f, so f must outlive it; a temporary passed here would leave the
// signature dangling. With no bytes the signature pointer keeps its default.
LevelEntry Make(const EntryFields& f) {
  LevelEntry e;
  e.key.length = f.length;
  e.key.width = f.width;
  e.key.height = f.height;
  e.key.man = f.man;
  if (!f.bytes.empty()) e.key.signature = f.bytes.data();
  return e;
}

struct OrderCase {
  const char* name;
  EntryFields a;
  EntryFields b;
  int expected;  // exact result of CompareEntries(a, b)
};

TEST(CompareEntries, OrdersByLengthWidthHeightThenUnsignedBytes) {
  const OrderCase cases[] = {
      {"shorter signature first whatever the size",
       {3, 9, 9, {9, 9, 9}},
       {5, 1, 1, {0, 0, 0, 0, 0}},
       -2},
      {"longer signature last", {6, 1, 1, {0, 0, 0, 0, 0, 0}}, {2, 30, 30, {0xFF, 0xFF}}, 4},
      {"narrower first at equal length", {2, 4, 20, {0xFF, 0xFF}}, {2, 6, 1, {0, 0}}, -2},
      {"wider last at equal length", {2, 7, 1, {0, 0}}, {2, 4, 20, {0xFF, 0xFF}}, 3},
      {"lower first at equal length and width", {2, 5, 3, {0xFF, 0xFF}}, {2, 5, 5, {0, 0}}, -2},
      {"higher last", {2, 5, 8, {0, 0}}, {2, 5, 5, {0xFF, 0xFF}}, 3},
      {"bytes are unsigned: 0x10 before 0x90",
       {3, 4, 4, {7, 0x10, 7}},
       {3, 4, 4, {7, 0x90, 7}},
       -1},
      {"bytes are unsigned: 0x90 after 0x10",
       {3, 4, 4, {7, 0x90, 0}},
       {3, 4, 4, {7, 0x10, 0xFF}},
       1},
      {"first differing byte decides", {3, 4, 4, {1, 9, 9}}, {3, 4, 4, {2, 0, 0}}, -1},
      {"bytes past the length are ignored", {2, 4, 4, {5, 6, 1}}, {2, 4, 4, {5, 6, 2}}, 0},
      {"man square plays no part", {3, 4, 4, {1, 2, 3}, 5}, {3, 4, 4, {1, 2, 3}, 11}, 0},
      {"man-removed copy equals its level", {3, 4, 4, {1, 2, 3}, -1}, {3, 4, 4, {1, 2, 3}, 7}, 0},
      {"empty signatures are equal", {0, 3, 3, {}}, {0, 3, 3, {}}, 0},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The entries point at the case's bytes.
    LevelEntry a = Make(c.a);
    LevelEntry b = Make(c.b);
    // The exact value matters, not just its sign. Lengths 3 and 5 give -2, widths 7 and 4 give 3,
    // but differing bytes give just -1 or 1: 0x10 against 0x90 is -1. Swapping the arguments must
    // negate the result.
    EXPECT_EQ(CompareEntries(a, b), c.expected);
    EXPECT_EQ(CompareEntries(b, a), -c.expected);
  }
}

TEST(CompareEntries, BookkeepingPlaysNoPart) {
  const EntryFields fields{3, 4, 4, {1, 2, 3}};  // the entries point at its bytes
  LevelEntry a = Make(fields);
  LevelEntry b = Make(fields);
  b.firstLine = 10;
  b.lastLine = 20;
  b.levelNumber = 3;
  b.groupId = 2;
  b.listPos = 4;
  b.olderEqual = 7;
  b.SetMark('~');
  const std::string name = "a.txt";
  b.fileName = &name;
  EXPECT_EQ(CompareEntries(a, b), 0);
}

}  // namespace
