#include "normalize/signature.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "levels/level.h"
#include "normalize/sequence_packer.h"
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
