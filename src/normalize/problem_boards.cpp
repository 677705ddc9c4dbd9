// The problem finder's boards (small_board.h FindProblemBoards): the level as drawn on
// the bit boards, the man's reach flood and one box cleaning, for level_problems_fast.cpp.
#include "normalize/bit_board.h"
#include "normalize/small_board.h"

namespace bit_board {

template <int N>
void Board<N>::FindProblems(int32_t man, ProblemBoards& out,
                            bool (*mayWallBox)(const ProblemBoards&)) {
  out.words = static_cast<int>((int64_t{w_} * h_ + 63) / 64);
  out.width = w_;
  out.man = man;
  // A board as a bitset of the framed grid: one row of the frame above it; with frame,
  // that row, the row below and the squares past the grid set.
  auto toGrid = [&](const Bits<N>& x, uint64_t* grid, bool frame) {
    for (int i = 0; i < out.words; ++i) {
      grid[i] = (i < N ? x[i] << w_ : 0) | (i >= 1 && i - 1 < N ? x[i - 1] >> (64 - w_) : 0);
    }
    if (!frame) return;
    for (int32_t j = 0; j < w_; ++j) grid[j >> 6] |= uint64_t{1} << (j & 63);
    for (int32_t j = w_ + count_; j < 64 * out.words; ++j) grid[j >> 6] |= uint64_t{1} << (j & 63);
  };
  toGrid(wall_, out.wall, true);
  toGrid(box_, out.box, false);
  toGrid(target_, out.target, false);
  toGrid(interior_, out.interior, false);
  for (int i = 0; i < out.words; ++i) out.region[i] = out.cleaned[i] = 0;
  if (man <= 0) return;
  ReachFlood(man);
  toGrid(AndNot(interior_, wall_), out.region, false);
  toGrid(wall_, out.cleaned, true);
  if (!mayWallBox(out)) return;
  Set(target_, ToBoard(man));  // never filled
  int32_t nowhere = 0;         // a frame square: no dead end holds him
  CleanBoxes(nowhere, 0, nullptr);
  toGrid(wall_, out.cleaned, true);
}

namespace {

template <int N>
bool ProblemBoardsOf(const CLevel& level, ProblemBoards& boards,
                     bool (*mayWallBox)(const ProblemBoards&)) {
  Board<N> board(level.width, level.height);
  if (!board.Load(level.cells.data())) return false;
  board.FindProblems(level.manPos, boards, mayWallBox);
  return true;
}

// The number of words of a level the boards take, or 0.
int WordsFor(const CLevel& level) {
  const int32_t width = level.width;
  const int32_t height = level.height;
  if (width < 3 || height < 3 || width >= 64 || height >= 64) return 0;
  const int64_t count = int64_t{width} * height;
  if (count > kSmallBoardCells || static_cast<int64_t>(level.cells.size()) < count) return 0;
  if (level.manPos >= count) return 0;
  return static_cast<int>((BoardSquares(width, height) + 63) / 64);
}

}  // namespace
}  // namespace bit_board

bool FindProblemBoards(const CLevel& level, ProblemBoards& boards,
                       bool (*mayWallBox)(const ProblemBoards&)) {
  using bit_board::ProblemBoardsOf;
  switch (bit_board::WordsFor(level)) {
    case 0: return false;
    case 1: return ProblemBoardsOf<1>(level, boards, mayWallBox);
    case 2: return ProblemBoardsOf<2>(level, boards, mayWallBox);
    case 3: return ProblemBoardsOf<3>(level, boards, mayWallBox);
    case 4: return ProblemBoardsOf<4>(level, boards, mayWallBox);
    case 5: return ProblemBoardsOf<5>(level, boards, mayWallBox);
    case 6: return ProblemBoardsOf<6>(level, boards, mayWallBox);
    case 7: return ProblemBoardsOf<7>(level, boards, mayWallBox);
    default: return ProblemBoardsOf<8>(level, boards, mayWallBox);
  }
}
