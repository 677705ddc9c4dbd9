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

}  // namespace signature_codes
