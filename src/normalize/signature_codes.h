// The run codes of a signature, shared by the packer (signature.cpp) and the lengths
// computed without packing (packed_lengths.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace signature_codes {

// The code of one run: its symbols as bits, the first symbol highest.
struct RunCode {
  uint64_t bits = 0;
  uint32_t length = 0;  // in bits
};

// Runs up to this length are coded by table lookup; longer ones are cut into pieces.
inline constexpr int kTableRun = 16;

// The run code rules: symbols with bit 0 or 1 set and single cells are written as they
// are; floor runs of 3 or more as 7 and a count, wall runs as 5, 4 5, 5 5, 5 4 (2 to 5
// walls) or 6 and a count (6 or more), the rest of a long run again by the same rules.
constexpr RunCode CodeOfRun(uint32_t symbol, int length) {
  RunCode code;
  auto put = [&code](uint32_t s) {
    code.bits = (code.bits << 3) | s;
    code.length += 3;
  };
  while (length > 0) {
    if ((symbol & 3) != 0 || length == 1) {
      for (; length > 0; --length) put(symbol);
    } else if (symbol == 0) {
      if (length == 2) {
        put(0);
        put(0);
        length = 0;
      } else {
        const int k = length - 3 < 7 ? length - 3 : 7;
        put(7);
        put(static_cast<uint32_t>(k));
        length -= k + 3;
      }
    } else if (length <= 5) {
      // Wall runs (symbol 4; 5 and 7 never stand for a cell) of 2 to 5: 5 / 4 5 / 5 5 / 5 4.
      put(length == 3 ? 4 : 5);
      if (length >= 3) put(length == 5 ? 4 : 5);
      length = 0;
    } else {
      const int k = length - 6 < 7 ? length - 6 : 7;
      put(6);
      put(static_cast<uint32_t>(k));
      length -= k + 6;
    }
  }
  return code;
}

constexpr std::array<std::array<RunCode, kTableRun + 1>, 8> MakeRunTable() {
  std::array<std::array<RunCode, kTableRun + 1>, 8> table{};
  for (uint32_t symbol = 0; symbol < 8; ++symbol) {
    for (int length = 1; length <= kTableRun; ++length) {
      table[symbol][length] = CodeOfRun(symbol, length);
    }
  }
  return table;
}

inline constexpr auto kRunCodes = MakeRunTable();

// The codes of a run of one symbol in order, put(code) taking each: runs longer than the
// table are cut as the rules cut them, floor by 10 (7 7), wall by 13 (6 7).
template <typename Put>
inline void PutRunCodes(uint32_t symbol, int64_t length, Put put) {
  while (length > kTableRun) {
    const int piece = symbol == 0 ? 10 : (symbol == 4 ? 13 : kTableRun);
    put(kRunCodes[symbol][piece]);
    length -= piece;
  }
  put(kRunCodes[symbol][length]);
}

}  // namespace signature_codes
