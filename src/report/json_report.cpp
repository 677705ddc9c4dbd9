/*
 * Writes the events of a run as JSON records, one object to a line, into a file or to standard
 * output. Records gather in out_ and Emit passes them on. In combined mode the reference records
 * go to a spool first, because the group number each level carries is not known until the whole
 * reference folder is read; GroupsDone then fills it in. Paths and titles are kept already escaped
 * for each file, so that matches and groups can name earlier levels. The first error is kept and
 * ends the output.
 */
#include "report/json_report.h"

#include <charconv>
#include <cstring>

#include "levels/level.h"
#include "normalize/variant_form.h"
#include "platform/console.h"
#include "platform/output_path.h"
#include "report/escape.h"
#include "report/report_words.h"
#include "report/text_pieces.h"
#include "search/level_entry.h"
#include "search/variant_search.h"

namespace {

// Records are handed to the output in pieces of about this size, and at the end of
// every file and phase, so the report can be followed while it grows.
constexpr size_t kEmitBytes = size_t{1} << 16;

// Short pieces of a record (names, numbers, marks, the ID) gathered in a fixed buffer and
// appended to the output together: one append instead of one for each piece. Flush
// before writing to the output directly.
class Pieces {
 public:
  explicit Pieces(std::string& out) : out_(out) {}
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  // What is left in the buffer goes out when the scope ends, so the output string has to outlive
  // this object.
  ~Pieces() { Flush(); }

  // A literal: copied with its length known at compile time.
  template <size_t N>
  Pieces& operator<<(const char (&text)[N]) {
    // N counts the closing zero of the literal, which is not copied; hence N - 1 throughout.
    static_assert(N - 1 <= sizeof buffer_);
    if (N - 1 > Room()) Flush();
    std::memcpy(end_, text, N - 1);
    end_ += N - 1;
    return *this;
  }
  // Text larger than the whole buffer goes straight to the output, after a flush that keeps the
  // pieces in order. Smaller text causes a flush only when the room left is too short for it.
  Pieces& operator<<(std::string_view text) {
    if (text.size() > Room()) {
      Flush();
      if (text.size() > sizeof buffer_) {
        out_.append(text);
        return *this;
      }
    }
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
    return *this;
  }
  Pieces& operator<<(int64_t value) {
    // An int64_t takes at most 20 characters, as in -9223372036854775808, so with this room
    // to_chars cannot fail and its error code need not be read.
    if (Room() < 20) Flush();
    end_ = std::to_chars(end_, buffer_ + sizeof buffer_, value).ptr;
    return *this;
  }
  void Flush() {
    out_.append(buffer_, end_);
    end_ = buffer_;
  }

 private:
  size_t Room() const { return static_cast<size_t>(buffer_ + sizeof buffer_ - end_); }

  std::string& out_;
  char buffer_[160];
  char* end_ = buffer_;
};

void AppendLines(std::string& out, int32_t first, int32_t last) {
  out += "\"lines\":[";
  AppendInt(out, first);
  out.push_back(',');
  AppendInt(out, last);
  out.push_back(']');
}

}  // namespace

// Prepares the store for a file of levelCount levels; a negative count is taken as 0. In end,
// entry k is the offset in titles just past the title of level k. It has one entry more than there
// are levels, and entry 0 stays 0, so that level 1 also has a place to start from.
void JsonReport::FileText::Reset(const std::string& filePath, int32_t levelCount) {
  path.clear();
  AppendJsonString(path, filePath);
  titles.clear();
  end.assign(static_cast<size_t>(levelCount > 0 ? levelCount : 0) + 1, 0);
  filled = 0;
}

// Adds a title to the one string that holds the titles of the file back to back. Numbers must rise
// from call to call: one at or below the last filled, 0, or one past the count given to Reset is
// ignored.
void JsonReport::FileText::AddTitle(int32_t level, const std::string& title) {
  const size_t k = static_cast<size_t>(level);
  if (k <= filled || k >= end.size()) return;
  // Levels come in order; numbers skipped on the way get no title.
  for (size_t j = filled + 1; j < k; ++j) end[j] = titles.size();
  // An empty title adds no text, so its two offsets are equal, which Title reads as null.
  if (!title.empty()) AppendJsonString(titles, title);
  end[k] = titles.size();
  filled = k;
}

// Cuts a title out between two neighbouring offsets. With end holding 0, 7, 7, 12, level 1 is the
// first 7 characters, level 2 is null and level 3 the last 5. The text is already a quoted JSON
// string and goes into a record as it is. The view points into titles, so it must be used before
// the next AddTitle or Reset.
std::string_view JsonReport::FileText::Title(int32_t level) const {
  const size_t k = static_cast<size_t>(level);
  if (k == 0 || k > filled || end[k] == end[k - 1]) return "null";
  return std::string_view(titles).substr(end[k - 1], end[k] - end[k - 1]);
}

JsonReport::JsonReport(const RunOptions& settings, std::string path)
    : settings_(settings), path_(std::move(path)) {}

// For a dash, file_ stays null, and that is how Emit and Close later know that they deal with
// standard output. When a file cannot be created, open_ stays false and Emit throws the records
// away.
bool JsonReport::Open() {
  if (path_ == "-") {
    OutputAsData();
    open_ = true;
    return true;
  }
  file_ = std::make_unique<OutputFile>();
  open_ = file_->Create(path_);
  if (!open_) file_.reset();
  return open_;
}

// Must be called before the first phase starts, so that this record is the first line; it is sent
// out at once.
void JsonReport::WriteRunRecord(const std::vector<std::string>& args,
                                const std::string& referenceFolder) {
  out_ += "{\"type\":\"run\",\"schema\":1,\"tool\":\"plenvik\",\"version\":";
  AppendJsonString(out_, PLENVIK_VERSION);
  out_ += ",\"args\":[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out_.push_back(',');
    AppendJsonString(out_, args[i]);
  }
  out_ += "],\"reference\":";
  AppendJsonString(out_, HostPath(referenceFolder));
  out_ += "}\n";
  Emit(true);
}

// Sends what is left and closes the file. A failed close counts as a failed report, because text
// still buffered may be lost at that point. An error found earlier is kept in preference to this
// one.
bool JsonReport::Close() {
  Emit(true);
  spool_.Drop();
  // Standard output: its errors are found with the text report's.
  if (!file_) return error_.empty();
  const bool closed = file_->Close();
  file_.reset();
  open_ = false;
  if (!closed && error_.empty()) error_ = LastFailureReason();
  return error_.empty();
}

// Gives the report up: keeps the first reason and lets go of the spool, the group numbers and the
// text not yet sent. With a reason in error_, Emit discards whatever later events still add.
void JsonReport::Lose(const std::string& reason) {
  if (error_.empty()) error_ = reason;
  holding_ = false;
  spool_.Drop();
  groupOf_ = {};
  out_.clear();
}

// Passes the gathered records on. While records are held they lie in the spool, which is asked to
// take care of its own text, and flush has no effect. Otherwise text below kEmitBytes waits for
// more unless flush is set.
void JsonReport::Emit(bool flush) {
  if (holding_) {
    if (!spool_.Hold()) Lose(spool_.error());
    return;
  }
  // A lost report writes nothing more: a file that ends early is not taken for whole.
  if (!open_ || !error_.empty()) {
    // The events go on after a failure, so the text is dropped here to keep it from piling up.
    out_.clear();
    return;
  }
  if (out_.size() < kEmitBytes && !flush) return;
  if (file_) {
    file_->Write(out_.data(), static_cast<int64_t>(out_.size()));
    if (flush) file_->Flush();
  } else {
    PrintBytes(out_.data(), out_.size());
    if (flush) FlushConsole();
  }
  out_.clear();
}

// The counts start again for each phase, and with them the group numbers: the first group of a
// phase is number 1.
void JsonReport::PhaseStarted(ScanPhase phase) {
  phase_ = phase;
  phaseName_ = phase == ScanPhase::kReference ? "reference" : "check";
  levels_ = unique_ = duplicate_ = invalid_ = stored_ = groups_ = 0;
  // Combined mode numbers its groups once the reference folder is read; its reference
  // records wait for that in the spool.
  holding_ = phase == ScanPhase::kReference && settings_.combinedReport && open_ && error_.empty();
  // Without a spool the group numbers could not be filled in, so the whole report is given up
  // rather than written without them.
  if (holding_ && !spool_.Start()) Lose(spool_.error());
}

void JsonReport::PhaseDone(ScanPhase phase, int64_t /*storedLevels*/) {
  // The held records have to come out before the totals that close their phase.
  if (holding_) GroupsDone();
  out_ += "{\"type\":\"totals\",\"phase\":\"";
  out_ += phaseName_;
  out_ += "\",\"levels\":";
  AppendInt(out_, levels_);
  out_ += ",\"unique\":";
  AppendInt(out_, unique_);
  out_ += ",\"duplicate\":";
  AppendInt(out_, duplicate_);
  out_ += ",\"invalid\":";
  AppendInt(out_, invalid_);
  out_ += ",\"stored\":";
  AppendInt(out_, stored_);
  out_ += ",\"groups\":";
  AppendInt(out_, groups_);
  // The counts are there only if Variants was called before this point; an empty vector leaves the
  // field out.
  if (phase == ScanPhase::kCheck && !variantsPerDistance_.empty()) {
    // Pairs of variants by distance: "0" (the man alone moved to another room) to "K".
    out_ += ",\"variants\":{";
    for (size_t d = 0; d < variantsPerDistance_.size(); ++d) {
      if (d > 0) out_ += ',';
      out_ += '"';
      AppendInt(out_, static_cast<int64_t>(d));
      out_ += "\":";
      AppendInt(out_, variantsPerDistance_[d]);
    }
    out_ += '}';
  }
  out_ += "}\n";
  Emit(true);
}

// Writes a problem record for each level whose search stopped at the bound, then one record per
// pair. The pairs are counted by distance on the way, and PhaseDone puts these counts into the
// totals of the check phase, so this must be called before it.
void JsonReport::Variants(const VariantResults& results) {
  // One counter for each distance from 0 to k, so three when k is 2. A pair's distance is used as
  // the index directly and must lie in that range.
  variantsPerDistance_.assign(static_cast<size_t>(results.k) + 1, 0);
  auto level = [this](const VariantLevel& l) {
    out_ += "{\"path\":";
    AppendJsonString(out_, *l.path);
    out_ += ",\"level\":";
    AppendInt(out_, l.level);
    out_ += ",\"lines\":[";
    AppendInt(out_, l.firstLine);
    out_ += ',';
    AppendInt(out_, l.lastLine);
    out_ += "],\"title\":";
    if (l.title->empty()) {
      out_ += "null";
    } else {
      AppendJsonString(out_, *l.title);
    }
    out_ += '}';
  };
  for (const VariantLevel& l : results.boundHits) {
    out_ += "{\"type\":\"problem\",\"problem\":\"variant candidate bound\",\"bound\":";
    AppendInt(out_, static_cast<int64_t>(results.bound));
    out_ += ",\"level\":";
    level(l);
    out_ += "}\n";
  }
  for (const VariantRecord& pair : results.pairs) {
    ++variantsPerDistance_[static_cast<size_t>(pair.distance)];
    out_ += "{\"type\":\"variant\",\"distance\":";
    AppendInt(out_, pair.distance);
    out_ += ",\"a\":";
    level(pair.a);
    out_ += ",\"b\":";
    level(pair.b);
    out_ += ",\"changes\":[";
    for (size_t i = 0; i < pair.changes.size(); ++i) {
      const VariantChange& c = pair.changes[i];
      if (i > 0) out_ += ',';
      out_ += "{\"row\":";
      AppendInt(out_, c.row);
      out_ += ",\"col\":";
      AppendInt(out_, c.col);
      out_ += ",\"a\":\"";
      out_ += VariantSquareChar(c.a);
      out_ += "\",\"b\":\"";
      out_ += VariantSquareChar(c.b);
      out_ += "\"}";
    }
    out_ += "],\"labels\":[";
    const std::vector<std::string> labels = VariantLabels(pair.changes, pair.sameRegion);
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i > 0) out_ += ',';
      AppendJsonString(out_, labels[i]);
    }
    out_ += "],\"man\":\"";
    out_ += pair.sameRegion ? "same region" : "other region";
    out_ += "\"}\n";
    Emit(false);
  }
  Emit(true);
}

void JsonReport::FileSkipped(const std::string& path, SkipReason reason) {
  // While records are held this one must go to the spool too, or it would overtake the level
  // records waiting there.
  std::string& out = holding_ ? spool_.text() : out_;
  out += "{\"type\":\"file\",\"phase\":\"";
  out += phaseName_;
  out += "\",\"path\":";
  AppendJsonString(out, path);
  out += ",\"skipped\":\"";
  out += SkipWordsOf(reason).json;
  out += "\"}\n";
  Emit(false);
}

// Picks the store for the file's path and titles. A file with a display name gets one of its own,
// kept after the file is done, since later matches and groups may name its levels. Other files
// share checkFile_, which each new one overwrites.
void JsonReport::FileStarted(const FileReport& file) {
  if (file.displayName) {
    current_ = &referenceFiles_[*file.displayName];
  } else {
    current_ = &checkFile_;
  }
  current_->Reset(file.path, file.levelCount);
  // The part that is the same in every level record of the file is built once here; LevelDone
  // appends the number and the rest.
  levelStart_ = "{\"type\":\"level\",\"phase\":\"";
  levelStart_ += phaseName_;
  levelStart_ += "\",\"path\":";
  levelStart_ += current_->path;
  levelStart_ += ",\"level\":";
  std::string& out = holding_ ? spool_.text() : out_;
  out += "{\"type\":\"file\",\"phase\":\"";
  out += phaseName_;
  out += "\",\"path\":";
  out += current_->path;
  out += ",\"levels\":";
  AppendInt(out, file.levelCount);
  // Blocks that gave no level for their size, by their lines.
  if (file.dropped && !file.dropped->empty()) {
    out += ",\"problems\":[";
    for (size_t k = 0; k < file.dropped->size(); ++k) {
      const DroppedBlock& block = (*file.dropped)[k];
      if (k > 0) out.push_back(',');
      out += "{\"lines\":[";
      AppendInt(out, block.firstLine);
      out.push_back(',');
      AppendInt(out, block.lastLine);
      out += "],\"problems\":[";
      const LevelProblems found = BlockProblems(block);
      for (size_t j = 0; j < found.list.size(); ++j) {
        if (j > 0) out.push_back(',');
        AppendJsonString(out, DescribeProblem(found.list[j], 0));
      }
      out += "]}";
    }
    out += "]";
  }
  out += "}\n";
}

void JsonReport::FileDone() { Emit(true); }

// Finds the store that holds an entry's path and titles: by name for a reference entry, else that
// of the file being read. A name that is not found also ends there, so a file must have been
// started before this is called.
const JsonReport::FileText& JsonReport::FileOf(const LevelEntry& entry) const {
  if (entry.HasFileName()) {
    auto it = referenceFiles_.find(*entry.fileName);
    if (it != referenceFiles_.end()) return it->second;
  }
  return *current_;
}

void JsonReport::AppendPlace(std::string& out, const FileText& file,
                             const LevelEntry& entry) const {
  out += "\"path\":";
  out += file.path;
  out += ",\"level\":";
  AppendInt(out, entry.levelNumber);
  out.push_back(',');
  AppendLines(out, entry.firstLine, entry.lastLine);
}

// Matches come before the LevelDone of the level they belong to. They are gathered as finished
// JSON in matches_, which LevelDone puts into its record and empties for the next level.
void JsonReport::Match(const MatchReport& m) {
  if (!current_) return;
  const FileText& file = FileOf(m.stored);
  if (!matches_.empty()) matches_.push_back(',');
  matches_.push_back('{');
  AppendPlace(matches_, file, m.stored);
  matches_ += ",\"mark\":\"";
  matches_.append(m.mark);  // marks are ASCII: == ~= ## ~~ ~n~
  matches_ += "\",\"title\":";
  matches_ += file.Title(m.stored.levelNumber);
  // A named file may also lie in the reference folder: the path alone does not tell a
  // reference level from an earlier level of the same named file.
  matches_ += m.stored.HasFileName() ? ",\"phase\":\"reference\"" : ",\"phase\":\"check\"";
  if (m.copy) matches_ += ",\"copy\":true";
  if (m.storedCopy) matches_ += ",\"stored_copy\":true";
  matches_.push_back('}');
}

// Counts the level, stores its title and writes its record. The title has to be stored first,
// because the record takes it back from the store in its escaped form.
void JsonReport::LevelDone(const LevelReport& r) {
  if (!current_) return;
  ++levels_;
  switch (r.status) {
    case LevelStatus::kUnique: ++unique_; break;
    case LevelStatus::kDuplicate: ++duplicate_; break;
    case LevelStatus::kInvalid: ++invalid_; break;
    case LevelStatus::kStored: ++stored_; break;
  }
  // Reference titles are kept for the matches that name these levels later.
  current_->AddTitle(r.number, r.level.title);

  std::string& out = holding_ ? spool_.text() : out_;
  out += levelStart_;
  Pieces pieces(out);
  pieces << int64_t{r.number} << ",\"lines\":[" << int64_t{r.level.firstLine} << ","
         << int64_t{r.level.lastLine} << "],\"title\":" << current_->Title(r.number);
  if (r.level.author.empty()) {
    pieces << ",\"author\":null";
  } else {
    pieces << ",\"author\":";
    pieces.Flush();
    AppendJsonString(out, r.level.author);
  }
  switch (r.status) {
    case LevelStatus::kUnique: pieces << ",\"status\":\"unique\""; break;
    case LevelStatus::kDuplicate: pieces << ",\"status\":\"duplicate\""; break;
    case LevelStatus::kInvalid: pieces << ",\"status\":\"invalid\""; break;
    case LevelStatus::kStored: pieces << ",\"status\":\"stored\""; break;
  }
  if (r.problem == LevelProblem::kNone) {
    pieces << ",\"problem\":null";
  } else {
    pieces << ",\"problem\":\"" << std::string_view(ProblemWords(r.problem)) << "\"";
  }
  pieces << ",\"problems\":[";
  if (r.problems) {
    pieces.Flush();
    bool first = true;
    for (const FoundProblem& p : r.problems->list) {
      if (!first) out.push_back(',');
      first = false;
      AppendJsonString(out, DescribeProblem(p, r.problems->width));
    }
  }
  pieces << "]";
  if (r.id.empty()) {
    pieces << ",\"id\":null";
  } else {
    pieces << ",\"id\":\"" << r.id << "\"";  // hex digits and mode letters
  }
  pieces << ",\"matches\":[" << matches_ << "]";
  matches_.clear();
  // The group field is last in the record so that it can be left open. A level with an entry gets
  // a slot in the spool, which GroupsDone fills; one without an entry can be in no group and gets
  // null at once. The flush before it puts the text of the record ahead of the slot.
  if (holding_) {
    pieces.Flush();
    if (r.entry) {
      spool_.Slot(r.entry);
    } else {
      pieces << ",\"group\":null";
    }
  }
  pieces << "}\n";
  // Emit may hand on and clear the very string these pieces go to, so the buffer must be emptied
  // first; the destructor would do it too late.
  pieces.Flush();
  Emit(false);
}

// Numbers the group and notes that number under the address of each member's entry. GroupsDone
// looks it up by the pointers that LevelDone put into the slots, so the entries must not move in
// between.
void JsonReport::Group(const LevelEntry& head, const std::vector<GroupMember>& members) {
  const int64_t g = ++groups_;
  groupOf_[&head] = g;
  std::string& out = holding_ ? spool_.text() : out_;
  out += "{\"type\":\"group\",\"group\":";
  AppendInt(out, g);
  out += ",\"members\":[{";
  const FileText& headFile = FileOf(head);
  AppendPlace(out, headFile, head);
  out += ",\"title\":";
  out += headFile.Title(head.levelNumber);
  out.push_back('}');
  for (const GroupMember& member : members) {
    const LevelEntry& m = *member.entry;
    groupOf_[&m] = g;
    const FileText& file = FileOf(m);
    out += ",{";
    AppendPlace(out, file, m);
    out += ",\"title\":";
    out += file.Title(m.levelNumber);
    // The mark as the group listing prints it.
    out += ",\"mark\":\"";
    out += GroupMark(m.Mark()).view();
    out += "\",\"against\":{";
    AppendPlace(out, FileOf(*member.against), *member.against);
    out += "}}";
  }
  out += "]}\n";
  Emit(false);
}

// Reads the spool back in the order it was written: text is copied to out_, and each slot becomes
// the group field of its level, null when the entry is in no group. A call while nothing is held
// does nothing.
void JsonReport::GroupsDone() {
  if (!holding_) return;
  // Cleared before the reading starts, because Emit would otherwise turn to the spool again
  // instead of the output.
  holding_ = false;
  const bool read = spool_.ReadBack(
      [this](const char* text, size_t n) {
        out_.append(text, n);
        Emit(false);
      },
      [this](const LevelEntry* entry) {
        out_ += ",\"group\":";
        auto it = groupOf_.find(entry);
        if (it == groupOf_.end()) {
          out_ += "null";
        } else {
          AppendInt(out_, it->second);
        }
      });
  if (!read) {
    Lose(spool_.error());
    return;
  }
  // The slots are filled, so the map from entries to numbers is let go.
  groupOf_ = {};
  Emit(true);
}
