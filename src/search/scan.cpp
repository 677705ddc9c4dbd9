#include "search/scan.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "levels/level_file.h"
#include "normalize/normalize.h"
#include "normalize/work_state.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "search/level_id.h"
#include "search/match.h"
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

LevelEntry* StoreEntry(std::unique_ptr<LevelEntry> entry, bool isCopy, FileStores& file,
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

// MakeEntry, handing the dump text of the normalisation to the sink.
std::unique_ptr<LevelEntry> MakeReportedEntry(CLevel& level, ReportSink& sink) {
  std::unique_ptr<LevelEntry> entry = MakeEntry(level);
  std::string& dump = ThreadWorkState().dumpText;
  if (!dump.empty()) {
    sink.Dump(dump);
    dump.clear();
  }
  return entry;
}

// Walks path, already in the host's form; top marks the path the user named.
void ScanTree(const std::string& givenPath, bool top, ReportSink& sink);

}  // namespace

void ScanPath(const std::string& path, ReportSink& sink) {
  ScanTree(HostPath(path), true, sink);
}

namespace {

void ScanTree(const std::string& givenPath, bool top, ReportSink& sink) {
  // Drop trailing separators, keeping one when the path is nothing else.
  std::string path = givenPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  bool unreadable = false;
  std::vector<FolderEntry> entries = FindEntries(path, &unreadable);
  if (entries.empty()) {
    // The text report names both as missing; the reason tells the run's exit status.
    sink.FileSkipped(path, unreadable ? SkipReason::kFolderUnreadable : SkipReason::kMissing);
    return;
  }
  // A path the user named without wildcards is read whatever its name: ".", "..",
  // ".hidden/". Hidden entries are skipped only where a folder walk or a wildcard
  // found them.
  const bool named = top && !HasWildcardInName(path);
  size_t cut = path.find_last_of('/');
  std::string prefix = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  sink.PathEntered(path);

  for (const FolderEntry& entry : entries) {
    std::string fullName = prefix + entry.name;
    if (entry.system) {
      if (named) sink.FileSkipped(fullName, SkipReason::kSpecial);
      continue;
    }
    if (entry.hidden && !named) continue;
    if (top) {
      displayRootLength = entry.isFolder ? fullName.size() + 1 : prefix.size();
      if (!runSettings.commandLinePhase) {
        runSettings.referenceRoot = (fullName + "/").substr(0, displayRootLength);
      }
    }
    if (entry.isFolder) {
      if (!named && (entry.name == "." || entry.name == "..")) continue;
      std::pair<uint64_t, uint64_t> id{entry.device, entry.inode};
      bool inside = false;
      for (const auto& active : activeFolders) inside = inside || active == id;
      if (inside) continue;  // a link back into a folder being scanned
      activeFolders.push_back(id);
      ScanTree(fullName + "/*.*", false, sink);
      activeFolders.pop_back();
    } else {
      ProcessLevelFile(fullName, sink);
    }
  }
}

}  // namespace

std::unique_ptr<LevelEntry> MakeEntry(CLevel& level) {
  RunSettings& s = runSettings;
  auto entry = std::make_unique<LevelEntry>();
  if (s.stripMode == 1 || s.stripMode == 2) {
    const uint8_t clear = s.stripMode == 1 ? kBox : static_cast<uint8_t>(kBox | kTarget);
    for (int32_t r = 1; r < level.height - 1; ++r) {
      uint8_t* row = level.cells.data() + static_cast<size_t>(r) * level.width;
      for (int32_t c = 1; c < level.width - 1; ++c) row[c] &= static_cast<uint8_t>(~clear);
    }
  }
  entry->manMoved = NormalizeLevel(level, s.checkMode, s.cleanedDumpMode, s.normalizedDumpMode);
  entry->normWidth = level.normWidth;
  entry->normHeight = level.normHeight;
  entry->normMan = level.normMan;
  entry->signatureLength = level.signatureLength;
  entry->signature = level.signature.get();
  entry->firstLine = level.firstLine;
  entry->lastLine = level.lastLine;
  return entry;
}

void ProcessLevelFile(const std::string& fullName, ReportSink& sink) {
  RunSettings& s = runSettings;
  CLevelFile file;
  file.ParseLevelFile(fullName);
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
  // IDs cost a hash per level: only for a sink that shows them.
  const bool wantIds = sink.WantsIds();
  LevelIdBuffer idBuffer;
  std::string_view id;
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
    std::unique_ptr<LevelEntry> entry = MakeReportedEntry(*level, sink);
    if (wantIds) id = ComputeLevelId(*entry, s.stripMode, s.checkMode, idBuffer);
    LevelProblem problem = LevelProblem::kNone;
    // Under -b and -t the boxes were removed on request: an unequal count is no fault.
    if (level->boxTargetBalance != 0 && s.stripMode == 0) {
      problem = LevelProblem::kBallsTargets;
      sink.Problem(*level, i, problem);
    }
    const bool copyDue = s.reportManMoved && entry->manMoved && !s.idsOnly;
    entry->levelNumber = i;
    LevelEntry* firstEntry = entry.get();
    LevelStatus status = LevelStatus::kStored;
    LevelEntry* against = nullptr;
    if (compare) {
      MatchOutcome outcome = MatchEntry(*entry, *level, false, *firstEntry, i, context);
      status = outcome.matched ? LevelStatus::kDuplicate : LevelStatus::kUnique;
      against = outcome.against;
    }
    // The stores keep copies of the entries: from here on the level's own entry is the
    // stored one (the match events of later levels point at it).
    if (!s.idsOnly) firstEntry = StoreEntry(std::move(entry), false, stores, displayName);
    if (against) runStores->groupAgainst[firstEntry] = against;

    if (copyDue) {
      // The same level once more, without its man.
      level->manPos = -level->manPos;
      std::unique_ptr<LevelEntry> copy = MakeReportedEntry(*level, sink);
      copy->levelNumber = i;
      bool store = true;
      if (compare) store = MatchEntry(*copy, *level, true, *firstEntry, i, context).store;
      if (store) StoreEntry(std::move(copy), true, stores, displayName);
    }
    sink.LevelDone({*level, i, status, problem, firstEntry, id});
  }
  sink.FileDone();
}
