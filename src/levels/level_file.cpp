#include "levels/level_file.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "levels/line_io.h"
#include "platform/file.h"

namespace {

// Per byte: bit 0 filler ("-=_ "), bit 1 row alphabet ("-=_ wW#o.b$B*MP+mp@" and NUL).
constexpr uint8_t kFiller = 1;
constexpr uint8_t kAlphabet = 2;

constexpr std::array<uint8_t, 256> MakeRowTable() {
  std::array<uint8_t, 256> table{};
  for (unsigned char c : std::string_view("-=_ ")) table[c] |= kFiller;
  for (unsigned char c : std::string_view("-=_ wW#o.b$B*MP+mp@")) table[c] |= kAlphabet;
  table[0] |= kAlphabet;
  return table;
}

constexpr std::array<uint8_t, 256> kRowTable = MakeRowTable();

// The bytes of a line past those ReadLine keeps, as far as the row rule needs them.
struct LineTail final : LineRest {
  bool cut = false;          // the line had such bytes
  bool allAlphabet = true;   // all of them are in the row alphabet
  int firstNonFiller = -1;   // the first of them that is not a filler, -1 when none

  void Take(std::string_view bytes) override {
    cut = true;
    for (char ch : bytes) {
      // A TAB stands for the spaces it would expand to.
      const unsigned char c = ch == '\t' ? ' ' : static_cast<unsigned char>(ch);
      const uint8_t kind = kRowTable[c];
      if (!(kind & kAlphabet)) allAlphabet = false;
      if (firstNonFiller < 0 && !(kind & kFiller)) firstNonFiller = c;
      if (!allAlphabet && firstNonFiller >= 0) return;  // nothing more to learn
    }
  }
};

// A level row: every byte is in the row alphabet (NUL included), and the first byte
// that is not a filler is '#' or '*'. The line is the kept part; tail tells the rest.
inline bool IsLevelRow(std::string_view line, const LineTail& tail) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char* const end = p + line.size();
  while (p < end && (kRowTable[*p] & kFiller)) ++p;
  const bool seenNonFiller = p < end;
  if (seenNonFiller && *p != '#' && *p != '*') return false;
  // Fillers are in the alphabet; the bytes from the first other one on must be too.
  uint8_t all = kAlphabet;
  for (; p < end; ++p) all &= kRowTable[*p];
  if (!(all & kAlphabet)) return false;
  if (!tail.cut) return seenNonFiller;
  if (!tail.allAlphabet) return false;
  return seenNonFiller || tail.firstNonFiller == '#' || tail.firstNonFiller == '*';
}

// Line numbers are counted in 64 bits (a file may hold more than 2^31 lines) and
// stored in the level's 32-bit fields, held at the largest value past that.
int32_t LineField(int64_t lineNumber) {
  return lineNumber > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lineNumber);
}

// Metadata: KEY: value, the key before the first colon. Sets the mouse, author or title
// given (those of the level before the line, or of the file before the first level).
void TakeMetadata(std::string_view line, bool& mouse, std::string& author, std::string& title,
                  std::string& key, std::string& value) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  key.assign(line.substr(0, colon));
  value.assign(line.substr(colon + 1));
  MakeUpper(key);
  TrimRight(key);
  TrimLeft(key);
  TrimRight(value);
  TrimLeft(value);

  if (key == "MOUSE") {
    MakeUpper(value);
    if (value == "OFF") {
      mouse = false;
    } else if (value == "ON") {
      mouse = true;
    }
  } else if (key == "AUTHOR") {
    author = value;
  } else if (key == "TITLE") {
    title = value;
  }
}

}  // namespace

void CLevelFile::ParseLevelFile(const std::string& path, const ParseLimits& limits) {
  InputFile file;
  if (!file.Open(path)) {
    unreadable = true;
    return;
  }

  LevelRows rows;  // the open block's rows; reused for every block
  std::string key;
  std::string value;
  int64_t lineNumber = 0;
  int64_t blockStart = 0;  // 0: no block open
  size_t blockBytes = 0;   // what the open block's rows take
  bool blockTooLarge = false;  // past limits.blockBytes: its rows are no longer kept
  DroppedBlock blockSize;      // the open block's rows, longest row and first cut row
  int32_t levelsBuilt = 0;
  CLevel* lastLevel = nullptr;

  // Builds the open block into the next level; returns it, or none when the block
  // gives no level (its number then stays free).
  auto closeBlock = [&](int64_t lastLine) -> CLevel* {
    const int32_t number = levelsBuilt + 1;
    std::unique_ptr<CLevel> level;
    bool tooManyCells = false;
    if (!blockTooLarge) level = BuildLevel(rows, number, &spareLevels, &tooManyCells);
    rows.Clear();
    const int64_t firstLine = blockStart;
    if (blockTooLarge || tooManyCells) {
      blockSize.firstLine = LineField(firstLine);
      blockSize.lastLine = LineField(lastLine);
      dropped.push_back(blockSize);
    }
    blockStart = 0;
    blockTooLarge = false;
    if (!level) return nullptr;
    level->firstLine = LineField(firstLine);
    level->lastLine = LineField(lastLine);
    level->mouse = mouse;
    level->author = author;
    CLevel* built = level.get();
    levels.resize(static_cast<size_t>(number) + 1);
    levels[static_cast<size_t>(number)] = std::move(level);
    levelsBuilt = number;
    lastLevel = built;
    return built;
  };

  // Takes the next line: a row joins the open block (or opens one); any other line
  // closes it and may be metadata.
  auto takeLine = [&](std::string_view line, const LineTail& tail) {
    ++lineNumber;
    if (IsLevelRow(line, tail)) {
      if (blockStart == 0) {
        blockStart = lineNumber;
        blockBytes = 0;
        blockSize = DroppedBlock();
      }
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      blockBytes += line.size() + sizeof(std::string);
      ++blockSize.rows;
      const auto rowBytes = static_cast<int64_t>(line.size());
      if (rowBytes > blockSize.longestRow) blockSize.longestRow = rowBytes;
      if (tail.cut && blockSize.longLine == 0) blockSize.longLine = LineField(lineNumber);
      if (tail.cut || blockBytes > limits.blockBytes) {
        // The block can give no level: its rows are let go at once.
        if (!blockTooLarge) rows.Release();
        blockTooLarge = true;
        return;
      }
      rows.Add(line);
      return;
    }
    if (blockStart != 0) closeBlock(lineNumber - 1);
    if (tail.cut || line.size() > limits.metadataLine) return;
    TakeMetadata(line, lastLevel != nullptr ? lastLevel->mouse : mouse,
                 lastLevel != nullptr ? lastLevel->author : author,
                 lastLevel != nullptr ? lastLevel->title : title, key, value);
  };

  const LineTail noTail;
  std::string scratch;  // a line that is not read in place
  file.TrackDigest();
  while (file.Position() < file.Length()) {
    // The lines that lie whole in the buffered bytes are taken where they are; a line
    // that does not (split by the end of the buffer, with a tab, longer than kept) and
    // the end of a failed read go through ReadLineView.
    int64_t available = 0;
    const char* bytes = file.Peek(&available);
    int64_t at = 0;
    BufferedLine found;
    while (at < available &&
           FindBufferedLine(bytes + at, available - at, limits.lineBytes, &found)) {
      if (found.control) binary = true;
      takeLine(std::string_view(bytes + at, found.length), noTail);
      at += found.next;
    }
    file.Skip(at);
    if (at < available || available == 0) {
      LineTail tail;
      std::string_view line;
      if (ReadLineView(file, scratch, limits.lineBytes, tail, &line)) binary = true;
      takeLine(line, tail);
    }
  }

  CLevel* finalLevel = blockStart != 0 ? closeBlock(lineNumber) : nullptr;
  digest = file.Digest();
  file.Close();
  if (finalLevel != nullptr && finalLevel->manPos > 0) binary = false;
}
