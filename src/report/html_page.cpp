/*
 * Turns a filled model into the finished page on disk. Write settles which drawings fit the limits
 * and makes them before it opens the output, then streams the page text into the file through a
 * callback. CanCreate goes through the same output planning as a probe.
 */
#include "report/html_page.h"

#include <cstdint>
#include <string_view>

#include "platform/output_path.h"
#include "report/html_drawings.h"
#include "report/html_plan.h"
#include "report/html_sections.h"

std::string PageTitle(const std::string& title) {
  if (title.size() <= kPageTitleBytes) return title;
  // title[cut] is the first byte left out. With a two-byte character at bytes 199 and 200, it is a
  // continuation byte, so cut drops to 199. The ellipsis comes on top of the limit.
  size_t cut = kPageTitleBytes;
  // Step back over UTF-8 continuation bytes so that a character is not split.
  for (int k = 0; k < 3 && cut > 0 && (static_cast<uint8_t>(title[cut]) & 0xC0) == 0x80; ++k) {
    --cut;
  }
  return title.substr(0, cut) + "\u2026";
}

bool HtmlPageFile::CanCreate() const {
  OutputPlan plan = PlanOutput(path_);
  const bool ok = ProbeOutput(plan);
  error_ = plan.error;
  return ok;
}

bool HtmlPageFile::Write(const PageModel& model, const PageLimits& limits) const {
  DrawingPlan plan(limits.drawings, limits.drawingBytes);
  const Layout layout = PlanPage(model, plan);
  MakeDrawings(model, plan);

  OutputPlan output = PlanOutput(path_);
  OutputFile file;
  if (!OpenOutput(output, file)) {
    error_ = output.error;
    return false;
  }
  PageText page([&file](std::string_view piece) {
    file.Write(piece.data(), static_cast<int64_t>(piece.size()));
  });
  AppendPage(model, plan, layout, page);
  if (!FinishOutput(output, file)) {
    error_ = output.error;
    return false;
  }
  return true;
}

bool WriteHtmlPage(const PageModel& model, const std::string& path, const PageLimits& limits) {
  return HtmlPageFile(path).Write(model, limits);
}
