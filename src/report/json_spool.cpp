#include "report/json_spool.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/output_path.h"

namespace {

// Frames go to the file, and come back from it, in pieces of about this size.
constexpr size_t kPieceBytes = size_t{1} << 16;

struct FrameHeader {
  int64_t length;           // bytes of text
  const LevelEntry* entry;  // whose group number follows the text; null: none
};

}  // namespace

bool JsonSpool::Start() {
  file_ = CreateScratchFile();
  if (!file_) return Fail();
  written_ = 0;
  held_.assign(sizeof(FrameHeader), '\0');
  frameAt_ = 0;
  return true;
}

void JsonSpool::Slot(const LevelEntry* entry) {
  const FrameHeader header{static_cast<int64_t>(held_.size() - frameAt_ - sizeof(FrameHeader)),
                           entry};
  std::memcpy(held_.data() + frameAt_, &header, sizeof header);
  frameAt_ = held_.size();
  held_.append(sizeof(FrameHeader), '\0');
}

bool JsonSpool::Hold() {
  if (held_.size() < kPieceBytes) return true;
  Slot(nullptr);
  return WriteHeld();
}

bool JsonSpool::WriteHeld() {
  if (!file_->Write(held_.data(), frameAt_)) return Fail();
  written_ += static_cast<int64_t>(frameAt_);
  held_.erase(0, frameAt_);
  frameAt_ = 0;
  return true;
}

bool JsonSpool::Fail() {
  error_ = "temporary file: " + LastFailureReason();
  Drop();
  return false;
}

void JsonSpool::Drop() {
  file_.reset();
  std::string().swap(held_);
  frameAt_ = 0;
}

bool JsonSpool::ReadBack(const std::function<void(const char*, size_t)>& text,
                         const std::function<void(const LevelEntry*)>& slot) {
  Slot(nullptr);
  if (!WriteHeld()) return false;
  std::string().swap(held_);
  std::vector<char> piece(kPieceBytes);
  size_t begin = 0;  // the bytes read and not yet used: piece[begin, end)
  size_t end = 0;
  int64_t at = 0;  // where the next read starts in the file
  // Makes at least n (at most a piece) bytes available; false when the file fails first.
  auto need = [&](size_t n) {
    if (end - begin >= n) return true;
    std::memmove(piece.data(), piece.data() + begin, end - begin);
    end -= begin;
    begin = 0;
    while (end < n) {
      const int64_t got =
          file_->ReadAt(at, piece.data() + end, static_cast<int64_t>(piece.size() - end));
      if (got <= 0) {
        if (got < 0) return Fail();
        error_ = "temporary file: read back short";
        Drop();
        return false;
      }
      at += got;
      end += static_cast<size_t>(got);
    }
    return true;
  };
  while (at < written_ || begin < end) {
    FrameHeader header;
    if (!need(sizeof header)) return false;
    std::memcpy(&header, piece.data() + begin, sizeof header);
    begin += sizeof header;
    for (int64_t left = header.length; left > 0;) {
      if (!need(1)) return false;
      const size_t take =
          static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(end - begin)));
      text(piece.data() + begin, take);
      begin += take;
      left -= static_cast<int64_t>(take);
    }
    if (header.entry) slot(header.entry);
  }
  Drop();
  return true;
}
