/*
 * Turns the gathered model, the drawing plan and the layout into the text of the HTML page.
 * AppendPage drives it: the head goes out first, then one pass per phase over groups and files,
 * then the variants and the script, with the text handed on through PageText as it grows. For each
 * row, group and pair the layout tells whether it is drawn or falls back to a text line or a
 * count. The rows of the model are walked with one cursor that never goes back, so they must lie
 * in the order of their files, with the reference files' rows before the others.
 */
#include "report/html_sections.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "report/html_assets.h"
#include "report/html_markup.h"
#include "report/html_variants.h"

using namespace page_markup;

namespace {

// Up to this many files the table of files is open when the page opens.
constexpr size_t kOpenFileTable = 200;

// An argument as a shell would need it written.
void AppendArgument(std::string& out, const std::string& arg) {
  // An empty argument does not count as plain, so it is written as '' and stays visible as an
  // argument of its own.
  bool plain = !arg.empty();
  for (char c : arg) {
    // Bytes from 0x80 up count as plain, so a UTF-8 file name is not quoted for its letters alone.
    // A space, a quote, $ or ; is in none of these sets and forces quoting.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("-_=./,:+@%*^").find(c) != std::string_view::npos ||
                    static_cast<unsigned char>(c) >= 0x80;
    plain = plain && ok;
  }
  if (plain) {
    Html(out, arg);
    return;
  }
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      // Within single quotes a shell knows no escape, so the quoting is closed, an escaped quote
      // written and the quoting opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  Html(out, quoted);
}

// Draws a file's counts as one row of segments. The viewBox is as wide as the largest file has
// levels, so one unit is one level and the bars of different files can be compared. With widest
// 200, a file of 50 unique and 30 duplicate levels gets rectangles at x 0 with width 50 and at x
// 50 with width 30, and the rest stays empty. With widest 0 there is no scale to draw on, so
// nothing is written.
void AppendBar(std::string& out, const PageFile& file, int64_t widest) {
  if (widest <= 0) return;
  out += "<svg class=\"bar\" viewBox=\"0 0 ";
  out += std::to_string(widest);
  out += " 1\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"levels by verdict\">";
  int64_t x = 0;
  const std::pair<int64_t, const char*> parts[] = {
      {file.unique, "u"}, {file.duplicate, "d"}, {file.invalid, "i"}, {file.stored, "s"}};
  for (const auto& [n, cls] : parts) {
    // A zero count gives no rectangle and leaves x alone, so the next segment joins the one before
    // it.
    if (n <= 0) continue;
    out += "<rect class=\"";
    out += cls;
    out += "\" x=\"" + std::to_string(x) + "\" width=\"" + std::to_string(n) + "\" height=\"1\"/>";
    x += n;
  }
  out += "</svg>";
}

// Writes one phase's counts; the order of the list in the loop must match the column headings that
// AppendHead writes.
void AppendTotalsRow(std::string& out, const char* name, const PageTotals& t) {
  out += "<tr><th>";
  out += name;
  out += "</th>";
  int column = 0;
  for (int64_t n : {t.levels, t.unique, t.duplicate, t.invalid, t.groups}) {
    ++column;
    // Columns 2 and 3 are unique and duplicate. When the phase was stored without being compared,
    // a 0 there would read as a result, so a dash with the reason as its tooltip stands in its
    // place. The other columns keep their numbers.
    if (!t.compared && (column == 2 || column == 3)) {
      out += "<td class=\"num\" title=\"stored, not compared (no -c)\">\u2014</td>";
      continue;
    }
    out += "<td class=\"num\">";
    AppendCount(out, n);
    out += "</td>";
  }
  out += "</tr>\n";
}

// Writes the legend. Each shape is drawn in a 1 by 1 viewBox, and later parts paint over earlier
// ones, which is why the floor comes first in every entry that stands on it. The entry for changed
// squares is added only when the page has variants.
void AppendKey(std::string& out, bool variants) {
  struct Key {
    const char* name;
    const char* shapes;
  };
  static constexpr Key kKeys[] = {
      {"wall", "<path class=\"w\" d=\"M0 0h1v1h-1z\"/>"},
      {"floor", "<path class=\"f\" d=\"M0 0h1v1h-1z\"/>"},
      {"target",
       "<path class=\"f\" d=\"M0 0h1v1h-1z\"/><path class=\"t\" d=\"M.5 "
       ".16l.34.34-.34.34-.34-.34z\"/>"},
      {"box",
       "<path class=\"f\" d=\"M0 0h1v1h-1z\"/><path class=\"b\" d=\"M.12 .12h.76v.76h-.76z\"/>"},
      {"box on target",
       "<path class=\"f\" d=\"M0 0h1v1h-1z\"/><path class=\"B\" d=\"M.12 .12h.76v.76h-.76z\"/>"},
      {"man",
       "<path class=\"f\" d=\"M0 0h1v1h-1z\"/><circle class=\"m\" cx=\".5\" cy=\".5\" r=\".26\"/>"},
      {"man on target",
       "<path class=\"f\" d=\"M0 0h1v1h-1z\"/><path class=\"t\" d=\"M.5 "
       ".16l.34.34-.34.34-.34-.34z\"/><circle class=\"M\" cx=\".5\" cy=\".5\" r=\".26\"/>"},
      {"problem square",
       "<path class=\"f\" d=\"M0 0h1v1h-1z\"/><path class=\"x\" d=\"M.06 .06h.88v.88h-.88z\"/>"},
  };
  out += "<p class=\"keys\">";
  for (const Key& k : kKeys) {
    out += "<span class=\"key\"><svg viewBox=\"0 0 1 1\" aria-hidden=\"true\">";
    out += k.shapes;
    out += "</svg>";
    out += k.name;
    out += "</span>";
  }
  if (variants) {
    out +=
        "<span class=\"key\"><svg viewBox=\"0 0 1 1\" aria-hidden=\"true\"><path class=\"f\" "
        "d=\"M0 0h1v1h-1z\"/><rect class=\"v\" x=\".08\" y=\".08\" width=\".84\" "
        "height=\".84\"/></svg>changed square</span>";
  }
  out += "</p>\n";
}

// Lists every file of the model, skipped ones included, and links those that have a section. The
// bars are scaled to the file with the most levels, so that maximum is taken before the first row
// is written.
void AppendFileTable(std::string& out, const PageModel& model) {
  int64_t widest = 0;
  for (const PageFile& f : model.files) widest = std::max<int64_t>(widest, f.levels);
  // A long table of files starts closed: the page opens faster, the totals stay in view.
  out += model.files.size() > kOpenFileTable ? "<details class=\"files\">"
                                             : "<details class=\"files\" open>";
  out += "<summary>" + Plural(static_cast<int64_t>(model.files.size()), "file", "files") +
         "</summary>\n";
  out +=
      "<table class=\"files\"><thead><tr><th>file</th><th class=\"num\">levels</th>"
      "<th class=\"num\">unique</th><th class=\"num\">duplicate</th>"
      "<th class=\"num\">invalid</th><th></th></tr></thead><tbody>\n";
  for (size_t i = 0; i < model.files.size(); ++i) {
    const PageFile& f = model.files[i];
    out += "<tr class=\"frow\"><td class=\"path\">";
    // A link is made only where AppendPage writes a section: the file was read, has levels and
    // belongs to a phase that is shown. These conditions must stay in step with the ones there, or
    // the link leads nowhere. The anchor is the index in model.files, the same number
    // AppendFileSection puts into its id.
    if (f.skipped.empty() && f.levels > 0 && (!f.reference || model.checkReference)) {
      out += "<a href=\"#f" + std::to_string(i) + "\">";
      Html(out, f.path);
      out += "</a>";
    } else {
      Html(out, f.path);
    }
    out += "</td>";
    if (!f.skipped.empty()) {
      // The reason takes the place of the four counts and the bar, hence five columns.
      out += "<td colspan=\"5\" class=\"note-text\">not read: ";
      Html(out, f.skipped);
      out += "</td></tr>\n";
      continue;
    }
    for (int64_t n : {int64_t{f.levels}, f.unique, f.duplicate, f.invalid}) {
      out += "<td class=\"num\">";
      AppendCount(out, n);
      out += "</td>";
    }
    out += "<td>";
    AppendBar(out, f, widest);
    out += "</td></tr>\n";
  }
  out += "</tbody></table></details>\n";
}

// Whether the drawing cap left out a level the page shows: a row listed as text, a
// unique level counted, a group not drawn, or rows past the model's limits.
bool DrawingsCut(const PageModel& model, const Layout& layout) {
  // What the model itself left out settles the answer before the layout is looked at.
  if (model.rowsNotListed > 0 || model.groupsNotListed > 0) return true;
  for (const PageFile& f : model.files) {
    if (f.uniqueNotListed > 0 || f.duplicateNotListed > 0 || f.invalidNotListed > 0) return true;
  }
  for (size_t g = 0; g < model.groups.size() && g < layout.groups.size(); ++g) {
    if (layout.groups[g].level < 0) return true;
  }
  for (size_t i = 0; i < model.rows.size() && i < layout.rows.size(); ++i) {
    const PageRow& row = model.rows[i];
    const PageFile& file = model.files[static_cast<size_t>(row.level.file)];
    if (file.reference && !model.checkReference) continue;  // not shown
    // The layout answers in two ways: uniqueListed for a unique row, and for other verdicts a
    // drawing index that is negative when there is no drawing.
    const bool drawn = row.verdict == PageVerdict::kUnique ? bool(layout.uniqueListed[i])
                                                           : layout.rows[i].level >= 0;
    if (!drawn) return true;
  }
  for (const auto& [a, b] : layout.variants) {
    if (a < 0) return true;
  }
  return model.variantsNotListed > 0;
}

// Writes all that stands before the main part. Whether something was cut has to be known by now,
// since the note about it is placed above the drawings it speaks of; the caller works it out from
// the finished layout.
void AppendHead(std::string& out, const PageModel& model, const DrawingPlan& plan, bool cut) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  // A variantsK above 0 means that pairs were searched for. This one flag picks the policy, the
  // added style, the wording of the cap note and the extra entry of the key, so they change
  // together.
  const bool variants = model.variantsK > 0;
  // The policy has to come before the style and the script, because a policy given in a meta
  // element does not govern what stands ahead of it.
  out += variants ? kVariantPagePolicy : kPagePolicy;
  out +=
      "\">\n<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
      "<title>plenvik report</title>\n<style>";
  out += kPageStyle;
  if (variants) out += kVariantStyle;
  out +=
      "</style>\n</head>\n<body>\n<header><h1>plenvik report</h1>\n<dl class=\"run\">"
      "<dt>command</dt><dd><code id=\"command\">plenvik";
  for (const std::string& arg : model.args) {
    out += ' ';
    AppendArgument(out, arg);
  }
  out += "</code></dd><dt>reference folder</dt><dd><span class=\"path\">";
  Html(out, model.referenceFolder);
  out += "</span></dd><dt>date</dt><dd>";
  Html(out, model.date);
  out += "</dd><dt>version</dt><dd>";
  Html(out, model.version);
  out += "</dd></dl>\n";

  out +=
      "<table class=\"totals\"><thead><tr><th></th><th class=\"num\">levels</th>"
      "<th class=\"num\">unique</th><th class=\"num\">duplicate</th>"
      "<th class=\"num\">invalid</th><th class=\"num\">groups</th></tr></thead><tbody>\n";
  // A phase that is not marked present gets no row, rather than a row of zeros.
  if (model.reference.present) AppendTotalsRow(out, "reference folder", model.reference);
  if (model.check.present) AppendTotalsRow(out, "checked files", model.check);
  out += "</tbody></table>\n";
  AppendVariantCounts(out, model);
  AppendFileTable(out, model);
  if (cut) {
    out += "<p class=\"cap\">The page draws at most ";
    AppendCount(out, plan.cap());
    out += variants ? " levels, duplicates first, then pairs of variants; it draws "
                    : " levels, duplicates first; it draws ";
    AppendCount(out, plan.used());
    out += variants ? ". Past that, duplicates and pairs are listed as text and unique levels "
                      "are counted; <code>--json=FILE</code> lists every level and pair.</p>\n"
                    : ". Past that, duplicates are listed as text and unique levels are counted; "
                      "<code>--json=FILE</code> lists every level.</p>\n";
  }
  AppendKey(out, variants);
  out +=
      "<button id=\"canon-all\" type=\"button\" aria-pressed=\"false\">"
      "Show all canonical forms</button>\n</header>\n";
}

void AppendFileSection(std::string& out, const PageModel& model, const DrawingPlan& plan,
                       const Layout& layout, int32_t fileIndex, size_t rowBegin, size_t rowEnd) {
  const PageFile& f = model.files[static_cast<size_t>(fileIndex)];
  out += "<section class=\"file\" id=\"f" + std::to_string(fileIndex) + "\"><h3 class=\"path\">";
  Html(out, f.path);
  out += "</h3><p class=\"counts\">";
  out += Plural(f.levels, "level", "levels");
  out += ": ";
  AppendCount(out, f.unique);
  out += " unique, ";
  AppendCount(out, f.duplicate);
  out += " duplicate, ";
  AppendCount(out, f.invalid);
  out += " invalid</p>\n";

  // Undrawn duplicates are held back and written together after the drawn ones, so they do not
  // break up the row of drawings.
  std::vector<size_t> textRows;
  for (size_t i = rowBegin; i < rowEnd; ++i) {
    const PageRow& row = model.rows[i];
    if (row.verdict != PageVerdict::kDuplicate) continue;
    if (layout.rows[i].level >= 0) {
      AppendDuplicateRow(out, model, plan, row, layout.rows[i]);
    } else {
      textRows.push_back(i);
    }
  }
  AppendTextRows(out, model, textRows);
  if (f.duplicateNotListed > 0) {
    out += "<p class=\"note-text\">" +
           Plural(f.duplicateNotListed, "more duplicate level is", "more duplicate levels are") +
           " counted but not listed; <code>--json=FILE</code> lists them.</p>\n";
  }

  // Invalid levels: drawn while the cap leaves room, else listed.
  std::string drawnInvalid;
  // Both texts are filled in one pass and written after it, so the heading appears only when at
  // least one of them holds something.
  std::string listedInvalid;
  for (size_t i = rowBegin; i < rowEnd; ++i) {
    const PageRow& row = model.rows[i];
    if (row.verdict != PageVerdict::kInvalid) continue;
    const std::string problem = ProblemNote(row);
    if (layout.rows[i].level >= 0) {
      AppendFigure(drawnInvalid, model, plan, layout.rows[i].level, fileIndex, row.title, problem);
    } else {
      listedInvalid += "<li>level " + std::to_string(row.level.number) + " \u00b7 ";
      AppendLines(listedInvalid, row.level);
      listedInvalid += ": " + problem;
      if (!row.title.empty()) {
        listedInvalid += " <q class=\"ttl\">";
        Html(listedInvalid, row.title);
        listedInvalid += "</q>";
      }
      listedInvalid += "</li>\n";
    }
  }
  if (!drawnInvalid.empty() || !listedInvalid.empty()) {
    out += "<h4>Invalid levels</h4>\n";
    if (!drawnInvalid.empty()) out += "<div class=\"grid invalid\">" + drawnInvalid + "</div>\n";
    if (!listedInvalid.empty()) out += "<ul class=\"invalid\">" + listedInvalid + "</ul>\n";
  }
  if (f.invalidNotListed > 0) {
    out += "<p class=\"note-text\">" +
           Plural(f.invalidNotListed, "more invalid level is", "more invalid levels are") +
           " counted but not listed; <code>--json=FILE</code> lists them.</p>\n";
  }

  // Starts with the levels the model kept no row for; the loop adds those that have a row but are
  // not drawn. With 40 not kept and 25 not drawn, the note below says 65.
  int64_t uniqueCounted = f.uniqueNotListed;
  std::string grid;
  for (size_t i = rowBegin; i < rowEnd; ++i) {
    const PageRow& row = model.rows[i];
    if (row.verdict != PageVerdict::kUnique) continue;
    if (!layout.uniqueListed[i]) {
      ++uniqueCounted;
      continue;
    }
    AppendFigure(grid, model, plan, layout.rows[i].level, fileIndex, row.title, ProblemNote(row));
  }
  // The figures are built apart from the page, so a file with no drawn unique level gets no empty
  // grid under a heading.
  if (!grid.empty()) {
    out += "<h4>Unique levels</h4>\n<div class=\"grid unique\">" + grid + "</div>\n";
  }
  if (uniqueCounted > 0) {
    out += "<p class=\"note-text unlisted\">" +
           Plural(uniqueCounted, "unique level is", "unique levels are") +
           " counted but not drawn (the page draws at most ";
    AppendCount(out, plan.cap());
    out += " levels); <code>--json=FILE</code> lists them all.</p>\n";
  }
  out += "</section>\n";
}

}  // namespace

// The receiver gets the text just before it is cleared, so it must use or copy it before
// returning. The string object itself is kept and filled again, so a reference taken from text()
// stays good across a flush. With always set, the receiver is called even when the text is empty.
void PageText::Flush(bool always) {
  if (always || text_.size() >= (size_t{1} << 20)) {
    hand_(text_);
    text_.clear();
  }
}

// Writes the page from top to bottom. The places where it flushes lie between finished pieces,
// which keeps the memory in use near the size of the largest single piece plus the flush limit.
void AppendPage(const PageModel& model, const DrawingPlan& plan, const Layout& layout,
                PageText& page) {
  std::string& out = page.text();
  AppendHead(out, model, plan, DrawingsCut(model, layout));
  out += "<main>\n";
  page.Flush();

  // The reference folder's levels (with -c), then the named files'.
  size_t row = 0;
  // Phase 0 is the reference folder and phase 1 the named files. The row cursor carries over from
  // one to the other and is not set back.
  for (int phase = 0; phase < 2; ++phase) {
    const bool reference = phase == 0;
    if (reference && !model.checkReference) {
      // Reference rows have to be passed even when they are not shown. Otherwise the cursor would
      // still stand on one of them in phase 1, no checked file would match it, and each would get
      // an empty range of rows.
      while (row < model.rows.size() &&
             model.files[static_cast<size_t>(model.rows[row].level.file)].reference) {
        ++row;
      }
      continue;
    }
    out += reference ? "<h2>Reference folder</h2>\n" : "<h2>Checked files</h2>\n";
    // Groups are written in the reference phase alone, so a page that skips this phase shows none.
    if (reference && !model.groups.empty()) {
      out += "<h3>Groups of equal levels</h3>\n";
      std::vector<size_t> textGroups;
      for (size_t g = 0; g < model.groups.size(); ++g) {
        if (layout.groups[g].level >= 0) {
          AppendGroupRow(out, model, plan, model.groups[g], layout.groups[g]);
        } else {
          textGroups.push_back(g);
        }
        page.Flush();
      }
      AppendGroupTextRows(out, model, textGroups);
      if (model.groupsNotListed > 0) {
        out += "<p class=\"note-text\">" +
               Plural(model.groupsNotListed, "more group is", "more groups are") +
               " counted but not listed; <code>--json=FILE</code> lists them.</p>\n";
      }
    }
    bool any = false;
    for (size_t f = 0; f < model.files.size(); ++f) {
      const PageFile& pf = model.files[f];
      if (pf.reference != reference || !pf.skipped.empty()) continue;
      // Set before the test for zero levels: a file that was read but holds no level still counts
      // as read, and the note below must not deny it.
      any = true;
      if (pf.levels == 0) continue;  // the table of files lists it
      const size_t begin = row;
      // Takes the run of rows that name this file. The run may be empty when the file's levels
      // were all past the limits; the section is still written, with its counts and notes.
      while (row < model.rows.size() && model.rows[row].level.file == static_cast<int32_t>(f)) {
        ++row;
      }
      AppendFileSection(out, model, plan, layout, static_cast<int32_t>(f), begin, row);
      page.Flush();
    }
    if (!any) out += "<p class=\"note-text\">No level file was read.</p>\n";
  }
  if (model.rowsNotListed > 0) {
    out += "<p class=\"note-text\">";
    out += Plural(model.rowsNotListed, "more level is", "more levels are");
    out += " past what the page lists; <code>--json=FILE</code> lists every level.</p>\n";
  }
  AppendVariantSection(page, model, plan, layout);
  out += "</main>\n<script>";
  out += kPageScript;
  out += "</script>\n</body></html>\n";
  // Forced, because the last piece is usually below the flush limit and would otherwise stay in
  // the buffer.
  page.Flush(true);
}
