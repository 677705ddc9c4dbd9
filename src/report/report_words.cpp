#include "report/report_words.h"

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
  for (const SkipRow& row : kSkipWords) {
    if (row.reason == reason) return row.words;
  }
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
