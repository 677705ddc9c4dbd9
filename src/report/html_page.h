// The HTML page of a run: what the page shows (a model the HTML report fills from the
// report events) and the writer that turns it into one self-contained file. The writer
// reads the drawn levels back from their files, so the model holds no drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "search/variant_search.h"

// A level file the run read, or a path it could not read.
struct PageFile {
  std::string path;        // host form, as the run read it; drawings are read from it again
  bool reference = false;  // read in the reference phase
  std::string skipped;     // why no level was read ("binary file", ...); empty when read
  int32_t levels = 0;
  // Levels by verdict; `stored` counts reference levels stored without being compared.
  int64_t unique = 0;
  int64_t duplicate = 0;
  int64_t invalid = 0;
  int64_t stored = 0;
  // Levels of the file the model holds no row for (past the limits of the report).
  int64_t uniqueNotListed = 0;
  int64_t duplicateNotListed = 0;
  int64_t invalidNotListed = 0;
  ContentDigest digest;  // as the run read the file
};

// A level by its place: the file (index into PageModel::files), number and lines.
struct PageLevel {
  int32_t file = -1;
  int32_t number = 0;
  int32_t firstLine = 0;
  int32_t lastLine = 0;
};

struct PageMatch {
  PageLevel stored;
  std::string mark;         // "==", "~=", "##", "~~", "~n~"
  bool copy = false;        // the level's man-removed copy made this match
  bool storedCopy = false;  // the stored side is a man-removed copy
};

enum class PageVerdict : uint8_t { kDuplicate, kUnique, kInvalid };

// A level of a file, in report order: a duplicate with its matches, a unique level, or
// an invalid one.
struct PageRow {
  PageLevel level;
  PageVerdict verdict = PageVerdict::kUnique;
  std::string title;     // from the file; cut to kPageTitleBytes
  std::string problem;   // the reason of its "Invalid level" line, empty when none
  std::string problems;  // its problems as drawn, described and joined; empty when none
  std::vector<PageMatch> matches;
};

// A group of the combined reference report: its head, then each member with its mark
// and the level that mark was measured against.
struct PageGroupMember {
  PageLevel level;
  PageLevel against;
  std::string mark;
};
struct PageGroup {
  PageLevel head;
  std::vector<PageGroupMember> members;
};

// A pair of variants (--variants): a the later level, b the earlier, and how a differs
// from b; the changes are placed in a's drawing.
struct PageVariant {
  PageLevel a;
  PageLevel b;
  int32_t distance = 0;
  std::vector<VariantChange> changes;
  std::vector<std::string> labels;
  VariantPlacement placement;
};

struct PageTotals {
  bool present = false;
  bool compared = true;  // false: the levels were stored without a verdict
  int64_t levels = 0;    // valid levels (with a man), as the text report counts them
  int64_t unique = 0;
  int64_t duplicate = 0;
  int64_t invalid = 0;
  int64_t groups = 0;
};

struct PageModel {
  std::vector<std::string> args;
  std::string referenceFolder;
  std::string date;
  std::string version;
  int32_t stripMode = 0;        // 1 -b, 2 -t
  char checkMode = 0;           // 0, 'E', 'T', 'i'
  bool checkReference = false;  // -c: the reference folder's levels have verdicts
  bool combined = false;        // -C: its duplicates are shown as groups

  std::vector<PageFile> files;  // in reading order
  std::vector<PageRow> rows;    // in report order, the rows of one file together
  std::vector<PageGroup> groups;
  PageTotals reference;
  PageTotals check;
  // Rows and groups left out of the model past its limits, over the whole run.
  int64_t rowsNotListed = 0;
  int64_t groupsNotListed = 0;

  // --variants: K (0 when the pairs were not searched), the pairs per distance 0 to K,
  // the pairs kept (by distance, then reading order), those past the limits, and the
  // levels whose query stopped at the candidate bound.
  int32_t variantsK = 0;
  std::vector<int64_t> variantsPerDistance;
  std::vector<PageVariant> variants;
  int64_t variantsNotListed = 0;
  std::vector<PageLevel> variantBoundHits;
  size_t variantBound = 0;
};

// Titles kept for the page are cut to this many bytes (at a UTF-8 boundary when the
// bytes are UTF-8), with an ellipsis.
constexpr size_t kPageTitleBytes = 200;
std::string PageTitle(const std::string& title);

struct PageLimits {
  // Drawings of levels as their files draw them: duplicates first (a row is drawn whole
  // or listed as text), then pairs of variants (two drawings each, or listed as text),
  // then invalid levels, then unique ones; past the cap, rows are listed as text and
  // unique levels are counted per file.
  int64_t drawings = 3000;
  // Bytes of drawing shapes on the page; past them a level gets a note.
  size_t drawingBytes = size_t{24} << 20;
};

// The page's file. The page is written to path + ".tmp" and renamed to path once
// complete, so that a failed or interrupted run never leaves a page that looks whole; a
// FIFO or a device is written in place, a link is followed and kept (OutputPlan). It is
// made only then, at the end of the run, so that a page inside a folder the run reads
// never shows in the run's reports.
class HtmlPageFile {
 public:
  explicit HtmlPageFile(std::string path) : path_(std::move(path)) {}

  // Whether the page can be made (its temporary file is made and removed), for telling
  // at the start of the run that it cannot; the reason is left in error().
  bool CanCreate() const;
  // Writes the page, reading the drawn levels back, and puts it in place. False, with
  // the reason in error() and no file left behind, when anything failed.
  bool Write(const PageModel& model, const PageLimits& limits = PageLimits()) const;
  const std::string& path() const { return path_; }
  // The system's reason for the last failure of CanCreate or Write.
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  mutable std::string error_;
};

// HtmlPageFile(path).Write(model, limits).
bool WriteHtmlPage(const PageModel& model, const std::string& path,
                   const PageLimits& limits = PageLimits());
