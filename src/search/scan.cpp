#include "search/scan.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "levels/level_file.h"
#include "normalize/normalize.h"
#include "normalize/work_state.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "search/level_id.h"
#include "search/match.h"
#include "search/ordered_work.h"
#include "search/run_settings.h"

namespace {

// Folders the scan is inside, to skip a folder reached again through a link.
std::vector<std::pair<uint64_t, uint64_t>> activeFolders;

// Length of the path part that display names of the reference phase leave out: the
// reference folder and its separator, or the folder part of a file or pattern.
size_t displayRootLength = 0;

// The arrays of one named file: its normal entries (sorted and in reading order) and
// its man-removed copies.
struct FileStores {
  std::unique_ptr<EntryIndex> levelIndex = MakeEntryIndex();
  std::unique_ptr<EntryIndex> manlessIndex = MakeEntryIndex();
  CSortedLevelArray levelList{false};
};

LevelEntry* StoreEntry(LevelEntry* entry, bool isCopy, FileStores& file,
                       const std::string& displayName) {
  RunSettings& s = runSettings;
  if (s.commandLinePhase) {
    if (isCopy) {
      entry->firstEntryPos = static_cast<int32_t>(file.levelList.GetCount()) - 1;
      return file.manlessIndex->Insert(*entry);
    }
    LevelEntry* raw = file.levelIndex->Insert(*entry);
    if (void* slot = file.levelList.Insert(nullptr)) *static_cast<LevelEntry**>(slot) = raw;
    return raw;
  }
  entry->fileName = &displayName;
  LevelEntry* raw = nullptr;
  if (isCopy) {
    entry->firstEntryPos = static_cast<int32_t>(runStores->levelList.GetCount()) - 1;
    raw = runStores->manlessIndex->Insert(*entry);
  } else {
    raw = runStores->levelIndex->Insert(*entry);
    if (void* slot = runStores->levelList.Insert(nullptr)) *static_cast<LevelEntry**>(slot) = raw;
    if (raw->groupHeadPos == 0) {
      raw->groupHeadPos = static_cast<int32_t>(runStores->levelList.GetCount());
    }
  }
  return raw;
}

// What normalisation leaves in a level besides the entry. A worker moves it out of the
// level, so that the -m copy's normalisation does not overwrite the normal one, and the
// ordered thread moves it back in at the point where one thread would have made it.
struct NormalForm {
  int32_t normWidth = 0;
  int32_t normHeight = 0;
  int32_t normMan = 0;
  int32_t signatureLength = 0;
  int32_t orientation = 0;
  int32_t cropLeft = 0;
  int32_t cropTop = 0;
  int32_t boxTargetBalance = 0;
  std::unique_ptr<uint8_t[]> signature;

  void TakeFrom(CLevel& level) {
    normWidth = level.normWidth;
    normHeight = level.normHeight;
    normMan = level.normMan;
    signatureLength = level.signatureLength;
    orientation = level.orientation;
    cropLeft = level.cropLeft;
    cropTop = level.cropTop;
    boxTargetBalance = level.boxTargetBalance;
    signature = std::move(level.signature);
  }
  void GiveTo(CLevel& level) {
    level.normWidth = normWidth;
    level.normHeight = normHeight;
    level.normMan = normMan;
    level.signatureLength = signatureLength;
    level.orientation = orientation;
    level.cropLeft = cropLeft;
    level.cropTop = cropTop;
    level.boxTargetBalance = boxTargetBalance;
    level.signature = std::move(signature);
  }
};

// One normalisation of a level: its entry (pointing at form.signature), its form and
// its dump text.
struct PreparedForm {
  LevelEntry entry;
  NormalForm form;
  std::string dump;
};

struct PreparedLevel {
  PreparedForm normal;
  PreparedForm copy;  // the man-removed copy, under -m when the man moved
  bool hasCopy = false;
  LevelIdBuffer idBuffer;
  uint8_t idLength = 0;
};

// A level file read and its levels normalised, ready for matching.
struct PreparedFile {
  std::string fullName;
  CLevelFile file;
  std::vector<PreparedLevel> levels;  // by slot; empty for a binary or unreadable file
};

struct PrepareModes {
  NormalizeModes normalize;
  bool manRemovedCopies = false;  // -m
  bool wantIds = false;
};

void PrepareForm(CLevel& level, const NormalizeModes& modes, PreparedForm& out) {
  out.entry = MakeEntry(level, modes);
  out.form.TakeFrom(level);
  std::string& dump = ThreadWorkState().dumpText;
  if (!dump.empty()) {
    out.dump = std::move(dump);
    dump.clear();
  }
}

// Levels of consumed files, handed to the parses of the next ones, so that reading file
// after file allocates no level object and no grid. Shared by the threads of one walk.
class SpareLevels {
 public:
  // Takes back the levels of a consumed file (on the ordered thread). Large grids and
  // levels past the pool's size are let go, so the pool never holds much.
  void Give(CLevelFile& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto* list : {&file.levels, &file.spareLevels}) {
      for (std::unique_ptr<CLevel>& level : *list) {
        if (level && level->cells.capacity() <= kKeptCells && levels_.size() < kKeptLevels) {
          levels_.push_back(std::move(level));
        }
      }
    }
  }
  // Hands a file about to be parsed levels to build again.
  void Lend(CLevelFile& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = std::min(levels_.size(), kLentLevels);
    file.spareLevels.assign(std::make_move_iterator(levels_.end() - static_cast<ptrdiff_t>(n)),
                            std::make_move_iterator(levels_.end()));
    levels_.resize(levels_.size() - n);
  }

 private:
  static constexpr size_t kKeptCells = size_t{1} << 12;
  static constexpr size_t kKeptLevels = size_t{1} << 14;
  static constexpr size_t kLentLevels = size_t{1} << 10;
  std::mutex mutex_;
  std::vector<std::unique_ptr<CLevel>> levels_;  // guarded by mutex_
};

// Reads the file and normalises its levels: the work that runs on any thread.
std::unique_ptr<PreparedFile> PrepareLevelFile(const std::string& fullName,
                                               const PrepareModes& modes, SpareLevels& spares) {
  auto prepared = std::make_unique<PreparedFile>();
  prepared->fullName = fullName;
  CLevelFile& file = prepared->file;
  spares.Lend(file);
  file.ParseLevelFile(fullName);
  if (file.binary || file.unreadable) return prepared;
  prepared->levels.resize(file.levels.size());
  for (size_t i = 0; i < file.levels.size(); ++i) {
    CLevel* level = file.levels[i].get();
    if (!level || level->manPos < 0) continue;
    PreparedLevel& out = prepared->levels[i];
    PrepareForm(*level, modes.normalize, out.normal);
    if (modes.wantIds) {
      const NormalizeModes& m = modes.normalize;
      out.idLength = static_cast<uint8_t>(
          ComputeLevelId(out.normal.entry, m.stripMode, m.checkMode, out.idBuffer).size());
    }
    if (modes.manRemovedCopies && out.normal.entry.manMoved) {
      level->manPos = -level->manPos;
      PrepareForm(*level, modes.normalize, out.copy);
      level->manPos = -level->manPos;
      out.hasCopy = true;
    }
  }
  return prepared;
}

// One step of a walk, in the order the report tells it.
struct ScanItem {
  enum class Kind : uint8_t { kEntered, kSkipped, kTopEntry, kFile };
  Kind kind = Kind::kFile;
  std::string path;
  SkipReason reason = SkipReason::kMissing;  // kSkipped
  size_t rootLength = 0;                    // kTopEntry: the display root's length
  FileIdentity identity;                    // kFile
};

// Walks path, already in the host's form, into items; top marks the path the user named.
void WalkTree(const std::string& givenPath, bool top, std::vector<ScanItem>& items) {
  // Drop trailing separators, keeping one when the path is nothing else.
  const std::string path = WithoutTrailingSeparators(givenPath);

  bool unreadable = false;
  std::vector<FolderEntry> entries = FindEntries(path, &unreadable);
  if (entries.empty()) {
    // The text report names both as missing; the reason tells the run's exit status.
    items.push_back({ScanItem::Kind::kSkipped, path,
                     unreadable ? SkipReason::kFolderUnreadable : SkipReason::kMissing, 0, {}});
    return;
  }
  // A path the user named without wildcards is read whatever its name: ".", "..",
  // ".hidden/". Hidden entries are skipped only where a folder walk or a wildcard
  // found them.
  const bool named = top && !HasWildcardInName(path);
  size_t cut = FolderPartEnd(path);
  std::string prefix = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  items.push_back({ScanItem::Kind::kEntered, path, SkipReason::kMissing, 0, {}});

  for (const FolderEntry& entry : entries) {
    std::string fullName = prefix + entry.name;
    if (entry.system) {
      if (named) items.push_back({ScanItem::Kind::kSkipped, fullName, SkipReason::kSpecial, 0, {}});
      continue;
    }
    if (entry.hidden && !named) continue;
    if (top) {
      items.push_back({ScanItem::Kind::kTopEntry, fullName, SkipReason::kMissing,
                       entry.isFolder ? fullName.size() + 1 : prefix.size(), {}});
    }
    if (entry.isFolder) {
      if (!named && (entry.name == "." || entry.name == "..")) continue;
      std::pair<uint64_t, uint64_t> id{entry.device, entry.inode};
      bool inside = false;
      for (const auto& active : activeFolders) inside = inside || active == id;
      if (inside) continue;  // a link back into a folder being scanned
      activeFolders.push_back(id);
      WalkTree(fullName + kPathSeparator + "*.*", false, items);
      activeFolders.pop_back();
    } else {
      items.push_back({ScanItem::Kind::kFile, fullName, SkipReason::kMissing, 0,
                       {entry.device, entry.inode}});
    }
  }
}

// Tells the sink of a walk item other than a file, or applies a top entry's root.
void TellItem(const ScanItem& item, ReportSink& sink) {
  switch (item.kind) {
    case ScanItem::Kind::kEntered:
      sink.PathEntered(item.path);
      break;
    case ScanItem::Kind::kSkipped:
      sink.FileSkipped(item.path, item.reason);
      break;
    case ScanItem::Kind::kTopEntry:
      displayRootLength = item.rootLength;
      if (!runSettings.commandLinePhase) {
        runSettings.referenceRoot = (item.path + "/").substr(0, displayRootLength);
      }
      break;
    case ScanItem::Kind::kFile:
      break;
  }
}

// Matches, stores and reports the levels of a prepared file: the ordered work.
void ProcessPreparedFile(PreparedFile& prepared, ReportSink& sink) {
  RunSettings& s = runSettings;
  CLevelFile& file = prepared.file;
  const std::string& fullName = prepared.fullName;
  if (file.binary) {
    sink.FileSkipped(fullName, SkipReason::kBinary);
    return;
  }
  if (s.extractMode > 0 && s.extractFile) s.extractFile->CloseSource();
  if (file.unreadable) {
    sink.FileSkipped(fullName, SkipReason::kUnreadable);
    return;
  }

  FileStores stores;
  std::string displayName;
  if (!s.commandLinePhase) {
    displayName = fullName.substr(std::min(displayRootLength, fullName.size()));
  }
  sink.FileStarted({fullName, file.LevelCount(), s.commandLinePhase ? nullptr : &displayName,
                    file.digest});

  const bool compare = (s.commandLinePhase || s.checkReference) && !s.idsOnly;
  MatchContext context{*stores.levelIndex, *stores.manlessIndex, stores.levelList, file, fullName,
                       sink};
  for (int i = 0; i < static_cast<int>(file.levels.size()); ++i) {
    CLevel* level = file.levels[static_cast<size_t>(i)].get();
    if (!level) continue;
    if (level->manPos < 0) {
      sink.Problem(*level, i, LevelProblem::kNoPerson);
      sink.LevelDone({*level, i, LevelStatus::kInvalid, LevelProblem::kNoPerson, nullptr, {}});
      continue;
    }
    // The run-wide store's slot of a level a few ahead, so that it is in the cache by
    // the time that level is looked up and stored.
    constexpr size_t kAhead = 4;
    if (const size_t ahead = static_cast<size_t>(i) + kAhead; ahead < prepared.levels.size()) {
      const PreparedLevel& next = prepared.levels[ahead];
      if (next.normal.entry.signature) runStores->levelIndex->Prefetch(next.normal.entry);
    }
    PreparedLevel& p = prepared.levels[static_cast<size_t>(i)];
    p.normal.form.GiveTo(*level);
    if (!p.normal.dump.empty()) sink.Dump(p.normal.dump);
    const std::string_view id(p.idBuffer.data(), p.idLength);
    LevelProblem problem = LevelProblem::kNone;
    // Under -b and -t the boxes were removed on request: an unequal count is no fault.
    if (level->boxTargetBalance != 0 && s.stripMode == 0) {
      problem = LevelProblem::kBallsTargets;
      sink.Problem(*level, i, problem);
    }
    LevelEntry* entry = &p.normal.entry;
    entry->levelNumber = i;
    LevelEntry* firstEntry = entry;
    LevelStatus status = LevelStatus::kStored;
    LevelEntry* against = nullptr;
    if (compare) {
      MatchOutcome outcome = MatchEntry(*entry, *level, false, *firstEntry, i, context);
      status = outcome.matched ? LevelStatus::kDuplicate : LevelStatus::kUnique;
      against = outcome.against;
    }
    // The stores keep copies of the entries: from here on the level's own entry is the
    // stored one (the match events of later levels point at it).
    if (!s.idsOnly) firstEntry = StoreEntry(entry, false, stores, displayName);
    if (against) runStores->groupAgainst[firstEntry] = against;

    if (p.hasCopy) {
      // The same level once more, without its man.
      level->manPos = -level->manPos;
      p.copy.form.GiveTo(*level);
      if (!p.copy.dump.empty()) sink.Dump(p.copy.dump);
      LevelEntry* copy = &p.copy.entry;
      copy->levelNumber = i;
      bool store = true;
      if (compare) store = MatchEntry(*copy, *level, true, *firstEntry, i, context).store;
      if (store) StoreEntry(copy, true, stores, displayName);
    }
    sink.LevelDone({*level, i, status, problem, firstEntry, id});
  }
  sink.FileDone();
}

// The threads for a walk with this many files.
int ThreadsFor(size_t files) {
  int jobs = runSettings.jobs;
  if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return files < 2 ? 1 : jobs;
}

}  // namespace

void ScanPath(const std::string& path, ReportSink& sink) {
  std::vector<ScanItem> items;
  WalkTree(HostPath(path), true, items);
  std::vector<size_t> fileItems;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == ScanItem::Kind::kFile) fileItems.push_back(i);
  }
  // Files this run writes (the extract file, the JSON report, a redirected standard
  // output) change as the run goes on: they are read at their turn, as by one thread.
  const std::vector<FileIdentity> written = FilesBeingWritten();
  const RunSettings& s = runSettings;
  const PrepareModes modes{{s.stripMode, s.checkMode, s.cleanedDumpMode, s.normalizedDumpMode},
                           s.reportManMoved && !s.idsOnly,
                           sink.WantsIds()};
  std::vector<std::unique_ptr<PreparedFile>> prepared(fileItems.size());
  SpareLevels spares;
  size_t told = 0;

  OrderedWorkPlan plan;
  plan.count = fileItems.size();
  plan.threads = ThreadsFor(fileItems.size());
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
    for (; told < fileItems[k]; ++told) TellItem(items[told], sink);
    ++told;
  };
  plan.consume = [&](size_t k) {
    std::unique_ptr<PreparedFile> file = std::move(prepared[k]);
    ProcessPreparedFile(*file, sink);
    spares.Give(file->file);
  };
  RunOrderedWork(plan);
  for (; told < items.size(); ++told) TellItem(items[told], sink);
}

LevelEntry MakeEntry(CLevel& level, const NormalizeModes& modes) {
  LevelEntry entry;
  if (modes.stripMode == 1 || modes.stripMode == 2) {
    const uint8_t clear = modes.stripMode == 1 ? kBox : static_cast<uint8_t>(kBox | kTarget);
    for (int32_t r = 1; r < level.height - 1; ++r) {
      uint8_t* row = level.cells.data() + static_cast<size_t>(r) * level.width;
      for (int32_t c = 1; c < level.width - 1; ++c) row[c] &= static_cast<uint8_t>(~clear);
    }
  }
  entry.manMoved = NormalizeLevel(level, modes.checkMode, modes.cleanedDumpMode,
                                  modes.normalizedDumpMode);
  entry.normWidth = level.normWidth;
  entry.normHeight = level.normHeight;
  entry.normMan = level.normMan;
  entry.signatureLength = level.signatureLength;
  entry.signature = level.signature.get();
  entry.firstLine = level.firstLine;
  entry.lastLine = level.lastLine;
  return entry;
}
