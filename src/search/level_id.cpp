#include "search/level_id.h"

#include <xxhash.h>

#include <array>
#include <cstring>

#include "levels/level.h"
#include "search/level_entry.h"

namespace {

constexpr uint8_t kFormatVersion = 1;
constexpr uint8_t kWallSymbol = 4;

// Work buffers of one thread, kept between calls so that an ordinary level allocates
// nothing but its ID string.
struct IdScratch {
  std::vector<uint8_t> walk;  // the grid framed by one more row and column of wall
  std::vector<int32_t> queue;
  std::vector<uint8_t> image;  // region bitmap under one symmetry
  std::vector<uint8_t> bytes;  // what is hashed
};

IdScratch& Scratch() {
  thread_local IdScratch scratch;
  return scratch;
}

// Values of the walk grid.
constexpr uint8_t kOpen = 0;
constexpr uint8_t kBlocked = 1;
constexpr uint8_t kInRegion = 2;

// The square of a width x height grid that symmetry `code` brings to square (row, column)
// of the result: bit 0 flips top to bottom, bit 1 mirrors left to right, bit 2 transposes
// (a square grid only, so the result has the same width and height). Returned as row
// and column.
inline void SourceOf(int code, int32_t row, int32_t column, int32_t width, int32_t height,
                     int32_t& x, int32_t& y) {
  x = (code & 1) ? height - 1 - row : row;
  y = (code & 2) ? width - 1 - column : column;
  if (code & 4) std::swap(x, y);
}

bool MapsOntoItself(const uint8_t* grid, int code, int32_t width, int32_t height) {
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* line = grid + int64_t{row} * width;
    for (int32_t column = 0; column < width; ++column) {
      int32_t x = 0, y = 0;
      SourceOf(code, row, column, width, height, x, y);
      if (line[column] != grid[int64_t{x} * width + y]) return false;
    }
  }
  return true;
}

// Marks the squares the man can walk to from start (no wall, no box, inside the grid) as
// kInRegion in s.walk, whose rows are width + 2 long.
void FloodRegion(const uint8_t* grid, int32_t width, int32_t height, int64_t start,
                 IdScratch& s) {
  const int64_t stride = int64_t{width} + 2;
  const int64_t cells = stride * (int64_t{height} + 2);
  s.walk.assign(static_cast<size_t>(cells), kBlocked);
  uint8_t* walk = s.walk.data();
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* line = grid + int64_t{row} * width;
    uint8_t* to = walk + (row + 1) * stride + 1;
    // Floor (0) and target (2) are open; box (1, 3) and wall (4) block.
    for (int32_t column = 0; column < width; ++column) {
      to[column] = (line[column] & 1) != 0 || line[column] >= kWallSymbol ? kBlocked : kOpen;
    }
  }
  const int64_t count = int64_t{width} * height;
  if (start < 0 || start >= count) return;
  const int64_t first = (start / width + 1) * stride + start % width + 1;
  if (walk[first] != kOpen) return;
  // Every neighbour is written to the next queue slot, which only counts when it was
  // open: no branch on the squares. The slot after the last square keeps such writes in.
  s.queue.resize(static_cast<size_t>(count) + 1);
  int32_t* queue = s.queue.data();
  int64_t head = 0;
  int64_t tail = 0;
  walk[first] = kInRegion;
  queue[tail++] = static_cast<int32_t>(first);
  const int32_t step = static_cast<int32_t>(stride);
  while (head < tail) {
    const int32_t p = queue[head++];
    for (const int32_t q : {p - 1, p + 1, p - step, p + step}) {
      const bool open = walk[q] == kOpen;
      walk[q] = open ? kInRegion : walk[q];
      queue[tail] = q;
      tail += open;
    }
  }
}

// Writes the bitmap of the region in s.walk moved by symmetry `code` into out.
void RegionImage(const IdScratch& s, int code, int32_t width, int32_t height, uint8_t* out,
                 size_t bitmapBytes) {
  std::memset(out, 0, bitmapBytes);
  const uint8_t* walk = s.walk.data();
  const int64_t stride = int64_t{width} + 2;
  int64_t k = 0;
  uint32_t bits = 0;  // the byte being filled, without branching on the squares
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column, ++k) {
      int32_t x = row, y = column;
      if (code != 0) SourceOf(code, row, column, width, height, x, y);
      bits |= uint32_t{walk[(x + 1) * stride + y + 1] == kInRegion} << (k & 7);
      if ((k & 7) == 7) {
        out[k >> 3] = static_cast<uint8_t>(bits);
        bits = 0;
      }
    }
  }
  if ((k & 7) != 0) out[k >> 3] = static_cast<uint8_t>(bits);
}

void PutLittleEndian32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// One run of the signature, decoded from the six bits that start with its code: symbols
// 0 to 3 stand for themselves and 4 for one wall; 5 for two walls, but 5 4 for five (three
// are written 4 5); 6 k for k + 6 walls and 7 k for k + 3 floor squares.
struct Step {
  uint8_t symbol;
  uint8_t run;
  uint8_t bits;  // 3 or 6
};

constexpr std::array<Step, 64> MakeSteps() {
  std::array<Step, 64> steps{};
  for (uint32_t six = 0; six < 64; ++six) {
    const uint32_t code = six >> 3;
    const uint32_t next = six & 7;
    Step step{static_cast<uint8_t>(code < 4 ? code : kWallSymbol), 1, 3};
    if (code == 5) step = next == 4 ? Step{kWallSymbol, 5, 6} : Step{kWallSymbol, 2, 3};
    if (code == 6) step = Step{kWallSymbol, static_cast<uint8_t>(next + 6), 6};
    if (code == 7) step = Step{0, static_cast<uint8_t>(next + 3), 6};
    steps[six] = step;
  }
  return steps;
}

constexpr std::array<Step, 64> kSteps = MakeSteps();

}  // namespace

bool UnpackSignature(const uint8_t* signature, int32_t length, int64_t count, uint8_t* out) {
  const int64_t bits = int64_t{length} * 8;
  int64_t at = 0;  // bit position, from the top bit of the first byte
  int64_t filled = 0;
  while (filled < count) {
    if (at + 3 > bits) return false;  // squares left, but no code
    // The next six bits (zero past the end), from the two bytes that hold them.
    const int64_t byte = at >> 3;
    uint32_t window = uint32_t{signature[byte]} << 8;
    if (byte + 1 < length) window |= signature[byte + 1];
    const Step step = kSteps[window >> (10 - (at & 7)) & 63u];
    at += step.bits;
    if (at > bits || step.run > count - filled) return false;
    uint8_t* to = out + filled;
    if (count - filled >= 16) {
      // Sixteen bytes stored whole cover the longest run (13) without a loop.
      const uint64_t word = 0x0101010101010101ULL * step.symbol;
      std::memcpy(to, &word, 8);
      std::memcpy(to + 8, &word, 8);
    } else {
      for (int k = 0; k < step.run; ++k) to[k] = step.symbol;
    }
    filled += step.run;
  }
  // Only the zero bits that complete the last byte may follow.
  if ((at + 7) / 8 != length) return false;
  for (; at < bits; ++at) {
    if ((signature[at >> 3] >> (7 - (at & 7))) & 1u) return false;
  }
  return true;
}

namespace {

// Fills s.bytes with what the ID hashes; false when the entry gives no ID.
bool BuildIdBytes(const LevelEntry& entry, int32_t stripMode, char checkMode, IdScratch& s) {
  const bool withMan = stripMode == 0 && checkMode == 0;
  const int32_t width = entry.normWidth;
  const int32_t height = entry.normHeight;
  if (width < 0 || height < 0 || !entry.signature || (withMan && entry.normMan < 0)) return false;
  const int64_t count = int64_t{width} * height;
  const size_t bitmapBytes = withMan ? static_cast<size_t>((count + 7) / 8) : 0;
  constexpr size_t kHeader = 11;

  std::vector<uint8_t>& bytes = s.bytes;
  bytes.resize(kHeader + static_cast<size_t>(count) + bitmapBytes);
  bytes[0] = kFormatVersion;
  bytes[1] = stripMode == 1 ? 'b' : (stripMode == 2 ? 't' : 0);
  bytes[2] = static_cast<uint8_t>(checkMode);
  PutLittleEndian32(&bytes[3], static_cast<uint32_t>(width));
  PutLittleEndian32(&bytes[7], static_cast<uint32_t>(height));
  uint8_t* grid = bytes.data() + kHeader;
  if (!UnpackSignature(entry.signature, entry.signatureLength, count, grid)) return false;

  if (withMan) {
    FloodRegion(grid, width, height, entry.normMan, s);
    // The region as drawn, then as every symmetry that maps the grid onto itself moves
    // it; the smallest bitmap stands for all of them.
    uint8_t* best = grid + count;
    RegionImage(s, 0, width, height, best, bitmapBytes);
    s.image.resize(bitmapBytes);
    for (int code = 1; code < 8; ++code) {
      if (code >= 4 && width != height) break;
      if (!MapsOntoItself(grid, code, width, height)) continue;
      RegionImage(s, code, width, height, s.image.data(), bitmapBytes);
      if (std::memcmp(s.image.data(), best, bitmapBytes) < 0) {
        std::memcpy(best, s.image.data(), bitmapBytes);
      }
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> LevelIdBytes(const LevelEntry& entry, int32_t stripMode, char checkMode) {
  IdScratch& s = Scratch();
  if (!BuildIdBytes(entry, stripMode, checkMode, s)) return {};
  return s.bytes;
}

std::string ComputeLevelId(const CLevel& /*level*/, const LevelEntry& entry,
                           int32_t stripMode, char checkMode) {
  IdScratch& s = Scratch();
  if (!BuildIdBytes(entry, stripMode, checkMode, s)) return {};
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(s.bytes.data(), s.bytes.size()));

  std::string id;
  id.reserve(36);
  if (stripMode == 1) id.push_back('b');
  if (stripMode == 2) id.push_back('t');
  if (checkMode != 0) id.push_back(checkMode);
  if (!id.empty()) id.push_back(':');
  static constexpr char kHex[] = "0123456789abcdef";
  for (uint8_t b : canonical.digest) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}
