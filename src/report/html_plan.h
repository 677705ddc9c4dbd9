// The drawing plan of the HTML page: which rows and groups are drawn under the page's
// cap, and the drawings (each level in each kind once) they need. Decided from the model
// alone, before any file is read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "report/html_page.h"

// What a drawing shows: the level as its file draws it, or the canonical form, with or
// without the man; or a side of a pair of variants (variant_drawing.h): the later level
// as drawn, or the earlier one turned to match it, with the changed squares outlined.
enum class DrawingKind : uint8_t {
  kDrawn,
  kCanonical,
  kCanonicalWithoutMan,
  kVariantLater,
  kVariantEarlier,
};

struct Drawing {
  PageLevel level;
  DrawingKind kind = DrawingKind::kDrawn;
  std::string shapes;  // empty when a note stands in its place
  int32_t width = 0;
  int32_t height = 0;
  std::string note;
  std::string title;     // the level's title as read back (drawn and variant kinds)
  int32_t variant = -1;  // the pair (index into PageModel::variants) of a variant kind
  // A variant kind: the place of the drawing's top left square in the later level's
  // drawing (row and column from 1).
  int32_t originRow = 1;
  int32_t originColumn = 1;
};

// Which rows are drawn, and the drawings they need.
class DrawingPlan {
 public:
  DrawingPlan(int64_t cap, size_t bytes) : cap_(cap), bytes_(bytes) {}

  // Whether `count` more drawings fit under the cap; if so they are counted.
  bool Take(int64_t count) {
    if (used_ + count > cap_) return false;
    used_ += count;
    return true;
  }
  int64_t used() const { return used_; }
  size_t bytes() const { return bytes_; }
  // Whether shapes of n bytes still fit on the page; if so they are counted.
  bool Place(size_t n) const {
    if (placed_ + n > bytes_) return false;
    placed_ += n;
    return true;
  }
  int64_t cap() const { return cap_; }

  // The index of the drawing of level in that kind (for a variant kind, of that pair),
  // made once.
  int32_t Want(const PageLevel& level, DrawingKind kind, int32_t variant = -1);

  std::vector<Drawing>& drawings() { return drawings_; }
  const Drawing& at(int32_t id) const { return drawings_[static_cast<size_t>(id)]; }

 private:
  using Key =
      std::tuple<int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t>;  // place, kind, pair

  int64_t cap_;
  size_t bytes_;
  mutable size_t placed_ = 0;  // bytes of shapes written so far
  int64_t used_ = 0;
  std::vector<Drawing> drawings_;
  std::map<Key, int32_t> index_;
};

// The drawings of one drawn row: each side and its canonical form.
struct RowDrawings {
  int32_t level = -1;
  int32_t levelCanonical = -1;
  int32_t levelCanonicalCopy = -1;  // when a match came from the man-removed copy
  std::vector<int32_t> sides;
  std::vector<int32_t> sideCanonicals;
};

// How each row and group is shown, decided before anything is read back.
struct Layout {
  std::vector<RowDrawings> rows;    // per model row; level -1: listed as text or counted
  std::vector<RowDrawings> groups;  // per model group
  std::vector<bool> uniqueListed;   // per model row: a unique level shown in the grid
  // Per model pair of variants: the drawings of a and of b; -1: listed as text.
  std::vector<std::pair<int32_t, int32_t>> variants;
};

// Takes the drawings of the page from plan, in page order: duplicates first (the
// reference groups, then the rows; a row is drawn whole or not at all), then the pairs
// of variants (both sides or neither), then invalid levels, then unique ones, while the
// cap leaves room.
Layout PlanPage(const PageModel& model, DrawingPlan& plan);
