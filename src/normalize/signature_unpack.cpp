// Unpacking a signature into the symbols of its squares: the one decoder, which the level
// IDs, the variant forms and the drawings share.
#include <array>
#include <bit>
#include <cstring>

#include "normalize/signature.h"

namespace {

constexpr uint8_t kWallSymbol = 4;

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

bool UnpackSignatureWithRoom(const uint8_t* signature, int32_t length, int64_t count,
                             uint8_t* out) {
  return Unpack<true>(signature, length, count, out);
}
