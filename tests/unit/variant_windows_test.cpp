// The flip-free keys of the variant index: a window's or a pair's key and place in a
// flipped grid, worked out from the unflipped grid, must be what cutting the flipped grid
// itself gives, or a query would miss the entries of flipped levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "normalize/variant_form.h"
#include "search/variant_compare.h"
#include "search/variant_windows.h"

namespace {

// A random grid, walls likely, so that rows are cut short, ragged or all wall.
VariantGrid RandomGrid(std::mt19937& rng) {
  VariantGrid g;
  g.width = 1 + static_cast<int32_t>(rng() % 9);
  g.height = 1 + static_cast<int32_t>(rng() % 9);
  g.cells.resize(static_cast<size_t>(g.width * g.height));
  for (uint8_t& cell : g.cells) {
    cell = rng() % 3 == 0 ? uint8_t{kVariantWall} : static_cast<uint8_t>(rng() % 4);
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

// The sketches turn an entry away before its level is read: at every alignment of every
// orientation, the alignment's distance must pass the sketches' test, or a pair would be
// lost. Pairs of edited copies (small distances, the interesting ones) and of open grids
// whose rows pass the sketch's caps of 15 a line and 127 in all.
TEST(VariantWindows, SketchesPassEveryAlignmentAtItsDistance) {
  std::mt19937 rng(23);
  size_t tight = 0;    // alignments whose distance is just what the sketches allow
  size_t refused = 0;  // alignments the sketches turn away at a limit below the distance
  for (int round = 0; round < 300; ++round) {
    VariantGrid a = RandomGrid(rng);
    if (round % 3 == 0) {  // large and open: past the caps
      a.width = 14 + static_cast<int32_t>(rng() % 8);
      a.height = 8 + static_cast<int32_t>(rng() % 6);
      a.cells.assign(static_cast<size_t>(a.width * a.height), kVariantFloor);
      for (uint8_t& cell : a.cells) {
        if (rng() % 10 == 0) cell = kVariantWall;
      }
    }
    VariantGrid b = Orient(a, static_cast<int32_t>(rng() % 8));
    for (int edits = static_cast<int>(rng() % 4); edits > 0; --edits) {
      b.cells[rng() % b.cells.size()] = static_cast<uint8_t>(rng() % 5);
    }
    const CountSketch sa = SketchOf(a);
    const CountSketch sb = SketchOf(b);
    for (int32_t o = 0; o < 8; ++o) {
      const VariantGrid turned = Orient(a, o);
      for (int32_t dy = -turned.height; dy <= b.height; ++dy) {
        for (int32_t dx = -turned.width; dx <= b.width; ++dx) {
          const int32_t d = AlignmentDistance(turned, b, dy, dx, 1 << 20);
          ASSERT_TRUE(SketchesWithin(sa, sb, (o & 4) != 0, d))
              << "round " << round << " orientation " << o << " at " << dy << "," << dx;
          if (d > 0 && !SketchesWithin(sa, sb, (o & 4) != 0, d - 1)) ++tight;
          if (!SketchesWithin(sa, sb, (o & 4) != 0, 2)) ++refused;
        }
      }
    }
  }
  // The test is not idle: the bound is reached, and it refuses alignments.
  EXPECT_GT(tight, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
