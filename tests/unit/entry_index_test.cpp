// The stores: what they keep of an entry, and the order in which they hand out equal
// entries, through growth of the hash table and of the arenas.
#include "search/entry_index.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// An entry over caller-held signature bytes.
LevelEntry EntryOf(const std::vector<uint8_t>& bytes, int32_t width, int32_t height, int32_t id,
                   const std::string* name = nullptr) {
  LevelEntry e;
  e.key.signature = bytes.data();
  e.key.length = static_cast<int32_t>(bytes.size());
  e.key.width = width;
  e.key.height = height;
  e.levelNumber = id;
  e.fileName = name;
  return e;
}

TEST(EntryPool, CopiesOutliveTheirSourcesAndShareFileNames) {
  EntryPool pool;
  std::vector<LevelEntry*> stored;
  std::vector<std::vector<uint8_t>> expected;
  // Many entries, across entry blocks and byte blocks, from blocks of their own and from
  // huge blocks, with signatures larger than the byte block in use (one larger than any
  // byte block); names change every 100 entries.
  constexpr int32_t kEntries = 40000;
  for (int32_t i = 0; i < kEntries; ++i) {
    const size_t length = i == 1234  ? (size_t{3} << 20)
                          : i == 7     ? (size_t{200} << 10)
                          : i == 30000 ? (size_t{300} << 10)
                                       : 1 + i % 40;
    std::vector<uint8_t> bytes(length);
    for (size_t k = 0; k < length; ++k) bytes[k] = static_cast<uint8_t>(i * 7 + k);
    const std::string name = "file" + std::to_string(i / 100) + ".txt";
    stored.push_back(pool.Add(EntryOf(bytes, 3, 4, i, i % 3 == 2 ? nullptr : &name)));
    expected.push_back(std::move(bytes));
  }  // every source signature and name is gone here
  ASSERT_EQ(pool.Count(), static_cast<uint32_t>(kEntries));
  for (int32_t i = 0; i < kEntries; ++i) {
    const LevelEntry& e = *stored[static_cast<size_t>(i)];
    ASSERT_EQ(&pool.At(static_cast<uint32_t>(i)), &e);
    ASSERT_EQ(e.levelNumber, i);
    ASSERT_EQ(std::vector<uint8_t>(e.key.signature, e.key.signature + e.key.length),
              expected[static_cast<size_t>(i)])
        << "entry " << i;
    if (i % 3 == 2) {
      EXPECT_EQ(e.fileName, nullptr);
      continue;
    }
    ASSERT_NE(e.fileName, nullptr);
    EXPECT_EQ(*e.fileName, "file" + std::to_string(i / 100) + ".txt");
    if (i % 100 != 0 && (i - 1) % 3 != 2) {
      EXPECT_EQ(e.fileName, stored[static_cast<size_t>(i - 1)]->fileName);  // one string
    }
  }
}

// Both forms hand out the entries equal to a key newest first, whatever else is stored,
// also after the hash table has grown many times.
TEST(EntryIndex, EqualEntriesComeNewestFirstInBothForms) {
  std::vector<std::vector<uint8_t>> keys;
  for (int k = 0; k < 3000; ++k) {
    keys.push_back({static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), 0x5A});
  }
  keys.push_back({});  // the empty signature is a key like any other
  for (EntryIndexForm form : {EntryIndexForm::kHashed, EntryIndexForm::kSorted}) {
    SCOPED_TRACE(form == EntryIndexForm::kHashed ? "hashed" : "sorted");
    std::unique_ptr<EntryIndex> index = form == EntryIndexForm::kHashed
                                            ? std::unique_ptr<EntryIndex>(new HashedEntryIndex)
                                            : std::unique_ptr<EntryIndex>(new SortedEntryIndex);
    // key number (and size) -> ids, oldest first
    std::map<std::pair<size_t, int32_t>, std::vector<int32_t>> inserted;
    int32_t id = 0;
    for (int round = 0; round < 3; ++round) {
      for (size_t k = 0; k < keys.size(); k += 1 + round) {
        // The same bytes at another width are another key.
        const int32_t width = 5 + static_cast<int32_t>(k % 2) * round;
        LevelEntry* stored = index->Insert(EntryOf(keys[k], width, 5, ++id));
        ASSERT_EQ(stored->levelNumber, id);
        inserted[{k, width}].push_back(id);
      }
    }
    ASSERT_EQ(index->Count(), id);
    for (const auto& [key, ids] : inserted) {
      LevelEntry probe = EntryOf(keys[key.first], key.second, 5, 0);
      probe.key.man = 17;  // plays no part
      EntryIndex::Cursor cursor;
      std::vector<int32_t> found;
      for (LevelEntry* e = index->First(probe, cursor); e; e = index->Next(probe, cursor)) {
        found.push_back(e->levelNumber);
      }
      ASSERT_EQ(found, std::vector<int32_t>(ids.rbegin(), ids.rend()))
          << "key " << key.first << " width " << key.second;
    }
    const std::vector<uint8_t> absent{1, 2, 3, 4};
    EntryIndex::Cursor cursor;
    EXPECT_EQ(index->First(EntryOf(absent, 5, 5, 0), cursor), nullptr);
  }
}

}  // namespace
