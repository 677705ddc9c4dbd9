/*
 * Collects the events of a run into the page's model and writes the page from it at the end.
 * Within a phase, FileStarted sets the current file, Match calls gather in pending_, and the
 * LevelDone that follows turns them into a row or counts them as left out. Counters kept across
 * the whole run hold the model within its limits. Variants needs the files already started, and
 * Write comes last.
 */
#include "report/html_report.h"

#include "levels/level.h"
#include "report/report_words.h"
#include "search/level_entry.h"
#include "search/variant_search.h"

HtmlReport::HtmlReport(const RunOptions& settings, std::string path, const HtmlReportLimits& limits)
    : settings_(settings), limits_(limits), file_(std::move(path)) {}

void HtmlReport::SetRun(const std::vector<std::string>& args, const std::string& referenceFolder,
                        const std::string& date) {
  model_.args = args;
  model_.referenceFolder = referenceFolder;
  model_.date = date;
  model_.version = PLENVIK_VERSION;
}

// The settings are read only now, so the object behind settings_ must still hold the run's values
// at this point.
bool HtmlReport::Write() {
  model_.stripMode = StripNumber(settings_.stripMode);
  model_.checkMode = static_cast<char>(settings_.checkMode);
  model_.checkReference = settings_.checkReference;
  model_.combined = settings_.combinedReport;
  return file_.Write(model_, limits_.page);
}

// reference_ stays set for the events that follow: it marks their files and picks the totals that
// PhaseDone fills.
void HtmlReport::PhaseStarted(ScanPhase phase) {
  reference_ = phase == ScanPhase::kReference;
  totals_ = PageTotals();
  totals_.present = true;
}

// LevelDone counts invalid levels in totals_.levels too, so 10 levels with 2 invalid become 8. The
// subtraction is done in place, so a second call without a new PhaseStarted would take them off
// twice.
void HtmlReport::PhaseDone(ScanPhase /*phase*/, int64_t /*storedLevels*/) {
  // The text report's numbers: its levels are the valid ones, the invalid ones stand in
  // their own column; a reference folder read without -c is stored, not compared.
  totals_.levels -= totals_.invalid;
  totals_.compared = !reference_ || settings_.checkReference;
  (reference_ ? model_.reference : model_.check) = totals_;
}

// A skipped file takes a place in model_.files but leaves current_ and startedFiles_ alone.
void HtmlReport::FileSkipped(const std::string& path, SkipReason reason) {
  PageFile file;
  file.path = path;
  file.reference = reference_;
  file.skipped = SkipWordsOf(reason).html;
  model_.files.push_back(std::move(file));
}

void HtmlReport::FileStarted(const FileReport& report) {
  PageFile file;
  file.path = report.path;
  file.reference = reference_;
  file.levels = report.levelCount;
  file.digest = report.digest;
  // The index is taken before the push, when the size is the place the file will get.
  // startedFiles_ maps the order of started files to these indices: if the first file was skipped,
  // the first started one maps to 1.
  current_ = static_cast<int32_t>(model_.files.size());
  startedFiles_.push_back(current_);
  model_.files.push_back(std::move(file));
  if (report.displayName) referenceFiles_[*report.displayName] = current_;
  pending_.clear();
  pendingCut_ = false;
}

// An entry without a file name, or with one not registered by FileStarted, is placed in the
// current file.
PageLevel HtmlReport::PlaceOf(const LevelEntry& entry) const {
  PageLevel place;
  place.file = current_;
  if (entry.HasFileName()) {
    auto it = referenceFiles_.find(*entry.fileName);
    if (it != referenceFiles_.end()) place.file = it->second;
  }
  place.number = entry.levelNumber;
  place.firstLine = entry.firstLine;
  place.lastLine = entry.lastLine;
  return place;
}

void HtmlReport::Match(const MatchReport& m) {
  if (m.grouped) return;  // the group listing shows it
  // The count includes matches still pending. Past the limit, the flag makes LevelDone leave out
  // the whole row, so no row shows part of its matches.
  if (listedMatches_ >= limits_.listedMatches) {
    pendingCut_ = true;
    return;
  }
  ++listedMatches_;
  pending_.push_back({PlaceOf(m.stored), std::string(m.mark), m.copy, m.storedCopy});
}

void HtmlReport::LevelDone(const LevelReport& r) {
  // No file has been started yet, so there is none to count the level in.
  if (current_ < 0) return;
  PageFile& file = model_.files[static_cast<size_t>(current_)];
  ++totals_.levels;
  switch (r.status) {
    case LevelStatus::kUnique:
      ++file.unique, ++totals_.unique;
      break;
    case LevelStatus::kDuplicate:
      ++file.duplicate, ++totals_.duplicate;
      break;
    case LevelStatus::kInvalid:
      ++file.invalid, ++totals_.invalid;
      break;
    case LevelStatus::kStored:
      ++file.stored;
      break;
  }

  // Without -c the reference levels get no verdict: the page only counts them.
  if (reference_ && !settings_.checkReference) return;

  PageRow row;
  row.level = {current_, r.number, r.level.firstLine, r.level.lastLine};
  row.problem = ProblemWords(r.problem);
  if (r.problems) row.problems = DescribeProblems(*r.problems);
  // A level with match lines is a row with its matches, also a unique level whose
  // man-removed copy matched (its verdict stays its own).
  if (!pending_.empty() || pendingCut_) {
    if (pendingCut_ || listedRows_ >= limits_.listedRows) {
      ++file.duplicateNotListed;
      ++model_.rowsNotListed;
      // The matches of a dropped row go back to the budget. With a limit of 5 and 3 used, a level
      // with four matches stores two and is cut; taking those two off returns the count to 3 for
      // later levels.
      listedMatches_ -= static_cast<int64_t>(pending_.size());
    } else {
      ++listedRows_;
      row.verdict = PageVerdict::kDuplicate;
      row.title = PageTitle(r.level.title);
      row.matches = std::move(pending_);
      model_.rows.push_back(std::move(row));
    }
    // Clears the list after the move as well, so that the next level starts with no matches.
    pending_.clear();
    pendingCut_ = false;
    return;
  }
  if (r.status == LevelStatus::kInvalid) {
    if (listedInvalid_ >= limits_.listedInvalid) {
      ++file.invalidNotListed;
      return;
    }
    ++listedInvalid_;
    row.verdict = PageVerdict::kInvalid;
  } else if (r.status == LevelStatus::kUnique) {
    // Unique levels are drawn after every duplicate, so no more of them can be drawn
    // than the cap; the rest are only counted.
    if (listedUnique_ >= limits_.page.drawings) {
      ++file.uniqueNotListed;
      return;
    }
    ++listedUnique_;
    row.verdict = PageVerdict::kUnique;
  } else {
    return;  // stored without a verdict, or a group member the group listing shows
  }
  row.title = PageTitle(r.level.title);
  model_.rows.push_back(std::move(row));
}

void HtmlReport::Group(const LevelEntry& head, const std::vector<GroupMember>& members) {
  ++totals_.groups;
  // Groups draw on the same budget as matches, each member counting as one and the head as none. A
  // group that does not fit whole is left out, but a smaller one later may still be taken.
  if (listedMatches_ + static_cast<int64_t>(members.size()) > limits_.listedMatches) {
    ++model_.groupsNotListed;
    return;
  }
  listedMatches_ += static_cast<int64_t>(members.size());
  PageGroup group;
  group.head = PlaceOf(head);
  for (const GroupMember& member : members) {
    const LevelEntry& m = *member.entry;
    group.members.push_back(
        {PlaceOf(m), PlaceOf(*member.against), std::string(GroupMark(m.Mark()).view())});
  }
  model_.groups.push_back(std::move(group));
}

void HtmlReport::Variants(const VariantResults& results) {
  model_.variantsK = results.k;
  // Distances run from 0 to k and index this list directly, so k = 2 needs three entries.
  model_.variantsPerDistance.assign(static_cast<size_t>(results.k) + 1, 0);
  model_.variantBound = results.bound;
  auto place = [this](const VariantLevel& l) {
    // l.file counts started files, not entries of model_.files, so it goes through startedFiles_;
    // a number past the end gives -1.
    const int32_t file = l.file < startedFiles_.size() ? startedFiles_[l.file] : -1;
    return PageLevel{file, l.level, l.firstLine, l.lastLine};
  };
  for (const VariantLevel& l : results.boundHits) model_.variantBoundHits.push_back(place(l));
  for (const VariantRecord& pair : results.pairs) {
    // Counted before the limit is checked, so the numbers per distance include the pairs that are
    // not listed.
    ++model_.variantsPerDistance[static_cast<size_t>(pair.distance)];
    if (static_cast<int64_t>(model_.variants.size()) >= limits_.listedVariants) {
      ++model_.variantsNotListed;
      continue;
    }
    model_.variants.push_back({place(pair.a), place(pair.b), pair.distance, pair.changes,
                               VariantLabels(pair.changes, pair.sameRegion), pair.placement});
  }
}
