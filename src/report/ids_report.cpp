#include "report/ids_report.h"

#include "levels/level.h"
#include "platform/console.h"
#include "report/escape.h"
#include "report/report_words.h"
#include "report/text_pieces.h"

void IdsReport::FileSkipped(const std::string& path, SkipReason reason) {
  // The paths that could not be read are named by the run's error log.
  if (const char* words = SkipWordsOf(reason).ids) {
    PrintErrorLine("plenvik: " + Printable(path) + ": " + words);
  }
}

void IdsReport::FileStarted(const FileReport& file) { path_ = Printable(file.path); }

void IdsReport::Problem(const CLevel& level, int32_t number, LevelProblem problem) {
  // A level whose boxes and targets differ is still a level with an ID; only one without
  // a man is left out.
  if (problem != LevelProblem::kNoPerson) return;
  std::string text = "plenvik: " + path_ + ":";
  AppendInt(text, number);
  text += ": invalid level (";
  text += ProblemWords(problem);
  text += "), lines ";
  AppendInt(text, level.firstLine);
  text += " - ";
  AppendInt(text, level.lastLine);
  PrintErrorLine(text);
}

void IdsReport::LevelDone(const LevelReport& r) {
  if (r.id.empty()) return;
  line_.assign(r.id);
  line_ += "  ";
  line_ += path_;
  line_.push_back(':');
  AppendInt(line_, r.number);
  if (!r.level.title.empty()) {
    line_ += "  ";
    // The same UTF-8 text as the JSON report and the page give (escape.h).
    AppendPrintable(line_, ToUtf8(r.level.title));
  }
  line_.push_back('\n');
  PrintBytes(line_.data(), line_.size());
}
