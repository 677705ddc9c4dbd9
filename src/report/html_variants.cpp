/*
 * Writes what the page says about pairs of levels that differ in few squares: a table of counts
 * for the head, and a section with the pairs themselves. The section goes through model.variants,
 * draws a pair when the layout holds two drawings under the same index, and gathers the others for
 * a table that follows. Notes on pairs left out and on searches that stopped early close it. Both
 * entry points write nothing when variantsK is 0 or less.
 */
#include "report/html_variants.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "report/html_markup.h"

namespace page_markup {

namespace {

// Bound-hit levels named one by one; past this many they are counted.
constexpr size_t kListedBoundHits = 100;

// Gives the path of a file index, or ? for an index outside model.files, negative ones included.
// The fallback is static because a reference is returned, and a local string would be gone by
// then.
const std::string& PathOf(const PageModel& model, int32_t file) {
  static const std::string unknown = "?";
  if (file < 0 || file >= static_cast<int32_t>(model.files.size())) return unknown;
  return model.files[static_cast<size_t>(file)].path;
}

std::string JoinedLabels(const PageVariant& pair) {
  std::string text;
  for (const std::string& label : pair.labels) {
    if (!text.empty()) text += ", ";
    text += label;
  }
  return text;
}

// The squares both drawings of a pair show, in the later level's drawing: each drawn
// grid and every changed square.
struct Box {
  // Starting from the opposite extremes lets the first Add set all four bounds through min and
  // max. A top still at INT32_MAX tells AppendPair that nothing was added.
  int32_t top = INT32_MAX;
  int32_t left = INT32_MAX;
  int32_t bottom = INT32_MIN;  // past the last row
  int32_t right = INT32_MIN;   // past the last column

  // The lower and right bounds lie one past the last square: a single square at row 3, column 5
  // gives bottom 4 and right 6.
  void Add(int32_t row, int32_t column, int32_t height, int32_t width) {
    top = std::min(top, row), left = std::min(left, column);
    bottom = std::max(bottom, row + height), right = std::max(right, column + width);
  }
  // Moves the box into the drawing's own coordinates, as left, top, width and height. For a box
  // from column 2 to 9 and a drawing whose origin is column 4, left is -2 and the width 7, so the
  // view begins two columns before the drawing.
  DrawingView ViewOf(const Drawing& d) const {
    return {left - d.originColumn, top - d.originRow, right - left, bottom - top};
  }
};

// Shows both drawings through one common box, so a square falls on the same spot on either side
// even when the two differ in origin or size.
void AppendPair(std::string& out, const PageModel& model, const DrawingPlan& plan,
                const PageVariant& pair, int32_t drawingA, int32_t drawingB) {
  const Drawing& a = plan.at(drawingA);
  const Drawing& b = plan.at(drawingB);
  Box box;
  for (const Drawing* d : {&a, &b}) {
    // A side without shapes has no grid to show, so its extent must not stretch the box.
    if (!d->shapes.empty()) box.Add(d->originRow, d->originColumn, d->height, d->width);
  }
  // Changed squares are added on their own, so that one lying outside both grids is still in view.
  for (const VariantChange& change : pair.changes) box.Add(change.row, change.col, 1, 1);
  // Nothing to show (both sides notes, no change): each side shows its own note.
  const bool empty = box.top == INT32_MAX;
  const DrawingView viewA = empty ? DrawingView() : box.ViewOf(a);
  const DrawingView viewB = empty ? DrawingView() : box.ViewOf(b);

  out += "<figure class=\"pair\"><div class=\"sides\">";
  AppendFigure(out, model, plan, drawingA, -1, a.title, "later level", empty ? nullptr : &viewA);
  AppendFigure(out, model, plan, drawingB, -1, b.title,
               pair.placement.alignment.orientation != 0 ? "earlier level, turned to match"
                                                         : "earlier level",
               empty ? nullptr : &viewB);
  out += "</div><figcaption class=\"labels\"><b class=\"vd\">~";
  out += std::to_string(pair.distance);
  out += "</b> ";
  Html(out, JoinedLabels(pair));
  out += "</figcaption></figure>\n";
}

// Pairs past the cap: one table line each, in lean markup as the duplicate rows' table.
void AppendPairRows(PageText& page, const PageModel& model, const std::vector<size_t>& pairs) {
  if (pairs.empty()) return;
  std::string& out = page.text();
  out +=
      "<table class=\"list vars\"><thead><tr><th>~</th><th>level</th><th>lines</th>"
      "<th>file</th><th>earlier level</th><th>lines</th><th>file</th><th>differences</th>"
      "</tr></thead><tbody>\n";
  // The cells and rows of this table are left unclosed: HTML ends a td or tr by itself when the
  // next one begins, which keeps a long list small.
  auto side = [&](const PageLevel& l) {
    out += "<td>" + std::to_string(l.number) + "<td>";
    out += std::to_string(l.firstLine) + "\u2013" + std::to_string(l.lastLine) + "<td>";
    Html(out, PathOf(model, l.file));
  };
  for (size_t v : pairs) {
    const PageVariant& pair = model.variants[v];
    out += "<tr class=\"trow\"><td>" + std::to_string(pair.distance);
    side(pair.a);
    side(pair.b);
    out += "<td>";
    Html(out, JoinedLabels(pair));
    out += '\n';
    page.Flush();
  }
  out += "</tbody></table>\n";
}

// Names the levels whose pairs may be incomplete. Of 130 such levels, 100 are named and the
// closing note counts the other 30.
void AppendBoundHits(std::string& out, const PageModel& model) {
  const std::vector<PageLevel>& hits = model.variantBoundHits;
  if (hits.empty()) return;
  out += "<div class=\"bound\"><p class=\"prob\">The search for ";
  out += Plural(static_cast<int64_t>(hits.size()), "level", "levels");
  out += " stopped at its bound of ";
  AppendCount(out, static_cast<int64_t>(model.variantBound));
  out += " candidate alignments: pairs of ";
  out += hits.size() == 1 ? "this level" : "these levels";
  out += " may be missing.</p><ul>";
  for (size_t i = 0; i < hits.size() && i < kListedBoundHits; ++i) {
    out += "<li>level " + std::to_string(hits[i].number) + " \u00b7 ";
    AppendLines(out, hits[i]);
    out += " \u00b7 <span class=\"path\">";
    Html(out, PathOf(model, hits[i].file));
    out += "</span></li>";
  }
  out += "</ul>";
  if (hits.size() > kListedBoundHits) {
    out +=
        "<p class=\"note-text\">" +
        Plural(static_cast<int64_t>(hits.size() - kListedBoundHits), "more level", "more levels") +
        "; <code>--json=FILE</code> lists them all.</p>";
  }
  out += "</div>\n";
}

}  // namespace

// The index in variantsPerDistance is the distance itself, so headings and counts both follow the
// vector and their columns line up.
void AppendVariantCounts(std::string& out, const PageModel& model) {
  if (model.variantsK <= 0) return;
  out += "<table class=\"totals vcounts\"><thead><tr><th>variants</th>";
  for (size_t d = 0; d < model.variantsPerDistance.size(); ++d) {
    out += "<th class=\"num\">~" + std::to_string(d) + "</th>";
  }
  // The link's target is the id of the section that AppendVariantSection writes under the same
  // test of variantsK.
  out += "</tr></thead><tbody>\n<tr><th><a href=\"#variants\">pairs</a></th>";
  for (int64_t n : model.variantsPerDistance) {
    out += "<td class=\"num\">";
    AppendCount(out, n);
    out += "</td>";
  }
  out += "</tr>\n</tbody></table>\n";
}

void AppendVariantSection(PageText& page, const PageModel& model, const DrawingPlan& plan,
                          const Layout& layout) {
  if (model.variantsK <= 0) return;
  std::string& out = page.text();
  out += "<section class=\"variants\" id=\"variants\"><h2>Variants</h2>\n<p class=\"note-text\">";
  out += "Pairs of levels whose cleaned forms differ in at most " +
         Plural(model.variantsK, "square", "squares") +
         ", by distance: the later level as its file draws it, the earlier one turned to "
         "match, the changed squares outlined on both.</p>\n";
  // Pairs that were found but not kept are pairs too, so this is said only when there are neither
  // listed nor unlisted ones.
  if (model.variants.empty() && model.variantsNotListed == 0) {
    out += "<p class=\"note-text\">No pair of levels is that close.</p>\n";
  }
  std::vector<size_t> textPairs;
  for (size_t v = 0; v < model.variants.size(); ++v) {
    // A pair beyond the end of the layout counts as undrawn. One drawing alone gives nothing to
    // compare, so a pair lacking either goes to the table.
    const auto [a, b] = v < layout.variants.size() ? layout.variants[v] : std::pair{-1, -1};
    if (a >= 0 && b >= 0) {
      AppendPair(out, model, plan, model.variants[v], a, b);
      page.Flush();
    } else {
      textPairs.push_back(v);
    }
  }
  AppendPairRows(page, model, textPairs);
  if (model.variantsNotListed > 0) {
    out += "<p class=\"note-text\">" +
           Plural(model.variantsNotListed, "more pair is", "more pairs are") +
           " counted but not listed; <code>--json=FILE</code> lists them.</p>\n";
  }
  AppendBoundHits(out, model);
  out += "</section>\n";
}

}  // namespace page_markup
