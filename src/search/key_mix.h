// The finaliser that spreads a 64-bit key's bits over the whole word, shared by the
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
