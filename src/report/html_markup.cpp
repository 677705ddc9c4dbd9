/*
 * Builds the HTML of the page's rows by appending to a string. AppendFigure is the shared piece: a
 * drawing or its note, then a caption. The duplicate and group rows put such figures side by side
 * and add the folded canonical forms, while the two text-row functions write plain tables with no
 * drawings. Text that comes from files goes through Html, but fixed markup and a caption's extra
 * part are appended raw. The drawings must have been filled in beforehand, and each appearance of
 * one asks plan.Place for room.
 */
#include "report/html_markup.h"

#include <algorithm>

#include "report/escape.h"
#include "report/report_words.h"

namespace page_markup {

namespace {

// Drawings fit a box of this many pixels, with squares of at most kMaxSquare pixels.
constexpr int32_t kDrawingBox = 200;
constexpr int32_t kMaxSquare = 28;

}  // namespace

void Html(std::string& out, std::string_view bytes) { AppendHtmlText(out, bytes); }

void AppendCount(std::string& out, int64_t n) {
  // Thousands separated by a thin space, so large totals read at a glance.
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string grouped;
  // A separator goes before a digit when the number of digits left is a multiple of three. 1234567
  // has seven digits, so separators come at i = 1 (six left) and i = 4 (three left), giving 1,
  // 234, 567. The sign is added afterwards, so it cannot shift the groups.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += "\u2009";
    grouped += digits[i];
  }
  if (n < 0) out += '-';
  out += grouped;
}

// Only exactly 1 takes the singular; 0 takes the plural. The words are appended without escaping,
// so they must be valid page text.
std::string Plural(int64_t n, const char* one, const char* many) {
  std::string s;
  AppendCount(s, n);
  s += ' ';
  s += n == 1 ? one : many;
  return s;
}

// Line numbers are written without thousands separators, and the span's class keeps the range from
// wrapping.
void AppendLines(std::string& out, const PageLevel& level) {
  out += "<span class=\"ln\">lines ";
  out += std::to_string(level.firstLine);
  out += "\u2013";
  out += std::to_string(level.lastLine);
  out += "</span>";
}

namespace {

const std::string& PathOf(const PageModel& model, int32_t file) {
  // Static, because the function returns a reference that must stay valid after the call.
  static const std::string unknown = "?";
  if (file < 0 || file >= static_cast<int32_t>(model.files.size())) return unknown;
  return model.files[static_cast<size_t>(file)].path;
}

// A caption: level number, lines, the file unless it is the row's own, and the title.
void AppendCaption(std::string& out, const PageModel& model, const PageLevel& level,
                   int32_t ownFile, const std::string& title, const std::string& extra) {
  out += "<figcaption><b>level ";
  out += std::to_string(level.number);
  out += "</b> \u00b7 ";
  AppendLines(out, level);
  // Callers pass -1 as ownFile when the row belongs to no single file; any level with a known file
  // then shows its path.
  if (level.file != ownFile) {
    out += "<br><span class=\"path\">";
    Html(out, PathOf(model, level.file));
    out += "</span>";
  }
  if (!title.empty()) {
    out += "<br><q class=\"ttl\">";
    Html(out, title);
    out += "</q>";
  }
  if (!extra.empty()) {
    out += "<br>";
    out += extra;  // page text, already HTML
  }
  out += "</figcaption>";
}

// The shapes are written out at every place a drawing appears: a browser draws inline
// shapes several times faster than <use> copies of shared symbols.
void AppendDrawing(std::string& out, const DrawingPlan& plan, const Drawing& d,
                   const DrawingView* view) {
  // The empty test comes first, so a drawing that has only a note never asks for room.
  if (d.shapes.empty() || !plan.Place(d.shapes.size())) {
    out += "<div class=\"lv note\">";
    Html(out, d.shapes.empty() ? d.note : "not drawn: the page holds no more drawings");
    out += "</div>";
    return;
  }
  // Drawn to fit the box, with squares no larger than kMaxSquare pixels, so that a small
  // level does not look like a large one; a smaller box (the grid of unique levels)
  // shrinks the drawing further.
  const DrawingView own{0, 0, d.width, d.height};
  const DrawingView& v = view ? *view : own;
  const int32_t longest = std::max(v.width, v.height);
  // The longer side sets the scale. A 20 x 16 view gets 200 / 20 = 10 pixels a square, so 200 x
  // 160. A 5 x 4 view would get 40, is held to 28, and comes out at 140 x 112. Past 200 squares
  // the division gives 0, which is raised to 1.
  const int32_t square = std::max(1, std::min(kMaxSquare, kDrawingBox / longest));
  out += "<svg class=\"lv\" viewBox=\"";
  out += std::to_string(v.left);
  out += ' ';
  out += std::to_string(v.top);
  out += ' ';
  out += std::to_string(v.width);
  out += ' ';
  out += std::to_string(v.height);
  out += "\" width=\"";
  // The limit matters when the square size was raised to 1: a view 250 squares wide is still given
  // 200 pixels, and the viewBox scales its content down to fit.
  out += std::to_string(std::min(kDrawingBox, v.width * square));
  out += "\" height=\"";
  out += std::to_string(std::min(kDrawingBox, v.height * square));
  out += "\" role=\"img\" aria-label=\"level drawing\">";
  out += d.shapes;
  out += "</svg>";
}

}  // namespace

// The level number, lines and file in the caption come from the drawing itself, but the title is
// the caller's. A null view shows the whole drawing. extra must already be HTML, with any file
// text in it escaped.
void AppendFigure(std::string& out, const PageModel& model, const DrawingPlan& plan,
                  int32_t drawing, int32_t ownFile, const std::string& title,
                  const std::string& extra, const DrawingView* view) {
  const Drawing& d = plan.at(drawing);
  out += "<figure class=\"lvl\"><div class=\"pad\">";
  AppendDrawing(out, plan, d, view);
  out += "</div>";
  AppendCaption(out, model, d.level, ownFile, title, extra);
  out += "</figure>";
}

namespace {

// Gives the mark twice: in words, which depend on the run's strip and check modes, and as the raw
// code.
void AppendMarkText(std::string& out, const PageModel& model, const std::string& mark, bool copy,
                    bool storedCopy) {
  out += "<p class=\"mk\"><span class=\"mw\">";
  Html(out, MarkWords(mark, model.stripMode, model.checkMode, copy, storedCopy));
  out += "</span> <code>";
  Html(out, mark);
  out += "</code></p>";
}

// These figures have no titles, since the same levels appear with them in the row above. The block
// starts folded; the page script finds it by its class to open or close all of them at once.
void AppendCanonicalForms(std::string& out, const PageModel& model, const DrawingPlan& plan,
                          const RowDrawings& r, int32_t ownFile, bool copyToo) {
  out += "<details class=\"canon\"><summary>Canonical forms</summary><div class=\"forms\">";
  AppendFigure(out, model, plan, r.levelCanonical, ownFile, "", "canonical form");
  // A negative index means that no such drawing was planned.
  if (copyToo && r.levelCanonicalCopy >= 0) {
    AppendFigure(out, model, plan, r.levelCanonicalCopy, ownFile, "",
                 "canonical form without the man");
  }
  for (size_t k = 0; k < r.sideCanonicals.size(); ++k) {
    const Drawing& d = plan.at(r.sideCanonicals[k]);
    // Each side's caption follows the kind of its own drawing, so one row can mix forms with and
    // without the man.
    AppendFigure(out, model, plan, r.sideCanonicals[k], ownFile, "",
                 d.kind == DrawingKind::kCanonicalWithoutMan ? "canonical form without the man"
                                                             : "canonical form");
  }
  out += "</div></details>";
}

// The title MakeDrawings read back from the file. It is a reference into the plan, so it lasts
// only as long as the drawing does.
const std::string& SideTitle(const DrawingPlan& plan, int32_t drawing) {
  return plan.at(drawing).title;
}

}  // namespace

// The result is finished HTML for a caption's extra part. With no problem text it is empty, and
// the caption then adds no line for it.
std::string ProblemNote(const PageRow& row) {
  std::string note;
  if (!row.problem.empty()) {
    note += "<span class=\"prob\">";
    Html(note, row.problem);
    note += "</span>";
  }
  if (!row.problems.empty()) {
    note += "<span class=\"probs\">";
    Html(note, row.problems);
    note += "</span>";
  }
  return note;
}

void AppendDuplicateRow(std::string& out, const PageModel& model, const DrawingPlan& plan,
                        const PageRow& row, const RowDrawings& r) {
  out += "<div class=\"row dup\">";
  AppendFigure(out, model, plan, r.level, row.level.file, row.title, ProblemNote(row));
  // One match that is a copy is enough to show the level's own form without the man, and it is
  // shown once however many such matches there are.
  bool anyCopy = false;
  for (size_t k = 0; k < row.matches.size(); ++k) {
    const PageMatch& m = row.matches[k];
    anyCopy = anyCopy || m.copy;
    out += "<div class=\"match\">";
    AppendMarkText(out, model, m.mark, m.copy, m.storedCopy);
    // r.sides runs parallel to row.matches, so it needs an entry for each match. A match from the
    // row's own file shows no path and says so in words instead.
    AppendFigure(out, model, plan, r.sides[k], row.level.file, SideTitle(plan, r.sides[k]),
                 m.stored.file == row.level.file ? "earlier in this file" : "");
    out += "</div>";
  }
  AppendCanonicalForms(out, model, plan, r, row.level.file, anyCopy);
  out += "</div>\n";
}

void AppendGroupRow(std::string& out, const PageModel& model, const DrawingPlan& plan,
                    const PageGroup& group, const RowDrawings& r) {
  out += "<div class=\"row group\">";
  // A group can span files, so -1 is passed as ownFile throughout this row and the captions carry
  // paths.
  AppendFigure(out, model, plan, r.level, -1, SideTitle(plan, r.level), "first of its group");
  for (size_t k = 0; k < group.members.size(); ++k) {
    const PageGroupMember& m = group.members[k];
    out += "<div class=\"match\">";
    AppendMarkText(out, model, m.mark, false, false);
    // Built as HTML because the caption appends it raw; the path is therefore escaped here.
    std::string against = "measured against level " + std::to_string(m.against.number) + " (";
    AppendLines(against, m.against);
    against += ") of <span class=\"path\">";
    Html(against, PathOf(model, m.against.file));
    against += "</span>";
    AppendFigure(out, model, plan, r.sides[k], -1, SideTitle(plan, r.sides[k]), against);
    out += "</div>";
  }
  AppendCanonicalForms(out, model, plan, r, -1, false);
  out += "</div>\n";
}

// Rows past the cap: one table line per match, in lean markup (no end tags, no cell
// classes) since there may be many thousands of them.
void AppendTextRows(std::string& out, const PageModel& model, const std::vector<size_t>& rows) {
  // Without rows, not even the table heading is written.
  if (rows.empty()) return;
  out +=
      "<table class=\"list dups\"><thead><tr><th>level</th><th>lines</th><th>title</th>"
      "<th>is</th><th>level</th><th>lines</th><th>file</th></tr></thead><tbody>\n";
  for (size_t i : rows) {
    const PageRow& row = model.rows[i];
    // The level's own three cells are filled on its first line only. A level with two matches
    // gives two lines, the second starting with three empty cells, so that the later columns stay
    // aligned. A row without matches gives no line.
    bool first = true;
    for (const PageMatch& m : row.matches) {
      out += "<tr class=\"trow\">";
      if (first) {
        // The missing end tags are valid HTML: the next cell or row closes the one before it.
        out += "<td>" + std::to_string(row.level.number) + "<td>";
        out += std::to_string(row.level.firstLine) + "\u2013" + std::to_string(row.level.lastLine);
        out += "<td>";
        Html(out, row.title);
      } else {
        out += "<td><td><td>";
      }
      out += "<td>";
      Html(out, MarkWords(m.mark, model.stripMode, model.checkMode, m.copy, m.storedCopy));
      out += " <code>";
      Html(out, m.mark);
      out += "</code><td>" + std::to_string(m.stored.number) + "<td>";
      out += std::to_string(m.stored.firstLine) + "\u2013" + std::to_string(m.stored.lastLine);
      out += "<td>";
      if (m.stored.file == row.level.file) {
        out += "this file";
      } else {
        Html(out, PathOf(model, m.stored.file));
      }
      out += '\n';
      first = false;
    }
  }
  out += "</tbody></table>\n";
}

void AppendGroupTextRows(std::string& out, const PageModel& model,
                         const std::vector<size_t>& groups) {
  if (groups.empty()) return;
  out +=
      "<table class=\"list\"><thead><tr><th>group</th><th>level</th><th>lines</th>"
      "<th>file</th><th>is</th><th>measured against</th></tr></thead><tbody>\n";
  for (size_t g : groups) {
    const PageGroup& group = model.groups[g];
    // Writes three cells: level, lines and file. With the group cell before them and two cells
    // after, both the head and the member lines fill the six columns.
    auto side = [&](const PageLevel& l) {
      out += "<td class=\"num\">" + std::to_string(l.number) + "</td><td>";
      out += std::to_string(l.firstLine) + "\u2013" + std::to_string(l.lastLine);
      out += "</td><td class=\"path\">";
      Html(out, PathOf(model, l.file));
      out += "</td>";
    };
    // The number comes from the group's place in model.groups, not in this list: index 250 is
    // shown as 251 even if it is the first one here.
    out += "<tr class=\"trow\"><td class=\"num\">" + std::to_string(g + 1) + "</td>";
    side(group.head);
    out += "<td>first of its group</td><td></td></tr>\n";
    for (const PageGroupMember& m : group.members) {
      out += "<tr class=\"trow\"><td></td>";
      side(m.level);
      out += "<td>";
      Html(out, MarkWords(m.mark, model.stripMode, model.checkMode, false, false));
      out += " <code>";
      Html(out, m.mark);
      out +=
          "</code></td><td>level " + std::to_string(m.against.number) + " of <span class=\"path\">";
      Html(out, PathOf(model, m.against.file));
      out += "</span></td></tr>\n";
    }
  }
  out += "</tbody></table>\n";
}

}  // namespace page_markup
