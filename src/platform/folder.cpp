#include "platform/folder.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/file.h"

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

// Fills the marks of an entry from the host; false when the entry does not exist.
bool Describe(const std::string& hostPath, FolderEntry& entry) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    struct stat lst;
    if (::lstat(hostPath.c_str(), &lst) != 0) return false;
    entry.system = true;  // a dangling link
    return true;
  }
  entry.isFolder = S_ISDIR(st.st_mode);
  entry.system = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
  entry.device = static_cast<uint64_t>(st.st_dev);
  entry.inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  return MatchFrom(pattern.data(), pattern.data() + pattern.size(), name.data(),
                   name.data() + name.size());
}

bool HasWildcardInName(const std::string& path) {
  size_t cut = path.find_last_of('/');
  return HasWildcard(cut == std::string::npos ? path : path.substr(cut + 1));
}

std::vector<FolderEntry> FindEntries(const std::string& path, bool* unreadable) {
  std::vector<FolderEntry> entries;
  if (unreadable) *unreadable = false;
  const std::string& host = path;  // already in the host's form
  size_t cut = host.find_last_of('/');
  std::string folder = cut == std::string::npos ? "." : host.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? host : host.substr(cut + 1);
  if (folder.empty()) folder = "/";

  if (!HasWildcard(last)) {
    if (last.empty()) return entries;
    FolderEntry entry;
    entry.name = last;
    entry.hidden = last[0] == '.';
    if (Describe(host, entry)) entries.push_back(std::move(entry));
    return entries;
  }

  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    if (unreadable) *unreadable = errno != ENOENT && errno != ENOTDIR;
    return entries;
  }
  std::string prefix = folder.back() == '/' ? folder : folder + "/";
  while (struct dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (!MatchesPattern(last, name)) continue;
    FolderEntry entry;
    entry.name = name;
    entry.hidden = name[0] == '.';
    if (Describe(prefix + name, entry)) entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}
