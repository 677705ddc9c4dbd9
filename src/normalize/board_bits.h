// Bitsets of N 64-bit words for the bit boards (bit_board.h): square i is bit i % 64 of
// word i / 64. Shifts, tests and word-wise operations, and the 8 by 8 bit-matrix
// transpose of the crop.
#pragma once

#include <bit>
#include <cstdint>

namespace bit_board {

// std::popcount, without a call into the runtime library where the target has no
// instruction for it.
inline int CountBits(uint64_t x) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
#else
  return std::popcount(x);
#endif
}

template <int N>
struct Bits {
  uint64_t word[N];
  uint64_t& operator[](int i) { return word[i]; }
  uint64_t operator[](int i) const { return word[i]; }
  bool operator==(const Bits&) const = default;
};

template <int N>
inline Bits<N> Shl(const Bits<N>& x, int k) {  // toward higher squares; 0 < k < 64
  Bits<N> r;
  r[0] = x[0] << k;
  if constexpr (N > 1) {
    for (int i = 1; i < N; ++i) r[i] = (x[i] << k) | (x[i - 1] >> (64 - k));
  }
  return r;
}

template <int N>
inline Bits<N> Shr(const Bits<N>& x, int k) {  // toward lower squares; 0 < k < 64
  Bits<N> r;
  if constexpr (N > 1) {
    for (int i = 0; i + 1 < N; ++i) r[i] = (x[i] >> k) | (x[i + 1] << (64 - k));
  }
  r[N - 1] = x[N - 1] >> k;
  return r;
}

template <int N>
inline bool Test(const Bits<N>& x, int32_t i) {
  return ((x[static_cast<uint32_t>(i) >> 6] >> (i & 63)) & 1) != 0;
}
template <int N>
inline void Set(Bits<N>& x, int32_t i) {
  x[static_cast<uint32_t>(i) >> 6] |= uint64_t{1} << (i & 63);
}
template <int N>
inline void Clear(Bits<N>& x, int32_t i) {
  x[static_cast<uint32_t>(i) >> 6] &= ~(uint64_t{1} << (i & 63));
}
template <int N>
inline bool Any(const Bits<N>& x) {
  uint64_t any = 0;
  for (int i = 0; i < N; ++i) any |= x[i];
  return any != 0;
}
template <int N>
inline int32_t Count(const Bits<N>& x) {
  int32_t count = 0;
  for (int i = 0; i < N; ++i) count += CountBits(x[i]);
  return count;
}
// The lowest square set in x above `after`, or -1.
template <int N>
inline int32_t LowestAbove(const Bits<N>& x, int32_t after) {
  int32_t from = after + 1;
  for (int32_t k = from >> 6; k < N; ++k) {
    uint64_t word = x[k];
    if (k == (from >> 6)) word &= ~uint64_t{0} << (from & 63);
    if (word != 0) return k * 64 + std::countr_zero(word);
  }
  return -1;
}
// The highest square set in x, or -1.
template <int N>
inline int32_t Highest(const Bits<N>& x) {
  for (int32_t k = N - 1; k >= 0; --k) {
    if (x[k] != 0) return k * 64 + 63 - std::countl_zero(x[k]);
  }
  return -1;
}
// Bits [at, at + length) of x as a word (length < 64), the first at bit 0.
template <int N>
inline uint64_t Extract(const Bits<N>& x, int32_t at, int32_t length) {
  const int k = static_cast<int>(static_cast<uint32_t>(at) >> 6);
  const int32_t shift = at & 63;
  uint64_t word = x[k] >> shift;
  if (shift != 0 && k + 1 < N) word |= x[k + 1] << (64 - shift);
  return word & ((uint64_t{1} << length) - 1);
}

#define BITS_OP(name, expr)                                      \
  template <int N>                                               \
  inline Bits<N> name(const Bits<N>& a, const Bits<N>& b) {      \
    Bits<N> r;                                                   \
    for (int i = 0; i < N; ++i) r[i] = (expr);                   \
    return r;                                                    \
  }
BITS_OP(And, a[i] & b[i])
BITS_OP(Or, a[i] | b[i])
BITS_OP(AndNot, a[i] & ~b[i])  // a without b
#undef BITS_OP

// The 8 by 8 bit matrix with bit 8r + c standing for row r, column c, transposed: bit
// 8c + r then holds it (three rounds of swapping the blocks off the diagonal).
inline uint64_t Transpose8(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
  x ^= t ^ (t << 28);
  return x;
}

}  // namespace bit_board
