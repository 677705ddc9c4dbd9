#include "levels/level_file.h"

#include <array>
#include <cstdint>
#include <functional>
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
struct LineTail {
  bool cut = false;          // the line had such bytes
  bool allAlphabet = true;   // all of them are in the row alphabet
  int firstNonFiller = -1;   // the first of them that is not a filler, -1 when none

  void Feed(std::string_view bytes) {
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
bool IsLevelRow(const std::string& line, const LineTail& tail) {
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

}  // namespace

void CLevelFile::ParseLevelFile(const std::string& path, const ParseLimits& limits) {
  InputFile file;
  if (!file.Open(path)) {
    unreadable = true;
    return;
  }

  std::string line;
  std::vector<std::string> rows;  // the open block's rows; reused for every block
  std::string key;
  std::string value;
  int64_t lineNumber = 0;
  int64_t blockStart = 0;  // 0: no block open
  size_t blockBytes = 0;   // what the open block's rows take
  bool blockTooLarge = false;  // past limits.blockBytes: its rows are no longer kept
  DroppedBlock blockSize;      // the open block's rows, longest row and first cut row
  LineTail tail;
  const std::function<void(std::string_view)> keepTail = [&tail](std::string_view bytes) {
    tail.Feed(bytes);
  };
  int32_t levelsBuilt = 0;
  CLevel* lastLevel = nullptr;

  // Builds the open block into the next level; returns it, or none when the block
  // gives no level (its number then stays free).
  auto closeBlock = [&](int64_t lastLine) -> CLevel* {
    const int32_t number = levelsBuilt + 1;
    std::unique_ptr<CLevel> level;
    bool tooManyCells = false;
    if (!blockTooLarge) level = BuildLevel(rows, number, &spareLevels, &tooManyCells);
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

  file.TrackDigest();
  while (file.Position() < file.Length()) {
    tail = LineTail();
    if (ReadLine(file, line, limits.lineBytes, keepTail)) binary = true;
    ++lineNumber;

    if (IsLevelRow(line, tail)) {
      if (blockStart == 0) {
        blockStart = lineNumber;
        blockBytes = 0;
        blockSize = DroppedBlock();
      }
      TrimRight(line);
      blockBytes += line.size() + sizeof(std::string);
      ++blockSize.rows;
      const auto rowBytes = static_cast<int64_t>(line.size());
      if (rowBytes > blockSize.longestRow) blockSize.longestRow = rowBytes;
      if (tail.cut && blockSize.longLine == 0) blockSize.longLine = LineField(lineNumber);
      if (tail.cut || blockBytes > limits.blockBytes) {
        // The block can give no level: its rows are let go at once.
        if (!blockTooLarge) std::vector<std::string>().swap(rows);
        blockTooLarge = true;
        continue;
      }
      const size_t index = static_cast<size_t>(lineNumber - blockStart);
      if (rows.size() <= index) rows.resize(index + 1);
      rows[index].swap(line);  // line gets an empty string back; ReadLine empties it anyway
      continue;
    }

    if (blockStart != 0) closeBlock(lineNumber - 1);

    // Metadata: KEY: value, the key before the first colon.
    if (tail.cut || line.size() > limits.metadataLine) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    key.assign(line, 0, colon);
    value.assign(line, colon + 1, std::string::npos);
    MakeUpper(key);
    TrimRight(key);
    TrimLeft(key);
    TrimRight(value);
    TrimLeft(value);

    if (key == "MOUSE") {
      MakeUpper(value);
      bool on;
      if (value == "OFF") {
        on = false;
      } else if (value == "ON") {
        on = true;
      } else {
        continue;
      }
      (lastLevel ? lastLevel->mouse : mouse) = on;
    } else if (key == "AUTHOR") {
      (lastLevel ? lastLevel->author : author) = value;
    } else if (key == "TITLE") {
      (lastLevel ? lastLevel->title : title) = value;
    }
  }

  CLevel* finalLevel = blockStart != 0 ? closeBlock(lineNumber) : nullptr;
  digest = file.Digest();
  file.Close();
  if (finalLevel != nullptr && finalLevel->manPos > 0) binary = false;
}
