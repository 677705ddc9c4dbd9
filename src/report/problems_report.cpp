/*
 * Prints problem lines as the run goes: FileStarted keeps the printable path and lists the file's
 * dropped blocks, and LevelDone then puts that path before each level with problems, so it relies
 * on FileStarted having come first.
 */
#include "report/problems_report.h"

#include "platform/console.h"
#include "report/report_words.h"
#include "report/text_pieces.h"

void ProblemsReport::FileStarted(const FileReport& file) {
  // Set before the early return, since LevelDone needs the path of a file without dropped blocks
  // too.
  path_ = Printable(file.path);
  if (!file.dropped) return;
  for (const DroppedBlock& block : *file.dropped) {
    line_ = path_ + ":lines ";
    AppendInt(line_, block.firstLine);
    line_.push_back('-');
    AppendInt(line_, block.lastLine);
    line_ += "  ";
    line_ += DescribeProblems(BlockProblems(block));
    line_.push_back('\n');
    PrintBytes(line_.data(), line_.size());
  }
}

void ProblemsReport::LevelDone(const LevelReport& r) {
  if (!r.problems || r.problems->empty()) return;
  line_ = path_;
  line_.push_back(':');
  AppendInt(line_, r.number);
  line_ += "  ";
  line_ += DescribeProblems(*r.problems);
  line_.push_back('\n');
  PrintBytes(line_.data(), line_.size());
}
