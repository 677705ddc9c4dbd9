// The packed forms the variant search keeps per level: a level's squares, size, man,
// live rows and columns, bands and band places must read back as they were written,
// for narrow headers and wide ones (a side past 255), across blocks, and the profile
// worked out from the packed squares must be the one made from the grid, and so must the
// distance counted a word a row; a level's place in its file must read back from the
// differences the run keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "normalize/variant_form.h"
#include "search/variant_compare.h"
#include "search/variant_places.h"
#include "search/variant_store.h"
#include "search/variant_windows.h"

namespace {

VariantGrid RandomGrid(std::mt19937& rng, int32_t width, int32_t height, bool man) {
  VariantGrid g;
  g.width = width;
  g.height = height;
  g.cells.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (uint8_t& cell : g.cells) {
    cell = rng() % 3 == 0 ? uint8_t{kVariantWall} : static_cast<uint8_t>(rng() % 4);
  }
  // A wall row and column, so that the live counts are not the sizes.
  if (height > 2) {
    for (int32_t c = 0; c < width; ++c) g.cells[static_cast<size_t>(c)] = kVariantWall;
  }
  if (width > 2) {
    for (int32_t r = 0; r < height; ++r) {
      g.cells[static_cast<size_t>(r) * static_cast<size_t>(width) +
              static_cast<size_t>(width - 1)] = kVariantWall;
    }
  }
  g.man = man ? static_cast<int32_t>(rng() % g.cells.size()) : -1;
  return g;
}

int32_t LiveRows(const VariantGrid& g) {
  int32_t n = 0;
  for (int32_t r = 0; r < g.height; ++r) {
    bool live = false;
    for (int32_t c = 0; c < g.width; ++c) live = live || g.At(r, c) != kVariantWall;
    n += live;
  }
  return n;
}

TEST(VariantStore, LevelsReadBackAsWritten) {
  // Odd and even widths, rows that straddle a byte, the fast profile's widest (15) and
  // the general one's (16 on), columns past 15 and 255 squares tall (the counts' cap),
  // sides past 255 (wide headers), and a level larger than a block.
  struct Size {
    int32_t width;
    int32_t height;
  };
  const std::vector<Size> sizes = {{1, 1},  {3, 2},   {7, 7},   {15, 4},  {16, 3},  {10, 20},
                                   {5, 31}, {3, 300}, {300, 2}, {40, 40}, {1, 600}, {1500, 1500}};
  constexpr int32_t kWindows = 4;
  std::mt19937 rng(5);
  VariantStore store(kWindows);
  std::vector<VariantGrid> grids;
  // Enough levels to fill several blocks.
  for (int round = 0; round < 40; ++round) {
    for (const Size& size : sizes) {
      if (size.width * size.height > 100000 && round > 0) continue;
      grids.push_back(RandomGrid(rng, size.width, size.height, round % 2 == 0));
      EXPECT_EQ(store.Add(grids.back()), grids.size() - 1);
    }
  }
  // Bands set on every level, with places as large as each side allows.
  for (uint32_t id = 0; id < grids.size(); ++id) {
    const VariantGrid& g = grids[id];
    int32_t tops[kWindows];
    int32_t lefts[kWindows];
    for (int32_t i = 0; i < kWindows; ++i) {
      tops[i] = (g.height - 1 - i + g.height) % g.height;
      lefts[i] = (g.width - 1 - 2 * i + 2 * g.width) % g.width;
    }
    store.SetBands(id, 3 + id % 2, static_cast<int32_t>(id % 2), tops, lefts, kWindows);
  }
  VariantGrid unpacked;
  for (uint32_t id = 0; id < grids.size(); ++id) {
    const VariantGrid& g = grids[id];
    SCOPED_TRACE(testing::Message() << "level " << id << ", " << g.width << " x " << g.height);
    const StoredLevel s = store.At(id);
    EXPECT_EQ(s.width, g.width);
    EXPECT_EQ(s.height, g.height);
    EXPECT_EQ(s.man, g.man);
    EXPECT_EQ(s.rows, LiveRows(g));
    EXPECT_EQ(s.columns, LiveRows(Orient(g, 4)));
    EXPECT_EQ(s.bands, static_cast<int32_t>(3 + id % 2));
    EXPECT_EQ(s.direction, static_cast<int32_t>(id % 2));
    for (int32_t i = 0; i < kWindows; ++i) {
      int32_t top = 0;
      int32_t left = 0;
      s.Place(i, top, left);
      EXPECT_EQ(top, (g.height - 1 - i + g.height) % g.height);
      EXPECT_EQ(left, (g.width - 1 - 2 * i + 2 * g.width) % g.width);
    }
    store.Unpack(id, unpacked);
    EXPECT_EQ(unpacked.width, g.width);
    EXPECT_EQ(unpacked.height, g.height);
    EXPECT_EQ(unpacked.man, g.man);
    EXPECT_EQ(unpacked.cells, g.cells);
    std::vector<uint8_t> made(static_cast<size_t>(g.height + g.width));
    std::vector<uint8_t> packed(made.size());
    Profile(g, made.data(), made.data() + g.height);
    VariantStore::ProfileOf(s, packed.data(), packed.data() + g.height);
    EXPECT_EQ(packed, made);
  }
}

TEST(VariantStore, DistanceByRowWordsIsTheSquaresDistance) {
  // Every offset where the two, side by side, are at most 16 squares wide, B in every
  // width the store reads a row of in one word (1 to 15) and stored after levels of odd
  // size (its rows straddling bytes); A up to 16 wide. Each count is checked against the
  // square by square one, exact up to the limit and past it once past, and the squares
  // that differ against those of the grids (A turned, its drawing's rows and columns).
  std::mt19937 rng(11);
  VariantStore store(2);
  std::vector<VariantGrid> bs;
  for (int32_t width = 1; width <= 15; ++width) {
    store.Add(RandomGrid(rng, 3, 3, false));
    bs.push_back(RandomGrid(rng, width, 1 + static_cast<int32_t>(rng() % 9), true));
    store.Add(bs.back());
  }
  std::vector<uint64_t> words;
  size_t checked = 0;
  for (uint32_t i = 0; i < bs.size(); ++i) {
    const StoredLevel s = store.At(2 * i + 1);
    for (int32_t widthA : {1, 4, 9, 16}) {
      // A close to B (a few squares changed) and unlike it, turned at random from a
      // level cropped at random.
      VariantGrid a = RandomGrid(rng, widthA, 1 + static_cast<int32_t>(rng() % 9), false);
      if (widthA == bs[i].width) {
        a = bs[i];
        a.man = -1;
        for (int32_t n = 0; n < 3; ++n) a.cells[rng() % a.cells.size()] = static_cast<uint8_t>(rng() % 5);
      }
      const int32_t o = static_cast<int32_t>(rng() % 8);
      // The orientation undone once more gives the level a turns from: o's inverse.
      int32_t undo = 0;
      while (Orient(Orient(a, undo), o).cells != a.cells || Orient(Orient(a, undo), o).width != a.width) ++undo;
      VariantForm form;
      form.grid = Orient(a, undo);
      form.cropLeft = static_cast<int32_t>(rng() % 3);
      form.cropTop = static_cast<int32_t>(rng() % 3);
      VariantStore::RowWords(a, words);
      ASSERT_EQ(words.size(), static_cast<size_t>(a.height));
      for (int32_t dy = -a.height - 1; dy <= s.height + 1; ++dy) {
        for (int32_t dx = -a.width - 1; dx <= s.width + 1; ++dx) {
          if (!VariantStore::DistanceFits(a.width, s, dx)) continue;
          SCOPED_TRACE(testing::Message() << "A " << a.width << " x " << a.height << ", B "
                                          << s.width << " x " << s.height << " at " << dy << ", " << dx);
          const int32_t exact = AlignmentDistance(a, bs[i], dy, dx, 1000);
          EXPECT_EQ(VariantStore::DistanceAt(words.data(), a.height, a.width, s, dy, dx, 1000), exact);
          for (int32_t most : {0, 2}) {
            const int32_t d = VariantStore::DistanceAt(words.data(), a.height, a.width, s, dy, dx, most);
            if (exact <= most) {
              EXPECT_EQ(d, exact);
            } else {
              EXPECT_GT(d, most);
            }
          }
          // The changed squares, read a word a row from the store, are those of the grids.
          const VariantAlignment alignment{o, dy, dx};
          EXPECT_EQ(ChangedSquares(form, words.data(), a.height, a.width, s, alignment),
                    ChangedSquares(form, a, bs[i], alignment));
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000u);
}

TEST(VariantPlaces, PlacesReadBackAcrossFilesAndMarks) {
  // Files with and without levels (numbers skipped), numbers starting again, lines far
  // apart and going back, crops of any sign, titles now and then; more than a few marks.
  std::mt19937 rng(9);
  VariantPlaces places;
  std::vector<VariantPlace> written;
  uint32_t file = 0;
  uint32_t titles = 0;
  int32_t number = 0;
  int32_t line = 1;
  for (int i = 0; i < 700; ++i) {
    if (rng() % 50 == 0) {
      file += 1 + rng() % 3;
      number = 0;
      line = rng() % 5 == 0 ? 1 : line;
    }
    VariantPlace p;
    p.file = file;
    p.number = number += 1 + static_cast<int32_t>(rng() % 2);
    p.firstLine = line + static_cast<int32_t>(rng() % 3 == 0 ? rng() % 100000 : rng() % 4);
    p.lastLine = p.firstLine + static_cast<int32_t>(rng() % 30);
    line = p.lastLine + 1;
    p.cropLeft = static_cast<int32_t>(rng() % 300) - 20;
    p.cropTop = static_cast<int32_t>(rng() % 70000);
    p.title = rng() % 3 == 0 ? ++titles : 0;
    places.Add(p.file, p.number, p.firstLine, p.lastLine, p.cropLeft, p.cropTop, p.title != 0);
    written.push_back(p);
  }
  places.ShrinkToFit();
  ASSERT_EQ(places.Count(), written.size());
  uint32_t fileStart = 0;
  for (uint32_t id = 0; id < written.size(); ++id) {
    const VariantPlace& p = written[id];
    if (id > 0 && written[id - 1].file != p.file) fileStart = id;
    const VariantPlace q = places.At(id);
    EXPECT_EQ(q.file, p.file) << id;
    EXPECT_EQ(q.number, p.number) << id;
    EXPECT_EQ(q.firstLine, p.firstLine) << id;
    EXPECT_EQ(q.lastLine, p.lastLine) << id;
    EXPECT_EQ(q.cropLeft, p.cropLeft) << id;
    EXPECT_EQ(q.cropTop, p.cropTop) << id;
    EXPECT_EQ(q.title, p.title) << id;
    EXPECT_EQ(places.FileOf(id), p.file) << id;
    EXPECT_EQ(places.FileStart(id), fileStart) << id;
  }
}

}  // namespace
