#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

void BlockRelease::operator()(void* block) const { std::free(block); }

Block AllocateBlock(size_t bytes, bool zeroed) {
  void* block = nullptr;
  if (bytes >= kHugeBlock) {
    const size_t rounded = (bytes + kHugeBlock - 1) / kHugeBlock * kHugeBlock;
    block = std::aligned_alloc(kHugeBlock, rounded);
    // Advice only: a host without huge pages serves the block as it is.
    if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
  } else {
    block = std::malloc(bytes);
  }
  if (block == nullptr) throw std::bad_alloc();
  if (zeroed) std::memset(block, 0, bytes);
  return Block(block);
}
