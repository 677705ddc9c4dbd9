#include "search/scan.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "levels/level.h"
#include "platform/file.h"
#include "platform/processors.h"
#include "search/match.h"
#include "search/ordered_work.h"
#include "search/prepare.h"
#include "search/walk.h"

namespace {

// The stores of one named file: its normal entries and its man-removed copies.
struct FileStores {
  explicit FileStores(EntryIndexForm form)
      : levelIndex(MakeEntryIndex(form)), manlessIndex(MakeEntryIndex(form)) {}
  std::unique_ptr<EntryIndex> levelIndex;
  std::unique_ptr<EntryIndex> manlessIndex;
};

// One walk being consumed: the options in force, the run, the sink, and the length of
// the path part that display names of the reference phase leave out (the reference
// folder and its separator, or the folder part of a file or pattern).
struct ScanTurn {
  const RunOptions& options;
  Search& search;
  ReportSink& sink;
  bool wantProblems = false;
  size_t displayRootLength = 0;
};

LevelEntry* StoreEntry(LevelEntry* entry, bool isCopy, FileStores& file,
                       const std::string& displayName, ScanTurn& turn) {
  if (turn.options.commandLinePhase) {
    if (isCopy) {
      entry->listPos = static_cast<int32_t>(file.levelIndex->Count()) - 1;
      return file.manlessIndex->Insert(*entry);
    }
    return file.levelIndex->Insert(*entry);
  }
  Search& run = turn.search;
  entry->fileName = &displayName;
  LevelEntry* raw = nullptr;
  if (isCopy) {
    entry->listPos = static_cast<int32_t>(run.levelIndex->Count()) - 1;
    raw = run.manlessIndex->Insert(*entry);
  } else {
    raw = run.levelIndex->Insert(*entry);
    if (raw->listPos == 0) raw->listPos = static_cast<int32_t>(run.levelIndex->Count());
  }
  return raw;
}

// Tells the sink of a walk item other than a file, or applies a top entry's root.
void TellItem(const WalkItem& item, ScanTurn& turn) {
  switch (item.kind) {
    case WalkItem::Kind::kEntered:
      turn.sink.PathEntered(item.path);
      break;
    case WalkItem::Kind::kSkipped:
      turn.sink.FileSkipped(item.path, item.reason);
      break;
    case WalkItem::Kind::kTopEntry:
      turn.displayRootLength = item.rootLength;
      if (!turn.options.commandLinePhase) {
        turn.search.referenceRoot = (item.path + kPathSeparator).substr(0, turn.displayRootLength);
      }
      break;
    case WalkItem::Kind::kFile:
      break;
  }
}

// Matches, stores and reports the levels of a prepared file: the ordered work.
void ProcessPreparedFile(PreparedFile& prepared, ScanTurn& turn) {
  const RunOptions& s = turn.options;
  Search& run = turn.search;
  ReportSink& sink = turn.sink;
  CLevelFile& file = prepared.file;
  const std::string& fullName = prepared.fullName;
  if (file.binary) {
    sink.FileSkipped(fullName, SkipReason::kBinary);
    return;
  }
  if (file.unreadable) {
    sink.FileSkipped(fullName, SkipReason::kUnreadable);
    return;
  }

  FileStores stores(run.storeForm);
  std::string displayName;
  if (!s.commandLinePhase) {
    displayName = fullName.substr(std::min(turn.displayRootLength, fullName.size()));
  }
  const bool problems = turn.wantProblems;
  sink.FileStarted({fullName, file.LevelCount(), s.commandLinePhase ? nullptr : &displayName,
                    file.digest, file.levels, problems ? &file.dropped : nullptr});

  const bool store = !s.idsOnly && s.matchLevels;
  const bool compare = (s.commandLinePhase || s.checkReference) && store;
  MatchContext context{run,  s,        *stores.levelIndex, *stores.manlessIndex,
                       sink};
  for (int i = 0; i < static_cast<int>(file.levels.size()); ++i) {
    CLevel* level = file.levels[static_cast<size_t>(i)].get();
    if (!level) continue;
    const LevelProblems* found =
        problems ? &prepared.levels[static_cast<size_t>(i)].problems : nullptr;
    if (level->manPos < 0) {
      sink.Problem(*level, i, LevelProblem::kNoPerson);
      sink.LevelDone(
          {*level, i, LevelStatus::kInvalid, LevelProblem::kNoPerson, nullptr, {}, found});
      continue;
    }
    // The run-wide store's slot of a level a few ahead, so that it is in the cache by
    // the time that level is looked up and stored.
    constexpr size_t kAhead = 4;
    if (const size_t ahead = static_cast<size_t>(i) + kAhead; ahead < prepared.levels.size()) {
      const PreparedLevel& next = prepared.levels[ahead];
      if (store && next.normal.entry.key.signature) run.levelIndex->Prefetch(next.normal.entry);
    }
    PreparedLevel& p = prepared.levels[static_cast<size_t>(i)];
    if (!p.normal.dump.empty()) sink.Dump(p.normal.dump);
    const std::string_view id(p.idBuffer.data(), p.idLength);
    LevelProblem problem = LevelProblem::kNone;
    // Under -b and -t the boxes were removed on request: an unequal count is no fault.
    if (p.normal.form.boxBalance != 0 && s.stripMode == StripMode::kNone) {
      problem = LevelProblem::kBallsTargets;
      sink.Problem(*level, i, problem);
    }
    LevelEntry* entry = &p.normal.entry;
    entry->levelNumber = i;
    LevelEntry* firstEntry = entry;
    LevelStatus status = LevelStatus::kStored;
    LevelEntry* against = nullptr;
    if (compare) {
      MatchOutcome outcome = MatchEntry(*entry, p.normal.form, *level, false, *firstEntry, context);
      status = outcome.matched ? LevelStatus::kDuplicate : LevelStatus::kUnique;
      against = outcome.against;
    }
    // The stores keep copies of the entries: from here on the level's own entry is the
    // stored one (the match events of later levels point at it).
    if (store) firstEntry = StoreEntry(entry, false, stores, displayName, turn);
    if (against) run.groupAgainst[firstEntry] = against;

    if (p.hasCopy) {
      // The same level once more, without its man.
      if (!p.copy.dump.empty()) sink.Dump(p.copy.dump);
      LevelEntry* copy = &p.copy.entry;
      copy->levelNumber = i;
      bool kept = true;
      if (compare) kept = MatchEntry(*copy, p.copy.form, *level, true, *firstEntry, context).store;
      if (kept) StoreEntry(copy, true, stores, displayName, turn);
    }
    sink.LevelDone({*level, i, status, problem, firstEntry, id, found,
                    p.variant.size > 0 ? &p.variant : nullptr});
  }
  sink.FileDone();
}

// The threads for a walk with this many files.
int ThreadsFor(size_t files, int32_t jobs) {
  if (jobs <= 0) jobs = UsableProcessors();
  return files < 2 ? 1 : jobs;
}

}  // namespace

void ScanPath(const std::string& path, const RunOptions& options, Search& search,
              ReportSink& sink) {
  sink.ScanStarted(options);
  const std::vector<WalkItem> items = WalkPath(HostPath(path));
  std::vector<size_t> fileItems;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == WalkItem::Kind::kFile) fileItems.push_back(i);
  }
  // Files this run writes (the extract file, the JSON report, a redirected standard
  // output) change as the run goes on: they are read at their turn, as by one thread.
  const std::vector<FileIdentity> written = FilesBeingWritten();
  const PrepareModes modes(options, sink.WantsIds(), sink.WantsProblems());
  std::vector<std::unique_ptr<PreparedFile>> prepared(fileItems.size());
  SpareLevels spares;
  ScanTurn turn{options, search, sink, modes.wantProblems};
  size_t told = 0;

  OrderedWorkPlan plan;
  plan.count = fileItems.size();
  plan.threads = ThreadsFor(fileItems.size(), options.jobs);
  plan.window = 2 * static_cast<size_t>(plan.threads) + 2;
  plan.workerMayPrepare = [&](size_t k) {
    const FileIdentity& id = items[fileItems[k]].identity;
    return std::find(written.begin(), written.end(), id) == written.end();
  };
  plan.prepare = [&](size_t k) {
    // Only the calling thread prepares a written file; it shows what was written so far.
    if (!plan.workerMayPrepare(k)) FlushOpenOutputFiles();
    prepared[k] = PrepareLevelFile(items[fileItems[k]].path, modes, spares);
  };
  // The items before a file are told when its turn comes, before it is read.
  plan.startTurn = [&](size_t k) {
    for (; told < fileItems[k]; ++told) TellItem(items[told], turn);
    ++told;
  };
  plan.consume = [&](size_t k) {
    std::unique_ptr<PreparedFile> file = std::move(prepared[k]);
    ProcessPreparedFile(*file, turn);
    spares.Give(file->file);
  };
  RunOrderedWork(plan);
  for (; told < items.size(); ++told) TellItem(items[told], turn);
}
