// The problem finder's boards (small_board.h FindProblemBoards): the level as drawn on
// the bit boards, the man's reach flood and one box cleaning, for level_problems_fast.cpp.
#include "normalize/bit_board.h"
#include "normalize/small_board.h"

namespace bit_board {

template <int N>
void Board<N>::FindProblems(int32_t man, ProblemBoards& out,
                            bool (*mayWallBox)(const ProblemBoards&)) {
  out.words = N;
  out.width = w_;
  out.man = man;
  for (int i = 0; i < N; ++i) {
    out.wall[i] = wall_[i];
    out.box[i] = box_[i];
    out.target[i] = target_[i];
    out.interior[i] = interior_[i];
    out.region[i] = 0;
    out.cleaned[i] = 0;
  }
  if (man <= 0) return;
  ReachFlood(man);
  for (int i = 0; i < N; ++i) {
    out.region[i] = interior_[i] & ~wall_[i];
    out.cleaned[i] = wall_[i];
  }
  if (!mayWallBox(out)) return;
  Set(target_, man);    // never filled
  int32_t nowhere = 0;  // a frame square: no dead end holds him
  CleanBoxes(nowhere, 0, nullptr);
  for (int i = 0; i < N; ++i) out.cleaned[i] = wall_[i];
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
  return static_cast<int>((count + 63) / 64);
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
