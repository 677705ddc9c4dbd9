#include "normalize/signature.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "levels/level.h"
#include "normalize/signature_codes.h"

namespace {

using signature_codes::kRunCodes;
using signature_codes::kTableRun;
using signature_codes::RunCode;

// Symbol of every cell byte: 4 for any wall kind, else 1 for a box; the target adds 2.
constexpr std::array<uint8_t, 256> MakeSymbolTable() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    uint8_t base = (b & kWallMask) != 0 ? 4 : ((b & kBox) != 0 ? 1 : 0);
    table[b] = static_cast<uint8_t>((b & kTarget) != 0 ? (base | 2) : base);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kSymbol = MakeSymbolTable();


// Writes codes into the bit stream, from the top bit of the first byte on. Every code
// stores the next eight bytes whole and moves on by the bytes completed, so nothing
// branches on the data; the buffer needs 8 bytes beyond the signature for that.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out), start_(out) {}

  void Put(RunCode code) {
    // At most 7 bits wait here and a code has at most 3 * kTableRun = 48.
    bits_ |= code.bits << (64 - pending_ - code.length);
    pending_ += code.length;
    uint64_t bytes = bits_;
    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    std::memcpy(out_, &bytes, sizeof bytes);
    const uint32_t done = pending_ >> 3;
    out_ += done;
    bits_ <<= done * 8;
    pending_ &= 7;
  }

  void PutRun(uint32_t symbol, int64_t length) {
    // Cut long runs as the rules do: floor by 10 (7 7), wall by 13 (6 7).
    while (length > kTableRun) {
      const int piece = symbol == 0 ? 10 : (symbol == 4 ? 13 : kTableRun);
      Put(kRunCodes[symbol][piece]);
      length -= piece;
    }
    Put(kRunCodes[symbol][length]);
  }

  // Bytes completed so far.
  int32_t Done() const { return static_cast<int32_t>(out_ - start_); }

  // Completes a partly filled last byte with zero bits; returns the length in bytes.
  int32_t Finish() {
    if (pending_ > 0) {
      *out_++ = static_cast<uint8_t>(bits_ >> 56);
      pending_ = 0;
    }
    return static_cast<int32_t>(out_ - start_);
  }

 private:
  uint8_t* out_;
  uint8_t* start_;
  uint64_t bits_ = 0;  // the pending_ bits still to be written, at the top
  uint32_t pending_ = 0;
};

// One pass over the cells; symbolOf maps a cell byte to its symbol.
template <typename SymbolOf>
int32_t PackRuns(const uint8_t* cells, int64_t count, uint8_t* out, SymbolOf symbolOf) {
  BitWriter writer(out);
  const uint8_t* p = cells;
  const uint8_t* end = cells + count;
  while (p < end) {
    const uint32_t symbol = symbolOf(*p);
    const uint8_t* q = p + 1;
    while (q < end && symbolOf(*q) == symbol) ++q;
    writer.PutRun(symbol, q - p);
    p = q;
  }
  return writer.Finish();
}

// The first symbol after p that differs from *p, or end. Eight symbols are compared at a
// time, so short and long runs alike cost no mispredicted branch.
const uint8_t* RunEnd(const uint8_t* p, const uint8_t* end) {
  const uint64_t pattern = 0x0101010101010101ULL * *p;
  const uint8_t* q = p + 1;
  for (; end - q >= 8; q += 8) {
    uint64_t word;
    std::memcpy(&word, q, sizeof word);
    const uint64_t differ = word ^ pattern;
    if (differ != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                 : std::countl_zero(differ);
      return q + bit / 8;
    }
  }
  while (q < end && *q == *p) ++q;
  return q;
}

}  // namespace

namespace {

// Packs the runs a source gives (forEachRun(put) calls put(symbol, length) for each run
// in order; runs of one symbol may follow each other) while comparing, as
// PackSymbolsAgainst describes.
template <typename ForEachRun>
int32_t PackRunsAgainst(ForEachRun forEachRun, const uint8_t* other, int32_t otherLength,
                        bool sameLength, uint8_t* out, int* order) {
  BitWriter writer(out);
  int32_t compared = 0;  // bytes known equal so far; past them the next look is due
  *order = 0;
  // Compares the bytes completed since the last look; false once the reading lost. Once
  // the order is known, only the length can still decide: the next look is due when
  // the output passes the other's length.
  auto look = [&](int32_t done) {
    if (done > otherLength) return false;
    for (int32_t i = compared; i < done; ++i) {
      if (out[i] == other[i]) continue;
      *order = out[i] < other[i] ? -1 : 1;
      if (sameLength && *order > 0) return false;
      compared = sameLength ? INT32_MAX : otherLength;
      return true;
    }
    compared = done;
    return true;
  };
  const bool whole = forEachRun([&](uint32_t symbol, int64_t length) {
    writer.PutRun(symbol, length);
    return writer.Done() <= compared || look(writer.Done());
  });
  if (!whole) return -1;
  const int32_t length = writer.Finish();
  if (length > otherLength || (*order == 0 && !look(length))) return -1;
  return length;
}

// The runs of a sequence of masks in order, the sequence held in W words (W known to
// the compiler, so one word, every Boxoban level's, is walked without indexing);
// put(symbol, length) returns false to stop, and so does the walk.
template <int W, typename Put>
bool ForEachSequenceRun(const MaskSequence& s, Put put) {
  uint64_t walls[W], boxes[W], targets[W];
  for (int k = 0; k < W; ++k) {
    walls[k] = s.walls[k];
    boxes[k] = s.boxes[k];
    targets[k] = s.targets[k];
  }
  auto symbolAt = [&](int32_t i) {
    const int k = W == 1 ? 0 : i >> 6, j = i & 63;
    return static_cast<uint32_t>(((walls[k] >> j) & 1) * 4 | ((boxes[k] >> j) & 1) |
                                 ((targets[k] >> j) & 1) * 2);
  };
  int32_t start = 0;
  for (int k = 0; k < W; ++k) {
    // Bit j: square 64k + j differs from the next one.
    auto differ = [&](const uint64_t* m) {
      const uint64_t next = k + 1 < W ? m[k + 1] << 63 : 0;
      return m[k] ^ ((m[k] >> 1) | next);
    };
    uint64_t change = differ(walls) | differ(boxes) | differ(targets);
    const int32_t inner = s.squares - 1 - 64 * k;  // squares of this word with a next one
    if (inner < 64) change &= inner <= 0 ? 0 : (uint64_t{1} << inner) - 1;
    for (; change != 0; change &= change - 1) {
      const int32_t end = 64 * k + std::countr_zero(change);
      if (!put(symbolAt(start), end + 1 - start)) return false;
      start = end + 1;
    }
  }
  return put(symbolAt(start), s.squares - start);
}

template <typename Put>
bool ForEachSequenceRun(const MaskSequence& s, Put put) {
  switch (s.words) {
    case 1: return ForEachSequenceRun<1>(s, put);
    case 2: return ForEachSequenceRun<2>(s, put);
    case 3: return ForEachSequenceRun<3>(s, put);
    case 4: return ForEachSequenceRun<4>(s, put);
    case 5: return ForEachSequenceRun<5>(s, put);
    case 6: return ForEachSequenceRun<6>(s, put);
    case 7: return ForEachSequenceRun<7>(s, put);
    default: return ForEachSequenceRun<8>(s, put);
  }
}

}  // namespace

int32_t PackSymbolsAgainst(const uint8_t* symbols, int64_t count, const uint8_t* other,
                           int32_t otherLength, bool sameLength, uint8_t* out, int* order) {
  const uint8_t* const end = symbols + count;
  auto forEachRun = [&](auto put) {
    for (const uint8_t* p = symbols; p < end;) {
      const uint8_t* q = RunEnd(p, end);
      if (!put(*p, q - p)) return false;
      p = q;
    }
    return true;
  };
  return PackRunsAgainst(forEachRun, other, otherLength, sameLength, out, order);
}

int32_t PackSequenceAgainst(const MaskSequence& sequence, const uint8_t* other,
                            int32_t otherLength, bool sameLength, uint8_t* out, int* order) {
  auto forEachRun = [&](auto put) { return ForEachSequenceRun(sequence, put); };
  return PackRunsAgainst(forEachRun, other, otherLength, sameLength, out, order);
}

int32_t PackSequenceInto(const MaskSequence& sequence, uint8_t* out) {
  BitWriter writer(out);
  ForEachSequenceRun(sequence, [&](uint32_t symbol, int64_t length) {
    writer.PutRun(symbol, length);
    return true;
  });
  return writer.Finish();
}

int64_t SignatureCapacity(int64_t count) { return (3 * count + 7) / 8 + 100; }

int32_t PackCellsInto(const uint8_t* cells, int64_t count, uint8_t* out) {
  return PackRuns(cells, count, out, [](uint8_t b) { return uint32_t{kSymbol[b]}; });
}

void CellsToSymbols(uint8_t* cells, int64_t count) {
  for (int64_t i = 0; i < count; ++i) cells[i] = kSymbol[cells[i]];
}

int32_t PackSymbolsInto(const uint8_t* symbols, int64_t count, uint8_t* out) {
  BitWriter writer(out);
  const uint8_t* const end = symbols + count;
  for (const uint8_t* p = symbols; p < end;) {
    const uint8_t* q = RunEnd(p, end);
    writer.PutRun(*p, q - p);
    p = q;
  }
  return writer.Finish();
}

std::unique_ptr<uint8_t[]> PackCells(const uint8_t* cells, int64_t count, int32_t* length) {
  auto signature =
      std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(SignatureCapacity(count)));
  *length = PackCellsInto(cells, count, signature.get());
  return signature;
}

int CompareSignatures(const uint8_t* a, int32_t lengthA, const uint8_t* b, int32_t lengthB) {
  if (lengthA != lengthB) return lengthA > lengthB ? 1 : -1;
  if (lengthA <= 0) return 0;
  int result = std::memcmp(a, b, static_cast<size_t>(lengthA));
  return result > 0 ? 1 : (result < 0 ? -1 : 0);
}
