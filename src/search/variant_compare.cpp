/*
 * Measures and describes how a turned grid A differs from a grid B laid over it, with squares
 * outside either grid read as wall. AlignmentDistance gives a bare count that stops early, while
 * the ChangedSquares overloads list the squares themselves and map them back from the turned A to
 * A's own drawing. VariantLabels then reduces such a list to three tallies and runs them through a
 * table of rules to get phrases. B's square is found by adding (dy, dx) to the turned A's, so a
 * grid or rows passed as already turned must match the alignment's orientation.
 */
#include "search/variant_compare.h"

#include <algorithm>

#include "platform/thread_scratch.h"

namespace {

// The bounds are tested before At, so a caller may walk the union of two grids and ask for
// negative or too large squares.
inline uint8_t SquareOr(const VariantGrid& g, int32_t r, int32_t c) {
  if (r < 0 || c < 0 || r >= g.height || c >= g.width) return kVariantWall;
  return g.At(r, c);
}

bool IsWall(uint8_t s) { return s == kVariantWall; }
bool HasBox(uint8_t s) { return s == kVariantBox || s == kVariantBoxOnTarget; }
bool HasTarget(uint8_t s) { return s == kVariantTarget || s == kVariantBoxOnTarget; }

// Counts of one kind of change, as A differs from B.
struct Tally {
  int32_t gained = 0;  // squares where A has it and B has not
  int32_t lost = 0;    // squares where B has it and A has not
  // Pairs gains with losses: gained 3 and lost 1 make 1 moved, and Net gives the 2 left over.
  int32_t Moved() const { return std::min(gained, lost); }
  int32_t Net() const { return gained - lost; }
};

// One label rule: the count it reads from the tallies, and its words for one and for
// more (a '%' stands for the number).
struct LabelRule {
  int32_t (*count)(const Tally& walls, const Tally& boxes, const Tally& targets);
  const char* one;
  // Must hold a '%', which VariantLabels looks up and replaces.
  const char* many;
};

// Divides the first six rules into two that name boxes and targets together and four that name
// them apart, so that no net change is told twice. Nets of +2 boxes and +1 target give "2 more
// boxes" and "one more target"; +2 and +2 give only "2 more boxes and targets".
bool BalancedNet(const Tally& boxes, const Tally& targets) { return boxes.Net() == targets.Net(); }

constexpr LabelRule kLabelRules[] = {
    {[](const Tally&, const Tally& b, const Tally& t) {
       return BalancedNet(b, t) && b.Net() > 0 ? b.Net() : 0;
     },
     "one more box and target", "% more boxes and targets"},
    {[](const Tally&, const Tally& b, const Tally& t) {
       // Negated because a label needs a positive count: a net of -2 gives 2.
       return BalancedNet(b, t) && b.Net() < 0 ? -b.Net() : 0;
     },
     "one box and target removed", "% boxes and targets removed"},
    {[](const Tally&, const Tally& b, const Tally& t) {
       return !BalancedNet(b, t) && b.Net() > 0 ? b.Net() : 0;
     },
     "one more box", "% more boxes"},
    {[](const Tally&, const Tally& b, const Tally& t) {
       return !BalancedNet(b, t) && b.Net() < 0 ? -b.Net() : 0;
     },
     "one box removed", "% boxes removed"},
    {[](const Tally&, const Tally& b, const Tally& t) {
       return !BalancedNet(b, t) && t.Net() > 0 ? t.Net() : 0;
     },
     "one more target", "% more targets"},
    {[](const Tally&, const Tally& b, const Tally& t) {
       return !BalancedNet(b, t) && t.Net() < 0 ? -t.Net() : 0;
     },
     "one target removed", "% targets removed"},
    {[](const Tally&, const Tally& b, const Tally&) { return b.Moved(); }, "a box moved",
     "% boxes moved"},
    {[](const Tally&, const Tally&, const Tally& t) { return t.Moved(); }, "a target moved",
     "% targets moved"},
    {[](const Tally& w, const Tally&, const Tally&) { return w.Moved(); }, "a wall moved",
     "% walls moved"},
    {[](const Tally& w, const Tally&, const Tally&) { return w.gained - w.Moved(); },
     "a square walled", "% squares walled"},
    {[](const Tally& w, const Tally&, const Tally&) { return w.lost - w.Moved(); }, "a wall opened",
     "% walls opened"},
};

}  // namespace

int32_t AlignmentDistance(const VariantGrid& a, const VariantGrid& b, int32_t dy, int32_t dx,
                          int32_t limit) {
  // The union of A's rows and B's, in A's coordinates.
  const int32_t top = std::min(0, -dy);
  // With A 5 rows high, B 6 and dy 2, the rows run from -2 to 4.
  const int32_t bottom = std::max(a.height, b.height - dy);
  int32_t count = 0;
  for (int32_t r = top; r < bottom; ++r) {
    const bool rowA = r >= 0 && r < a.height;
    const int32_t rb = r + dy;
    const bool rowB = rb >= 0 && rb < b.height;
    // When the grids lie apart, a row between them belongs to neither and adds nothing.
    if (rowA && rowB) {
      const uint8_t* pa = a.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(a.width);
      const uint8_t* pb = b.cells.data() + static_cast<size_t>(rb) * static_cast<size_t>(b.width);
      // Columns where both have a square, then the rest of each row against wall.
      const int32_t from = std::max(0, -dx);
      // The outer max keeps the range empty, not reversed, when no column is shared: widths 5 and
      // 4 at dx -6 give from 6 and to 6, and the loops below then count the non-wall squares of
      // both whole rows.
      const int32_t to = std::max(from, std::min(a.width, b.width - dx));
      for (int32_t c = from; c < to; ++c) count += pa[c] != pb[c + dx];
      // from can pass A's right edge, hence the cap at a.width.
      for (int32_t c = 0; c < std::min(from, a.width); ++c) count += pa[c] != kVariantWall;
      for (int32_t c = to; c < a.width; ++c) count += pa[c] != kVariantWall;
      // Skips B's columns inside the shared range, which were already compared and would count
      // twice.
      for (int32_t cb = 0; cb < b.width; ++cb) {
        const int32_t c = cb - dx;
        if (c < from || c >= to) count += pb[cb] != kVariantWall;
      }
    } else if (rowA) {
      const uint8_t* pa = a.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(a.width);
      for (int32_t c = 0; c < a.width; ++c) count += pa[c] != kVariantWall;
    } else if (rowB) {
      const uint8_t* pb = b.cells.data() + static_cast<size_t>(rb) * static_cast<size_t>(b.width);
      for (int32_t c = 0; c < b.width; ++c) count += pb[c] != kVariantWall;
    }
    // Tested after each full row. A count equal to the limit is still returned exactly, so a
    // caller passing its best distance so far can tell a tie from a worse alignment.
    if (count > limit) return limit + 1;
  }
  return count;
}

bool RegionsOverlap(const VariantGrid& a, const std::vector<uint8_t>& regionA, const VariantGrid& b,
                    const std::vector<uint8_t>& regionB, int32_t dy, int32_t dx) {
  // Only the rectangle both grids cover is walked, which keeps both indexes in range; if it is
  // empty the answer is false.
  for (int32_t r = std::max(0, -dy); r < std::min(a.height, b.height - dy); ++r) {
    for (int32_t c = std::max(0, -dx); c < std::min(a.width, b.width - dx); ++c) {
      if (regionA[static_cast<size_t>(r) * static_cast<size_t>(a.width) + static_cast<size_t>(c)] &&
          regionB[static_cast<size_t>(r + dy) * static_cast<size_t>(b.width) +
                  static_cast<size_t>(c + dx)]) {
        return true;
      }
    }
  }
  return false;
}

std::vector<VariantChange> ChangedSquares(const VariantForm& a, const VariantGrid& b,
                                          const VariantAlignment& alignment) {
  return ChangedSquares(a, Orient(a.grid, alignment.orientation), b, alignment);
}

std::vector<VariantChange> ChangedSquares(const VariantForm& a, const VariantGrid& turned,
                                          const VariantGrid& b, const VariantAlignment& alignment) {
  const int32_t dy = alignment.dy;
  const int32_t dx = alignment.dx;
  std::vector<VariantChange> changes;
  for (int32_t r = std::min(0, -dy); r < std::max(turned.height, b.height - dy); ++r) {
    // The walked rectangle can include corners outside both grids; they read as wall on both sides
    // and are skipped.
    for (int32_t c = std::min(0, -dx); c < std::max(turned.width, b.width - dx); ++c) {
      const uint8_t sa = SquareOr(turned, r, c);
      const uint8_t sb = SquareOr(b, r + dy, c + dx);
      if (sa == sb) continue;
      int32_t row = r;
      int32_t column = c;
      // Takes A's size before turning, and must run before the crop offsets are added, since it
      // works in the cropped grid's own squares.
      UnorientSquare(a.grid.width, a.grid.height, alignment.orientation, row, column);
      changes.push_back({row + a.cropTop, column + a.cropLeft, sa, sb});
    }
  }
  // The walk followed the turned grid, so the mapped squares can be out of order; VariantChange
  // compares by row, then column.
  std::sort(changes.begin(), changes.end());
  return changes;
}

std::vector<VariantChange> ChangedSquares(const VariantForm& a, const uint64_t* turnedRows,
                                          int32_t turnedHeight, int32_t turnedWidth,
                                          const StoredLevel& b, const VariantAlignment& alignment) {
  struct Scratch {
    std::vector<VariantStore::Difference> differences;
  };
  // A buffer of the thread, reused between calls; the returned list is built separately.
  std::vector<VariantStore::Difference>& differences = ThreadScratch<Scratch>().differences;
  VariantStore::DifferencesAt(turnedRows, turnedHeight, turnedWidth, b, alignment.dy, alignment.dx,
                              differences);
  std::vector<VariantChange> changes;
  changes.reserve(differences.size());
  for (const VariantStore::Difference& d : differences) {
    int32_t row = d.row;
    int32_t column = d.col;
    UnorientSquare(a.grid.width, a.grid.height, alignment.orientation, row, column);
    changes.push_back({row + a.cropTop, column + a.cropLeft, d.a, d.b});
  }
  std::sort(changes.begin(), changes.end());
  return changes;
}

std::vector<std::string> VariantLabels(const std::vector<VariantChange>& changes, bool sameRegion) {
  Tally walls, boxes, targets;
  auto tally = [](Tally& t, bool inA, bool inB) {
    // A square that has the kind on both sides leaves the tally alone: a box that only gains a
    // target under it counts for targets, not boxes.
    t.gained += inA && !inB;
    t.lost += inB && !inA;
  };
  for (const VariantChange& change : changes) {
    tally(walls, IsWall(change.a), IsWall(change.b));
    tally(boxes, HasBox(change.a), HasBox(change.b));
    tally(targets, HasTarget(change.a), HasTarget(change.b));
  }
  std::vector<std::string> labels;
  for (const LabelRule& rule : kLabelRules) {
    const int32_t n = rule.count(walls, boxes, targets);
    if (n <= 0) continue;
    if (n == 1) {
      labels.emplace_back(rule.one);
      continue;
    }
    std::string text = rule.many;
    text.replace(text.find('%'), 1, std::to_string(n));
    labels.push_back(std::move(text));
  }
  // Does not depend on the changes, so even an empty list can give this label.
  if (!sameRegion) labels.emplace_back("the man starts in another room");
  return labels;
}
