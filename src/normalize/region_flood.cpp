// The man's region in a grid of symbols: one flood over bitsets, for the level IDs and
// the variant forms.
#include "normalize/region_flood.h"

#include <bit>
#include <cstring>

namespace {

// The eight symbols from p on as one word, the first in the lowest byte; zero past the
// `available` ones.
inline uint64_t Load8(const uint8_t* p, int64_t available) {
  uint64_t value = 0;
  if (available >= 8) {
    std::memcpy(&value, p, 8);
  } else {
    uint8_t last[8] = {};
    for (int64_t k = 0; k < available; ++k) last[k] = p[k];
    std::memcpy(&value, last, 8);
  }
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// Fills s.open, s.openLeft and s.openRight from the grid's symbols, read eight squares
// at a time: up to 7 bytes past the grid when kRoomAfter, else the last few through a
// copy.
template <bool kRoomAfter>
void FindOpenSquares(const uint8_t* grid, int64_t count, int32_t width, RegionFlood& s) {
  const size_t words = static_cast<size_t>((count + 63) / 64);
  s.open.resize(words);
  for (size_t w = 0; w < words; ++w) {
    uint64_t bits = 0;
    const int64_t from = static_cast<int64_t>(w) * 64;
    for (int64_t at = from; at < from + 64 && at < count; at += 8) {
      // Box (bit 0) and wall (bit 2) block; each byte's top bit is set where neither is,
      // and a multiplication gathers the eight top bits into one byte.
      const uint64_t blocked =
          Load8(grid + at, kRoomAfter ? 8 : count - at) & 0x0505050505050505ULL;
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
void FloodRegion(int64_t count, int32_t width, int64_t start, RegionFlood& s) {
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
  const size_t rowWords = static_cast<size_t>(width) >> 6;     // a row down: so many words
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

}  // namespace

void FloodSymbols(const uint8_t* grid, int64_t count, int32_t width, int64_t start,
                  RegionFlood& s) {
  FindOpenSquares<false>(grid, count, width, s);
  FloodRegion(count, width, start, s);
}

void FloodSymbolsWithRoom(const uint8_t* grid, int64_t count, int32_t width, int64_t start,
                          RegionFlood& s) {
  FindOpenSquares<true>(grid, count, width, s);
  FloodRegion(count, width, start, s);
}
