#include "report/html_page.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string_view>
#include <tuple>

#include "levels/level.h"
#include "report/escape.h"
#include "report/level_drawing.h"
#include "report/read_back.h"

namespace {

// The page's only style sheet and script. The Content-Security-Policy of the page
// allows exactly these two by their SHA-256 hashes, so nothing else on the page can
// style or run anything even if it got there; after any change of either text, put its
// new hash (base64 of the SHA-256 of the bytes between the tags) into kPolicy: the
// browser test fails on the refused text and its console message names the hash.
constexpr std::string_view kStyle =
    "body{font:14px/1.4 system-ui,sans-serif;margin:0 auto;max-width:1200px;padding:0 16px 40px;"
    "color:#222;background:#fcfbf8}"
    "h1{font-size:22px;margin:18px 0 6px}h2{font-size:18px;margin:28px 0 8px;"
    "border-bottom:2px solid #ddd5c5}h3{font-size:15px;margin:22px 0 6px;word-break:break-all}"
    "code,.path{font-family:ui-monospace,monospace;word-break:break-all}"
    "dl.run{display:grid;grid-template-columns:max-content 1fr;gap:2px 12px;margin:8px 0}"
    "dl.run dt{color:#666}dl.run dd{margin:0}"
    "table{border-collapse:collapse}td,th{padding:2px 8px;text-align:left;vertical-align:top}"
    "th{font-weight:600}tbody tr:nth-child(even){background:#f3efe6}"
    ".num{text-align:right;font-variant-numeric:tabular-nums}"
    "svg.bar{width:240px;height:10px;display:block;margin-top:4px}"
    ".u{fill:#5b9e57}.d{fill:#e0913a}.i{fill:#c9463d}.s{fill:#a9a49a}"
    ".key{display:inline-flex;align-items:center;gap:4px;margin-right:14px}"
    ".key svg{width:18px;height:18px}"
    ".f{fill:#efe5cf}.w{fill:#76685a}.f,.w{shape-rendering:crispEdges}.t{fill:#d8453c}"
    ".b{fill:#e2a84b;stroke:#7d5518;stroke-width:.07}.B{fill:#68b062;stroke:#2e6a2b;"
    "stroke-width:.07}.m{fill:#3270d0;stroke:#133f82;stroke-width:.07}"
    "figure{margin:0}figure.lvl{display:flex;flex-direction:column;align-items:center;"
    "width:200px}figure.lvl figcaption{font-size:12px;text-align:center;word-break:break-word;"
    "margin-top:4px}.ln{white-space:nowrap}svg.lv{display:block;max-width:100%;height:auto}"
    "figure.lvl .pad{width:200px;height:200px;display:flex;align-items:center;"
    "justify-content:center}div.lv{width:100%;height:100%}"
    "div.lv.note{box-sizing:border-box;border:1px dashed #b9ae99;color:#6a5f4d;padding:10px;"
    "font-size:12px;display:flex;align-items:center;justify-content:center;text-align:center}"
    ".row{display:flex;flex-wrap:wrap;gap:14px 20px;align-items:flex-start;padding:12px 0;"
    "border-top:1px solid #e6dfd0}.match{display:flex;flex-direction:column;"
    "align-items:center}.mk{margin:0 0 6px;font-size:13px;max-width:200px;text-align:center;"
    "color:#7a3e00}.mk code{color:#555}"
    "details.canon{flex-basis:100%}details.canon summary{cursor:pointer;color:#555;"
    "font-size:13px}details.canon .forms{display:flex;flex-wrap:wrap;gap:14px 20px;"
    "margin-top:8px}"
    ".grid{display:flex;flex-wrap:wrap;gap:10px}.grid figure.lvl{width:110px}"
    ".grid figure.lvl .pad{width:110px;height:110px}q{color:#444}.prob{color:#a3271f}"
    ".note-text{color:#6a5f4d;font-style:italic}"
    "button{font:inherit;margin:10px 0;padding:4px 12px}"
    "details.files summary{cursor:pointer;margin:8px 0 4px;color:#555}"
    ".dups td:nth-child(1),.dups td:nth-child(5){text-align:right}"
    ".dups td:nth-child(7){font-family:ui-monospace,monospace;word-break:break-all}"
    "section.file,.row.group{content-visibility:auto;contain-intrinsic-size:auto 600px}";

constexpr std::string_view kScript =
    "(function(){var b=document.getElementById('canon-all');if(!b)return;"
    "b.addEventListener('click',function(){"
    "var open=b.getAttribute('aria-pressed')!=='true';"
    "var all=document.querySelectorAll('details.canon');"
    "for(var i=0;i<all.length;i++)all[i].open=open;"
    "b.setAttribute('aria-pressed',open?'true':'false');"
    "b.textContent=open?'Hide all canonical forms':'Show all canonical forms';});})();";

constexpr std::string_view kPolicy =
    "default-src 'none'; "
    "style-src 'sha256-Q1f8v9ipHtK7UGE/KuIby7tB4Yaz+4GOqmP71JkOlqc='; "
    "script-src 'sha256-yjPpLsszLBnMM28Y2PPFHBMZyD1XC9puJSmw+057ueI='; "
    "img-src 'none'; base-uri 'none'; form-action 'none'";

// Drawings fit a box of this many pixels, with squares of at most kMaxSquare pixels.
constexpr int32_t kDrawingBox = 200;
constexpr int32_t kMaxSquare = 28;

// Up to this many files the table of files is open when the page opens.
constexpr size_t kOpenFileTable = 200;

// What a drawing shows: the level as its file draws it, or the canonical form, with or
// without the man.
enum class DrawingKind : uint8_t { kDrawn, kCanonical, kCanonicalWithoutMan };

using DrawingKey = std::tuple<int32_t, int32_t, int32_t, int32_t, uint8_t>;

struct Drawing {
  PageLevel level;
  DrawingKind kind = DrawingKind::kDrawn;
  std::string shapes;  // empty when a note stands in its place
  int32_t width = 0;
  int32_t height = 0;
  std::string note;
  std::string title;  // the level's title as read back (drawn kind only)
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

  // The index of the drawing of level in that kind, made once.
  int32_t Want(const PageLevel& level, DrawingKind kind) {
    const DrawingKey key{level.file, level.number, level.firstLine, level.lastLine,
                         static_cast<uint8_t>(kind)};
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    const int32_t id = static_cast<int32_t>(drawings_.size());
    Drawing drawing;
    drawing.level = level;
    drawing.kind = kind;
    drawings_.push_back(std::move(drawing));
    index_.emplace(key, id);
    return id;
  }

  std::vector<Drawing>& drawings() { return drawings_; }
  const Drawing& at(int32_t id) const { return drawings_[static_cast<size_t>(id)]; }

 private:
  int64_t cap_;
  size_t bytes_;
  mutable size_t placed_ = 0;  // bytes of shapes written so far
  int64_t used_ = 0;
  std::vector<Drawing> drawings_;
  std::map<DrawingKey, int32_t> index_;
};

std::string SizeNote(const CLevel& level) {
  return "too large to draw (" + std::to_string(level.width - 2) + " x " +
         std::to_string(level.height - 2) + " squares)";
}

// Reads every file that has drawings again, once, and makes each drawing (or its note);
// the shapes are held until the page places them.
void MakeDrawings(const PageModel& model, DrawingPlan& plan) {
  const size_t byteBudget = plan.bytes();
  std::vector<Drawing>& drawings = plan.drawings();
  std::vector<int32_t> order(drawings.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return drawings[static_cast<size_t>(a)].level.file <
           drawings[static_cast<size_t>(b)].level.file;
  });
  size_t used = 0;
  std::string shapes;
  ReadBack back;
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
    if (d.kind == DrawingKind::kDrawn) d.title = PageTitle(level->title);
    if (int64_t{level->width - 2} * (level->height - 2) > kMaxDrawnSquares) {
      d.note = SizeNote(*level);
      continue;
    }
    TileGrid grid;
    if (d.kind == DrawingKind::kDrawn) {
      grid = DrawnGrid(*level);
    } else {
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

// The page text, handed to the output file in pieces.
class PageOut {
 public:
  explicit PageOut(OutputFile& file) : file_(file) {}
  std::string& text() { return text_; }
  void Flush(bool always = false) {
    if (always || text_.size() >= (size_t{1} << 20)) {
      file_.Write(text_.data(), static_cast<int64_t>(text_.size()));
      text_.clear();
    }
  }

 private:
  OutputFile& file_;
  std::string text_;
};

void Html(std::string& out, std::string_view bytes) { AppendHtmlText(out, bytes); }

void AppendCount(std::string& out, int64_t n) {
  // Thousands separated by a thin space, so large totals read at a glance.
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += "\u2009";
    grouped += digits[i];
  }
  if (n < 0) out += '-';
  out += grouped;
}

std::string Plural(int64_t n, const char* one, const char* many) {
  std::string s;
  AppendCount(s, n);
  s += ' ';
  s += n == 1 ? one : many;
  return s;
}

// An argument as a shell would need it written.
void AppendArgument(std::string& out, const std::string& arg) {
  bool plain = !arg.empty();
  for (char c : arg) {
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
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  Html(out, quoted);
}

void AppendLines(std::string& out, const PageLevel& level) {
  out += "<span class=\"ln\">lines ";
  out += std::to_string(level.firstLine);
  out += "\u2013";
  out += std::to_string(level.lastLine);
  out += "</span>";
}

const std::string& PathOf(const PageModel& model, int32_t file) {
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
void AppendDrawing(std::string& out, const DrawingPlan& plan, const Drawing& d) {
  if (d.shapes.empty() || !plan.Place(d.shapes.size())) {
    out += "<div class=\"lv note\">";
    Html(out, d.shapes.empty() ? d.note : "not drawn: the page holds no more drawings");
    out += "</div>";
    return;
  }
  // Drawn to fit the box, with squares no larger than kMaxSquare pixels, so that a small
  // level does not look like a large one; a smaller box (the grid of unique levels)
  // shrinks the drawing further.
  const int32_t longest = std::max(d.width, d.height);
  const int32_t square = std::max(1, std::min(kMaxSquare, kDrawingBox / longest));
  out += "<svg class=\"lv\" viewBox=\"0 0 ";
  out += std::to_string(d.width);
  out += ' ';
  out += std::to_string(d.height);
  out += "\" width=\"";
  out += std::to_string(std::min(kDrawingBox, d.width * square));
  out += "\" height=\"";
  out += std::to_string(std::min(kDrawingBox, d.height * square));
  out += "\" role=\"img\" aria-label=\"level drawing\">";
  out += d.shapes;
  out += "</svg>";
}

void AppendFigure(std::string& out, const PageModel& model, const DrawingPlan& plan,
                  int32_t drawing, int32_t ownFile, const std::string& title,
                  const std::string& extra) {
  const Drawing& d = plan.at(drawing);
  out += "<figure class=\"lvl\"><div class=\"pad\">";
  AppendDrawing(out, plan, d);
  out += "</div>";
  AppendCaption(out, model, d.level, ownFile, title, extra);
  out += "</figure>";
}

void AppendMarkText(std::string& out, const PageModel& model, const std::string& mark, bool copy,
                    bool storedCopy) {
  out += "<p class=\"mk\"><span class=\"mw\">";
  Html(out, MarkWords(mark, model.stripMode, model.checkMode, copy, storedCopy));
  out += "</span> <code>";
  Html(out, mark);
  out += "</code></p>";
}

// The drawings of one drawn row: each side and its canonical form.
struct RowDrawings {
  int32_t level = -1;
  int32_t levelCanonical = -1;
  int32_t levelCanonicalCopy = -1;  // when a match came from the man-removed copy
  std::vector<int32_t> sides;
  std::vector<int32_t> sideCanonicals;
};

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

// How each row and group is shown, decided before anything is read back.
struct Layout {
  std::vector<RowDrawings> rows;    // per model row; level -1: listed as text or counted
  std::vector<RowDrawings> groups;  // per model group
  std::vector<bool> uniqueListed;   // per model row: a unique level shown in the grid
};

Layout PlanPage(const PageModel& model, DrawingPlan& plan) {
  Layout layout;
  layout.rows.resize(model.rows.size());
  layout.groups.resize(model.groups.size());
  layout.uniqueListed.assign(model.rows.size(), false);
  bool full = false;
  // Duplicates first, in page order: the reference groups, then the rows.
  for (size_t g = 0; g < model.groups.size() && !full; ++g) {
    const PageGroup& group = model.groups[g];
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
  for (size_t i = 0; i < model.rows.size() && !full; ++i) {
    const PageRow& row = model.rows[i];
    if (row.verdict != PageVerdict::kDuplicate) continue;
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

void AppendCanonicalForms(std::string& out, const PageModel& model, const DrawingPlan& plan,
                          const RowDrawings& r, int32_t ownFile, bool copyToo) {
  out += "<details class=\"canon\"><summary>Canonical forms</summary><div class=\"forms\">";
  AppendFigure(out, model, plan, r.levelCanonical, ownFile, "", "canonical form");
  if (copyToo && r.levelCanonicalCopy >= 0) {
    AppendFigure(out, model, plan, r.levelCanonicalCopy, ownFile, "",
                 "canonical form without the man");
  }
  for (size_t k = 0; k < r.sideCanonicals.size(); ++k) {
    const Drawing& d = plan.at(r.sideCanonicals[k]);
    AppendFigure(out, model, plan, r.sideCanonicals[k], ownFile, "",
                 d.kind == DrawingKind::kCanonicalWithoutMan ? "canonical form without the man"
                                                             : "canonical form");
  }
  out += "</div></details>";
}

const std::string& SideTitle(const DrawingPlan& plan, int32_t drawing) {
  return plan.at(drawing).title;
}

void AppendDuplicateRow(std::string& out, const PageModel& model, const DrawingPlan& plan,
                        const PageRow& row, const RowDrawings& r) {
  out += "<div class=\"row dup\">";
  AppendFigure(
      out, model, plan, r.level, row.level.file, row.title,
      row.problem.empty() ? std::string() : "<span class=\"prob\">" + [&] {
        std::string p;
        Html(p, row.problem);
        return p;
      }() + "</span>");
  bool anyCopy = false;
  for (size_t k = 0; k < row.matches.size(); ++k) {
    const PageMatch& m = row.matches[k];
    anyCopy = anyCopy || m.copy;
    out += "<div class=\"match\">";
    AppendMarkText(out, model, m.mark, m.copy, m.storedCopy);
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
  AppendFigure(out, model, plan, r.level, -1, SideTitle(plan, r.level), "first of its group");
  for (size_t k = 0; k < group.members.size(); ++k) {
    const PageGroupMember& m = group.members[k];
    out += "<div class=\"match\">";
    AppendMarkText(out, model, m.mark, false, false);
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
  if (rows.empty()) return;
  out +=
      "<table class=\"list dups\"><thead><tr><th>level</th><th>lines</th><th>title</th>"
      "<th>is</th><th>level</th><th>lines</th><th>file</th></tr></thead><tbody>\n";
  for (size_t i : rows) {
    const PageRow& row = model.rows[i];
    bool first = true;
    for (const PageMatch& m : row.matches) {
      out += "<tr class=\"trow\">";
      if (first) {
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
    auto side = [&](const PageLevel& l) {
      out += "<td class=\"num\">" + std::to_string(l.number) + "</td><td>";
      out += std::to_string(l.firstLine) + "\u2013" + std::to_string(l.lastLine);
      out += "</td><td class=\"path\">";
      Html(out, PathOf(model, l.file));
      out += "</td>";
    };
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

void AppendBar(std::string& out, const PageFile& file, int64_t widest) {
  if (widest <= 0) return;
  out += "<svg class=\"bar\" viewBox=\"0 0 ";
  out += std::to_string(widest);
  out += " 1\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"levels by verdict\">";
  int64_t x = 0;
  const std::pair<int64_t, const char*> parts[] = {
      {file.unique, "u"}, {file.duplicate, "d"}, {file.invalid, "i"}, {file.stored, "s"}};
  for (const auto& [n, cls] : parts) {
    if (n <= 0) continue;
    out += "<rect class=\"";
    out += cls;
    out += "\" x=\"" + std::to_string(x) + "\" width=\"" + std::to_string(n) + "\" height=\"1\"/>";
    x += n;
  }
  out += "</svg>";
}

void AppendTotalsRow(std::string& out, const char* name, const PageTotals& t) {
  out += "<tr><th>";
  out += name;
  out += "</th>";
  for (int64_t n : {t.levels, t.unique, t.duplicate, t.invalid, t.groups}) {
    out += "<td class=\"num\">";
    AppendCount(out, n);
    out += "</td>";
  }
  out += "</tr>\n";
}

void AppendKey(std::string& out) {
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
       ".16l.34.34-.34.34-.34-.34z\"/><circle class=\"m\" cx=\".5\" cy=\".5\" r=\".26\"/>"},
  };
  out += "<p class=\"keys\">";
  for (const Key& k : kKeys) {
    out += "<span class=\"key\"><svg viewBox=\"0 0 1 1\" aria-hidden=\"true\">";
    out += k.shapes;
    out += "</svg>";
    out += k.name;
    out += "</span>";
  }
  out += "</p>\n";
}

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
    if (f.skipped.empty() && f.levels > 0 && (!f.reference || model.checkReference)) {
      out += "<a href=\"#f" + std::to_string(i) + "\">";
      Html(out, f.path);
      out += "</a>";
    } else {
      Html(out, f.path);
    }
    out += "</td>";
    if (!f.skipped.empty()) {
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

void AppendHead(std::string& out, const PageModel& model, const DrawingPlan& plan) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += kPolicy;
  out +=
      "\">\n<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
      "<title>plenvik report</title>\n<style>";
  out += kStyle;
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
  if (model.reference.present) AppendTotalsRow(out, "reference folder", model.reference);
  if (model.check.present) AppendTotalsRow(out, "checked files", model.check);
  out += "</tbody></table>\n";
  AppendFileTable(out, model);
  out += "<p class=\"cap\">The page draws at most ";
  AppendCount(out, plan.cap());
  out += " levels, duplicates first; it draws ";
  AppendCount(out, plan.used());
  out +=
      ". Past that, duplicates are listed as text and unique levels are counted; "
      "<code>--json=FILE</code> lists every level.</p>\n";
  AppendKey(out);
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
  std::string listedInvalid;
  for (size_t i = rowBegin; i < rowEnd; ++i) {
    const PageRow& row = model.rows[i];
    if (row.verdict != PageVerdict::kInvalid) continue;
    std::string problem = "<span class=\"prob\">";
    Html(problem, row.problem);
    problem += "</span>";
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

  int64_t uniqueCounted = f.uniqueNotListed;
  std::string grid;
  for (size_t i = rowBegin; i < rowEnd; ++i) {
    const PageRow& row = model.rows[i];
    if (row.verdict != PageVerdict::kUnique) continue;
    if (!layout.uniqueListed[i]) {
      ++uniqueCounted;
      continue;
    }
    AppendFigure(
        grid, model, plan, layout.rows[i].level, fileIndex, row.title,
        row.problem.empty() ? std::string() : "<span class=\"prob\">" + [&] {
          std::string p;
          Html(p, row.problem);
          return p;
        }() + "</span>");
  }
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

std::string PageTitle(const std::string& title) {
  if (title.size() <= kPageTitleBytes) return title;
  size_t cut = kPageTitleBytes;
  // Step back over UTF-8 continuation bytes so that a character is not split.
  for (int k = 0; k < 3 && cut > 0 && (static_cast<uint8_t>(title[cut]) & 0xC0) == 0x80; ++k) {
    --cut;
  }
  return title.substr(0, cut) + "\u2026";
}

std::string MarkWords(const std::string& mark, int32_t stripMode, char checkMode, bool copy,
                      bool storedCopy) {
  std::string words;
  if (mark == "==") {
    words = "the same level";
  } else if (mark == "~=") {
    words = "the same level, the man starts elsewhere in his room";
  } else if (mark == "##") {
    words = "the same but for where the man starts";
  } else if (mark.size() > 2 && mark.front() == '~' && mark.back() == '~') {
    words = "the same targets (" + mark.substr(1, mark.size() - 2) + ")";
  } else if (mark == "~~") {
    if (checkMode == 'E') {
      words = "the same free squares";
    } else if (checkMode == 'T') {
      words = "the same targets";
    } else {
      std::vector<std::string> without;
      if (stripMode == 1) without.push_back("boxes");
      if (stripMode == 2) without.push_back("boxes and targets");
      if (checkMode == 'i') without.push_back("inner walls");
      words = "the same";
      for (size_t k = 0; k < without.size(); ++k) {
        words += k == 0 ? " without " : " and without ";
        words += without[k];
      }
      if (without.empty()) words = "the same in this mode";
    }
  } else {
    words = "a match";
  }
  if (mark != "##") {
    if (copy && storedCopy) {
      words += ", both compared without their men";
    } else if (copy) {
      words += ", compared without the man";
    } else if (storedCopy) {
      words += ", compared with the other without its man";
    }
  }
  return words;
}

bool HtmlPageFile::Write(const PageModel& model, const PageLimits& limits) const {
  DrawingPlan plan(limits.drawings, limits.drawingBytes);
  const Layout layout = PlanPage(model, plan);
  MakeDrawings(model, plan);

  const std::string temporary = path_ + ".tmp";
  OutputFile file;
  if (!file.Create(temporary)) return false;

  PageOut page(file);
  std::string& out = page.text();
  AppendHead(out, model, plan);
  out += "<main>\n";
  page.Flush();

  // The reference folder's levels (with -c), then the named files'.
  size_t row = 0;
  for (int phase = 0; phase < 2; ++phase) {
    const bool reference = phase == 0;
    if (reference && !model.checkReference) {
      while (row < model.rows.size() &&
             model.files[static_cast<size_t>(model.rows[row].level.file)].reference) {
        ++row;
      }
      continue;
    }
    out += reference ? "<h2>Reference folder</h2>\n" : "<h2>Checked files</h2>\n";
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
      any = true;
      if (pf.levels == 0) continue;  // the table of files lists it
      const size_t begin = row;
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
  out += "</main>\n<script>";
  out += kScript;
  out += "</script>\n</body></html>\n";
  page.Flush(true);
  if (!file.Close() || !RenameFile(temporary, path_)) {
    RemoveFile(temporary);
    return false;
  }
  return true;
}

bool WriteHtmlPage(const PageModel& model, const std::string& path, const PageLimits& limits) {
  return HtmlPageFile(path).Write(model, limits);
}
