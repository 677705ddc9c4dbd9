#include "normalize/level_problems.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/cleaning.h"
#include "normalize/level_problems_internal.h"
#include "normalize/signature.h"
#include "normalize/work_state.h"

namespace {

bool IsWall(uint8_t b) { return (b & kWallMask) != 0; }
bool HasBox(uint8_t b) { return (b & kBox) != 0; }
bool HasTarget(uint8_t b) { return (b & kTarget) != 0; }

void Add(LevelProblems& found, ProblemKind kind, int32_t count = 0, int32_t other = 0,
         std::vector<int32_t> squares = {}) {
  found.list.push_back(FoundProblem{kind, count, other, std::move(squares)});
}

}  // namespace

LevelProblems FindLevelProblems(const CLevel& level) {
  LevelProblems found;
  if (FindLevelProblemsOnBoards(level, found)) return found;
  return FindLevelProblemsOnGrid(level);
}

LevelProblems FindLevelProblemsOnGrid(const CLevel& level) {
  LevelProblems found;
  const int32_t width = level.width;
  const int32_t height = level.height;
  const int64_t count = int64_t{width} * height;
  found.width = width;
  if (width < 3 || height < 3 || static_cast<int64_t>(level.cells.size()) < count) {
    return found;
  }
  const uint8_t* drawn = level.cells.data();
  const bool hasMan = level.manPos > 0;

  // The man's region and the frozen boxes, by the cleaning's own rules on a copy: the
  // reach flood walls every square he cannot reach (walking through boxes), and the box
  // cleaning walls every box that can never move, with the dead ends it fills. The
  // cleaning would also walk a man out of a dead end, pushing a box before him, and fill
  // the squares he leaves; here every box must be judged where it is drawn, so the man's
  // square is kept open (a target is never filled) and he takes no step.
  std::vector<uint8_t> reached;  // the grid after the reach flood
  std::vector<uint8_t> cleaned;  // ... and after the box cleaning
  if (hasMan) {
    WorkState& w = ThreadWorkState();
    SetUpWorkState(w, width, height, nullptr);
    reached.assign(drawn, drawn + count);
    ReachFlood(reached.data(), level.manPos);
    cleaned = reached;
    cleaned[static_cast<size_t>(level.manPos)] |= kTarget;
    int32_t nowhere = 0;  // a frame square: no dead end holds him
    CleanBoxes(cleaned.data(), width, height, nowhere, 0);
    ReleaseWorkGrid(w);
    w.Trim(count);
  }
  auto inRegion = [&](int32_t i) { return !IsWall(reached[static_cast<size_t>(i)]); };

  ProblemTally tally;
  for (int32_t row = 1; row < height - 1; ++row) {
    for (int32_t i = row * width + 1; i < (row + 1) * width - 1; ++i) {
      const uint8_t b = drawn[i];
      tally.boxes += HasBox(b);
      tally.targets += HasTarget(b);
      tally.matched += HasBox(b) && HasTarget(b);
      if (!hasMan || IsWall(b)) continue;
      if (!inRegion(i)) {
        if (HasBox(b)) tally.boxesOut.push_back(i);
        if (HasTarget(b)) tally.targetsOut.push_back(i);
        continue;
      }
      if (tally.exit < 0 && (drawn[i - 1] == kFrame || drawn[i + 1] == kFrame ||
                             drawn[i - width] == kFrame || drawn[i + width] == kFrame)) {
        tally.exit = i;
      }
      if (HasBox(b) && !HasTarget(b) && IsWall(cleaned[static_cast<size_t>(i)])) {
        const bool across = IsWall(drawn[i - 1]) || IsWall(drawn[i + 1]);
        const bool along = IsWall(drawn[i - width]) || IsWall(drawn[i + width]);
        (across && along ? tally.corner : tally.frozen).push_back(i);
      }
    }
  }
  return ProblemsOf(level, tally);
}

LevelProblems ProblemsOf(const CLevel& level, ProblemTally& tally) {
  LevelProblems found;
  found.width = level.width;
  if (level.manPos <= 0) Add(found, ProblemKind::kNoMan);
  if (level.men.size() > 1) {
    std::vector<int32_t> men = level.men;
    std::sort(men.begin(), men.end());
    const auto n = static_cast<int32_t>(men.size());
    Add(found, ProblemKind::kSeveralMen, n, level.manPos, std::move(men));
  }
  if (tally.exit >= 0) Add(found, ProblemKind::kOpen, 0, 0, {tally.exit});
  const int32_t boxes = tally.boxes;
  if (boxes != tally.targets) Add(found, ProblemKind::kBoxesTargets, boxes, tally.targets);
  if (boxes == 0) Add(found, ProblemKind::kNoBox);
  if (boxes > 0 && tally.matched == boxes && tally.matched == tally.targets) {
    Add(found, ProblemKind::kSolved);
  }
  auto addSquares = [&](ProblemKind kind, std::vector<int32_t>& squares) {
    if (squares.empty()) return;
    const int32_t n = static_cast<int32_t>(squares.size());
    Add(found, kind, n, 0, std::move(squares));
  };
  addSquares(ProblemKind::kDeadCorner, tally.corner);
  addSquares(ProblemKind::kFrozenBox, tally.frozen);
  addSquares(ProblemKind::kBoxOutOfReach, tally.boxesOut);
  addSquares(ProblemKind::kTargetOutOfReach, tally.targetsOut);
  return found;
}

LevelProblems BlockProblems(const DroppedBlock& block) {
  LevelProblems found;
  const auto clamp = [](int64_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); };
  Add(found, ProblemKind::kTooLarge, clamp(block.longestRow), clamp(block.rows));
  if (block.longLine > 0) Add(found, ProblemKind::kUnreadableLine, block.longLine);
  return found;
}
