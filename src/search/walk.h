// The walk of a named path: the folders, files and skipped paths under it, in the order
// the report tells them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "search/report_sink.h"

// One step of a walk.
struct WalkItem {
  enum class Kind : uint8_t { kEntered, kSkipped, kTopEntry, kFile };
  Kind kind = Kind::kFile;
  std::string path;
  SkipReason reason = SkipReason::kMissing;  // kSkipped
  size_t rootLength = 0;                    // kTopEntry: the display root's length
  FileIdentity identity;                    // kFile
};

// Walks path, given in the host's form, into items. A top entry (an entry of the path
// itself) comes before what is found under it; it sets the length of the path part
// that display names leave out.
std::vector<WalkItem> WalkPath(const std::string& path);
