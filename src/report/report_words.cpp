/*
 * Holds the wording of the reports as constant tables and small functions that build text from
 * them. SkipWordsOf looks up what to say of a skipped path, ProblemWords names why a level is
 * invalid, and MarkWords puts a match mark into words according to the mode of the run. The
 * problem functions build on one another: DescribeProblems joins the texts of DescribeProblem,
 * which begins each with ProblemWord. Nothing here prints or keeps state; the callers decide where
 * the text goes.
 */
#include "report/report_words.h"

#include <array>
#include <vector>

namespace {

struct SkipRow {
  SkipReason reason;
  SkipWords words;
};

// clang-format off
constexpr SkipRow kSkipWords[] = {
  {SkipReason::kMissing,
   {"No file (or directory) <", ">!",
    "missing", "no such file or folder",
    "no such file or folder", nullptr}},
  {SkipReason::kBinary,
   {"Reading ", " seems like binary file - skipped!",
    "binary", "a binary file",
    nullptr, "binary file, skipped"}},
  // A file that could not be opened gave no level: the text report says so.
  {SkipReason::kUnreadable,
   {"Reading ", " (0 levels)",
    "unreadable", "the file could not be opened",
    "the file could not be read", nullptr}},
  {SkipReason::kSpecial,
   {nullptr, nullptr,
    "special", "neither a file nor a folder",
    "not a regular file or folder, not read", nullptr}},
  {SkipReason::kFolderUnreadable,
   {nullptr, nullptr,
    "unreadable", "the folder could not be listed",
    "the folder could not be read", nullptr}},
};
// clang-format on

}  // namespace

const SkipWords& SkipWordsOf(SkipReason reason) {
  // Rows are found by their reason, so their order in the table does not matter.
  for (const SkipRow& row : kSkipWords) {
    if (row.reason == reason) return row.words;
  }
  // Static, because the function returns a reference that must outlive the call. The null fields
  // make an output print nothing, as in the table rows.
  static constexpr SkipWords kNone{nullptr, nullptr, "", "", nullptr, nullptr};
  return kNone;
}

const char* ProblemWords(LevelProblem problem) {
  switch (problem) {
    case LevelProblem::kNone:
      return "";
    case LevelProblem::kNoPerson:
      return "no person";
    case LevelProblem::kBallsTargets:
      return "balls != targets";
  }
  return "";
}

// Picks the words in two steps: first what the mark says the levels share, then a clause on which
// side was compared without its man. copy stands for the side being reported, storedCopy for the
// one it matched.
std::string MarkWords(const std::string& mark, int32_t stripMode, char checkMode, bool copy,
                      bool storedCopy) {
  std::string words;
  if (mark == "==") {
    words = "the same level";
  } else if (mark == "~=") {
    words = "the same level, the man starts elsewhere in his room";
  } else if (mark == "##") {
    // A list between two tildes, so "~12~" becomes "the same targets (12)". The size test leaves
    // the plain "~~" to the next branch, which would otherwise show empty parentheses.
    words = "the same but for where the man starts";
  } else if (mark.size() > 2 && mark.front() == '~' && mark.back() == '~') {
    words = "the same targets (" + mark.substr(1, mark.size() - 2) + ")";
  } else if (mark == "~~") {
    // These two modes name what was compared, so they are settled before the parts left out are
    // looked at.
    if (checkMode == 'E') {
      words = "the same free squares";
    } else if (checkMode == 'T') {
      words = "the same targets";
    } else {
      // Collects what the mode leaves out, then joins it: stripMode 2 with checkMode 'i' gives
      // "the same without boxes and targets and without inner walls".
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
  // The words for "##" already speak of the man, so no clause about him follows.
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

namespace {

struct Wording {
  ProblemKind kind;
  std::string_view word;
};

// One line per kind, in the order of ProblemKind.
constexpr std::array<Wording, kProblemKinds> kWords{{
    {ProblemKind::kTooLarge, "too large"},
    {ProblemKind::kUnreadableLine, "unreadable line"},
    {ProblemKind::kNoMan, "no person"},
    {ProblemKind::kSeveralMen, "several men"},
    {ProblemKind::kOpen, "open"},
    {ProblemKind::kBoxesTargets, "boxes != targets"},
    {ProblemKind::kNoBox, "no box"},
    {ProblemKind::kSolved, "already solved"},
    {ProblemKind::kDeadCorner, "box in a dead corner"},
    {ProblemKind::kFrozenBox, "frozen box"},
    {ProblemKind::kBoxOutOfReach, "box out of reach"},
    {ProblemKind::kTargetOutOfReach, "target out of reach"},
}};

// Runs at compile time for the static_assert below. It is what allows ProblemWord to use the kind
// as an index.
constexpr bool InKindOrder() {
  for (size_t k = 0; k < kWords.size(); ++k) {
    if (static_cast<size_t>(kWords[k].kind) != k) return false;
  }
  return true;
}
static_assert(InKindOrder(), "kWords lists every kind in the order of ProblemKind");

// Rows and columns come from one index by division and remainder: square 25 at width 8 is row 3
// column 1. A width of zero or less gives "?" instead of a division.
std::string Square(int32_t square, int32_t width) {
  if (width <= 0) return "?";
  return "row " + std::to_string(square / width) + " column " + std::to_string(square % width);
}

// Only 1 takes the singular, so zero reads "0 boxes".
std::string Counted(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string_view ProblemWord(ProblemKind kind) {
  // The bound check turns a value past the table into "unknown" instead of reading beyond its end.
  const auto k = static_cast<size_t>(kind);
  return k < kWords.size() ? kWords[k].word : std::string_view("unknown");
}

std::string DescribeProblem(const FoundProblem& p, int32_t width) {
  std::string text(ProblemWord(p.kind));
  std::string details;
  // count and other change meaning with the kind: columns and rows for a level too large, boxes
  // and targets when these differ, the number of men and the square of the one used for several
  // men. Kinds with nothing to add leave details empty and so get no parentheses.
  switch (p.kind) {
    case ProblemKind::kTooLarge:
      details = std::to_string(p.count) + " columns x " + std::to_string(p.other) + " rows";
      break;
    case ProblemKind::kUnreadableLine:
      details = "line " + std::to_string(p.count);
      break;
    case ProblemKind::kSeveralMen:
      details = std::to_string(p.count) + "; the search used " + Square(p.other, width);
      break;
    case ProblemKind::kOpen:
      // The first square stands for all; squares may be empty, so it is tested before it is
      // indexed.
      if (!p.squares.empty()) details = "the man reaches the edge at " + Square(p.squares[0], width);
      break;
    case ProblemKind::kBoxesTargets:
      details = Counted(p.count, "box", "boxes") + "; " + Counted(p.other, "target", "targets");
      break;
    case ProblemKind::kDeadCorner:
    case ProblemKind::kFrozenBox:
    case ProblemKind::kBoxOutOfReach:
      details = Counted(p.count, "box", "boxes");
      break;
    case ProblemKind::kTargetOutOfReach:
      details = Counted(p.count, "target", "targets");
      break;
    case ProblemKind::kNoMan:
    case ProblemKind::kNoBox:
    case ProblemKind::kSolved:
      break;
  }
  if (!details.empty()) text += " (" + details + ")";
  return text;
}

std::string DescribeProblems(const LevelProblems& problems) {
  std::string text;
  for (const FoundProblem& p : problems.list) {
    if (!text.empty()) text += ", ";
    text += DescribeProblem(p, problems.width);
  }
  return text;
}
