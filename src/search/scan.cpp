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

void StoreEntry(std::unique_ptr<LevelEntry> entry, bool isCopy, FileStores& file,
                const std::shared_ptr<const std::string>& displayName) {
  RunSettings& s = runSettings;
  if (s.commandLinePhase) {
    if (isCopy) {
      entry->firstEntryPos = static_cast<int32_t>(file.levelList.GetCount()) - 1;
      file.manlessIndex->Insert(std::move(entry));
    } else {
      LevelEntry* raw = entry.get();
      file.levelIndex->Insert(std::move(entry));
      if (void* slot = file.levelList.Insert(nullptr)) *static_cast<LevelEntry**>(slot) = raw;
    }
    return;
  }
  entry->fileName = displayName;
  if (isCopy) {
    entry->firstEntryPos = static_cast<int32_t>(runStores->levelList.GetCount()) - 1;
    runStores->manlessIndex->Insert(std::move(entry));
  } else {
    LevelEntry* raw = entry.get();
    runStores->levelIndex->Insert(std::move(entry));
    if (void* slot = runStores->levelList.Insert(nullptr)) *static_cast<LevelEntry**>(slot) = raw;
    if (raw->groupHeadPos == 0) {
      raw->groupHeadPos = static_cast<int32_t>(runStores->levelList.GetCount());
    }
  }
}

// MakeEntry, handing the dump text of the normalisation to the sink.
std::unique_ptr<LevelEntry> MakeReportedEntry(CLevel& level, ReportSink& sink) {
  std::unique_ptr<LevelEntry> entry = MakeEntry(level);
  if (!workState.dumpText.empty()) {
    sink.Dump(workState.dumpText);
    workState.dumpText.clear();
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

  std::vector<FolderEntry> entries = FindEntries(path);
  if (entries.empty()) {
    sink.FileSkipped(path, SkipReason::kMissing);
    return;
  }
  size_t cut = path.find_last_of('/');
  std::string prefix = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  sink.PathEntered(path);

  for (const FolderEntry& entry : entries) {
    if (entry.hidden || entry.system) continue;
    std::string fullName = prefix + entry.name;
    if (top) {
      displayRootLength = entry.isFolder ? fullName.size() + 1 : prefix.size();
      if (!runSettings.commandLinePhase) {
        runSettings.referenceRoot = (fullName + "/").substr(0, displayRootLength);
      }
    }
    if (entry.isFolder) {
      if (entry.name == "." || entry.name == "..") continue;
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
  if (!level.signature) {
    entry->manMoved = NormalizeLevel(level, s.checkMode, s.cleanedDumpMode, s.normalizedDumpMode);
  }
  entry->normWidth = level.normWidth;
  entry->normHeight = level.normHeight;
  entry->normMan = level.normMan;
  entry->signatureLength = level.signatureLength;
  entry->signature = std::move(level.signature);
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
  std::shared_ptr<const std::string> displayName;
  if (!s.commandLinePhase) {
    displayName = std::make_shared<const std::string>(
        fullName.substr(std::min(displayRootLength, fullName.size())));
  }
  sink.FileStarted({fullName, file.LevelCount(), displayName.get(), file.digest});

  const bool compare = (s.commandLinePhase || s.checkReference) && !s.idsOnly;
  // IDs cost a hash per level: only for a sink that shows them.
  const bool wantIds = sink.WantsIds();
  std::string id;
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
    if (wantIds) id = ComputeLevelId(*level, *entry, s.stripMode, s.checkMode);
    LevelProblem problem = LevelProblem::kNone;
    if (level->boxTargetBalance != 0) {
      problem = LevelProblem::kBallsTargets;
      sink.Problem(*level, i, problem);
    }
    const bool copyDue = s.reportManMoved && entry->manMoved && !s.idsOnly;
    entry->levelNumber = i;
    LevelEntry* firstEntry = entry.get();
    LevelStatus status = LevelStatus::kStored;
    if (compare) {
      MatchOutcome outcome = MatchEntry(*entry, *level, false, *firstEntry, i, context);
      status = outcome.matched ? LevelStatus::kDuplicate : LevelStatus::kUnique;
    }
    if (!s.idsOnly) StoreEntry(std::move(entry), false, stores, displayName);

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
