// Signatures of grids: packing, unpacking, their lengths and their order.
#pragma once

#include <cstdint>
#include <memory>

// Cell values written by cleaning: a square turned into wall, and a square the flood
// reached (work grid only). Both are wall kinds.
constexpr uint8_t kCleanedWall = 30;
constexpr uint8_t kReached = 29;

// Buffer size PackCells allocates for count cells; the signature never needs more than
// (3 * count + 7) / 8 bytes of it.
int64_t SignatureCapacity(int64_t count);

// Bytes a caller's buffer for PackCellsInto or PackSymbolsInto must hold: the longest
// signature plus 8 bytes of working room.
inline int64_t PackBufferSize(int64_t count) { return (3 * count + 7) / 8 + 8; }

// Packs count cells into out (PackBufferSize(count) bytes); returns the length in bytes.
// One pass, no allocation.
int32_t PackCellsInto(const uint8_t* cells, int64_t count, uint8_t* out);

// The same in two steps, for packing several arrangements of one grid: replace every
// cell byte by its symbol (0 to 7), then pack symbols.
void CellsToSymbols(uint8_t* cells, int64_t count);
int32_t PackSymbolsInto(const uint8_t* symbols, int64_t count, uint8_t* out);

// The lengths in bytes PackSymbolsInto gives for a grid of symbols read line by line
// without packing it: `lines` lines of lineLength symbols (at least 1), line k starting
// at first + k * lineStep and read with step cellStep. *forward: the lines in order;
// *backward: the lines in reverse order. (Rows: cellStep 1, lineStep the width; the
// transposed grid: cellStep the width, lineStep 1.)
void PackedLengths(const uint8_t* first, int32_t lines, int32_t lineLength, int64_t cellStep,
                   int64_t lineStep, int32_t* forward, int32_t* backward);

// A grid as bit masks, one word a line: square j of line k holds a wall when bit j of
// walls[k] is set, else a box and a target by boxes[k] and targets[k]. Lines hold 1 to
// 64 squares.
struct MaskGrid {
  const uint64_t* walls;
  const uint64_t* boxes;
  const uint64_t* targets;
  int32_t lines;
  int32_t lineLength;
};

// A grid read in one order as one sequence of squares, one bit a square: square i is
// bit i % 64 of word i / 64 of each mask, a wall where walls has it, else a box and a
// target by boxes and targets. Bits past the last square are clear; squares >= 1, in
// 1 to 8 words.
struct MaskSequence {
  const uint64_t* walls;
  const uint64_t* boxes;
  const uint64_t* targets;
  int32_t words;
  int32_t squares;
};

// Packs count symbols into out (PackBufferSize(count) bytes) while comparing the bytes
// with a signature other of otherLength bytes. Returns -1, stopping early, once the
// output is longer than other, or, when sameLength says that the lengths are known to be
// equal, once a byte comes out larger. Otherwise returns the length and sets *order to
// -1, 0 or +1 by the first byte that differs within the shorter of the two.
int32_t PackSymbolsAgainst(const uint8_t* symbols, int64_t count, const uint8_t* other,
                           int32_t otherLength, bool sameLength, uint8_t* out, int* order);

// Packs count cells into a new signature (3-bit symbols with run codes); its length in
// bytes goes to *length.
std::unique_ptr<uint8_t[]> PackCells(const uint8_t* cells, int64_t count, int32_t* length);

// Unpacks a signature into count symbols, one per square row by row: 0 floor, 1 box,
// 2 target, 3 box on target, 4 wall. False when the signature does not hold exactly
// count squares (trailing zero bits of the last byte aside). Writes nothing past
// out[count - 1].
bool UnpackSignature(const uint8_t* signature, int32_t length, int64_t count, uint8_t* out);
// The same into a buffer with 16 bytes of room after out[count - 1], which it may
// overwrite: every run is stored whole, without a loop.
bool UnpackSignatureWithRoom(const uint8_t* signature, int32_t length, int64_t count, uint8_t* out);

// +1, -1 or 0: by length first, then by unsigned bytes.
int CompareSignatures(const uint8_t* a, int32_t lengthA, const uint8_t* b, int32_t lengthB);
