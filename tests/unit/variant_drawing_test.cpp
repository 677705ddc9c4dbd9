// The drawings of a pair of variants on the page: the earlier level turned and moved onto
// the later one as the search aligned them, and the changed squares outlined.
#include "report/variant_drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "levels/level.h"
#include "normalize/normalize.h"
#include "normalize/variant_form.h"
#include "search/prepare.h"
#include "search/variant_search.h"

namespace {

using Rows = std::vector<std::string>;

std::unique_ptr<CLevel> Parsed(Rows rows) { return BuildLevel(rows, 1); }

// The pairs VariantSearch finds between b (read first) and a, both in one named file.
VariantResults PairsOf(const Rows& b, const Rows& a, int k) {
  RunOptions options;
  options.variants = k;
  VariantSearch search(options);
  search.PhaseStarted(ScanPhase::kCheck);
  const std::string path = "pack.txt";
  const std::vector<std::unique_ptr<CLevel>> none;
  search.FileStarted({path, 2, nullptr, {}, none});
  int32_t number = 0;
  for (const Rows* rows : {&b, &a}) {
    std::unique_ptr<CLevel> level = Parsed(*rows);
    const CanonicalForm canonical = StripAndNormalize(*level, FormModes(), ManChoice::kWithMan);
    LevelEntry entry = MakeEntry(*level, canonical);
    const VariantForm form = MakeVariantForm(canonical, 0);
    std::vector<uint8_t> bytes;
    PackedVariant packed;
    VariantStore::Pack(form.grid, VariantIndex::Layout(k), bytes, packed);
    packed.bytes = bytes.data();
    packed.cropLeft = form.cropLeft;
    packed.cropTop = form.cropTop;
    search.LevelDone(
        {*level, ++number, LevelStatus::kUnique, LevelProblem::kNone, &entry, {}, nullptr, &packed});
  }
  search.FileDone();
  return search.FindPairs();
}

// The square of a grid at (row, column) of the later level's drawing (from 1), for a grid
// whose top left square lies at origin; outside the grid it is outside.
uint8_t SquareAt(const TileGrid& grid, int32_t originRow, int32_t originColumn, int32_t row,
                 int32_t column) {
  const int32_t r = row - originRow;
  const int32_t c = column - originColumn;
  if (r < 0 || c < 0 || r >= grid.height || c >= grid.width) return kSquareOutside;
  return grid.At(r, c);
}

const Rows kRoom{
    "#########", "#   #   #", "# $   . #", "#   @   #", "# .   $ #", "#   #   #", "#########",
};

Rows Edit(Rows rows, std::vector<std::tuple<int, int, char>> edits) {
  for (auto [r, c, ch] : edits) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = ch;
  return rows;
}

Rows TurnRight(const Rows& rows) {
  Rows out(rows[0].size(), std::string(rows.size(), ' '));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) out[c][rows.size() - 1 - r] = rows[r][c];
  }
  return out;
}

Rows Mirror(Rows rows) {
  for (std::string& row : rows) row.assign(row.rbegin(), row.rend());
  return rows;
}

// Each case: B and A drawn differently (turned, mirrored, with a closed room the cleaning
// walls, so that the forms' crops differ from the drawings'). Over A's form, B turned to
// match shows A's squares but at the changed squares, and the man where A has him.
TEST(VariantDrawing, TheEarlierLevelTurnedToMatchShowsTheLaterOneButForTheChanges) {
  const Rows added = Edit(kRoom, {{3, 2, '$'}, {1, 6, '.'}});
  Rows walledOff;  // kRoom beside a closed empty room: cleaned to wall, so cropped away
  for (const std::string& row : kRoom) walledOff.push_back("####" + row);
  walledOff[2][1] = walledOff[2][2] = ' ';
  struct Case {
    const char* name;
    Rows b;
    Rows a;
    size_t changes;
  };
  const Case cases[] = {
      {"same orientation", kRoom, added, 2},
      {"B mirrored", Mirror(kRoom), added, 2},
      {"B turned a quarter", TurnRight(kRoom), added, 2},
      {"A turned a quarter", kRoom, TurnRight(added), 2},
      {"B turned, with a closed room", TurnRight(walledOff), added, 2},
      {"A with a closed room, B mirrored", Mirror(kRoom), Edit(walledOff, {{3, 6, '#'}}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VariantResults results = PairsOf(c.b, c.a, 2);
    ASSERT_EQ(results.pairs.size(), 1u);
    const VariantRecord& pair = results.pairs[0];
    ASSERT_EQ(pair.changes.size(), c.changes);
    const TileGrid a = DrawnGrid(*Parsed(c.a));
    int32_t originRow = 0;
    int32_t originColumn = 0;
    const TileGrid b = TurnToA(DrawnGrid(*Parsed(c.b)), pair.placement, originRow, originColumn);
    ASSERT_GT(b.width, 0);
    // Over A's form: a closed room of A's drawing is wall to the search.
    const VariantPlacement& p = pair.placement;
    for (int32_t row = p.aCropTop; row < p.aCropTop + p.aHeight; ++row) {
      for (int32_t column = p.aCropLeft; column < p.aCropLeft + p.aWidth; ++column) {
        bool changed = false;
        for (const VariantChange& change : pair.changes) {
          changed = changed || (change.row == row && change.col == column);
        }
        const uint8_t inA = SquareAt(a, 1, 1, row, column);
        const uint8_t inB = SquareAt(b, originRow, originColumn, row, column);
        // Walls and the outside beyond them are alike to the search.
        const bool open = (inA & kSquareKind) == kSquareFloor;
        EXPECT_EQ(inA == inB || (!open && (inB & kSquareKind) != kSquareFloor), !changed)
            << "row " << row << " column " << column;
      }
    }
    ASSERT_GE(b.man, 0);
    EXPECT_EQ(b.man / b.width + originRow, a.man / a.width + 1);
    EXPECT_EQ(b.man % b.width + originColumn, a.man % a.width + 1);
  }
}

TEST(VariantDrawing, OutlinesLieOnTheChangedSquaresAlsoBeforeTheDrawingsFirstSquare) {
  const std::vector<VariantChange> changes{{3, 5, kVariantBox, kVariantFloor},
                                           {1, 1, kVariantFloor, kVariantWall}};
  std::string out;
  AppendChangeOutlines(out, changes, 2, 3);
  EXPECT_EQ(out,
            "<rect class=\"v\" x=\"2.08\" y=\"1.08\" width=\".84\" height=\".84\"/>"
            "<rect class=\"v\" x=\"-1.92\" y=\"-0.92\" width=\".84\" height=\".84\"/>");
}

}  // namespace
