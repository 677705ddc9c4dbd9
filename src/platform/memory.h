// Large blocks of memory for tables that grow with the run: the stores' hash tables and
// arenas.
#pragma once

#include <cstddef>
#include <memory>

// Size and alignment of the blocks the host can back with one huge page.
constexpr size_t kHugeBlock = size_t{2} << 20;

// Releases a block of AllocateBlock.
struct BlockRelease {
  void operator()(void* block) const;
};

using Block = std::unique_ptr<void, BlockRelease>;

// A block of at least `bytes` bytes (more than 0), zeroed when asked. Blocks of
// kHugeBlock bytes and more are aligned to kHugeBlock and the host is asked to back
// them with huge pages: a table read at random then costs few TLB misses, and filling
// it few page faults. Throws std::bad_alloc when no memory is left.
Block AllocateBlock(size_t bytes, bool zeroed);

// Hands the memory the process has freed but still holds back to the host, where the
// allocator keeps it: after a large part of the run's memory is let go, so that what
// comes next does not stand on top of it.
void ReturnFreedMemory();
