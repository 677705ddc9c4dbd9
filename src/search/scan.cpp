#include "search/scan.h"

#include <utility>
#include <vector>

#include "levels/level_file.h"
#include "normalize/normalize.h"
#include "platform/console.h"
#include "platform/folder.h"
#include "run/run_settings.h"
#include "search/match.h"

namespace {

// Folders the scan is inside, to skip a folder reached again through a link.
std::vector<std::pair<uint64_t, uint64_t>> activeFolders;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

}  // namespace

void ScanPath(const std::string& givenPath) {
  // Drop trailing separators, keeping one when the path is nothing else.
  std::string path = givenPath;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();

  std::vector<FolderEntry> entries = FindEntries(path);
  if (entries.empty()) {
    PrintFlushedLine("No file (or directory) <" + path + ">!");
    return;
  }
  size_t cut = path.find_last_of("\\/");
  std::string prefix = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  PrintFlushedLine("Processing " + path);

  for (const FolderEntry& entry : entries) {
    if (entry.hidden || entry.system) continue;
    std::string fullName = prefix + entry.name;
    if (entry.isFolder) {
      if (entry.name == "." || entry.name == "..") continue;
      std::pair<uint64_t, uint64_t> id{entry.device, entry.inode};
      bool inside = false;
      for (const auto& active : activeFolders) inside = inside || active == id;
      if (inside) continue;  // a link back into a folder being scanned
      activeFolders.push_back(id);
      ScanPath(fullName + "\\*.*");
      activeFolders.pop_back();
    } else {
      ProcessLevelFile(fullName);
    }
  }
}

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

void ProcessLevelFile(const std::string& fullName) {
  RunSettings& s = runSettings;
  Print("Reading %s", fullName.c_str());
  CLevelFile file;
  file.ParseLevelFile(fullName);
  if (file.binary) {
    Print(" seems like binary file - skipped!\n");
    return;
  }
  if (s.extractMode > 0 && s.extractFile) s.extractFile->CloseSource();
  const int levelCount = file.LevelCount();
  Print(" (%d levels)\n", levelCount);

  FileStores stores;
  std::string displayName;
  if (!s.commandLinePhase) {
    size_t slash = fullName.find('\\');
    displayName = slash != std::string::npos && slash > 0 ? fullName.substr(slash + 1) : fullName;
  }

  MatchContext context{*stores.levelIndex, *stores.manlessIndex, stores.levelList, file, fullName};
  bool copyDue = false;
  LevelEntry* firstEntry = nullptr;
  for (int i = 0; i < static_cast<int>(file.levels.size()); ++i) {
    CLevel* level = file.levels[static_cast<size_t>(i)].get();
    if (!level) continue;
    if (level->manPos < 0) {
      Print("Invalid level %d (no person) lines %d - %d\n", i, level->firstLine, level->lastLine);
      continue;
    }
    bool isCopy = false;
    if (copyDue) {
      copyDue = false;
      level->manPos = -level->manPos;
      isCopy = true;
    }
    std::unique_ptr<LevelEntry> entry = MakeEntry(*level);
    if (!isCopy) {
      if (level->boxTargetBalance != 0) {
        Print("Invalid level %d (balls != targets) lines %d - %d\n", i, level->firstLine,
              level->lastLine);
      }
      if (s.reportManMoved && entry->manMoved) copyDue = true;
      firstEntry = entry.get();
    }
    entry->levelNumber = i;
    bool store = true;
    if (s.commandLinePhase || s.checkReference) {
      store = MatchEntry(*entry, *level, isCopy, *firstEntry, i, context);
    }
    if (store) {
      LevelEntry* stored = StoreEntry(std::move(entry), isCopy, stores, displayName);
      if (!isCopy) firstEntry = stored;
    }
    if (copyDue) --i;  // the same slot once more, as a man-removed copy
  }
}
