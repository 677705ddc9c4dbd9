#include "search/level_id.h"

#include <xxhash.h>

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "normalize/canonical_form.h"

namespace {

constexpr uint8_t kFormatVersion = 1;
constexpr uint8_t kWallSymbol = 4;
constexpr size_t kHeader = 11;
// Working room after the hashed bytes: the grid is written sixteen squares and read eight
// squares at a time.
constexpr size_t kSlack = 16;

// Work buffers of one thread, kept between calls so that a level allocates nothing once
// they have grown to its size. Square sets are bitsets in the order of the region bitmap:
// bit k % 64 of word k / 64 stands for square k = row * width + column.
struct IdScratch {
  std::vector<uint8_t> bytes;        // what is hashed, then kSlack bytes
  std::vector<uint64_t> open;        // floor and target squares
  std::vector<uint64_t> openLeft;    // open squares but those of the last column
  std::vector<uint64_t> openRight;   // open squares but those of the first column
  std::vector<uint64_t> region;      // the squares the man can walk to
  std::vector<uint64_t> frontier;    // reached squares whose neighbours are not yet tried
  std::vector<uint32_t> pending;     // the words of frontier that hold bits, each once
  std::vector<uint8_t> image;        // region bitmap under one symmetry
};

IdScratch& Scratch() {
  thread_local IdScratch scratch;
  return scratch;
}

// ---------------------------------------------------------------------------------------
// The signature.

// One run of the signature, decoded from the six bits that start with its code: symbols
// 0 to 3 stand for themselves and 4 for one wall; 5 for two walls, but 5 4 for five (three
// are written 4 5); 6 k for k + 6 walls and 7 k for k + 3 floor squares.
struct Step {
  uint64_t squares;  // the symbol in each of eight bytes
  uint8_t run;
  uint8_t bits;  // 3 or 6
};

constexpr std::array<Step, 64> MakeSteps() {
  std::array<Step, 64> steps{};
  for (uint32_t six = 0; six < 64; ++six) {
    const uint32_t code = six >> 3;
    const uint32_t next = six & 7;
    uint32_t symbol = code < 4 ? code : kWallSymbol;
    uint32_t run = 1;
    uint32_t bits = 3;
    if (code == 5) {
      run = next == 4 ? 5 : 2;
      bits = next == 4 ? 6 : 3;
    }
    if (code == 6) run = next + 6, bits = 6;
    if (code == 7) symbol = 0, run = next + 3, bits = 6;
    steps[six] = {0x0101010101010101ULL * symbol, static_cast<uint8_t>(run),
                  static_cast<uint8_t>(bits)};
  }
  return steps;
}

constexpr std::array<Step, 64> kSteps = MakeSteps();

// The 64 bits from p on, the first byte highest; zero past the `available` bytes.
uint64_t LoadBigEndian(const uint8_t* p, int64_t available) {
  uint64_t value = 0;
  std::memcpy(&value, p, available >= 8 ? 8 : static_cast<size_t>(available));
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

uint64_t LoadLittleEndian(const uint8_t* p) {
  uint64_t value = 0;
  std::memcpy(&value, p, 8);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// UnpackSignature's work. kRoomAfter: out has 16 bytes of room after the grid, so that
// every run is stored as sixteen bytes whole.
template <bool kRoomAfter>
bool Unpack(const uint8_t* signature, int32_t length, int64_t count, uint8_t* out) {
  const int64_t bits = int64_t{length} * 8;
  int64_t at = 0;  // bit position, from the top bit of the first byte
  int64_t filled = 0;
  while (filled < count) {
    const int64_t byte = at >> 3;
    if (byte >= length) return false;  // squares left, but no code
    // The window holds at least 57 bits from `at` on, zero past the end of the signature;
    // codes are read from it while the six bits a code may take lie within those. A code
    // that reaches past the end leaves `at` past it, which the end refuses.
    uint64_t window = LoadBigEndian(signature + byte, length - byte) << (at & 7);
    int64_t used = 0;
    do {
      const Step step = kSteps[window >> 58];
      window <<= step.bits;
      used += step.bits;
      uint8_t* to = out + filled;
      if (kRoomAfter || count - filled >= 16) {
        // Sixteen bytes stored whole cover the longest run (13) without a loop.
        std::memcpy(to, &step.squares, 8);
        std::memcpy(to + 8, &step.squares, 8);
      } else {
        if (step.run > count - filled) return false;
        std::memcpy(to, &step.squares, step.run <= 8 ? step.run : 8);
        if (step.run > 8) std::memcpy(to + 8, &step.squares, step.run - 8u);
      }
      filled += step.run;
    } while (used <= 51 && filled < count);
    at += used;
  }
  // A last run past the grid, codes past the end, or more than the zero bits that
  // complete the last byte after them: not a signature of count squares.
  if (filled != count || at > bits || (at + 7) / 8 != length) return false;
  return at == bits || (signature[length - 1] & ((1u << (bits - at)) - 1)) == 0;
}

}  // namespace

bool UnpackSignature(const uint8_t* signature, int32_t length, int64_t count, uint8_t* out) {
  return Unpack<false>(signature, length, count, out);
}

namespace {

// ---------------------------------------------------------------------------------------
// The man's region.

// Fills s.open, s.openLeft and s.openRight from the grid's symbols. The grid is read
// eight squares at a time, up to 7 bytes past its end.
void FindOpenSquares(const uint8_t* grid, int64_t count, int32_t width, IdScratch& s) {
  const size_t words = static_cast<size_t>((count + 63) / 64);
  s.open.resize(words);
  for (size_t w = 0; w < words; ++w) {
    uint64_t bits = 0;
    const int64_t from = static_cast<int64_t>(w) * 64;
    for (int64_t at = from; at < from + 64 && at < count; at += 8) {
      // Box (bit 0) and wall (bit 2) block; each byte's top bit is set where neither is,
      // and a multiplication gathers the eight top bits into one byte.
      const uint64_t blocked = LoadLittleEndian(grid + at) & 0x0505050505050505ULL;
      const uint64_t clear = ~(blocked + 0x7F7F7F7F7F7F7F7FULL) & 0x8080808080808080ULL;
      bits |= (((clear >> 7) * 0x0102040810204080ULL) >> 56) << (at - from);
    }
    s.open[w] = bits;
  }
  if (count % 64 != 0) s.open[words - 1] &= (uint64_t{1} << (count % 64)) - 1;
  s.openLeft = s.open;
  s.openRight = s.open;
  if (words == 1) {
    // At most 64 squares: the first and the last column as masks.
    uint64_t firstColumn = 0;
    for (int64_t first = 0; first < count; first += width) firstColumn |= uint64_t{1} << first;
    s.openRight[0] &= ~firstColumn;
    s.openLeft[0] &= ~(firstColumn << (width - 1));
    return;
  }
  for (int64_t first = 0; first < count; first += width) {
    const int64_t last = first + width - 1;
    s.openRight[static_cast<size_t>(first >> 6)] &= ~(uint64_t{1} << (first & 63));
    s.openLeft[static_cast<size_t>(last >> 6)] &= ~(uint64_t{1} << (last & 63));
  }
}

// Fills s.region with the open squares 4-connected to start (none when start is not an
// open square). All neighbours of a word's squares are tried at once: a step right or left
// is a shift by one, a step down or up one by the width.
void FloodRegion(int64_t count, int32_t width, int64_t start, IdScratch& s) {
  const size_t words = static_cast<size_t>((count + 63) / 64);
  s.region.assign(words, 0);
  if (start < 0 || start >= count) return;
  const size_t first = static_cast<size_t>(start >> 6);
  const uint64_t bit = uint64_t{1} << (start & 63);
  if ((s.open[first] & bit) == 0) return;
  const uint64_t* open = s.open.data();
  const uint64_t* left = s.openLeft.data();
  const uint64_t* right = s.openRight.data();
  uint64_t* region = s.region.data();

  if (words == 1) {
    // A small grid: each round adds the open neighbours of the squares the last one added.
    // A grid 64 or more wide has one row; a shift by 0 adds nothing.
    const int down = width < 64 ? width : 0;
    uint64_t reached = bit;
    uint64_t ring = bit;
    while (ring != 0) {
      const uint64_t next = ((ring << 1) & right[0]) | ((ring >> 1) & left[0]) |
                            (((ring << down) | (ring >> down)) & open[0]);
      ring = next & ~reached;
      reached |= ring;
    }
    region[0] = reached;
    return;
  }

  // A word is pending exactly while its frontier holds bits.
  s.frontier.assign(words, 0);
  s.pending.clear();
  s.pending.reserve(words);
  uint64_t* frontier = s.frontier.data();
  std::vector<uint32_t>& pending = s.pending;
  auto reach = [&](size_t w, uint64_t bits) {
    bits &= ~region[w];
    if (bits == 0) return;
    region[w] |= bits;
    if (frontier[w] == 0) pending.push_back(static_cast<uint32_t>(w));
    frontier[w] |= bits;
  };
  reach(first, bit);
  const size_t rowWords = static_cast<size_t>(width) >> 6;  // a row down: so many words
  const unsigned rowBits = static_cast<unsigned>(width) & 63;  // and so many bits further
  while (!pending.empty()) {
    const size_t w = pending.back();
    pending.pop_back();
    const uint64_t f = frontier[w];
    frontier[w] = 0;
    reach(w, ((f << 1) & right[w]) | ((f >> 1) & left[w]));
    if (w + 1 < words) reach(w + 1, (f >> 63) & right[w + 1]);
    if (w > 0) reach(w - 1, (f << 63) & left[w - 1]);
    if (w + rowWords < words) reach(w + rowWords, (f << rowBits) & open[w + rowWords]);
    if (w >= rowWords) reach(w - rowWords, (f >> rowBits) & open[w - rowWords]);
    if (rowBits != 0) {
      if (w + rowWords + 1 < words) {
        reach(w + rowWords + 1, (f >> (64 - rowBits)) & open[w + rowWords + 1]);
      }
      if (w >= rowWords + 1) {
        reach(w - rowWords - 1, (f << (64 - rowBits)) & open[w - rowWords - 1]);
      }
    }
  }
}

// Writes the first `bytes` bytes of a bitset as the region bitmap: square k is bit k % 8
// of byte k / 8.
void StoreBitmap(const std::vector<uint64_t>& words, size_t bytes, uint8_t* out) {
  if (bytes == 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, words.data(), bytes);
  } else {
    for (size_t j = 0; j < bytes; ++j) out[j] = static_cast<uint8_t>(words[j >> 3] >> (8 * (j & 7)));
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
    case 1: return MapsOntoItself<1>(grid, width, height);
    case 2: return MapsOntoItself<2>(grid, width, height);
    case 3: return MapsOntoItself<3>(grid, width, height);
    case 4: return MapsOntoItself<4>(grid, width, height);
    case 5: return MapsOntoItself<5>(grid, width, height);
    case 6: return MapsOntoItself<6>(grid, width, height);
    case 7: return MapsOntoItself<7>(grid, width, height);
  }
  return false;
}

// Writes the bitmap of s.region moved by symmetry `code` into out.
void RegionImage(const IdScratch& s, int code, int32_t width, int32_t height, uint8_t* out,
                 size_t bitmapBytes) {
  std::memset(out, 0, bitmapBytes);
  int64_t k = 0;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column, ++k) {
      int32_t x = 0, y = 0;
      SourceOf(code, row, column, width, height, x, y);
      const int64_t from = int64_t{x} * width + y;
      const uint64_t in = (s.region[static_cast<size_t>(from >> 6)] >> (from & 63)) & 1;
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
  if (!Unpack<true>(key.signature, key.length, count, grid)) return 0;
  if (!withMan) return size;

  FindOpenSquares(grid, count, width, s);
  FloodRegion(count, width, key.man, s);
  // The region as it lies, then as every symmetry that maps the grid onto itself moves
  // it; the smallest bitmap stands for all of them.
  uint8_t* best = grid + count;
  StoreBitmap(s.region, bitmapBytes, best);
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
