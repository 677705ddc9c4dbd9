// Folder enumeration by pattern: the entries matching a path whose last component may
// hold '*' and '?'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FolderEntry {
  std::string name;
  bool isFolder = false;
  // Left out of walks, read when named: on POSIX the name begins with '.'; on Windows
  // the entry has the hidden or the system attribute.
  bool hidden = false;
  bool system = false;  // after following links, neither a regular file nor a folder
  // Identity of a folder (device and inode), for telling a link loop.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Matches '*' (any run of bytes) and '?' (one byte); every other byte matches itself.
// The pattern "*.*" matches every name, also names without a dot.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// All entries matching the path, in ascending byte order of their names. A last
// component without wildcards names one entry (file or folder); otherwise the folder
// is listed, "." and ".." included. Empty when nothing matches; then *unreadable, when
// given, tells whether the folder exists but could not be listed.
std::vector<FolderEntry> FindEntries(const std::string& path, bool* unreadable = nullptr);

// Whether the last component of a path holds '*' or '?'.
bool HasWildcardInName(const std::string& path);
