/*
 * Turns a path whose last part may hold wildcards into the entries it names. FindEntries splits
 * the path at its last separator: a plain last part costs one Describe call, while a pattern lists
 * the folder, filters the names through MatchesPattern and describes those that match. The file
 * kinds come from the current platform, so the matching works on names alone.
 */
#include "platform/folder.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/platform.h"

namespace {

bool MatchFrom(const char* p, const char* pEnd, const char* n, const char* nEnd) {
  // Iterative wildcard match with one backtrack point for the last '*'.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (n < nEnd) {
    // A '*' of the pattern is a wildcard even where the name holds a '*' too.
    if (p < pEnd && *p == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pEnd && (*p == '?' || *p == *n)) {
      ++p;
      ++n;
    } else if (starP) {
      // A mismatch after a '*' lets that star take one more byte and retries from there. With
      // pattern "a*bc" and name "abbc", the star first takes nothing, 'c' fails against the second
      // 'b', then the star takes one 'b' and "bc" fits.
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pEnd && *p == '*') ++p;
  return p == pEnd;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  return MatchFrom(pattern.data(), pattern.data() + pattern.size(), name.data(),
                   name.data() + name.size());
}

bool HasWildcardInName(const std::string& path) {
  size_t cut = FolderPartEnd(path);
  return HasWildcard(cut == std::string::npos ? path : path.substr(cut + 1));
}

std::vector<FolderEntry> FindEntries(const std::string& path, bool* unreadable) {
  std::vector<FolderEntry> entries;
  if (unreadable) *unreadable = false;
  Platform& platform = CurrentPlatform();
  const std::string& host = path;  // already in the host's form
  size_t cut = FolderPartEnd(host);
  std::string folder = cut == std::string::npos ? "." : host.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? host : host.substr(cut + 1);

  if (!HasWildcard(last)) {
    // A path ending in a separator, or an empty one, names no entry here.
    if (last.empty()) return entries;
    FolderEntry entry;
    entry.name = last;
    entry.hidden = last[0] == '.';
    if (platform.Describe(host, entry)) entries.push_back(std::move(entry));
    return entries;
  }

  std::vector<std::string> names;
  bool refused = false;
  if (!platform.ListFolder(folder, names, &refused)) {
    if (unreadable) *unreadable = refused;
    return entries;
  }
  // "src/" is used as it is; "." becomes "./" before a name is joined to it.
  std::string prefix = FolderPartEnd(folder) == folder.size() - 1 ? folder : folder + kPathSeparator;
  for (std::string& name : names) {
    if (!MatchesPattern(last, name)) continue;
    FolderEntry entry;
    entry.hidden = name[0] == '.';
    const bool found = platform.Describe(prefix + name, entry);
    entry.name = std::move(name);
    if (found) entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}
