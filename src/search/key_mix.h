// The finalisers that spread a key's bits over the whole word, shared by the
// store's hash of entries and the variant index's window keys.
#pragma once

#include <cstdint>

inline uint64_t MixKey(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The same for a 32-bit key.
inline uint32_t MixKey32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x85EBCA6BU;
  x ^= x >> 13;
  x *= 0xC2B2AE35U;
  x ^= x >> 16;
  return x;
}
