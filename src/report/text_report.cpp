/*
 * Writes the text report line by line as the run calls in, and counts unique levels, duplicates
 * and groups for the totals that PhaseDone prints after the reference phase. Matches are printed
 * at once by Match, or, when they are grouped, later by Group and Ungrouped. In quiet mode the
 * "Reading" line of a file is held back and appears only when something about that file has to be
 * shown. The frequent level lines are built in Line, a small buffer that its user must print at
 * the end.
 */
#include "report/text_report.h"

#include <charconv>
#include <cinttypes>
#include <cstring>
#include <string_view>

#include "levels/level.h"
#include "platform/console.h"
#include "report/report_words.h"
#include "search/level_entry.h"

namespace {

// The pointer belongs to the entry's own name, so it must be used while that string lives.
const char* NameOf(const LevelEntry& e) { return e.fileName ? e.fileName->c_str() : ""; }

// One report line of a level, put together without printf (which cost as much as the
// store's lookups): the same bytes as the printf formats they replace. Text that does
// not fit the buffer goes out in pieces, in order.
class Line {
 public:
  Line& operator<<(std::string_view text) {
    // What is already buffered goes out first, which keeps the bytes in order. Text longer than
    // the whole buffer then bypasses it; anything else fits in the emptied buffer.
    if (text.size() > Room()) {
      Print();
      if (text.size() > sizeof buffer_) {
        PrintBytes(text.data(), text.size());
        return *this;
      }
    }
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
    return *this;
  }
  Line& operator<<(char c) { return *this << std::string_view(&c, 1); }
  // printf's "%<width>d" for widths up to 10: right-aligned, spaces in front.
  Line& Number(int64_t value, int width) {
    // 32 bytes cover the longest number, 20 characters with its sign, and any padding up to the
    // widths used here, so the writes below need no further check.
    if (Room() < 32) Print();
    char digits[24];
    const auto last = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int length = static_cast<int>(last - digits);
    for (int k = length; k < width; ++k) *end_++ = ' ';
    std::memcpy(end_, digits, static_cast<size_t>(length));
    end_ += length;
    return *this;
  }
  // "<number> (<first> -<last>)" with the report's widths.
  Line& Place(const LevelEntry& e, int numberWidth) {
    Number(e.levelNumber, numberWidth) << std::string_view(" (");
    Number(e.firstLine, 5) << std::string_view(" -");
    Number(e.lastLine, 5) << ')';
    return *this;
  }
  // Also empties the buffer for reuse. There is no destructor that prints, so text still in a Line
  // is lost unless this is called last.
  void Print() {
    PrintBytes(buffer_, static_cast<size_t>(end_ - buffer_));
    end_ = buffer_;
  }

 private:
  size_t Room() const { return static_cast<size_t>(buffer_ + sizeof buffer_ - end_); }

  char buffer_[256];
  char* end_ = buffer_;
};

}  // namespace

void TextReport::PhaseDone(ScanPhase phase, int64_t storedLevels) {
  // The totals describe the reference folder only; nothing follows the named paths.
  if (phase != ScanPhase::kReference) return;
  Print("\nTotal number of levels: %d\n", static_cast<int>(storedLevels));
  // Without duplicates the total above says it all, so the breakdown is left out.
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

// Quiet mode does not apply to the paths named on the command line: their lines are shown even
// then.
bool TextReport::Quiet() const { return settings_.quiet && !settings_.commandLinePhase; }

void TextReport::PathEntered(const std::string& path) {
  if (!Quiet()) PrintFlushedLine("Processing " + path);
}

void TextReport::FileSkipped(const std::string& path, SkipReason reason) {
  const SkipWords& words = SkipWordsOf(reason);
  if (!words.textBefore) return;  // named on standard error only
  // The path as printf's "%s" wrote it: up to a NUL byte.
  std::string line = words.textBefore;
  line += std::string_view(path.c_str());
  line += words.textAfter;
  // The flushed call gets the line without its end, while the lines below add their own '\n'.
  if (reason == SkipReason::kMissing) {
    PrintFlushedLine(line);  // also when quiet
    return;
  }
  if (Quiet()) return;
  line += '\n';
  PrintBytes(line.data(), line.size());
}

void TextReport::FileStarted(const FileReport& file) {
  // Replaces the line held for the previous file, so a file with nothing to show is never
  // mentioned.
  if (Quiet()) {
    // Printed as "%s" prints: up to a NUL byte.
    pendingReading_ = "Reading " + std::string(file.path.c_str()) + " (" +
                      std::to_string(file.levelCount) + " levels)\n";
    return;
  }
  Print("Reading %s (%d levels)\n", file.path.c_str(), file.levelCount);
}

// Called before any output about a level of the file. Clearing the text makes the line appear
// once, before the first such output.
void TextReport::ShowPendingReading() {
  if (pendingReading_.empty()) return;
  PrintBytes(pendingReading_.data(), pendingReading_.size());
  pendingReading_.clear();
}

void TextReport::Dump(std::string_view text) {
  ShowPendingReading();
  PrintBytes(text.data(), text.size());
}

void TextReport::Problem(const CLevel& level, int32_t number, LevelProblem problem) {
  ShowPendingReading();
  Print("Invalid level %d (%s) lines %d - %d\n", number, ProblemWords(problem), level.firstLine,
        level.lastLine);
}

void TextReport::Match(const MatchReport& m) {
  // Grouped matches are left to Group, which counts them there; counting them here as well would
  // count them twice.
  if (m.grouped || !settings_.showDuplicates) return;
  ShowPendingReading();
  ++counts_.duplicate;
  const LevelEntry& e = m.entry;
  const LevelEntry& v = m.stored;
  Line line;
  if (m.continued) {
    // As wide as Place(e, 10) in the other branch: 10 + 2 + 5 + 2 + 5 + 1 = 25, so further matches
    // of a level line up under the first.
    line << std::string_view("                         ");  // 25 spaces
  } else {
    line.Place(e, 10);
  }
  line << ' ' << m.mark << ' ';
  line.Place(v, 5) << ' ';
  if (!v.HasFileName()) {
    line << std::string_view("***\n");
  } else {
    line << std::string_view("from ") << std::string_view(v.fileName->c_str()) << '\n';
  }
  line.Print();
}

void TextReport::Unique(const LevelEntry& e) {
  // Counted even when the line is not shown, since the totals need it.
  ++counts_.unique;
  if (settings_.showUnique) {
    ShowPendingReading();
    Line line;
    line << std::string_view("  ***");
    line.Place(e, 5) << std::string_view(" is unique\n");
    line.Print();
  }
}

void TextReport::Ungrouped(const LevelEntry& e) {
  ++counts_.unique;
  if (!settings_.showUnique) return;
  // Sets the ungrouped levels apart from the last group with one blank line. Group needs no such
  // step, as its heading starts with a line end.
  if (blankPending_) {
    Print("\n");
    blankPending_ = false;
  }
  Line line;
  line << std::string_view("  *****");
  line.Place(e, 5) << std::string_view(" from ") << std::string_view(NameOf(e))
                   << std::string_view(" is unique\n");
  line.Print();
}

void TextReport::Group(const LevelEntry& head, const std::vector<GroupMember>& members) {
  if (!settings_.showDuplicates) return;
  Print("\n  *****%5d (%5d -%5d) from %s\n", head.levelNumber, head.firstLine, head.lastLine,
        NameOf(head));
  // The head counts as the unique level of its group and each member as a duplicate: a head with 3
  // members adds 1 and 3.
  ++counts_.unique;
  ++counts_.groups;
  for (const GroupMember& member : members) {
    const LevelEntry& m = *member.entry;
    ++counts_.duplicate;
    Line line;
    line << std::string_view("     ") << GroupMark(m.Mark()).view();
    line.Place(m, 5) << std::string_view(" from ") << std::string_view(NameOf(m)) << '\n';
    line.Print();
  }
  blankPending_ = true;
}
