// The flip-free keys of the variant index: a window's or a pair's key and place in a
// flipped grid, worked out from the unflipped grid, must be what cutting the flipped grid
// itself gives, or a query would miss the entries of flipped levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "normalize/variant_form.h"
#include "search/variant_windows.h"

namespace {

// A random grid, walls likely, so that rows are cut short, ragged or all wall.
VariantGrid RandomGrid(std::mt19937& rng) {
  VariantGrid g;
  g.width = 1 + static_cast<int32_t>(rng() % 9);
  g.height = 1 + static_cast<int32_t>(rng() % 9);
  g.cells.resize(static_cast<size_t>(g.width * g.height));
  for (uint8_t& cell : g.cells) {
    cell = rng() % 3 == 0 ? kVariantWall : static_cast<uint8_t>(rng() % 4);
  }
  return g;
}

TEST(VariantWindows, FlippedKeysAndPlacesAreThoseOfTheFlippedGrid) {
  std::mt19937 rng(11);
  size_t pairsSeen = 0;
  for (int round = 0; round < 400; ++round) {
    const VariantGrid g = RandomGrid(rng);
    RowSpans spans;
    spans.Measure(g, true);
    for (int32_t h = 1; h <= g.height; ++h) {
      Windows w;
      w.Cut(g, spans, h);
      w.FlipKeys(spans);
      for (int32_t f = 0; f < kFlips; ++f) {
        const VariantGrid flipped = Orient(g, f);
        RowSpans flippedSpans;
        flippedSpans.Measure(flipped);
        Windows fw;
        fw.Cut(flipped, flippedSpans, h);
        const size_t places = w.at.size();
        ASSERT_EQ(fw.at.size(), places);
        for (size_t p = 0; p < places; ++p) {
          // Rows reversed: the window from top p stands from top places - 1 - p.
          const size_t fp = (f & 1) != 0 ? places - 1 - p : p;
          ASSERT_EQ(fw.at[fp].height, w.at[p].height);
          if (w.at[p].height == 0) continue;
          EXPECT_EQ(w.flips[kFlips * p + static_cast<size_t>(f)], fw.keys[fp]);
          int32_t top = 0, left = 0;
          FlippedPlace(w, p, p, f, g.width, g.height, h, top, left);
          EXPECT_EQ(top, fw.at[fp].top);
          EXPECT_EQ(left, fw.at[fp].left);
          for (size_t q = p + static_cast<size_t>(h); q < places; ++q) {
            if (w.at[q].height == 0) continue;
            const size_t fq = (f & 1) != 0 ? places - 1 - q : q;
            const size_t upper = std::min(fp, fq);
            const size_t lower = std::max(fp, fq);
            EXPECT_EQ(FlippedPairKey(w, p, q, f), PairKeyOf(fw, upper, lower));
            FlippedPlace(w, p, q, f, g.width, g.height, h, top, left);
            EXPECT_EQ(top, fw.at[upper].top);
            EXPECT_EQ(left, fw.at[upper].left);
            ++pairsSeen;
          }
        }
      }
    }
  }
  EXPECT_GT(pairsSeen, 1000u);
}

// A window that is its own mirror image has the same key under that flip, so a query
// must try every flip with the smallest key; one that is not keeps distinct keys.
TEST(VariantWindows, MirrorImagesShareTheirKeysOnlyWhenSymmetric) {
  VariantGrid g;
  g.width = 3;
  g.height = 2;
  g.cells = {kVariantFloor, kVariantBox, kVariantFloor,  // symmetric row
             kVariantTarget, kVariantFloor, kVariantWall};
  RowSpans spans;
  spans.Measure(g, true);
  Windows w;
  w.Cut(g, spans, 1);
  w.FlipKeys(spans);
  EXPECT_EQ(w.flips[0], w.flips[2]);                    // top row, columns reversed
  EXPECT_NE(w.flips[kFlips + 0], w.flips[kFlips + 2]);  // bottom row is not symmetric
  EXPECT_EQ(w.flips[kFlips + 0], w.flips[kFlips + 1]);  // one row: order does not matter
}

}  // namespace
