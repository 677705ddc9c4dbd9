/*
 * Spends a budget of drawings over the model's groups, rows and pairs, and hands back the indices
 * of the drawings each of them needs. PlanPage asks Take before Want, so a refused row adds no
 * drawing and keeps its -1 ids. Want returns the same index when a level is asked for again in the
 * same kind, so rows that share a level share its drawing.
 */
#include "report/html_plan.h"

#include <utility>

// The position in drawings_ is the id, so entries must not be removed or reordered once an id is
// given out.
int32_t DrawingPlan::Want(const PageLevel& level, DrawingKind kind, int32_t variant) {
  const Key key{
      level.file, level.number, level.firstLine, level.lastLine, static_cast<uint8_t>(kind),
      variant};
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  const int32_t id = static_cast<int32_t>(drawings_.size());
  Drawing drawing;
  drawing.level = level;
  drawing.kind = kind;
  drawing.variant = variant;
  drawings_.push_back(std::move(drawing));
  index_.emplace(key, id);
  return id;
}

namespace {

// sideCopies runs parallel to sides and must be as long. Both result lists keep that order, so
// entry i of each belongs to match or member i.
RowDrawings PlanRow(DrawingPlan& plan, const PageLevel& level, bool anyCopy,
                    const std::vector<PageLevel>& sides, const std::vector<bool>& sideCopies) {
  RowDrawings r;
  r.level = plan.Want(level, DrawingKind::kDrawn);
  r.levelCanonical = plan.Want(level, DrawingKind::kCanonical);
  if (anyCopy) r.levelCanonicalCopy = plan.Want(level, DrawingKind::kCanonicalWithoutMan);
  for (size_t i = 0; i < sides.size(); ++i) {
    r.sides.push_back(plan.Want(sides[i], DrawingKind::kDrawn));
    r.sideCanonicals.push_back(plan.Want(
        sides[i], sideCopies[i] ? DrawingKind::kCanonicalWithoutMan : DrawingKind::kCanonical));
  }
  return r;
}

}  // namespace

Layout PlanPage(const PageModel& model, DrawingPlan& plan) {
  Layout layout;
  layout.rows.resize(model.rows.size());
  layout.groups.resize(model.groups.size());
  layout.uniqueListed.assign(model.rows.size(), false);
  bool full = false;
  // Duplicates first, in page order: the reference groups, then the rows.
  for (size_t g = 0; g < model.groups.size() && !full; ++g) {
    const PageGroup& group = model.groups[g];
    // The cost is the head plus its members; canonical forms are not counted. A group of three
    // members takes 4 from the cap, though PlanRow may ask for 8 drawings.
    if (!plan.Take(1 + static_cast<int64_t>(group.members.size()))) {
      full = true;
      break;
    }
    std::vector<PageLevel> sides;
    std::vector<bool> copies;
    for (const PageGroupMember& m : group.members) {
      sides.push_back(m.level);
      copies.push_back(false);
    }
    layout.groups[g] = PlanRow(plan, group.head, false, sides, copies);
  }
  // The duplicate rows are taken round-robin by file, a row of each file with duplicates
  // in turn, so that a cap met early still leaves every such file some drawings.
  std::vector<std::vector<size_t>> byFile;
  std::vector<int32_t> slotOfFile(model.files.size(), -1);
  for (size_t i = 0; i < model.rows.size(); ++i) {
    const PageRow& row = model.rows[i];
    if (row.verdict != PageVerdict::kDuplicate) continue;
    const auto file = static_cast<size_t>(row.level.file);
    // A file of -1 becomes a huge size_t here, so such a row is passed over and stays undrawn.
    if (file >= slotOfFile.size()) continue;
    if (slotOfFile[file] < 0) {
      slotOfFile[file] = static_cast<int32_t>(byFile.size());
      byFile.emplace_back();
    }
    byFile[static_cast<size_t>(slotOfFile[file])].push_back(i);
  }
  std::vector<size_t> order;
  // With rows 0, 1, 2 in one file and row 3 in another, the rounds give 0, 3, 1, 2. A round that
  // adds nothing means the lists are used up, which also ends the loop when there are none.
  for (size_t round = 0;; ++round) {
    const size_t before = order.size();
    for (const std::vector<size_t>& rows : byFile) {
      if (round < rows.size()) order.push_back(rows[round]);
    }
    if (order.size() == before) break;
  }
  for (size_t k = 0; k < order.size() && !full; ++k) {
    const size_t i = order[k];
    const PageRow& row = model.rows[i];
    // The first row that does not fit ends the duplicates, and the pairs after them, even if a
    // smaller one would fit. What is left of the cap goes to the single drawings below: with 2
    // left, a row of four matches needs 5 and is refused, and two invalid levels can still be
    // drawn.
    if (!plan.Take(1 + static_cast<int64_t>(row.matches.size()))) {
      full = true;
      break;
    }
    std::vector<PageLevel> sides;
    std::vector<bool> copies;
    bool anyCopy = false;
    for (const PageMatch& m : row.matches) {
      sides.push_back(m.stored);
      copies.push_back(m.storedCopy);
      anyCopy = anyCopy || m.copy;
    }
    layout.rows[i] = PlanRow(plan, row.level, anyCopy, sides, copies);
  }
  // Then the pairs of variants, by distance, two drawings each.
  layout.variants.assign(model.variants.size(), {-1, -1});
  for (size_t v = 0; v < model.variants.size() && !full; ++v) {
    if (!plan.Take(2)) {
      full = true;
      break;
    }
    const auto pair = static_cast<int32_t>(v);
    // The pair number is part of the key, so a level in two pairs gets a separate drawing for
    // each.
    layout.variants[v] = {plan.Want(model.variants[v].a, DrawingKind::kVariantLater, pair),
                          plan.Want(model.variants[v].b, DrawingKind::kVariantEarlier, pair)};
  }
  // Then invalid levels, then unique ones, while the cap leaves room.
  for (PageVerdict verdict : {PageVerdict::kInvalid, PageVerdict::kUnique}) {
    for (size_t i = 0; i < model.rows.size(); ++i) {
      const PageRow& row = model.rows[i];
      if (row.verdict != verdict) continue;
      if (verdict == PageVerdict::kUnique) {
        if (!plan.Take(1)) break;
        layout.uniqueListed[i] = true;
      } else if (!plan.Take(1)) {
        continue;  // invalid levels past the cap are listed as text
      }
      layout.rows[i].level = plan.Want(row.level, DrawingKind::kDrawn);
    }
  }
  return layout;
}
