// The squares a man can walk to in a grid of symbols (an unpacked signature, a variant
// grid): floor and target squares 4-connected to his, found word by word on bitsets.
#pragma once

#include <cstdint>
#include <vector>

// The flood's buffers, kept between calls so that a flood allocates nothing once they
// have grown to the grid's size. Square sets are bitsets: bit k % 64 of word k / 64
// stands for square k = row * width + column.
struct RegionFlood {
  std::vector<uint64_t> open;       // floor and target squares
  std::vector<uint64_t> openLeft;   // open squares but those of the last column
  std::vector<uint64_t> openRight;  // open squares but those of the first column
  std::vector<uint64_t> region;     // the result: the squares reached from the start
  std::vector<uint64_t> frontier;   // reached squares whose neighbours are not yet tried
  std::vector<uint32_t> pending;    // the words of frontier that hold bits, each once
};

// Fills s.region (count bits) with the open squares of a width-wide grid of count symbols
// (0 floor, 1 box, 2 target, 3 box on target, 4 wall) 4-connected to start; none when
// start is not an open square.
void FloodSymbols(const uint8_t* grid, int64_t count, int32_t width, int64_t start, RegionFlood& s);
// The same for a grid followed by at least 7 bytes that may be read: the level IDs
// unpack into such a buffer.
void FloodSymbolsWithRoom(const uint8_t* grid, int64_t count, int32_t width, int64_t start,
                          RegionFlood& s);
