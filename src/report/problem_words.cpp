/*
 * Turns the problems found in a level into English text in three layers. DescribeProblems walks a
 * level's list, DescribeProblem adds the numbers of one problem in parentheses, and ProblemWord
 * supplies the fixed word that opens the text. The words sit in a constant table indexed by kind,
 * so its order must match the enum, which is checked at compile time. No state is kept between
 * calls.
 */
#include "report/problem_words.h"

#include <array>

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

// ProblemWord indexes kWords without a search, so a row out of place would give a wrong word. A
// row left out is caught too: the array then ends in zero-filled rows, whose kind 0 differs from
// their index.
constexpr bool InKindOrder() {
  for (size_t k = 0; k < kWords.size(); ++k) {
    if (static_cast<size_t>(kWords[k].kind) != k) return false;
  }
  return true;
}
static_assert(InKindOrder(), "kWords lists every kind in the order of ProblemKind");

// Splits an index counted row by row: with width 10, square 42 is row 4 column 2. The frame takes
// row 0 and column 0, so the drawing itself counts from 1 with nothing added.
std::string Square(int32_t square, int32_t width) {
  if (width <= 0) return "?";
  return "row " + std::to_string(square / width) + " column " + std::to_string(square % width);
}

std::string Counted(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string_view ProblemWord(ProblemKind kind) {
  const auto k = static_cast<size_t>(kind);
  return k < kWords.size() ? kWords[k].word : std::string_view("unknown");
}

std::string DescribeProblem(const FoundProblem& p, int32_t width) {
  std::string text(ProblemWord(p.kind));
  std::string details;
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
      // With no square recorded the details stay empty and the text is the bare word "open".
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
