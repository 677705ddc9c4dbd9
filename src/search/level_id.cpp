#include "search/level_id.h"

#include <xxhash.h>

#include <cstring>

#include "levels/level.h"
#include "search/level_entry.h"

namespace {

constexpr uint8_t kFormatVersion = 1;
constexpr uint8_t kWallSymbol = 4;

// Work buffers of one thread, kept between calls so that an ordinary level allocates
// nothing but its ID string.
struct IdScratch {
  std::vector<uint8_t> grid;     // canonical symbols
  std::vector<uint8_t> reached;  // the man's region, one byte per square
  std::vector<int32_t> queue;
  std::vector<uint8_t> image;  // region bitmap under one symmetry
  std::vector<uint8_t> bytes;  // what is hashed
};

IdScratch& Scratch() {
  thread_local IdScratch scratch;
  return scratch;
}

// The square of a width x height grid that symmetry `code` brings to square (row, column)
// of the result: bit 0 flips top to bottom, bit 1 mirrors left to right, bit 2 transposes
// (a square grid only, so the result has the same width and height).
inline int64_t SourceOf(int code, int32_t row, int32_t column, int32_t width, int32_t height) {
  int32_t x = (code & 1) ? height - 1 - row : row;
  int32_t y = (code & 2) ? width - 1 - column : column;
  if (code & 4) std::swap(x, y);
  return int64_t{x} * width + y;
}

bool MapsOntoItself(const uint8_t* grid, int code, int32_t width, int32_t height) {
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* line = grid + int64_t{row} * width;
    for (int32_t column = 0; column < width; ++column) {
      if (line[column] != grid[SourceOf(code, row, column, width, height)]) return false;
    }
  }
  return true;
}

// Marks the squares the man can walk to from start (no wall, no box, inside the grid).
void FloodRegion(const uint8_t* grid, int32_t width, int32_t height, int64_t start,
                 IdScratch& s) {
  const int64_t count = int64_t{width} * height;
  s.reached.assign(static_cast<size_t>(count), 0);
  auto free = [&](int64_t i) { return (grid[i] & 1) == 0 && grid[i] < kWallSymbol; };
  if (start < 0 || start >= count || !free(start)) return;
  s.queue.resize(static_cast<size_t>(count));
  int32_t* queue = s.queue.data();
  uint8_t* reached = s.reached.data();
  int64_t head = 0;
  int64_t tail = 0;
  reached[start] = 1;
  queue[tail++] = static_cast<int32_t>(start);
  while (head < tail) {
    const int32_t p = queue[head++];
    const int32_t column = p % width;
    auto visit = [&](int64_t q) {
      if (reached[q] || !free(q)) return;
      reached[q] = 1;
      queue[tail++] = static_cast<int32_t>(q);
    };
    if (column > 0) visit(p - 1);
    if (column + 1 < width) visit(p + 1);
    if (p >= width) visit(p - width);
    if (p + width < count) visit(p + width);
  }
}

// Writes the bitmap of the region moved by symmetry `code` into out (zeroed first).
void RegionImage(const uint8_t* reached, int code, int32_t width, int32_t height,
                 uint8_t* out, size_t bitmapBytes) {
  std::memset(out, 0, bitmapBytes);
  int64_t k = 0;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column, ++k) {
      if (reached[SourceOf(code, row, column, width, height)]) {
        out[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
      }
    }
  }
}

void PutLittleEndian32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool UnpackSignature(const uint8_t* signature, int32_t length, int64_t count, uint8_t* out) {
  const int64_t bits = int64_t{length} * 8;
  int64_t at = 0;  // bit position, from the top bit of the first byte
  auto read = [&](uint32_t& value) {
    if (at + 3 > bits) return false;
    value = 0;
    for (int i = 0; i < 3; ++i, ++at) {
      value = value << 1 | ((signature[at >> 3] >> (7 - (at & 7))) & 1u);
    }
    return true;
  };
  int64_t filled = 0;
  while (filled < count) {
    uint32_t code = 0;
    if (!read(code)) return false;
    uint8_t symbol = static_cast<uint8_t>(code);
    int64_t run = 1;
    if (code >= 4) {
      symbol = kWallSymbol;
      if (code == 5) {
        // 5 is two walls, but 5 4 is five (three are written 4 5).
        run = 2;
        const int64_t mark = at;
        uint32_t next = 0;
        if (read(next) && next == 4) {
          run = 5;
        } else {
          at = mark;
        }
      }
      if (code >= 6) {
        uint32_t extra = 0;
        if (!read(extra)) return false;
        run = extra + (code == 6 ? 6 : 3);
        if (code == 7) symbol = 0;
      }
    }
    if (run > count - filled) return false;
    std::memset(out + filled, symbol, static_cast<size_t>(run));
    filled += run;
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
  if (!UnpackSignature(entry.signature.get(), entry.signatureLength, count, grid)) return false;

  if (withMan) {
    FloodRegion(grid, width, height, entry.normMan, s);
    // The region as drawn, then as every symmetry that maps the grid onto itself moves
    // it; the smallest bitmap stands for all of them.
    uint8_t* best = grid + count;
    RegionImage(s.reached.data(), 0, width, height, best, bitmapBytes);
    s.image.resize(bitmapBytes);
    for (int code = 1; code < 8; ++code) {
      if (code >= 4 && width != height) break;
      if (!MapsOntoItself(grid, code, width, height)) continue;
      RegionImage(s.reached.data(), code, width, height, s.image.data(), bitmapBytes);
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
