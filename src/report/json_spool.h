// The spool of the combined JSON report (-C): records that wait for their group numbers,
// kept in a scratch file (platform) so that the memory of a run does not grow with its
// report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

struct LevelEntry;

// The spool is a series of frames, each a header (the length of its text, and the entry
// whose group number follows the text, or none) and then the text. The frames gather in
// memory and go to the file in pieces; the last one is still being filled.
class JsonSpool {
 public:
  // Makes the scratch file; false, with error() telling why, when it cannot be made.
  bool Start();
  // The text of the frame being filled: records are appended to it.
  std::string& text() { return held_; }
  // Ends the frame being filled with the slot of entry's group number, and begins the
  // next.
  void Slot(const LevelEntry* entry);
  // Hands the frames to the file once they take a piece's worth of bytes; false, with
  // error() telling why, when the file could not take them.
  bool Hold();
  // Reads everything back in order, each piece of text through `text` and each slot
  // through `slot`, and removes the file; false, with error() telling why, when writing
  // or reading the file failed.
  bool ReadBack(const std::function<void(const char*, size_t)>& text,
                const std::function<void(const LevelEntry*)>& slot);
  // Drops the file and what is held.
  void Drop();
  const std::string& error() const { return error_; }

 private:
  bool WriteHeld();  // hands the complete frames to the file
  bool Fail();       // the file failed: sets error_

  std::unique_ptr<ScratchFile> file_;
  int64_t written_ = 0;  // bytes in the file
  std::string held_;     // frames not yet in the file
  size_t frameAt_ = 0;   // where the frame being filled starts in held_
  std::string error_;
};
