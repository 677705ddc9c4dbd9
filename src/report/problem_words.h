// The words of the level problems (normalize/level_problems.h), defined once for every
// report that shows them: the JSON report, the HTML page and the --problems listing.
#pragma once

#include <string>
#include <string_view>

#include "normalize/level_problems.h"

// The fixed word of a kind, e.g. "several men"; a consumer may match on it.
std::string_view ProblemWord(ProblemKind kind);

// The word with the problem's numbers in parentheses, e.g. "several men (3; the search
// used row 4 column 2)" or "boxes != targets (3 boxes; 2 targets)". Rows and columns count
// from 1 at the drawing's top left corner; width is the framed grid's (LevelProblems).
// The text holds no comma, so a list of them can be joined with ", ".
std::string DescribeProblem(const FoundProblem& problem, int32_t width);

// Every problem of the level described, joined with ", "; empty when there is none.
std::string DescribeProblems(const LevelProblems& problems);
