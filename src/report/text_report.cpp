#include "report/text_report.h"

#include <cinttypes>

#include "levels/level.h"
#include "platform/console.h"
#include "search/level_entry.h"
#include "search/run_settings.h"

namespace {

const char* NameOf(const LevelEntry& e) { return e.fileName ? e.fileName->c_str() : ""; }

}  // namespace

void TextReport::PhaseDone(ScanPhase phase, int64_t storedLevels) {
  // The totals describe the reference folder only; nothing follows the named paths.
  if (phase != ScanPhase::kReference) return;
  Print("\nTotal number of levels: %d\n", static_cast<int>(storedLevels));
  if (counts_.duplicate != 0) {
    Print("Total number of unique levels: %" PRId64 "\n", counts_.unique);
    Print("Total number of duplicate levels: %" PRId64 "\n", counts_.duplicate);
    if (counts_.groups != 0) {
      Print("Total number of duplicate groups: %" PRId64 "\n", counts_.groups);
    }
  }
  if (storedLevels == 0) {
    Print("\n\nNo levels found!\nPlease put some levels in Collections directory!\n");
  }
}

bool TextReport::Quiet() const { return settings_.quiet && !settings_.commandLinePhase; }

void TextReport::PathEntered(const std::string& path) {
  if (!Quiet()) PrintFlushedLine("Processing " + path);
}

void TextReport::FileSkipped(const std::string& path, SkipReason reason) {
  switch (reason) {
    case SkipReason::kMissing:
      PrintFlushedLine("No file (or directory) <" + path + ">!");
      break;
    case SkipReason::kBinary:
      if (Quiet()) break;
      Print("Reading %s seems like binary file - skipped!\n", path.c_str());
      break;
    case SkipReason::kUnreadable:
      if (Quiet()) break;
      Print("Reading %s (0 levels)\n", path.c_str());  // a file that gave no level
      break;
    case SkipReason::kSpecial:
    case SkipReason::kFolderUnreadable:
      break;  // named on standard error only; the report never had a line for them
  }
}

void TextReport::FileStarted(const FileReport& file) {
  if (Quiet()) return;
  Print("Reading %s (%d levels)\n", file.path.c_str(), file.levelCount);
}

void TextReport::Dump(std::string_view text) { PrintBytes(text.data(), text.size()); }

void TextReport::Problem(const CLevel& level, int32_t number, LevelProblem problem) {
  const char* reason = problem == LevelProblem::kNoPerson ? "no person" : "balls != targets";
  Print("Invalid level %d (%s) lines %d - %d\n", number, reason, level.firstLine, level.lastLine);
}

void TextReport::Match(const MatchReport& m) {
  if (m.grouped || !settings_.showDuplicates) return;
  ++counts_.duplicate;
  const LevelEntry& e = m.entry;
  const LevelEntry& v = m.stored;
  if (m.continued) {
    Print("%25s", "");
  } else {
    Print("%10d (%5d -%5d)", e.levelNumber, e.firstLine, e.lastLine);
  }
  Print(" %.*s %5d (%5d -%5d) ", static_cast<int>(m.mark.size()), m.mark.data(), v.levelNumber,
        v.firstLine, v.lastLine);
  if (!v.HasFileName()) {
    Print("***\n");
  } else {
    Print("from %s\n", v.fileName->c_str());
  }
}

void TextReport::Unique(const LevelEntry& e) {
  ++counts_.unique;
  if (settings_.showUnique) {
    Print("  ***%5d (%5d -%5d) is unique\n", e.levelNumber, e.firstLine, e.lastLine);
  }
}

void TextReport::Ungrouped(const LevelEntry& e) {
  ++counts_.unique;
  if (!settings_.showUnique) return;
  if (blankPending_) {
    Print("\n");
    blankPending_ = false;
  }
  Print("  *****%5d (%5d -%5d) from %s is unique\n", e.levelNumber, e.firstLine, e.lastLine,
        NameOf(e));
}

void TextReport::Group(const LevelEntry& head, const std::vector<GroupMember>& members) {
  if (!settings_.showDuplicates) return;
  Print("\n  *****%5d (%5d -%5d) from %s\n", head.levelNumber, head.firstLine, head.lastLine,
        NameOf(head));
  ++counts_.unique;
  ++counts_.groups;
  for (const GroupMember& member : members) {
    const LevelEntry& m = *member.entry;
    ++counts_.duplicate;
    Print("     %c%c%5d (%5d -%5d) from %s\n", m.mark, m.mark == '#' ? '#' : '=', m.levelNumber,
          m.firstLine, m.lastLine, NameOf(m));
  }
  blankPending_ = true;
}
