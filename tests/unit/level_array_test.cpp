/*
 * Checks the growable array that holds fixed-size elements as raw bytes, first with plain ints and
 * then with pointers to level entries. A test builds an array from an element size and flag bits,
 * usually sets a key with SetKey, fills it through Insert (which places by key) or InsertAt (which
 * places by position), and then compares contents, reported positions and capacity. Insert and
 * Find share one position convention, so the place a failed Find reports in sorted mode is where
 * the key would go. The level array adds ownership: built with true it deletes its entries, built
 * with false it only refers to them.
 */
#include "search/level_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "search/level_entry.h"

namespace {

// ---- plain int arrays -------------------------------------------------------------

std::vector<int32_t> Ints(CGrowArray& a) {
  // Slots are untyped memory, so each value is copied out with memcpy instead of being read
  // through a cast pointer. The first four bytes of an element are taken, so the element size must
  // be at least four.
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < a.GetCount(); ++i) {
    int32_t v;
    std::memcpy(&v, a.GetAt(i), sizeof v);
    out.push_back(v);
  }
  return out;
}

// Appends values with InsertAt, bypassing any key order.
void Fill(CGrowArray& a, std::initializer_list<int32_t> values) {
  for (int32_t v : values) {
    void* slot = a.InsertAt(a.GetCount(), 1);
    // A fatal assertion returns from this helper only; the calling test carries on with a partly
    // filled array and fails at its own checks.
    ASSERT_NE(slot, nullptr);
    std::memcpy(slot, &v, sizeof v);
  }
}

// The same bits order differently by kind. As unsigned values INT_MIN is 0x80000000 and -5 is
// 0xFFFFFFFB, so kind 2 puts both after 7, while kind 1 puts them first. The repeated -5 shows
// that flag value 0x80, which is duplicate policy 4, lets equal keys in.
TEST(KeyedArray, SignedAndUnsignedKindsOrderInsertions) {
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<int32_t> inserted;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"kind 1 signed", 1, {3, -5, INT_MIN, 0, 7, -5}, {INT_MIN, -5, -5, 0, 3, 7}},
      {"kind 2 unsigned", 2, {3, -5, INT_MIN, 0, 7, -5}, {0, 3, 7, INT_MIN, -5, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGrowArray a(4, 0x80);
    a.SetKey(0, 4, c.kind);
    for (int32_t v : c.inserted) ASSERT_NE(a.Insert(&v), nullptr);
    EXPECT_EQ(Ints(a), c.expected);
  }
}

// The position is checked on a miss as well as on a hit, because callers may use it as the
// insertion point.
TEST(KeyedArray, FindByKindHintAndWindow) {
  // Elements 1 2 2 2 2 2 2 3 at positions 0..7. The odd kind stops at the first equal
  // element it probes; kind 2 walks on to the leftmost one.
  struct Case {
    const char* name;
    int32_t kind;
    int32_t key;
    uint32_t start;
    uint32_t end;
    int64_t hint;
    bool found;
    uint32_t position;
  };
  // With no hint the first probe is the middle of positions 0 to 7, rounded down to 3, and kind 1
  // stops there because element 3 equals the key. A hint of 6 moves that first probe to 6.
  // "Leftmost" holds within the window only: with start 4 the answer is 4, although equal elements
  // also stand at 1 to 3. A miss gives the first position in the window whose element is greater,
  // or the window's end, as with end 3.
  const Case cases[] = {
      {"kind 2 leftmost equal", 2, 2, 0, 0, -1, true, 1},
      {"kind 1 first probe", 1, 2, 0, 0, -1, true, 3},
      {"kind 1 follows the hint", 1, 2, 0, 0, 6, true, 6},
      {"kind 2 ignores where the hint lands", 2, 2, 0, 0, 6, true, 1},
      {"hint outside the window is ignored", 1, 2, 0, 0, 8, true, 3},
      {"missing key below all", 2, 0, 0, 0, -1, false, 0},
      {"missing key above all", 2, 4, 0, 0, -1, false, 8},
      {"window ends before the key", 2, 3, 0, 3, -1, false, 3},
      {"end 0 means up to count", 2, 2, 4, 0, -1, true, 4},
      {"end not above start means up to count", 1, 3, 5, 5, -1, true, 7},
      {"start at count", 2, 2, 8, 0, -1, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGrowArray a(4, 0x80);
    a.SetKey(0, 4, c.kind);
    Fill(a, {1, 2, 2, 2, 2, 2, 2, 3});
    // 99 is no valid position in these small arrays, so an output that was left unwritten shows up
    // as a failure.
    uint32_t position = 99;
    void* slot = a.Find(&c.key, &position, c.start, c.end, c.hint);
    EXPECT_EQ(slot != nullptr, c.found);
    EXPECT_EQ(position, c.position);
    if (slot) {
      EXPECT_EQ(slot, a.GetAt(position));
    }
  }
}

// Both misses still write the position. A null key is reported at the count, 2 here, and not at
// the front.
TEST(KeyedArray, FindWithoutKeyOrOnEmptyArray) {
  CGrowArray a(4, 0x80);
  a.SetKey(0, 4, 2);
  int32_t key = 1;
  uint32_t position = 99;
  EXPECT_EQ(a.Find(&key, &position), nullptr);
  EXPECT_EQ(position, 0u);
  Fill(a, {1, 2});
  EXPECT_EQ(a.Find(nullptr, &position), nullptr);
  EXPECT_EQ(position, 2u);
}

// Runs through all eight values of the policy field. Policies 2, 3 and 4 accept a second equal key
// and the others refuse it. A refusal returns null but still reports where the equal element
// stands, so a caller can reach the existing element without a second search.
TEST(KeyedArray, DuplicatePolicies) {
  for (uint32_t policy = 0; policy < 8; ++policy) {
    SCOPED_TRACE(policy);
    const bool accepts = policy >= 2 && policy <= 4;
    CGrowArray a(4, policy << CKeyedArray::kDupPolicyShift);
    a.SetKey(0, 4, 2);
    int32_t five = 5, three = 3, seven = 7;
    ASSERT_NE(a.Insert(&five), nullptr);
    uint32_t position = 99;
    void* slot = a.Insert(&five, &position);
    EXPECT_EQ(slot != nullptr, accepts);
    EXPECT_EQ(position, 0u);  // in front of the equal element, or naming it
    EXPECT_EQ(a.GetCount(), accepts ? 2u : 1u);
    // Unequal keys go in under every policy.
    EXPECT_NE(a.Insert(&seven), nullptr);
    // 3 is smaller than everything present, so it lands at 0 whether the array holds 5 7 or 5 5 7.
    EXPECT_NE(a.Insert(&three, &position), nullptr);
    EXPECT_EQ(position, 0u);
    // Refuse-equal overrides an accepting policy.
    position = 99;
    // The third argument refuses an equal key for this one call. The single 7 is the largest
    // element, so the position reported for it is the last index, under accepting and refusing
    // policies alike.
    EXPECT_EQ(a.Insert(&seven, &position, true), nullptr);
    EXPECT_EQ(position, a.GetCount() - 1);
  }
}

TEST(KeyedArray, DefaultCompareMakesEveryKeyEqual) {
  // Kind 0 without an overriding Compare: everything equals the first element, so a
  // refusing policy keeps one element and Find answers with position 0.
  CGrowArray a(4, 0);
  // Kind -1 leaves the kind from the constructor, here 0, as it was.
  a.SetKey(0, 4, -1);
  int32_t values[] = {4, 9, 1};
  for (int32_t& v : values) a.Insert(&v);
  EXPECT_EQ(Ints(a), std::vector<int32_t>{4});
  uint32_t position = 99;
  // The key searched for is 1 and the element found is 4: the default Compare looks at neither
  // value.
  EXPECT_EQ(a.Find(&values[2], &position), a.GetAt(0));
  EXPECT_EQ(position, 0u);
}

// Insert copies only the key into the new slot and leaves the rest zero, so the caller fills in
// the payload through the returned pointer. The payload records the insertion order, which makes
// the order of the two equal keys visible.
TEST(KeyedArray, KeyAtOffsetIsCopiedIntoTheNewSlot) {
  struct Rec {
    int32_t payload;
    int32_t key;
  };
  CGrowArray a(sizeof(Rec), 0x80);
  // The key starts after the four payload bytes. The given length of 0 is replaced by four, which
  // ends exactly at the end of the eight-byte record.
  a.SetKey(4, 0, 1);  // kind 1 makes the key four bytes long
  const int32_t keys[] = {30, 10, 20, 10};
  for (int32_t i = 0; i < 4; ++i) {
    void* slot = a.Insert(&keys[i]);
    ASSERT_NE(slot, nullptr);
    Rec r;
    std::memcpy(&r, slot, sizeof r);
    EXPECT_EQ(r.payload, 0);
    EXPECT_EQ(r.key, keys[i]);
    r.payload = i;
    std::memcpy(slot, &r, sizeof r);
  }
  std::vector<std::pair<int32_t, int32_t>> got;
  for (uint32_t i = 0; i < a.GetCount(); ++i) {
    Rec r;
    std::memcpy(&r, a.GetAt(i), sizeof r);
    got.emplace_back(r.key, r.payload);
  }
  // The later 10 went in front of the earlier one.
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{10, 3}, {10, 1}, {20, 2}, {30, 0}}));
}

// Kind 6 orders by one unsigned byte, yet the key is two bytes long. The two search modes
// therefore disagree about which keys are equal, and switching the mode of a filled array can
// change what Find returns.
TEST(KeyedArray, ByteKindComparesFirstByteSortedButWholeKeyUnsorted) {
  CGrowArray a(2, 0x80);
  a.SetKey(0, 2, 6);
  const uint8_t inserted[][2] = {{0x90, 1}, {0x10, 0x11}, {0x7F, 0}};
  for (const auto& k : inserted) {
    ASSERT_NE(a.Insert(k), nullptr);
  }
  auto firstByte = [&](uint32_t i) { return static_cast<const uint8_t*>(a.GetAt(i))[0]; };
  EXPECT_EQ(firstByte(0), 0x10);  // unsigned: 0x90 sorts last
  EXPECT_EQ(firstByte(1), 0x7F);
  EXPECT_EQ(firstByte(2), 0x90);

  const uint8_t sameFirst[2] = {0x10, 0x22};
  const uint8_t exact[2] = {0x10, 0x11};
  uint32_t position = 99;
  // The second bytes differ, 0x22 against 0x11, but the sorted search calls the keys equal because
  // the first bytes are both 0x10.
  EXPECT_EQ(a.Find(sameFirst, &position), a.GetAt(0));
  EXPECT_EQ(position, 0u);

  // From here the linear search compares both key bytes, so the same key is now missing and the
  // position is the count, 3. The elements keep their places, as the exact key is still found at
  // 0.
  a.SetSorted(false);
  EXPECT_EQ(a.Find(sameFirst, &position), nullptr);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(a.Find(exact, &position), a.GetAt(0));
  EXPECT_EQ(position, 0u);
}

// Without sorting, Insert ignores the key order and puts each element at the end, and Find walks
// the window from its start to the first equal element.
TEST(KeyedArray, UnsortedModeAppendsAndSearchesLinearly) {
  CGrowArray a(4, 0x80);
  a.SetKey(0, 4, 1);
  a.SetSorted(false);
  EXPECT_TRUE(a.flags & CKeyedArray::kUnsorted);
  for (int32_t v : {5, 1, 3, 1}) {
    uint32_t position = 99;
    ASSERT_NE(a.Insert(&v, &position), nullptr);
    EXPECT_EQ(position, a.GetCount() - 1);
  }
  EXPECT_EQ(Ints(a), (std::vector<int32_t>{5, 1, 3, 1}));

  struct Case {
    int32_t key;
    uint32_t start;
    uint32_t end;
    bool found;
    uint32_t position;
  };
  // With 5 1 3 1 stored, key 1 is found at 1, but from start 2 at 3. A miss reports the end of the
  // window: 4 for the whole array, and 2 when the window ends before the 3.
  const Case cases[] = {
      {1, 0, 0, true, 1},  {1, 2, 0, true, 3}, {9, 0, 0, false, 4},
      {3, 0, 2, false, 2}, {5, 0, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " start " << c.start << " end " << c.end);
    uint32_t position = 99;
    void* slot = a.Find(&c.key, &position, c.start, c.end);
    EXPECT_EQ(slot != nullptr, c.found);
    EXPECT_EQ(position, c.position);
  }

  a.SetSorted(true);
  EXPECT_FALSE(a.flags & CKeyedArray::kUnsorted);
}

// SetKey is never called here, and a linear search needs a key to compare. It answers with a miss
// at the count instead of asking Compare, unlike the sorted array with a key, where kind 0 matches
// the first element.
TEST(KeyedArray, UnsortedWithoutKeyFindsNothingEvenForKindZero) {
  CGrowArray a(4, CKeyedArray::kUnsorted);  // kind 0: the default Compare says equal
  Fill(a, {1, 2});
  int32_t key = 1;
  uint32_t position = 99;
  EXPECT_EQ(a.Find(&key, &position), nullptr);
  EXPECT_EQ(position, 2u);
}

// SetKey fits the key to the element, which is eight bytes long here. An offset at or past the end
// leaves the array without a key, shown as offset -1 and length 0.
TEST(KeyedArray, SetKeyTable) {
  struct Case {
    const char* name;
    uint32_t initialKind;
    int32_t offset;
    int32_t length;
    int32_t kind;
    int32_t keyOffset;
    int32_t keyLength;
    uint32_t keyKind;
  };
  // A key that runs over the end is cut: offset 6 with length 4 keeps 8 - 6 = 2 bytes. Passing
  // kind 1 or 2 first sets the length to four and then cuts it the same way. Kinds -1, 0 and 32
  // leave the stored kind alone, and the forced length comes from the kind passed in, not the
  // stored one, so the last case keeps its length of 3.
  const Case cases[] = {
      {"whole element, kind kept", 0, 0, 8, -1, 0, 8, 0},
      {"offset at the element's end", 0, 8, 4, 0, -1, 0, 0},
      {"offset past the element still sets the kind", 0, 12, 4, 6, -1, 0, 6},
      {"key cut at the element's end", 0, 6, 4, 0, 6, 2, 0},
      {"kind 1 makes the key four bytes", 0, 2, 1, 1, 2, 4, 1},
      {"kind 2 forced length is cut too", 0, 6, 1, 2, 6, 2, 2},
      {"kind 6 keeps the given length", 0, 1, 3, 6, 1, 3, 6},
      {"kind 31 is accepted", 0, 0, 3, 31, 0, 3, 31},
      {"kind 32 keeps kind and length", 3, 0, 3, 32, 0, 3, 3},
      {"kind 0 keeps kind 2 and the given length", 2, 0, 3, 0, 0, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGrowArray a(8, 0x80 | c.initialKind);
    a.SetKey(c.offset, c.length, c.kind);
    EXPECT_EQ(a.keyOffset, c.keyOffset);
    EXPECT_EQ(a.keyLength, c.keyLength);
    EXPECT_EQ(a.KeyKind(), c.keyKind);
    // Setting a key must not disturb the duplicate policy, which shares the flags with the kind.
    EXPECT_EQ(a.DupPolicy(), 4u);
  }
}

// ---- growth and slot operations -----------------------------------------------------

TEST(GrowArray, CapacitiesWhenFilledOneAtATime) {
  CGrowArray a(4, 0);
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 1200; ++i) {
    ASSERT_NE(a.InsertAt(a.GetCount(), 1), nullptr);
    if (capacities.empty() || capacities.back() != a.capacity) capacities.push_back(a.capacity);
    // The block grows as soon as the element would fill it.
    if (a.GetCount() == 9) {
      EXPECT_EQ(a.capacity, 10u);
    }
    if (a.GetCount() == 10) {
      EXPECT_EQ(a.capacity, 19u);
    }
  }
  // Each new capacity is the count before the insertion plus a step of a tenth of that count,
  // rounded down, at least 10 and at most 100. At count 9 this gives 9 + 10 = 19, at 117 it gives
  // 117 + 11 = 128, and at 1020 the step of 102 is capped, giving 1120.
  const std::vector<uint32_t> expected = {10,  19,  28,  37,  46,  55,  64,   73,   82,  91,
                                          100, 109, 118, 128, 139, 151, 165,  180,  196, 214,
                                          234, 256, 280, 306, 335, 367, 402,  441,  484, 531,
                                          583, 640, 702, 771, 847, 930, 1021, 1120, 1219};
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(Ints(a).size(), 1200u);
}

TEST(GrowArray, GrowthSettings) {
  struct Case {
    const char* name;
    uint16_t growMin, growNum, growDen, growMax;
    uint32_t prefill;  // one InsertAt of this many slots on an empty array
    uint32_t n;
    uint32_t capacity;  // 0: the InsertAt fails
  };
  // The step is count * growNum / growDen, held between growMin and growMax, where a growMax of 0
  // means no upper limit. From 2000 elements a tenth is 200, so the cap gives 2100 and no cap
  // gives 2200. A step smaller than the request is raised to it: 20 + 50 = 70. A step of 0 is not
  // raised; the insertion fails.
  const Case cases[] = {
      {"fraction capped at growMax", 10, 1, 10, 100, 2000, 1, 2100},
      {"growMax 0 leaves the fraction uncapped", 10, 1, 10, 0, 2000, 1, 2200},
      {"other fraction", 10, 1, 2, 0, 2000, 1, 3000},
      {"no numerator: growMin", 10, 0, 10, 100, 2000, 1, 2010},
      {"no denominator: growMin", 10, 1, 0, 100, 2000, 1, 2010},
      {"step raised to n", 10, 1, 10, 100, 20, 50, 70},
      {"step 0 fails", 0, 0, 10, 100, 20, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGrowArray a(4, 0);
    ASSERT_NE(a.InsertAt(0, c.prefill), nullptr);
    // The first insertion into an empty array allocates exactly the requested number of slots when
    // that exceeds growMin, so the next insertion is certain to grow the block with the settings
    // below.
    ASSERT_EQ(a.capacity, c.prefill);
    a.growMin = c.growMin;
    a.growNum = c.growNum;
    a.growDen = c.growDen;
    a.growMax = c.growMax;
    void* slot = a.InsertAt(a.GetCount(), c.n);
    if (c.capacity == 0) {
      EXPECT_EQ(slot, nullptr);
      // A failed growth must leave the count and the capacity as they were.
      EXPECT_EQ(a.GetCount(), c.prefill);
      EXPECT_EQ(a.capacity, c.prefill);
    } else {
      EXPECT_EQ(slot, a.GetAt(c.prefill));
      EXPECT_EQ(a.GetCount(), c.prefill + c.n);
      EXPECT_EQ(a.capacity, c.capacity);
    }
  }
}

// A position past the count is treated as the count, and the elements from the position on move up
// by n.
TEST(GrowArray, InsertAtPositions) {
  struct Case {
    const char* name;
    uint32_t position;
    uint32_t n;
    uint32_t maxCount;
    bool made;
    uint32_t slotIndex;
    std::vector<int32_t> expected;  // slots opened beyond the first are not checked
  };
  // maxCount limits the last position being filled, not the resulting count. With a limit of 3,
  // inserting one element at 0 works and leaves four elements, while position 3 is refused, and so
  // are two slots at 2, because the second would be position 3.
  const Case cases[] = {
      {"in front", 0, 1, 0, true, 0, {0, 1, 2, 3}},
      {"in the middle", 1, 1, 0, true, 1, {1, 0, 2, 3}},
      {"at count", 3, 1, 0, true, 3, {1, 2, 3, 0}},
      {"beyond count appends", 10, 1, 0, true, 3, {1, 2, 3, 0}},
      {"several slots", 1, 3, 0, true, 1, {1, 0, -1, -1, 2, 3}},
      {"n 0 makes nothing", 1, 0, 0, false, 0, {1, 2, 3}},
      {"position below maxCount", 0, 1, 3, true, 0, {0, 1, 2, 3}},
      {"position at maxCount", 3, 1, 3, false, 0, {1, 2, 3}},
      {"last new position at maxCount", 2, 2, 3, false, 0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGrowArray a(4, 0);
    Fill(a, {1, 2, 3});
    a.maxCount = c.maxCount;
    void* slot = a.InsertAt(c.position, c.n);
    ASSERT_EQ(slot != nullptr, c.made);
    if (slot) {
      EXPECT_EQ(slot, a.GetAt(c.slotIndex));
    }
    std::vector<int32_t> got = Ints(a);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (c.expected[i] != -1) {
        EXPECT_EQ(got[i], c.expected[i]) << "at " << i;
      }
    }
  }
}

// DropLast lowers the count without wiping the slot. The capacity is still there, so the next
// insertion reuses the same memory, and the old 3 shows through unless the slot is cleared.
TEST(GrowArray, NoClearKeepsTheOldBytes) {
  for (bool noClear : {false, true}) {
    SCOPED_TRACE(noClear);
    CGrowArray a(4, noClear ? CKeyedArray::kNoClear : 0);
    Fill(a, {1, 2, 3});
    EXPECT_EQ(a.DropLast(1), 2u);
    ASSERT_NE(a.InsertAt(2, 1), nullptr);
    EXPECT_EQ(Ints(a), (std::vector<int32_t>{1, 2, noClear ? 3 : 0}));
  }
}

// An index at or past the count gives null from GetAt and does nothing in RemoveAt. Removing
// closes the gap but keeps the block at its size.
TEST(GrowArray, GetAtAndRemoveAt) {
  CGrowArray a(4, 0);
  EXPECT_EQ(a.GetAt(0), nullptr);
  a.RemoveAt(0);  // nothing to remove, no storage
  Fill(a, {1, 2, 3, 4});
  const uint32_t capacity = a.capacity;
  EXPECT_EQ(a.GetAt(4), nullptr);
  EXPECT_NE(a.GetAt(3), nullptr);
  a.RemoveAt(1);
  EXPECT_EQ(Ints(a), (std::vector<int32_t>{1, 3, 4}));
  a.RemoveAt(2);
  EXPECT_EQ(Ints(a), (std::vector<int32_t>{1, 3}));
  a.RemoveAt(2);
  EXPECT_EQ(Ints(a), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(a.capacity, capacity);
}

// A request larger than the count empties the array instead of wrapping below zero. The storage
// stays allocated in every case, including the array that never had any.
TEST(GrowArray, DropLast) {
  struct Case {
    uint32_t count, n, left;
  };
  const Case cases[] = {{5, 2, 3}, {5, 5, 0}, {5, 9, 0}, {0, 1, 0}, {5, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " drop " << c.n);
    CGrowArray a(4, 0);
    if (c.count) {
      ASSERT_NE(a.InsertAt(0, c.count), nullptr);
    }
    const uint32_t capacity = a.capacity;
    EXPECT_EQ(a.DropLast(c.n), c.left);
    EXPECT_EQ(a.GetCount(), c.left);
    EXPECT_EQ(a.capacity, capacity);
  }
}

// Append returns 0 on success, also when nothing was asked for, 1 when the start is at or past the
// other array's count, and -1 when the element sizes differ.
TEST(GrowArray, Append) {
  struct Case {
    const char* name;
    int32_t otherElementSize;
    uint32_t start;
    uint32_t n;
    int result;
    std::vector<int32_t> expected;
  };
  // For the clipped case, start 2 of four elements leaves two to copy, so a request for nine
  // appends 30 and 40.
  const Case cases[] = {
      {"part of the other", 4, 1, 2, 0, {1, 20, 30}},
      {"n clipped at the other's end", 4, 2, 9, 0, {1, 30, 40}},
      {"n 0 appends nothing", 4, 0, 0, 0, {1}},
      {"start at the other's count", 4, 4, 1, 1, {1}},
      {"element sizes differ", 8, 0, 2, -1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGrowArray a(4, 0);
    Fill(a, {1});
    const uint32_t capacity = a.capacity;
    CGrowArray other(c.otherElementSize, 0);
    for (int32_t v : {10, 20, 30, 40}) {
      void* slot = other.InsertAt(other.GetCount(), 1);
      ASSERT_NE(slot, nullptr);
      std::memcpy(slot, &v, sizeof v);
    }
    EXPECT_EQ(a.Append(other, c.start, c.n), c.result);
    EXPECT_EQ(Ints(a), c.expected);
    // The refusals must come before any growth, so the block keeps its size.
    if (c.result != 0) {
      EXPECT_EQ(a.capacity, capacity);
    }
  }
}

// The source lies in the block that is being replaced. Append has to take the source address after
// the resize, or the copy would read the old block.
TEST(GrowArray, AppendToItselfAcrossAResize) {
  CGrowArray a(4, 0);
  Fill(a, {1, 2, 3});
  a.Shrink(0);
  ASSERT_EQ(a.capacity, 3u);  // the append must move the block
  EXPECT_EQ(a.Append(a, 0, 3), 0);
  EXPECT_EQ(Ints(a), (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
}

// Reserve sets the capacity exactly, never lowers it and leaves the count alone.
TEST(GrowArray, Reserve) {
  CGrowArray a(4, 0);
  EXPECT_TRUE(a.Reserve(50));
  EXPECT_EQ(a.capacity, 50u);
  EXPECT_EQ(a.GetCount(), 0u);
  EXPECT_TRUE(a.Reserve(20));
  EXPECT_EQ(a.capacity, 50u);
  // 49 elements fit without a resize; the fiftieth would fill the block, so it grows to 49 + 10 =
  // 59.
  for (int i = 0; i < 49; ++i) a.InsertAt(a.GetCount(), 1);
  EXPECT_EQ(a.capacity, 50u);
  a.InsertAt(a.GetCount(), 1);  // fills the block: grows by growMin
  EXPECT_EQ(a.capacity, 59u);

  CGrowArray limited(4, 0);
  // The reserved capacity must stay below maxCount: 10 is refused and allocates nothing, 9 is
  // granted.
  limited.maxCount = 10;
  EXPECT_FALSE(limited.Reserve(10));
  EXPECT_EQ(limited.capacity, 0u);
  EXPECT_TRUE(limited.Reserve(9));
  EXPECT_EQ(limited.capacity, 9u);
}

// The argument is the least number of spare slots that makes shrinking worthwhile. When there are
// that many, the capacity drops to the count.
TEST(GrowArray, Shrink) {
  CGrowArray a(4, 0);
  Fill(a, {1, 2, 3, 4, 5});
  ASSERT_EQ(a.capacity, 10u);
  a.Shrink(6);  // only 5 spare
  EXPECT_EQ(a.capacity, 10u);
  a.Shrink(5);
  EXPECT_EQ(a.capacity, 5u);
  EXPECT_EQ(Ints(a), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  a.Shrink(0);  // counts as 1: no spare slot, nothing to do
  EXPECT_EQ(a.capacity, 5u);
  a.DropLast(5);
  // The array is now empty with five spare slots, so the whole block goes. The Fill below shows
  // that the array can allocate again afterwards.
  a.Shrink(0);
  EXPECT_EQ(a.capacity, 0u);
  Fill(a, {7});
  EXPECT_EQ(Ints(a), std::vector<int32_t>{7});
}

// ---- level arrays -------------------------------------------------------------------

// An entry whose order is given by (length, width, height, first byte) and whose
// identity is levelNumber. Its signature is read from a rising run of bytes that starts
// at the first byte, so entries of one length and first byte have equal signatures.
std::unique_ptr<LevelEntry> MakeEntry(int32_t length, int32_t width, int32_t height,
                                      uint8_t firstByte, int32_t id) {
  // Entries point into this table and do not own their bytes, so it is static and outlives them
  // all. The values stop at 255 instead of wrapping to 0, and the 16 extra bytes leave room for a
  // short signature that starts at 255.
  static const std::vector<uint8_t> kRising = [] {
    std::vector<uint8_t> bytes(256 + 16);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i < 255 ? i : 255);
    return bytes;
  }();
  auto e = std::make_unique<LevelEntry>();
  e->signatureLength = length;
  e->normWidth = width;
  e->normHeight = height;
  e->levelNumber = id;
  e->signature = kRising.data() + firstByte;
  return e;
}

// Hands the entry over to an owning array.
void Store(CSortedLevelArray& a, std::unique_ptr<LevelEntry> e, uint32_t* position = nullptr) {
  // The key passed to Insert is the address of the pointer, since the array's elements are
  // pointers. Ownership is released only after the insertion succeeded; if the assertion fails,
  // the unique_ptr still deletes the entry.
  LevelEntry* raw = e.get();
  ASSERT_NE(a.Insert(&raw, position), nullptr);
  e.release();
}

// The key is the whole element, the pointer itself, so Insert stores the pointer by copying the
// key. Kind -1 keeps the array's own comparison, which looks at the entries behind the pointers.
void KeyLikeIndex(CSortedLevelArray& a) { a.SetKey(0, sizeof(LevelEntry*), -1); }

// A level array starts with pointer-sized elements, and EntryAt gives null past the end.
TEST(LevelArray, EmptyArrayFindsNothingAndInsertsAtZero) {
  CSortedLevelArray a(true);
  KeyLikeIndex(a);
  EXPECT_EQ(a.elementSize, static_cast<int32_t>(sizeof(LevelEntry*)));
  auto e = MakeEntry(3, 4, 4, 1, 1);
  const LevelEntry* raw = e.get();
  uint32_t position = 99;
  EXPECT_EQ(a.Find(&raw, &position, 0, 0, -1), nullptr);
  EXPECT_EQ(position, 0u);
  Store(a, std::move(e), &position);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(a.EntryAt(0), raw);
  EXPECT_EQ(a.EntryAt(1), nullptr);
}

TEST(LevelArray, NewEqualEntryGoesInFrontAndIsFoundFirst) {
  CSortedLevelArray a(true);
  KeyLikeIndex(a);
  // Four smaller entries (shorter, narrower, lower, smaller byte), three equal ones
  // (ids 10, 11, 12 in insertion order) and two larger ones, inserted mixed.
  Store(a, MakeEntry(5, 5, 5, 0x90, 20));
  Store(a, MakeEntry(4, 5, 5, 0x10, 10));
  Store(a, MakeEntry(4, 4, 9, 0x90, 1));
  Store(a, MakeEntry(4, 5, 5, 0x10, 11));
  Store(a, MakeEntry(3, 9, 9, 0x90, 0));
  Store(a, MakeEntry(4, 5, 5, 0x05, 3));
  Store(a, MakeEntry(4, 5, 5, 0x90, 21));
  Store(a, MakeEntry(4, 5, 5, 0x10, 12));
  Store(a, MakeEntry(4, 5, 4, 0x90, 2));

  auto ids = [&] {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < a.GetCount(); ++i) out.push_back(a.EntryAt(i)->levelNumber);
    return out;
  };
  // Length decides first, then width, height and signature. Id 0 leads with length 3 although it
  // is wider and higher than the rest, and id 20 comes last with length 5. The equal entries read
  // 12, 11, 10, the reverse of their insertion.
  ASSERT_EQ(ids(), (std::vector<int32_t>{0, 1, 2, 3, 12, 11, 10, 21, 20}));

  auto key = MakeEntry(4, 5, 5, 0x10, 13);
  key->normMan = 42;  // the man's square does not matter
  const LevelEntry* raw = key.get();
  uint32_t position = 99;
  void* slot = a.Find(&raw, &position, 0, 0, -1);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(a.EntryAt(4)->levelNumber, 12);

  Store(a, std::move(key), &position);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(ids(), (std::vector<int32_t>{0, 1, 2, 3, 13, 12, 11, 10, 21, 20}));
  EXPECT_NE(a.Find(&raw, &position, 0, 0, -1), nullptr);
  EXPECT_EQ(position, 4u);
  // The search compares contents, so this pointer check is what proves that the new entry, and not
  // an older equal one, is now the first of its run.
  EXPECT_EQ(a.EntryAt(position), raw);

  // Refused when asked to: nothing inserted, the position names the equal entry.
  auto refused = MakeEntry(4, 5, 5, 0x10, 14);
  const LevelEntry* refusedRaw = refused.get();
  EXPECT_EQ(a.Insert(&refusedRaw, &position, true), nullptr);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(a.GetCount(), 10u);

  // A missing entry: none, and the position of the first greater entry.
  auto missing = MakeEntry(4, 5, 5, 0x50, 15);
  const LevelEntry* missingRaw = missing.get();
  EXPECT_EQ(a.Find(&missingRaw, &position, 0, 0, -1), nullptr);
  // Four equal entries now fill positions 4 to 7, so the first entry greater than byte 0x50 is id
  // 21 at 8.
  EXPECT_EQ(position, 8u);
}

TEST(LevelArray, ManyInsertionsStaySorted) {
  CSortedLevelArray a(true);
  KeyLikeIndex(a);
  // A fixed scramble of 200 entries over few distinct keys, so runs of equals occur.
  for (int32_t i = 0; i < 200; ++i) {
    // 37 and 200 share no factor, so k takes each value from 0 to 199 once, in scrambled order.
    int32_t k = (i * 37) % 200;
    Store(a, MakeEntry(1 + k % 3, 1 + k % 4, 1 + k % 5, static_cast<uint8_t>(k * 29), i));
  }
  ASSERT_EQ(a.GetCount(), 200u);
  for (uint32_t i = 1; i < a.GetCount(); ++i) {
    ASSERT_LE(CompareEntries(*a.EntryAt(i - 1), *a.EntryAt(i)), 0) << "at " << i;
  }
  for (uint32_t i = 0; i < a.GetCount(); ++i) {
    const LevelEntry* raw = a.EntryAt(i);
    uint32_t position = 99;
    ASSERT_NE(a.Find(&raw, &position, 0, 0, -1), nullptr);
    // Find may answer with an earlier equal entry, but not a later one. Together with the check
    // that the entry before it is strictly smaller, this proves that the result is the leftmost
    // match.
    EXPECT_LE(position, i);
    EXPECT_EQ(CompareEntries(*a.EntryAt(position), *raw), 0);
    if (position > 0) {
      EXPECT_LT(CompareEntries(*a.EntryAt(position - 1), *raw), 0);
    }
  }
}

// A list without a key cannot have the pointer copied in by Insert. The caller gets an empty slot
// and must store the pointer itself. The first Insert that passes a key pointer in this state sets
// kNoKeyCopy for good.
TEST(LevelArray, ListWithoutKeyGetsZeroedSlotsAndLatchesNoKeyCopy) {
  CSortedLevelArray list(false);
  list.SetSorted(false);
  auto e = MakeEntry(3, 4, 4, 1, 1);
  LevelEntry* raw = e.get();

  // Without a key pointer nothing is latched.
  ASSERT_NE(list.Insert(nullptr), nullptr);
  EXPECT_FALSE(list.flags & CKeyedArray::kNoKeyCopy);

  uint32_t position = 99;
  void* slot = list.Insert(&raw, &position);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(position, 1u);
  EXPECT_EQ(slot, list.GetAt(1));
  EXPECT_EQ(list.EntryAt(1), nullptr);  // the pointer is the caller's to store
  EXPECT_TRUE(list.flags & CKeyedArray::kNoKeyCopy);

  // The latch holds even once a key is set.
  list.SetKey(0, sizeof(LevelEntry*), -1);
  ASSERT_NE(list.Insert(&raw), nullptr);
  EXPECT_EQ(list.EntryAt(2), nullptr);
}

// With the key set before the first insertion, Insert copies the pointers even though the list is
// unsorted, so the caller has nothing to store.
TEST(LevelArray, KeyedUnsortedListAppendsInCallOrder) {
  CSortedLevelArray list(false);
  list.SetKey(0, sizeof(LevelEntry*), -1);
  list.SetSorted(false);
  auto big = MakeEntry(9, 1, 1, 0, 1);
  auto small = MakeEntry(1, 1, 1, 0, 2);
  auto equalToBig = MakeEntry(9, 1, 1, 0, 3);
  for (LevelEntry* raw : {big.get(), small.get(), equalToBig.get()}) {
    ASSERT_NE(list.Insert(&raw), nullptr);
  }
  EXPECT_EQ(list.EntryAt(0), big.get());
  EXPECT_EQ(list.EntryAt(1), small.get());
  EXPECT_EQ(list.EntryAt(2), equalToBig.get());
  const LevelEntry* key = equalToBig.get();
  uint32_t position = 99;
  // The search is by entry contents: the key is the third pointer, but the first entry has equal
  // contents and is returned.
  EXPECT_EQ(list.Find(&key, &position), list.GetAt(0));
  EXPECT_EQ(position, 0u);
}

// Run under the sanitizers, this catches an owning array that leaks its entries and a
// list that deletes entries it only refers to.
TEST(LevelArray, OwningArrayDeletesItsEntriesAndNoOthers) {
  auto loose = MakeEntry(5, 1, 1, 0, 9);
  {
    // The index owns the three entries and the list refers to the same ones. The list is declared
    // later and so destroyed first, while the entries still exist.
    CSortedLevelArray index(true);
    KeyLikeIndex(index);
    CSortedLevelArray list(false);
    list.SetSorted(false);
    for (int32_t length : {2, 3, 1}) {
      auto e = MakeEntry(length, 1, 1, 0, length);
      LevelEntry* raw = e.get();
      void* slot = list.Insert(nullptr);
      ASSERT_NE(slot, nullptr);
      // The list has no key, so the pointer is written into the returned slot by hand.
      std::memcpy(slot, &raw, sizeof raw);
      Store(index, std::move(e));
    }
    ASSERT_NE(index.Insert(nullptr), nullptr);  // an empty slot is skipped
    LevelEntry* raw = loose.get();
    std::memcpy(list.Insert(nullptr), &raw, sizeof raw);
    EXPECT_EQ(list.EntryAt(3), loose.get());
  }
  // Only the list referred to this entry, so it must still be readable after both arrays are gone.
  EXPECT_EQ(loose->levelNumber, 9);
}

}  // namespace
