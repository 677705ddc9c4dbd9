// The problem finder on bit boards, for levels of at most kSmallBoardCells framed squares:
// the reach flood and box cleaning run on the boards of small_board.cpp, and each list
// of squares is a word expression, so a sound level costs a few hundred word operations
// beside the flood and allocates nothing. The box cleaning runs only for a level where a
// cheap bound says it could wall a box.
#include <bit>
#include <cstdint>

#include "levels/level.h"
#include "normalize/level_problems_internal.h"
#include "normalize/small_board.h"

namespace {

template <int N>
struct Words {
  uint64_t w[N];
  uint64_t& operator[](int i) { return w[i]; }
  uint64_t operator[](int i) const { return w[i]; }
};

template <int N>
Words<N> Of(const uint64_t* x) {
  Words<N> r;
  for (int i = 0; i < N; ++i) r[i] = x[i];
  return r;
}

// The squares with a neighbour in x k squares lower or higher (0 < k < 64): along a row
// for k = 1, along a column for k = the width.
template <int N>
void Neighbours(const Words<N>& x, int k, Words<N>& lower, Words<N>& higher) {
  for (int i = 0; i < N; ++i) {
    lower[i] = (x[i] << k) | (i > 0 ? x[i - 1] >> (64 - k) : 0);
    higher[i] = (x[i] >> k) | (i + 1 < N ? x[i + 1] << (64 - k) : 0);
  }
}
template <int N>
Words<N> Beside(const Words<N>& x, int k) {
  Words<N> lower, higher;
  Neighbours(x, k, lower, higher);
  for (int i = 0; i < N; ++i) lower[i] |= higher[i];
  return lower;
}

// A bound on the box cleaning (small_board.cpp's CleanBoxes, after the reach flood): it
// first fills dead ends, squares without target (the man's is one there) with exactly
// three interior walls around them, in an order of its own; every square it fills lies
// in the closure of "at least three", which no order escapes. A box is walled only when
// a wall or a box stands beside it along its row and along its column, in a corner or a
// frozen set; unless some box of the region has both after that filling, the cleaning
// walls no box, and nothing else of it shows in the problems.
template <int N>
bool MayWallBoxOn(const ProblemBoards& b) {
  const Words<N> region = Of<N>(b.region);
  const Words<N> box = Of<N>(b.box);
  Words<N> inner, fillable;  // interior walls after the flood; squares a filling may take
  for (int i = 0; i < N; ++i) {
    inner[i] = b.interior[i] & ~region[i];
    fillable[i] = region[i] & ~b.target[i];
  }
  fillable[b.man >> 6] &= ~(uint64_t{1} << (b.man & 63));
  for (;;) {
    Words<N> left, right, up, down;
    Neighbours(inner, 1, left, right);
    Neighbours(inner, b.width, up, down);
    uint64_t added = 0;
    for (int i = 0; i < N; ++i) {
      const uint64_t three = (left[i] & right[i] & (up[i] | down[i])) |
                             (up[i] & down[i] & (left[i] | right[i]));
      const uint64_t fill = fillable[i] & three & ~inner[i];
      inner[i] |= fill;
      added |= fill;
    }
    if (added == 0) break;
  }
  Words<N> blocking;  // outside the region (the frame too), filled, or a box
  for (int i = 0; i < N; ++i) blocking[i] = ~region[i] | inner[i] | box[i];
  const Words<N> across = Beside(blocking, 1);
  const Words<N> along = Beside(blocking, b.width);
  uint64_t held = 0;
  for (int i = 0; i < N; ++i) held |= box[i] & region[i] & across[i] & along[i];
  return held != 0;
}

bool MayWallBox(const ProblemBoards& b) {
  switch (b.words) {
    case 1: return MayWallBoxOn<1>(b);
    case 2: return MayWallBoxOn<2>(b);
    case 3: return MayWallBoxOn<3>(b);
    case 4: return MayWallBoxOn<4>(b);
    case 5: return MayWallBoxOn<5>(b);
    case 6: return MayWallBoxOn<6>(b);
    case 7: return MayWallBoxOn<7>(b);
    default: return MayWallBoxOn<8>(b);
  }
}

template <int N>
void AppendSquares(const Words<N>& x, std::vector<int32_t>& out) {
  uint64_t any = 0;
  for (int k = 0; k < N; ++k) any |= x[k];
  if (any == 0) return;
  for (int k = 0; k < N; ++k) {
    for (uint64_t word = x[k]; word != 0; word &= word - 1) {
      out.push_back(k * 64 + std::countr_zero(word));
    }
  }
}

// The tally of the byte-grid path (level_problems.cpp), by words.
template <int N>
void TallyOn(const ProblemBoards& b, bool hasMan, ProblemTally& tally) {
  const Words<N> box = Of<N>(b.box);
  const Words<N> target = Of<N>(b.target);
  uint64_t offTarget = 0;
  for (int i = 0; i < N; ++i) {
    tally.boxes += std::popcount(box[i]);
    tally.targets += std::popcount(target[i]);
    offTarget |= box[i] & ~target[i];
  }
  // Counted only when every box stands on a target; otherwise any count below the boxes'.
  tally.matched = offTarget == 0 ? tally.boxes : -1;
  if (!hasMan) return;
  const Words<N> region = Of<N>(b.region);
  Words<N> frame, wall;
  for (int i = 0; i < N; ++i) {
    frame[i] = ~b.interior[i];
    wall[i] = b.wall[i];
  }
  const Words<N> nearFrame = Beside(frame, 1), nearFrameAlong = Beside(frame, b.width);
  for (int i = 0; i < N; ++i) {
    const uint64_t exits = region[i] & (nearFrame[i] | nearFrameAlong[i]);
    if (exits != 0) {
      tally.exit = i * 64 + std::countr_zero(exits);
      break;
    }
  }
  const Words<N> wallAcross = Beside(wall, 1), wallAlong = Beside(wall, b.width);
  Words<N> corner, frozen, boxesOut, targetsOut;
  for (int i = 0; i < N; ++i) {
    const uint64_t outside = b.interior[i] & ~wall[i] & ~region[i];
    boxesOut[i] = box[i] & outside;
    targetsOut[i] = target[i] & outside;
    const uint64_t stuck = box[i] & ~target[i] & region[i] & b.cleaned[i];
    corner[i] = stuck & wallAcross[i] & wallAlong[i];
    frozen[i] = stuck & ~corner[i];
  }
  AppendSquares(corner, tally.corner);
  AppendSquares(frozen, tally.frozen);
  AppendSquares(boxesOut, tally.boxesOut);
  AppendSquares(targetsOut, tally.targetsOut);
}

}  // namespace

bool FindLevelProblemsOnBoards(const CLevel& level, LevelProblems& found) {
  ProblemBoards b;
  if (!FindProblemBoards(level, b, MayWallBox)) return false;
  ProblemTally tally;
  const bool hasMan = level.manPos > 0;
  switch (b.words) {
    case 1: TallyOn<1>(b, hasMan, tally); break;
    case 2: TallyOn<2>(b, hasMan, tally); break;
    case 3: TallyOn<3>(b, hasMan, tally); break;
    case 4: TallyOn<4>(b, hasMan, tally); break;
    case 5: TallyOn<5>(b, hasMan, tally); break;
    case 6: TallyOn<6>(b, hasMan, tally); break;
    case 7: TallyOn<7>(b, hasMan, tally); break;
    default: TallyOn<8>(b, hasMan, tally); break;
  }
  found = ProblemsOf(level, tally);
  return true;
}
