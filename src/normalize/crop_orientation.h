// The choice among the eight orientations of a crop held as line masks (bit_board.h),
// with each orientation read as one sequence of squares: the rows or the columns in
// order or from the last line, and each of those four read from its end. The packed
// lengths are then counted by word operations, and a candidate is packed by one walk
// over the places where the sequence changes, with no joining of runs at line ends.
#pragma once

#include <algorithm>
#include <cstdint>

#include "normalize/board_bits.h"
#include "normalize/sequence_packer.h"
#include "normalize/signature.h"

namespace bit_board {

inline uint64_t ReverseBits(uint64_t x) {
  x = __builtin_bswap64(x);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  return ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
}

// A crop read in one order: square i in bit i % 64 of word i / 64, bits past the last
// square clear. W is the fewest words that hold the squares.
template <int W>
struct Sequence {
  Bits<W> walls{}, boxes{}, targets{};

  MaskSequence View(int32_t squares) const {
    return MaskSequence{walls.word, boxes.word, targets.word, W, squares};
  }
};

// The lines of grid one after the other: in order into ahead, from the last line to the
// first into back.
template <int W>
void LinesInSequence(const MaskGrid& grid, Sequence<W>& ahead, Sequence<W>& back) {
  const int32_t length = grid.lineLength;
  auto put = [length](Sequence<W>& s, int32_t at, uint64_t walls, uint64_t boxes,
                      uint64_t targets) {
    const int word = at >> 6, shift = at & 63;
    s.walls[word] |= walls << shift;
    s.boxes[word] |= boxes << shift;
    s.targets[word] |= targets << shift;
    if constexpr (W > 1) {
      if (shift != 0 && shift + length > 64) {
        s.walls[word + 1] |= walls >> (64 - shift);
        s.boxes[word + 1] |= boxes >> (64 - shift);
        s.targets[word + 1] |= targets >> (64 - shift);
      }
    }
  };
  for (int32_t k = 0; k < grid.lines; ++k) {
    const uint64_t walls = grid.walls[k], boxes = grid.boxes[k], targets = grid.targets[k];
    put(ahead, k * length, walls, boxes, targets);
    put(back, (grid.lines - 1 - k) * length, walls, boxes, targets);
  }
}

// The sequence read from its end.
template <int W>
Sequence<W> Reversed(const Sequence<W>& s, int32_t squares) {
  const int drop = 64 * W - squares;  // below 64, as W is the fewest words
  auto reverse = [&](const Bits<W>& x) {
    Bits<W> r;
    for (int i = 0; i < W; ++i) r[i] = ReverseBits(x[W - 1 - i]);
    return drop == 0 ? r : Shr(r, drop);
  };
  Sequence<W> r;
  r.walls = reverse(s.walls);
  r.boxes = reverse(s.boxes);
  r.targets = reverse(s.targets);
  return r;
}

// The length of the run of set bits of x that starts at square j.
template <int W>
int32_t RunFrom(const Bits<W>& x, int32_t j) {
  int32_t length = 0;
  for (int k = j >> 6, b = j & 63; k < W; ++k, b = 0) {
    const uint64_t rest = ~(x[k] >> b);  // set where the run has ended
    const int32_t within = rest == 0 ? 64 - b : std::countr_zero(rest);
    length += std::min(within, 64 - b);
    if (within < 64 - b) break;
  }
  return length;
}

// Bits of the codes of a floor run and of a wall run of any length: the rules cut a
// floor run into pieces of 10 squares and a wall run into pieces of 13, a piece costing
// two codes, and code what is left as a short run.
inline int64_t FloorRunBits(int32_t length) {
  static constexpr int8_t kLeft[10] = {0, 3, 6, 6, 6, 6, 6, 6, 6, 6};
  return 6 * (length / 10) + kLeft[length % 10];
}
inline int64_t WallRunBits(int32_t length) {
  static constexpr int8_t kLeft[13] = {0, 3, 3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
  return 6 * (length / 13) + kLeft[length % 13];
}

// The length in bytes the sequence packs into, counted: every square with a box or a
// target is a code of its own; a floor run costs one code, two from length 2; a wall run
// one code, two from length 3. Runs longer than one piece of the rules (floor over 10
// squares, wall over 13), rare, are then counted again one by one.
template <int W>
int32_t SequenceLength(const Sequence<W>& s, int32_t squares) {
  Bits<W> marked, floor, wall;
  for (int i = 0; i < W; ++i) {
    const int32_t left = squares - 64 * i;
    const uint64_t valid = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
    marked[i] = s.boxes[i] | s.targets[i];
    floor[i] = ~(s.walls[i] | marked[i]) & valid;
    wall[i] = s.walls[i] & ~marked[i];
  }
  const Bits<W> floorStarts = AndNot(floor, Shl(floor, 1));
  const Bits<W> wallStarts = AndNot(wall, Shl(wall, 1));
  const Bits<W> floorSecond = And(floorStarts, Shr(floor, 1));
  const Bits<W> wallSecond = And(And(wallStarts, Shr(wall, 1)), Shr(wall, 2));
  int64_t bits = 0;
  for (int i = 0; i < W; ++i) {
    bits += 3 * (CountBits(marked[i] | floorStarts[i] | wallStarts[i]) +
                 CountBits(floorSecond[i] | wallSecond[i]));
  }
  if (squares > 10) {
    // Starts of floor runs of 11 or more squares and of wall runs of 14 or more.
    const Bits<W> f2 = And(floor, Shr(floor, 1)), f4 = And(f2, Shr(f2, 2));
    const Bits<W> w2 = And(wall, Shr(wall, 1)), w4 = And(w2, Shr(w2, 2));
    const Bits<W> f11 = And(And(And(And(f4, Shr(f4, 4)), Shr(f2, 8)), Shr(floor, 10)), floorStarts);
    const Bits<W> w14 = And(And(And(And(w4, Shr(w4, 4)), Shr(w4, 8)), Shr(w2, 12)), wallStarts);
    for (int k = 0; k < W; ++k) {
      for (uint64_t m = f11[k]; m != 0; m &= m - 1) {
        bits += FloorRunBits(RunFrom(floor, 64 * k + std::countr_zero(m))) - 6;
      }
      for (uint64_t m = w14[k]; m != 0; m &= m - 1) {
        bits += WallRunBits(RunFrom(wall, 64 * k + std::countr_zero(m))) - 6;
      }
    }
  }
  return static_cast<int32_t>((bits + 7) / 8);
}

// The orientation of the crop (rows: its lines of squares; columns: the same turned)
// chosen as the byte-grid path chooses it: the shortest signature, then the smallest
// bytes, then the smallest man position (men[code]); on a full tie the earlier of the
// fixed order. Only the candidates of the shortest length are packed, each only as far
// as its comparison with the best so far needs. Returns the code; the signature is left
// in best (PackBufferSize bytes), its length in *length.
template <int W>
int32_t ChooseOrientation(const MaskGrid& rows, const MaskGrid& columns, const int64_t men[8],
                          uint8_t* best, int32_t* length) {
  const int32_t squares = rows.lines * rows.lineLength;
  Sequence<W> rowsAhead, rowsBack, columnsAhead, columnsBack;
  LinesInSequence(rows, rowsAhead, rowsBack);
  LinesInSequence(columns, columnsAhead, columnsBack);
  const int32_t length0 = SequenceLength(rowsAhead, squares);     // codes 0 and 3
  const int32_t length1 = SequenceLength(rowsBack, squares);      // 1 and 2
  const int32_t length4 = SequenceLength(columnsAhead, squares);  // 4 and 7
  const int32_t length5 = SequenceLength(columnsBack, squares);   // 5 and 6
  const int32_t shortest = std::min({length0, length1, length4, length5});

  // Two packers, the best so far and the candidate, swapped as candidates win; each
  // packs only as far as a comparison needs, and the winner's packing goes on.
  SequencePacker packers[2];
  int held = 0;  // the packer of the best
  int32_t code = -1;
  auto consider = [&](int32_t candidateCode, int32_t candidateLength, const Sequence<W>& s,
                      bool reverse) {
    if (candidateLength != shortest) return;
    const Sequence<W> turned = reverse ? Reversed(s, squares) : s;
    const MaskSequence view = turned.View(squares);
    if (code < 0) {
      packers[held].Start(view);
      code = candidateCode;
      return;
    }
    SequencePacker& candidate = packers[1 - held];
    candidate.Start(view);
    const int order = ComparePacking(candidate, packers[held]);
    if (order < 0 || (order == 0 && men[candidateCode] < men[code])) {
      held = 1 - held;
      code = candidateCode;
    }
  };
  consider(0, length0, rowsAhead, false);
  consider(7, length4, columnsAhead, true);
  consider(6, length5, columnsBack, true);
  consider(4, length4, columnsAhead, false);
  consider(5, length5, columnsBack, false);
  consider(1, length1, rowsBack, false);
  consider(3, length0, rowsAhead, true);
  consider(2, length1, rowsBack, true);
  *length = packers[held].Finish(best);
  return code;
}

}  // namespace bit_board
