// Markup pieces of the HTML page: numbers and words, figures (a drawing or its note with
// a caption), the rows of duplicates and of groups with their marks and canonical forms,
// and the lean tables that list rows past the drawing cap. Text from input is escaped
// here; the page's sections are put together in html_sections.*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/html_page.h"
#include "report/html_plan.h"

namespace page_markup {

// Appends bytes as HTML text (AppendHtmlText).
void Html(std::string& out, std::string_view bytes);
// Appends n with its thousands separated by a thin space.
void AppendCount(std::string& out, int64_t n);
// "1 file", "2 files": the count as AppendCount writes it and the word for it.
std::string Plural(int64_t n, const char* one, const char* many);
// "lines F–L" of a level, in its own span.
void AppendLines(std::string& out, const PageLevel& level);
// The words under a row's drawing: the reason of its "Invalid level" line, then its
// problems as drawn; empty when it has neither.
std::string ProblemNote(const PageRow& row);

// The squares a drawing shows, in its tile units: by default its own grid; the two
// drawings of a pair of variants show the same squares, some past either grid.
struct DrawingView {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A figure of the planned drawing with its caption: level number, lines, the file unless
// it is ownFile, the title, and `extra` (page text, already HTML).
void AppendFigure(std::string& out, const PageModel& model, const DrawingPlan& plan,
                  int32_t drawing, int32_t ownFile, const std::string& title,
                  const std::string& extra, const DrawingView* view = nullptr);

// A drawn duplicate: the level, each match with its mark, and the canonical forms.
void AppendDuplicateRow(std::string& out, const PageModel& model, const DrawingPlan& plan,
                        const PageRow& row, const RowDrawings& r);
// A drawn group of the combined reference report: its head, each member with its mark
// and the level it was measured against, and the canonical forms.
void AppendGroupRow(std::string& out, const PageModel& model, const DrawingPlan& plan,
                    const PageGroup& group, const RowDrawings& r);

// Duplicate rows (indices into model.rows) and groups (into model.groups) past the cap,
// as one table each; nothing for an empty list.
void AppendTextRows(std::string& out, const PageModel& model, const std::vector<size_t>& rows);
void AppendGroupTextRows(std::string& out, const PageModel& model,
                         const std::vector<size_t>& groups);

}  // namespace page_markup
