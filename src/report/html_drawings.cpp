/*
 * Turns each planned drawing into shape text with its size in squares, or into a note. The
 * drawings are visited file by file, so that one read-back serves all those of a file, and each
 * level is looked up again by number and lines. Its squares become a TileGrid, as drawn, turned to
 * face its pair, or in canonical form, and the grid becomes shapes. The results go back into the
 * plan's own entries, whose positions do not change.
 */
#include "report/html_drawings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "levels/level.h"
#include "report/level_drawing.h"
#include "report/read_back.h"
#include "report/variant_drawing.h"

namespace {

// Width and height count two more than the squares shown: a level stored as 22 x 18 reads as 20 x
// 16.
std::string SizeNote(const CLevel& level) {
  return "too large to draw (" + std::to_string(level.width - 2) + " x " +
         std::to_string(level.height - 2) + " squares)";
}

}  // namespace

void MakeDrawings(const PageModel& model, DrawingPlan& plan) {
  const size_t byteBudget = plan.bytes();
  std::vector<Drawing>& drawings = plan.drawings();
  std::vector<int32_t> order(drawings.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  // Only the indexes are sorted, since other code finds drawings by their position in the plan.
  // The stable sort keeps plan order within a file, which also settles who gets the byte budget
  // first.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return drawings[static_cast<size_t>(a)].level.file <
           drawings[static_cast<size_t>(b)].level.file;
  });
  size_t used = 0;
  std::string shapes;
  ReadBack back;
  // No drawing that passes the range check below has file -1, so the first one always causes a
  // read.
  int32_t backFile = -1;
  for (int32_t id : order) {
    Drawing& d = drawings[static_cast<size_t>(id)];
    if (d.level.file < 0 || d.level.file >= static_cast<int32_t>(model.files.size())) {
      d.note = "not drawn: the level is not known";
      continue;
    }
    if (d.level.file != backFile) {
      const PageFile& file = model.files[static_cast<size_t>(d.level.file)];
      back = ReadFileBack(file.path, file.digest);
      backFile = d.level.file;
    }
    const CLevel* level = back.Level(d.level.number, d.level.firstLine, d.level.lastLine);
    if (!level) {
      d.note = back.state == ReadBackState::kSame
                   ? std::string("not drawn: the level is no longer in its file")
                   : std::string("not drawn: ") + ReadBackNote(back.state);
      continue;
    }
    const bool variant =
        d.kind == DrawingKind::kVariantLater || d.kind == DrawingKind::kVariantEarlier;
    // Set before the size check, so a level too large to draw still has its title for the caption.
    if (d.kind == DrawingKind::kDrawn || variant) d.title = PageTitle(level->title);
    // Widened to 64 bits before the multiplication, so that a huge level cannot overflow the
    // product and pass as small.
    if (int64_t{level->width - 2} * (level->height - 2) > kMaxDrawnSquares) {
      d.note = SizeNote(*level);
      continue;
    }
    TileGrid grid;
    if (d.kind == DrawingKind::kDrawn) {
      grid = DrawnGrid(*level);
      MarkProblemSquares(grid, *level);
    } else if (variant) {
      // The pair's changes are outlined; the level's problems are not ringed here.
      grid = DrawnGrid(*level);
      if (d.kind == DrawingKind::kVariantEarlier) {
        const PageVariant& pair = model.variants[static_cast<size_t>(d.variant)];
        grid = TurnToA(grid, pair.placement, d.originRow, d.originColumn);
      }
    } else {
      // A separate level with just these fields; the one in back may be looked up again for
      // another drawing of the file.
      CLevel copy;
      copy.width = level->width;
      copy.height = level->height;
      copy.manPos = level->manPos;
      copy.cells = level->cells;
      copy.levelNumber = level->levelNumber;
      copy.firstLine = level->firstLine;
      copy.lastLine = level->lastLine;
      grid = CanonicalGrid(copy, model.stripMode, model.checkMode,
                           d.kind == DrawingKind::kCanonicalWithoutMan);
    }
    shapes.clear();
    if (!AppendTileShapes(shapes, grid)) {
      d.note = grid.width > 0 ? SizeNote(*level) : "not drawn: no canonical form";
      continue;
    }
    if (variant) {
      AppendChangeOutlines(shapes, model.variants[static_cast<size_t>(d.variant)].changes,
                           d.originRow, d.originColumn);
    }
    // A drawing that does not fit is passed over, but the loop goes on, as a smaller one may still
    // fit: with a budget of 1000 and 900 used, 150 bytes get the note and a later 80 are kept.
    if (used + shapes.size() > byteBudget) {
      d.note = "not drawn: the page holds no more drawings";
      continue;
    }
    used += shapes.size();
    d.shapes = shapes;
    d.width = grid.width;
    d.height = grid.height;
  }
}
