// The levels of the variant index, packed for memory: per level a short header (its
// size, the man, its live rows and columns, the bands it keeps and where their windows
// stand) and its squares, two a byte, in blocks of 1 MB that never move, so that adding
// never holds two copies of them. Beside them are kept 4 bytes a level (its block, as
// counted from the block of the first of its 64, and its place there) and 4 bytes per
// 64 levels (that first block).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "normalize/variant_form.h"
#include "search/variant_pieces.h"
#include "search/variant_windows.h"

// How a level's header is laid out (read inline: a query reads one per entry).
namespace store_layout {

// The first byte: the bands kept (4 bits), their direction, and whether the sizes and
// places take 4 bytes each (a level wider or taller than 255 squares).
constexpr uint8_t kBandsMask = 0x0F;
constexpr uint8_t kColumnsBit = 0x10;
constexpr uint8_t kWideBit = 0x20;
// The header has no room for the places of windows (a level that keeps no bands).
constexpr uint8_t kUnplacedBit = 0x40;
// Bytes before the places: the flags, then width, height, live rows, live columns, the
// man (his square + 1, 0 for none; 2 bytes in a narrow header) and the open squares
// (2 bytes in a narrow header).
constexpr size_t kNarrowHead = 9;
constexpr size_t kWideHead = 25;

inline int32_t Get32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline size_t HeadBytes(bool wide, int32_t windows) {
  return wide ? kWideHead + 8 * static_cast<size_t>(windows)
              : kNarrowHead + 2 * static_cast<size_t>(windows);
}

}  // namespace store_layout

// A level as stored, read from its header.
struct StoredLevel {
  int32_t width = 0;
  int32_t height = 0;
  int32_t man = -1;
  int32_t rows = 0;                 // rows holding a square that is not wall
  int32_t columns = 0;              // columns holding one
  int32_t open = 0;                 // squares that are not wall
  int32_t bands = 0;                // bands kept: K + 2, K + 1, or 0 (checked at every offset)
  int32_t direction = 0;            // 1 when they are bands of columns
  const uint8_t* places = nullptr;  // of the kept windows (see Place)
  const uint8_t* squares = nullptr;
  bool wide = false;  // sizes and places in 4 bytes each, not 1

  // The live rows in the direction of the bands.
  int32_t BandRows() const { return direction == 1 ? columns : rows; }
  // Where kept window i stands in the grid (the transposed grid for bands of columns).
  void Place(int32_t i, int32_t& top, int32_t& left) const {
    if (wide) {
      top = store_layout::Get32(places + 8 * i);
      left = store_layout::Get32(places + 8 * i + 4);
    } else {
      top = places[2 * i];
      left = places[2 * i + 1];
    }
  }
};

// How the store packs levels: the most windows a level keeps (K + 2), whose places its
// header holds, and the counts of pieces of levels that keep no bands (searched by their
// pieces alone), whose headers have no room for them.
struct VariantLayout {
  int32_t windows = 0;
  int32_t unplacedLeast = 1;
  int32_t unplacedMost = 0;
};

// A level packed as the store keeps it, made on any thread (VariantStore::Pack) and
// copied in by AddPacked: `size` bytes at `bytes` (a buffer of the maker's), its count
// of pieces and its sketch; and where its variant form stands in its drawing.
struct PackedVariant {
  const uint8_t* bytes = nullptr;
  uint32_t at = 0;  // where the bytes start in the maker's buffer
  uint32_t size = 0;
  int32_t pieces = 0;
  CountSketch sketch;
  int32_t cropLeft = 0;
  int32_t cropTop = 0;
};

class VariantStore {
 public:
  // windows: the most windows a level keeps (K + 2), whose places its header holds.
  // A level whose count of pieces lies in [unplacedLeast, unplacedMost] keeps no bands
  // (it is searched by its pieces alone): its header has no room for their places.
  explicit VariantStore(int32_t windows, int32_t unplacedLeast = 1, int32_t unplacedMost = 0)
      : windows_(windows), unplacedLeast_(unplacedLeast), unplacedMost_(unplacedMost) {}
  explicit VariantStore(const VariantLayout& layout)
      : VariantStore(layout.windows, layout.unplacedLeast, layout.unplacedMost) {}

  // Packs a grid as a store of that layout keeps it: appends its bytes to `out` and
  // says where they are, with its pieces and sketch (`packed.bytes` is left for the
  // caller to set once `out` stops growing). On any thread.
  static void Pack(const VariantGrid& grid, const VariantLayout& layout,
                   std::vector<uint8_t>& out, PackedVariant& packed);
  // Adds a level packed for this store's layout; returns its number (0, 1, ... in the
  // order added). One thread at a time.
  uint32_t AddPacked(const PackedVariant& packed);
  // Adds a level's grid (packs it, then adds it).
  uint32_t Add(const VariantGrid& grid);
  size_t Count() const { return offsets_.size(); }
  // A level's count of pieces (boxes, targets, boxes on targets), at most 255.
  int32_t Pieces(uint32_t level) const { return pieces_[level]; }

  StoredLevel At(uint32_t level) const { return Read(Header(level)); }
  // The address of a level's header, for a prefetch.
  const uint8_t* Header(uint32_t level) const {
    const uint32_t offset = offsets_[level];
    return blocks_[groupBlocks_[level / kGroup] + (offset >> kPlaceBits)].get() +
           (offset & ((uint32_t{1} << kPlaceBits) - 1));
  }
  const uint32_t* OffsetAddress(uint32_t level) const { return &offsets_[level]; }
  // A level's sketch of its counts (see CountSketch): a word a level, read before its
  // header, so that the entries of levels whose counts alone rule them out cost no read
  // of the store.
  // Its top bit (which the sketch leaves free) tells that the level keeps bands of columns.
  CountSketch Sketch(uint32_t level) const { return sketches_[level]; }
  static constexpr uint64_t kSketchColumnsBit = uint64_t{1} << 63;
  const CountSketch* SketchAddress(uint32_t level) const { return &sketches_[level]; }
  StoredLevel Read(const uint8_t* header) const {
    using namespace store_layout;
    StoredLevel s;
    const uint8_t flags = header[0];
    s.bands = flags & kBandsMask;
    s.direction = (flags & kColumnsBit) != 0 ? 1 : 0;
    s.wide = (flags & kWideBit) != 0;
    if (s.wide) {
      s.width = Get32(header + 1);
      s.height = Get32(header + 5);
      s.rows = Get32(header + 9);
      s.columns = Get32(header + 13);
      s.man = Get32(header + 17);
      s.open = Get32(header + 21);
      s.places = header + kWideHead;
    } else {
      s.width = header[1];
      s.height = header[2];
      s.rows = header[3];
      s.columns = header[4];
      uint16_t man;
      std::memcpy(&man, header + 5, sizeof man);
      s.man = static_cast<int32_t>(man) - 1;
      uint16_t open;
      std::memcpy(&open, header + 7, sizeof open);
      s.open = open;
      s.places = header + kNarrowHead;
    }
    s.squares = header + HeadBytes(s.wide, (flags & kUnplacedBit) != 0 ? 0 : windows_);
    return s;
  }

  // Records the bands a level keeps, their direction and where their windows stand (at
  // most `windows` of them). A level is set by one thread at a time.
  void SetBands(uint32_t level, int32_t bands, int32_t direction, const int32_t* tops,
                const int32_t* lefts, int32_t count);


  void Unpack(uint32_t level, VariantGrid& grid) const;
  // A level's square, read from its packed squares.
  static uint8_t Square(const StoredLevel& s, int32_t row, int32_t col) {
    const size_t i = static_cast<size_t>(row) * static_cast<size_t>(s.width) + static_cast<size_t>(col);
    return (s.squares[i / 2] >> ((i & 1) * 4)) & 0xF;
  }
  // A level's pieces in reading order, read from its packed squares.
  static void PiecesOf(const StoredLevel& s, std::vector<Piece>& pieces);
  // A grid's rows as words of 16 squares, a nibble each as the store keeps them (square
  // c at bits 4c), for DistanceAt; the grid at most kRowSquares wide.
  static constexpr int32_t kRowSquares = 16;
  static void RowWords(const VariantGrid& grid, std::vector<uint64_t>& rows);
  // Whether A (its rows by RowWords, `height` of them, `width` squares each) laid on B
  // with A's square (r, c) on B's (r + dy, c + dx) fits DistanceAt: both levels, side by
  // side as laid, at most kRowSquares wide, and B's rows at most 15.
  static bool DistanceFits(int32_t width, const StoredLevel& b, int32_t dx) {
    return b.width <= 15 && std::max(b.width, dx + width) - std::min(0, dx) <= kRowSquares;
  }
  // The squares A and B differ in so laid (squares outside a level count as wall), as
  // AlignmentDistance counts them; once past `most`, some count past it.
  static int32_t DistanceAt(const uint64_t* rowsA, int32_t height, int32_t width,
                            const StoredLevel& b, int32_t dy, int32_t dx, int32_t most);
  // The squares so laid that differ, by row then column of A (whose square (r, c) they
  // are, in A's rows and columns: outside A where B's square lies beyond it), with what
  // each holds.
  struct Difference {
    int32_t row = 0;
    int32_t col = 0;
    uint8_t a = 0;
    uint8_t b = 0;
  };
  static void DifferencesAt(const uint64_t* rowsA, int32_t height, int32_t width,
                            const StoredLevel& b, int32_t dy, int32_t dx,
                            std::vector<Difference>& out);
  // The non-wall squares of each row and of each column, at most 255 (Profile's counts),
  // worked out from the packed squares.
  static void RowProfile(const StoredLevel& s, uint8_t* rows);
  static void ColumnProfile(const StoredLevel& s, uint8_t* columns);
  static void ProfileOf(const StoredLevel& s, uint8_t* rows, uint8_t* columns) {
    RowProfile(s, rows);
    ColumnProfile(s, columns);
  }

  size_t MemoryBytes() const;
  // Gives back what the arrays of every level hold beyond their size (once all are in).
  void ShrinkToFit();

 private:
  // A level starts below 2^kPlaceBits bytes into its block (a block of 1 MB, or one of
  // its own); the kGroup levels of a group start at most kGroup blocks apart.
  static constexpr int32_t kPlaceBits = 20;
  static constexpr uint32_t kGroup = 64;

  int32_t windows_;
  int32_t unplacedLeast_;
  int32_t unplacedMost_;
  std::vector<uint8_t> pieces_;  // each level's count, at most 255
  std::vector<uint32_t> offsets_;      // block - the group's first << kPlaceBits | place
  std::vector<uint32_t> groupBlocks_;  // the block of each group's first level
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t blockSize_ = 0;   // bytes of the last block
  size_t blockUsed_ = 0;   // of which in use
  size_t blockBytes_ = 0;  // bytes of all blocks
  std::vector<CountSketch> sketches_;  // each level's
  std::vector<uint8_t> packed_;  // Add's scratch, kept so that adding allocates once
};
