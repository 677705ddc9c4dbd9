#include "search/walk.h"

#include <utility>

#include "platform/folder.h"

namespace {

// The folders the walk is inside (device and inode), to skip a folder reached again
// through a link.
using ActiveFolders = std::vector<std::pair<uint64_t, uint64_t>>;

// Walks path into items; top marks the path the user named.
void WalkTree(const std::string& givenPath, bool top, ActiveFolders& active,
              std::vector<WalkItem>& items) {
  // Drop trailing separators, keeping one when the path is nothing else.
  std::string path = givenPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  bool unreadable = false;
  std::vector<FolderEntry> entries = FindEntries(path, &unreadable);
  if (entries.empty()) {
    // The text report names both as missing; the reason tells the run's exit status.
    items.push_back({WalkItem::Kind::kSkipped, path,
                     unreadable ? SkipReason::kFolderUnreadable : SkipReason::kMissing, 0, {}});
    return;
  }
  // A path the user named without wildcards is read whatever its name: ".", "..",
  // ".hidden/". Hidden entries are skipped only where a folder walk or a wildcard
  // found them.
  const bool named = top && !HasWildcardInName(path);
  size_t cut = path.find_last_of('/');
  std::string prefix = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  items.push_back({WalkItem::Kind::kEntered, path, SkipReason::kMissing, 0, {}});

  for (const FolderEntry& entry : entries) {
    std::string fullName = prefix + entry.name;
    if (entry.system) {
      if (named) items.push_back({WalkItem::Kind::kSkipped, fullName, SkipReason::kSpecial, 0, {}});
      continue;
    }
    if (entry.hidden && !named) continue;
    if (top) {
      items.push_back({WalkItem::Kind::kTopEntry, fullName, SkipReason::kMissing,
                       entry.isFolder ? fullName.size() + 1 : prefix.size(), {}});
    }
    if (entry.isFolder) {
      if (!named && (entry.name == "." || entry.name == "..")) continue;
      std::pair<uint64_t, uint64_t> id{entry.device, entry.inode};
      bool inside = false;
      for (const auto& folder : active) inside = inside || folder == id;
      if (inside) continue;  // a link back into a folder being scanned
      active.push_back(id);
      WalkTree(fullName + "/*.*", false, active, items);
      active.pop_back();
    } else {
      items.push_back({WalkItem::Kind::kFile, fullName, SkipReason::kMissing, 0,
                       {entry.device, entry.inode}});
    }
  }
}

}  // namespace

std::vector<WalkItem> WalkPath(const std::string& path) {
  std::vector<WalkItem> items;
  ActiveFolders active;
  WalkTree(path, true, active, items);
  return items;
}
