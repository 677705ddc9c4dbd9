// The report's words, in one place: what each output says about a path it skipped and
// about a level's problem, the mark the group listing prints, and the page's words for a
// mark. Each output keeps its own wording (the text report's lines are fixed byte for
// byte); this table is where they stand side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "normalize/level_problems.h"
#include "search/report_sink.h"

// What each output says about a path skipped for one reason; null where that output
// prints nothing for it.
struct SkipWords {
  // The text report's line: these words, the path, then textAfter.
  const char* textBefore;
  const char* textAfter;
  const char* json;      // the "skipped" value of the JSON file record
  const char* html;      // the page's table of files, after "not read: "
  const char* errorLog;  // standard error, after "plenvik: PATH: "
  const char* ids;       // the ID list's line on standard error, after "plenvik: PATH: "
};
const SkipWords& SkipWordsOf(SkipReason reason);

// The reason of an "Invalid level" line ("no person", "balls != targets"); empty for
// kNone. Every output that names the problem uses these words.
const char* ProblemWords(LevelProblem problem);

// The mark the group listing prints for a member: the mark its entry carries ('=', '~'
// or '#'), then '#' after '#' and '=' after any other: "==", "~=", "##".
class GroupMark {
 public:
  explicit GroupMark(char entryMark) : text_{entryMark, entryMark == '#' ? '#' : '='} {}
  std::string_view view() const { return {text_, 2}; }

 private:
  char text_[2];
};

// The mark of a match in words ("the same level", "the same without boxes", ...), from
// the mode of the run and whether a side is a man-removed copy.
std::string MarkWords(const std::string& mark, int32_t stripMode, char checkMode, bool copy,
                      bool storedCopy);

// The words of the problems a level has as drawn (normalize/level_problems.h), for the
// JSON report, the HTML page and the --problems listing.
// The fixed word of a kind, e.g. "several men"; a consumer may match on it.
std::string_view ProblemWord(ProblemKind kind);

// The word with the problem's numbers in parentheses, e.g. "several men (3; the search
// used row 4 column 2)" or "boxes != targets (3 boxes; 2 targets)". Rows and columns count
// from 1 at the drawing's top left corner; width is the framed grid's (LevelProblems).
// The text holds no comma, so a list of them can be joined with ", ".
std::string DescribeProblem(const FoundProblem& problem, int32_t width);

// Every problem of the level described, joined with ", "; empty when there is none.
std::string DescribeProblems(const LevelProblems& problems);
