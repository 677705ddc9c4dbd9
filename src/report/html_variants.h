// The Variants part of the HTML page (--variants with --html): the pairs counted per
// distance in the head, and the section that draws each pair side by side (the later
// level as drawn, the earlier turned to match, the changed squares outlined on both,
// the differences in words as the caption), pairs past the drawing cap as a table.
#pragma once

#include <string>

#include "report/html_page.h"
#include "report/html_plan.h"
#include "report/html_sections.h"

namespace page_markup {

// The head's table of pairs per distance, 0 to K; nothing when the pairs were not
// searched.
void AppendVariantCounts(std::string& out, const PageModel& model);

// The Variants section into page, flushed as it grows; nothing when the pairs were not
// searched.
void AppendVariantSection(PageText& page, const PageModel& model, const DrawingPlan& plan,
                          const Layout& layout);

}  // namespace page_markup
