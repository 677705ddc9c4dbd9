// Level files read again at the end of a run, for the drawings of the HTML page: the
// run keeps no drawing, so each level drawn is taken from its file again, and only
// from a file that still holds the bytes the run read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "levels/level_file.h"
#include "platform/file.h"

enum class ReadBackState : uint8_t {
  kSame,      // size and hash as read: the levels are those the run saw
  kChanged,   // the file holds other bytes now
  kGone,      // the file can no longer be opened
  kNoDigest,  // the run could not read the file to its end, so nothing can be checked
};

struct ReadBack {
  ReadBackState state = ReadBackState::kGone;
  std::unique_ptr<CLevelFile> file;  // only when kSame

  // The level numbered n with the lines the run reported for it, or null.
  const CLevel* Level(int32_t n, int32_t firstLine, int32_t lastLine) const;
};

// Parses the file at path (host form) again and compares it with the digest the run
// recorded.
ReadBack ReadFileBack(const std::string& path, const ContentDigest& recorded);

// Why nothing is drawn from a file in this state, as a sentence part ("the file changed
// after it was read"); empty for kSame.
const char* ReadBackNote(ReadBackState state);
