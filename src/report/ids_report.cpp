#include "report/ids_report.h"

#include <charconv>

#include "levels/level.h"
#include "platform/console.h"

namespace {

// Paths and titles as printed: raw bytes, but a control byte (a line end in a file name,
// say) shows as '?', so each level stays on one line.
void AppendPrintable(std::string& out, const std::string& text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(b < 0x20 || b == 0x7F ? '?' : c);
  }
}

std::string Printable(const std::string& text) {
  std::string out;
  AppendPrintable(out, text);
  return out;
}

void AppendInt(std::string& out, int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

void IdsReport::FileSkipped(const std::string& path, SkipReason reason) {
  // The paths that could not be read are named by the run's error log.
  if (reason == SkipReason::kBinary) {
    PrintErrorLine("plenvik: " + Printable(path) + ": binary file, skipped");
  }
}

void IdsReport::FileStarted(const FileReport& file) { path_ = Printable(file.path); }

void IdsReport::Problem(const CLevel& level, int32_t number, LevelProblem problem) {
  // A level whose boxes and targets differ is still a level with an ID; only one without
  // a man is left out.
  if (problem != LevelProblem::kNoPerson) return;
  std::string text = "plenvik: " + path_ + ":";
  AppendInt(text, number);
  text += ": invalid level (no person), lines ";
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
    AppendPrintable(line_, r.level.title);
  }
  line_.push_back('\n');
  PrintBytes(line_.data(), line_.size());
}
