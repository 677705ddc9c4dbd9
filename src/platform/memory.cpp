#include "platform/memory.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
// The Windows C library has no aligned_alloc: aligned blocks come from _aligned_malloc,
// and every block is released with _aligned_free.
#include <malloc.h>

void BlockRelease::operator()(void* block) const { _aligned_free(block); }

Block AllocateBlock(size_t bytes, bool zeroed) {
  const size_t alignment = bytes >= kHugeBlock ? kHugeBlock : alignof(std::max_align_t);
  void* block = _aligned_malloc(bytes, alignment);
  if (block == nullptr) throw std::bad_alloc();
  if (zeroed) std::memset(block, 0, bytes);
  return Block(block);
}
void ReturnFreedMemory() { _heapmin(); }
#else
void BlockRelease::operator()(void* block) const { std::free(block); }

void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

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
#endif
