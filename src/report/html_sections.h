// The HTML page put together in order: the head (the run, its totals, the table of files,
// the key), then for each phase the groups of equal levels and a section per file with
// its duplicates, invalid and unique levels, then the script. Made from the model and the
// drawing plan once the drawings are made; the pieces come from html_markup.*.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "report/html_page.h"
#include "report/html_plan.h"

// The page text as it is made, handed on in pieces of about 1 MiB so that a page of many
// drawings is never held whole.
class PageText {
 public:
  explicit PageText(std::function<void(std::string_view)> hand) : hand_(std::move(hand)) {}
  std::string& text() { return text_; }
  // Hands the text on once it holds 1 MiB, or whatever it holds when `always`.
  void Flush(bool always = false);

 private:
  std::function<void(std::string_view)> hand_;
  std::string text_;
};

// Makes the whole page into page, flushing it at the end.
void AppendPage(const PageModel& model, const DrawingPlan& plan, const Layout& layout,
                PageText& page);
