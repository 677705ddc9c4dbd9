/*
 * Parses a level file a second time and hands out its levels only if its digest still equals the
 * recorded one; Level then checks number and lines before it returns a level.
 */
#include "report/read_back.h"

const CLevel* ReadBack::Level(int32_t n, int32_t firstLine, int32_t lastLine) const {
  // Level numbers start at 1 and index the list directly. The pointer returned belongs to file, so
  // it is valid only while this ReadBack keeps it.
  if (state != ReadBackState::kSame || !file || n < 1 || n > file->LevelCount()) return nullptr;
  const CLevel* level = file->levels[static_cast<size_t>(n)].get();
  if (!level || level->firstLine != firstLine || level->lastLine != lastLine) return nullptr;
  return level;
}

ReadBack ReadFileBack(const std::string& path, const ContentDigest& recorded) {
  ReadBack back;
  if (!recorded.Valid()) {
    back.state = ReadBackState::kNoDigest;
    return back;
  }
  auto file = std::make_unique<CLevelFile>();
  file->ParseLevelFile(path);
  // An invalid digest after parsing means the file was not read through, so this test must precede
  // the comparison.
  if (!file->digest.Valid()) {
    back.state = ReadBackState::kGone;
  } else if (!(file->digest == recorded)) {
    back.state = ReadBackState::kChanged;
  } else {
    back.state = ReadBackState::kSame;
    back.file = std::move(file);
  }
  return back;
}

const char* ReadBackNote(ReadBackState state) {
  switch (state) {
    case ReadBackState::kSame:
      return "";
    case ReadBackState::kChanged:
      return "the file changed after it was read";
    case ReadBackState::kGone:
      return "the file can no longer be read";
    case ReadBackState::kNoDigest:
      return "the file could not be read to its end";
  }
  return "";
}
