// What is wrong with a level as drawn: the faults that make it unplayable or a doubtful
// copy of its file (several men, a hole in the outer wall, boxes that can never reach a
// target...). The text report never shows them; the other reports do.
#pragma once

#include <cstdint>
#include <vector>

class CLevel;
struct DroppedBlock;

// The kinds, in the order a level's problems are listed.
enum class ProblemKind : uint8_t {
  kTooLarge,           // a block too large to be a level; count: columns, other: rows
  kUnreadableLine,     // a block with a row too long to read; count: its line
  kNoMan,              // no man: the level is not compared
  kSeveralMen,         // count: men drawn; other: the square of the one the search uses
  kOpen,               // the man can walk off the drawing; square: where he reaches its edge
  kBoxesTargets,       // count: boxes drawn; other: targets drawn
  kNoBox,              // no box at all
  kSolved,             // every box stands on a target and every target holds one
  kDeadCorner,         // count: boxes off target with walls on both sides, across and along
  kFrozenBox,          // count: other boxes off target that can never move (held by boxes)
  kBoxOutOfReach,      // count: boxes outside the man's region
  kTargetOutOfReach,   // count: targets outside the man's region
};
inline constexpr int kProblemKinds = 12;

// One problem of a level. count and other are the numbers the kind names (0 otherwise);
// squares are the squares of the grid it concerns (index row * width + column in the
// framed grid of level.h), in rising order, for a drawing to mark.
struct FoundProblem {
  ProblemKind kind;
  int32_t count = 0;
  int32_t other = 0;
  std::vector<int32_t> squares;
};

// A level's problems, in the order of ProblemKind; empty for a sound level. width is
// the width of the framed grid the squares belong to.
struct LevelProblems {
  int32_t width = 0;
  std::vector<FoundProblem> list;

  bool empty() const { return list.empty(); }
  const FoundProblem* Find(ProblemKind kind) const {
    for (const FoundProblem& p : list) {
      if (p.kind == kind) return &p;
    }
    return nullptr;
  }
};

// The problems of a level as BuildLevel made it (before any cleaning or stripping). The
// man's region and the frozen boxes come from the cleaning rules the normaliser uses:
// on the bit boards of small levels (small_board.h) when they take the level, otherwise
// on a copy of the byte grid in the calling thread's work state.
LevelProblems FindLevelProblems(const CLevel& level);

// The same, always on the byte grid: the path of the levels too large for the boards,
// and the reference the boards are checked against.
LevelProblems FindLevelProblemsOnGrid(const CLevel& level);

// The problems of a block that gave no level for its size: a row too long to read, and
// too large (every such block).
LevelProblems BlockProblems(const DroppedBlock& block);
