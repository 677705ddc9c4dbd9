// What the two paths of the problem finder share: the byte grid (level_problems.cpp)
// and the bit boards of small levels (level_problems_fast.cpp) each fill a tally, and
// one function turns it into the list, so the kinds come in one order on both.
#pragma once

#include <cstdint>
#include <vector>

#include "normalize/level_problems.h"

class CLevel;

struct ProblemTally {
  int32_t boxes = 0;
  int32_t targets = 0;
  int32_t matched = 0;  // boxes on targets (read only as "all of them"; the boards give
                        // -1 when some box is off target)
  int32_t exit = -1;    // a square of the man's region on the drawing's edge
  // Squares in rising order: boxes off target that never move, with walls on both sides
  // (corner) or held by other boxes (frozen); boxes and targets outside his region.
  std::vector<int32_t> corner, frozen, boxesOut, targetsOut;
};

// The level's problems from its tally (the lists are moved out).
LevelProblems ProblemsOf(const CLevel& level, ProblemTally& tally);

// The board path: true, with found filled, for a level the bit boards take
// (FindProblemBoards, small_board.h); false for any other.
bool FindLevelProblemsOnBoards(const CLevel& level, LevelProblems& found);
