// The levels of the variant index, packed for memory: per level a short header (its
// size, the man, its live rows and columns, the bands it keeps and where their windows
// stand) and its squares, two a byte, in blocks of 1 MB that never move, so that adding
// never holds two copies of them. Beside them are kept 4 bytes a level (its block, as
// counted from the block of the first of its 64, and its place there) and 4 bytes per
// 64 levels (that first block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "normalize/variant_form.h"

// A level as stored, read from its header.
struct StoredLevel {
  int32_t width = 0;
  int32_t height = 0;
  int32_t man = -1;
  int32_t rows = 0;     // rows holding a square that is not wall
  int32_t columns = 0;  // columns holding one
  int32_t bands = 0;    // bands kept: K + 2, K + 1, or 0 (checked at every offset)
  int32_t direction = 0;  // 1 when they are bands of columns
  const uint8_t* places = nullptr;  // of the kept windows (see Place)
  const uint8_t* squares = nullptr;
  bool wide = false;  // sizes and places in 4 bytes each, not 1

  // The live rows in the direction of the bands.
  int32_t BandRows() const { return direction == 1 ? columns : rows; }
  // Where kept window i stands in the grid (the transposed grid for bands of columns).
  void Place(int32_t i, int32_t& top, int32_t& left) const;
};

class VariantStore {
 public:
  // windows: the most windows a level keeps (K + 2), whose places its header holds.
  explicit VariantStore(int32_t windows) : windows_(windows) {}

  // Adds a level's grid; returns its number (0, 1, ... in the order added).
  uint32_t Add(const VariantGrid& grid);
  size_t Count() const { return offsets_.size(); }

  StoredLevel At(uint32_t level) const { return Read(Header(level)); }
  // The address of a level's header, for a prefetch.
  const uint8_t* Header(uint32_t level) const {
    const uint32_t offset = offsets_[level];
    return blocks_[groupBlocks_[level / kGroup] + (offset >> kPlaceBits)].get() +
           (offset & ((uint32_t{1} << kPlaceBits) - 1));
  }
  const uint32_t* OffsetAddress(uint32_t level) const { return &offsets_[level]; }
  StoredLevel Read(const uint8_t* header) const;

  // Records the bands a level keeps, their direction and where their windows stand (at
  // most `windows` of them). A level is set by one thread at a time.
  void SetBands(uint32_t level, int32_t bands, int32_t direction, const int32_t* tops,
                const int32_t* lefts, int32_t count);

  void Unpack(uint32_t level, VariantGrid& grid) const;
  // The non-wall squares of each row and of each column, at most 255 (Profile's counts),
  // worked out from the packed squares.
  static void ProfileOf(const StoredLevel& s, uint8_t* rows, uint8_t* columns);

  size_t MemoryBytes() const;

 private:
  // A level starts below 2^kPlaceBits bytes into its block (a block of 1 MB, or one of
  // its own); the kGroup levels of a group start at most kGroup blocks apart.
  static constexpr int32_t kPlaceBits = 20;
  static constexpr uint32_t kGroup = 64;

  int32_t windows_;
  std::vector<uint32_t> offsets_;      // block - the group's first << kPlaceBits | place
  std::vector<uint32_t> groupBlocks_;  // the block of each group's first level
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t blockSize_ = 0;   // bytes of the last block
  size_t blockUsed_ = 0;   // of which in use
  size_t blockBytes_ = 0;  // bytes of all blocks
};
