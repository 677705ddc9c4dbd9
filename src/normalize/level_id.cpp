#include "normalize/level_id.h"

#include <xxhash.h>

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "normalize/canonical_form.h"
#include "normalize/region_flood.h"
#include "normalize/signature.h"
#include "platform/thread_scratch.h"

namespace {

constexpr uint8_t kFormatVersion = 1;
constexpr size_t kHeader = 11;
// Working room after the hashed bytes: the grid is unpacked sixteen squares and flooded
// eight squares at a time.
constexpr size_t kSlack = 16;

// Work buffers of one thread, kept between calls so that a level allocates nothing once
// they have grown to its size. Square sets are bitsets in the order of the region bitmap:
// bit k % 64 of word k / 64 stands for square k = row * width + column.
struct IdScratch {
  std::vector<uint8_t> bytes;  // what is hashed, then kSlack bytes
  RegionFlood flood;           // the squares the man can walk to: flood.region
  std::vector<uint8_t> image;  // region bitmap under one symmetry
};

IdScratch& Scratch() {
  return ThreadScratch<IdScratch>();
}

// ---------------------------------------------------------------------------------------
// The man's region.

// Writes the first `bytes` bytes of a bitset as the region bitmap: square k is bit k % 8
// of byte k / 8.
void StoreBitmap(const std::vector<uint64_t>& words, size_t bytes, uint8_t* out) {
  if (bytes == 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, words.data(), bytes);
  } else {
    for (size_t j = 0; j < bytes; ++j)
      out[j] = static_cast<uint8_t>(words[j >> 3] >> (8 * (j & 7)));
  }
}

// ---------------------------------------------------------------------------------------
// The symmetries of the form.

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

// Whether symmetry kCode gives back the same grid. It compares row by row from the top
// and stops at the first square that differs, which for most forms lies in the first row.
template <int kCode>
bool MapsOntoItself(const uint8_t* grid, int32_t width, int32_t height) {
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* line = grid + int64_t{row} * width;
    for (int32_t column = 0; column < width; ++column) {
      int32_t x = 0, y = 0;
      SourceOf(kCode, row, column, width, height, x, y);
      if (line[column] != grid[int64_t{x} * width + y]) return false;
    }
  }
  return true;
}

bool MapsOntoItself(const uint8_t* grid, int code, int32_t width, int32_t height) {
  switch (code) {
    case 1:
      return MapsOntoItself<1>(grid, width, height);
    case 2:
      return MapsOntoItself<2>(grid, width, height);
    case 3:
      return MapsOntoItself<3>(grid, width, height);
    case 4:
      return MapsOntoItself<4>(grid, width, height);
    case 5:
      return MapsOntoItself<5>(grid, width, height);
    case 6:
      return MapsOntoItself<6>(grid, width, height);
    case 7:
      return MapsOntoItself<7>(grid, width, height);
  }
  return false;
}

// Writes the bitmap of s.flood.region moved by symmetry `code` into out.
void RegionImage(const IdScratch& s, int code, int32_t width, int32_t height, uint8_t* out,
                 size_t bitmapBytes) {
  std::memset(out, 0, bitmapBytes);
  int64_t k = 0;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column, ++k) {
      int32_t x = 0, y = 0;
      SourceOf(code, row, column, width, height, x, y);
      const int64_t from = int64_t{x} * width + y;
      const uint64_t in = (s.flood.region[static_cast<size_t>(from >> 6)] >> (from & 63)) & 1;
      out[k >> 3] = static_cast<uint8_t>(out[k >> 3] | (in << (k & 7)));
    }
  }
}

void PutLittleEndian32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes what the ID hashes to the front of s.bytes and returns its length; 0 when the
// entry gives no ID.
size_t BuildIdBytes(const FormKey& key, int32_t stripMode, char checkMode, IdScratch& s) {
  const bool withMan = stripMode == 0 && checkMode == 0;
  const int32_t width = key.width;
  const int32_t height = key.height;
  if (width < 0 || height < 0 || !key.signature || (withMan && key.man < 0)) return 0;
  const int64_t count = int64_t{width} * height;
  const size_t bitmapBytes = withMan ? static_cast<size_t>((count + 7) / 8) : 0;
  const size_t size = kHeader + static_cast<size_t>(count) + bitmapBytes;
  if (s.bytes.size() < size + kSlack) s.bytes.resize(size + kSlack);

  uint8_t* bytes = s.bytes.data();
  bytes[0] = kFormatVersion;
  bytes[1] = stripMode == 1 ? 'b' : (stripMode == 2 ? 't' : 0);
  bytes[2] = static_cast<uint8_t>(checkMode);
  PutLittleEndian32(bytes + 3, static_cast<uint32_t>(width));
  PutLittleEndian32(bytes + 7, static_cast<uint32_t>(height));
  uint8_t* grid = bytes + kHeader;
  if (!UnpackSignatureWithRoom(key.signature, key.length, count, grid)) return 0;
  if (!withMan) return size;

  FloodSymbolsWithRoom(grid, count, width, key.man, s.flood);
  // The region as it lies, then as every symmetry that maps the grid onto itself moves
  // it; the smallest bitmap stands for all of them.
  uint8_t* best = grid + count;
  StoreBitmap(s.flood.region, bitmapBytes, best);
  for (int code = 1; code < 8; ++code) {
    if (code >= 4 && width != height) break;
    if (!MapsOntoItself(grid, code, width, height)) continue;
    s.image.resize(bitmapBytes);
    RegionImage(s, code, width, height, s.image.data(), bitmapBytes);
    if (std::memcmp(s.image.data(), best, bitmapBytes) < 0) {
      std::memcpy(best, s.image.data(), bitmapBytes);
    }
  }
  return size;
}

// Writes value as 16 lowercase hex digits, the highest first.
char* PutHex(char* out, uint64_t value) {
  for (int half = 0; half < 2; ++half) {
    // The eight nibbles of one half spread to one byte each, the highest in the top byte,
    // then turned into digits: '0' added, and 'a' - '0' - 10 more where a nibble is 10+.
    uint64_t x = half == 0 ? value >> 32 : value & 0xFFFFFFFFULL;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0FULL;
    x += 0x3030303030303030ULL + (((x + 0x0606060606060606ULL) >> 4) & 0x0101010101010101ULL) * 39;
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    std::memcpy(out + 8 * half, &x, 8);
  }
  return out + 16;
}

}  // namespace

std::vector<uint8_t> LevelIdBytes(const FormKey& key, int32_t stripMode, char checkMode) {
  IdScratch& s = Scratch();
  const size_t size = BuildIdBytes(key, stripMode, checkMode, s);
  return std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(size));
}

std::string_view ComputeLevelId(const FormKey& key, int32_t stripMode, char checkMode,
                                LevelIdBuffer& buffer) {
  IdScratch& s = Scratch();
  const size_t size = BuildIdBytes(key, stripMode, checkMode, s);
  if (size == 0) return {};
  const XXH128_hash_t hash = XXH3_128bits(s.bytes.data(), size);
  char* const start = buffer.data();
  char* p = start;
  if (stripMode == 1) *p++ = 'b';
  if (stripMode == 2) *p++ = 't';
  if (checkMode != 0) *p++ = checkMode;
  if (p != start) *p++ = ':';
  // XXH128's canonical byte order: the high 64 bits first, each big-endian.
  p = PutHex(p, hash.high64);
  p = PutHex(p, hash.low64);
  return {start, static_cast<size_t>(p - start)};
}
