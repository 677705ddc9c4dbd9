#include "support/plain_normalize.h"

#include <cstring>
#include <utility>
#include <vector>

#include "levels/level.h"
#include "normalize/cleaning_internal.h"
#include "normalize/grid_transforms.h"
#include "normalize/signature.h"
#include "normalize/work_state.h"

using namespace cleaning_detail;

namespace {

using Scratch = OrientationScratch;

// Buffers of the plain steps, one set per thread.
struct PlainBuffers {
  std::vector<uint8_t> deadEndCounters;
  std::vector<uint8_t> frozenBoxCopy;
};

PlainBuffers& Buffers() {
  thread_local PlainBuffers buffers;
  return buffers;
}

int32_t FillDeadEndsIn(uint8_t* grid, int32_t width, int32_t height, int32_t& man) {
  std::vector<uint8_t>& counterStore = Buffers().deadEndCounters;
  counterStore.assign(static_cast<size_t>(int64_t{width} * height), 0);
  uint8_t* counters = counterStore.data();

  // A free square counts its interior wall neighbours (the frame counts for nothing); a
  // wall reads 5 or more, so it never reads as a dead end.
  auto interiorWall = [&](int32_t i) { return IsWall(grid[i]) && grid[i] != kFrame; };
  ForEachInterior(width, height, [&](int32_t i) {
    counters[i] = IsWall(grid[i])
                      ? 5
                      : static_cast<uint8_t>(interiorWall(i - 1) + interiorWall(i + 1) +
                                             interiorWall(i - width) + interiorWall(i + width));
  });

  int32_t filled = 0;
  bool repeat = true;
  while (repeat) {
    repeat = false;
    // Row-major pass over the squares that read exactly 3. The search reads the counters
    // as the pass changes them, so a dead end that appears ahead is met in this pass.
    for (int32_t row = 1; row < height - 1; ++row) {
      uint8_t* const rowEnd = counters + int64_t{row} * width + width - 1;
      uint8_t* at = counters + int64_t{row} * width + 1;
      while (at < rowEnd) {
        at = static_cast<uint8_t*>(std::memchr(at, 3, static_cast<size_t>(rowEnd - at)));
        if (at == nullptr) break;
        const int32_t i = static_cast<int32_t>(at - counters);
        ++at;
        if ((grid[i] & kTarget) != 0) continue;
        if (man == i) {
          // He must leave by the one open side before it closes.
          if (!TryStep(grid, man, -1) && !TryStep(grid, man, 1) && !TryStep(grid, man, -width) &&
              !TryStep(grid, man, width)) {
            continue;
          }
        }
        grid[i] = kCleanedWall;
        ++filled;
        counters[i] = 5;
        // Left and upper neighbours were already passed: a new dead end there needs
        // another pass. The right and lower ones still lie ahead in this one.
        ++counters[i - 1];
        ++counters[i - width];
        if (counters[i - 1] == 3 || counters[i - width] == 3) repeat = true;
        ++counters[i + 1];
        ++counters[i + width];
      }
    }
  }
  return filled;
}

bool CleanBoxesIn(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                  char option) {
  const int64_t count = int64_t{width} * height;
  int32_t extra = FillDeadEndsIn(grid, width, height, man);
  int32_t boxesWalled = 0;
  std::vector<uint8_t>& frozenStore = Buffers().frozenBoxCopy;
  int32_t* candidates = w.positionList.data();

  for (;;) {
    const int32_t walledBefore = boxesWalled;
    frozenStore.assign(grid, grid + count);
    uint8_t* frozen = frozenStore.data();
    int32_t candidateCount = 0;

    ForEachInterior(width, height, [&](int32_t i) {
      if (!HasBox(grid[i])) return;
      const bool h = IsWall(grid[i - 1]) || IsWall(grid[i + 1]);
      const bool v = IsWall(grid[i - width]) || IsWall(grid[i + width]);
      if (h && v) {
        // In a corner: it can never move, on a target or not.
        grid[i] = kCleanedWall;
        frozen[i] = kCleanedWall;
        ++boxesWalled;
        return;
      }
      const bool hb = HasBox(grid[i - 1]) || HasBox(grid[i + 1]);
      const bool vb = HasBox(grid[i - width]) || HasBox(grid[i + width]);
      if ((h && vb) || (v && hb) || (hb && vb)) {
        // Perhaps frozen together with its neighbours: assume so and check below.
        candidates[candidateCount++] = i;
        frozen[i] = kCleanedWall;
      }
    });

    if (candidateCount > 0) {
      // Drop every candidate not blocked on both axes until the rest hold each other.
      int32_t remaining = candidateCount;
      bool dropped = true;
      while (dropped && remaining > 0) {
        dropped = false;
        for (int32_t slot = candidateCount - 1; slot >= 0; --slot) {
          const int32_t i = candidates[slot];
          if (i == 0) continue;  // emptied slot (index 0 is a frame cell)
          const bool h = IsWall(frozen[i - 1]) || IsWall(frozen[i + 1]);
          const bool v = IsWall(frozen[i - width]) || IsWall(frozen[i + width]);
          if (h && v) continue;
          frozen[i] = 0;
          candidates[slot] = 0;
          dropped = true;
          --remaining;
        }
      }
      for (int32_t slot = 0; slot < candidateCount; ++slot) {
        if (candidates[slot] == 0) continue;
        grid[candidates[slot]] = kCleanedWall;
        ++boxesWalled;
      }
    }

    // Without a new wall since the last filling there is no new dead end either.
    const int32_t e = boxesWalled == walledBefore ? 0 : FillDeadEndsIn(grid, width, height, man);
    extra += e;
    if (boxesWalled == walledBefore || e == 0) break;
  }

  ReportCleaned(w.currentLevel, grid, width, height, man, boxesWalled, extra, option);
  return boxesWalled > 0;
}

// Cleaning by check mode as cleaning.h's CleanByCheckMode, by full passes: box cleaning,
// then again after a new reach flood for as long as boxes become walls.
void CleanByCheckModeIn(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                        char checkMode, char cleanedDump) {
  ReachFloodByWalk(w, grid, man);
  if (checkMode == 'E') {
    RemoveBoxes(grid, width, height);
    return;
  }
  if (checkMode == 'T') {
    KeepTargetsOnly(grid, width, height);
    return;
  }
  bool boxWalled = CleanBoxesIn(w, grid, width, height, man, cleanedDump);
  while (boxWalled) {
    if (man >= 0) ReachFloodByWalk(w, grid, man);
    boxWalled = CleanBoxesIn(w, grid, width, height, man, cleanedDump);
  }
}

// The eight orientations of a cropped grid (as symbols), smallest signature first, then smallest
// man position; on a full tie the earlier candidate stays.
class OrientationChooser {
 public:
  OrientationChooser(int64_t cells, Scratch& s) : cells_(cells), s_(s) {
    const size_t bytes = static_cast<size_t>(PackBufferSize(cells));
    s_.best.resize(bytes);
    s_.candidate.resize(bytes);
  }

  void Consider(const uint8_t* grid, int32_t code, int64_t manPosition) {
    const int32_t length = PackSymbolsInto(grid, cells_, s_.candidate.data());
    if (code_ >= 0) {
      const int order = CompareSignatures(s_.candidate.data(), length, s_.best.data(), length_);
      if (order > 0 || (order == 0 && manPosition >= man_)) return;
    }
    std::swap(s_.best, s_.candidate);
    length_ = length;
    man_ = manPosition;
    code_ = code;
  }

  int32_t code() const { return code_; }
  int32_t length() const { return length_; }
  const uint8_t* signature() const { return s_.best.data(); }

 private:
  int64_t cells_;
  Scratch& s_;
  int32_t code_ = -1;
  int32_t length_ = 0;
  int64_t man_ = 0;
};

// Every orientation of the cropped grid packed whole, turning one grid in place.
OrientationChoice ChooseWhole(uint8_t* copy, int32_t o, int32_t n, int64_t lr, int64_t lt,
                              OrientationScratch& s) {
  const int64_t cells = int64_t{o} * n;
  const int64_t lo = o, ln = n;
  s.transposed.resize(static_cast<size_t>(cells));
  uint8_t* turned = s.transposed.data();
  OrientationChooser chooser(cells, s);
  chooser.Consider(copy, 0, lt * lo + lr);
  AntiTranspose(copy, o, n, turned);
  chooser.Consider(turned, 7, ln * (lo - lr) - lt - 1);
  FlipRows(turned, n, o);
  chooser.Consider(turned, 6, ln * (lr + 1) - lt - 1);
  Transpose(copy, o, n, turned);
  chooser.Consider(turned, 4, lr * ln + lt);
  FlipRows(turned, n, o);
  chooser.Consider(turned, 5, (lo - lr - 1) * ln + lt);
  FlipRows(copy, o, n);
  chooser.Consider(copy, 1, (ln - lt - 1) * lo + lr);
  MirrorRows(copy, o, n);
  chooser.Consider(copy, 3, (ln - lt) * lo - lr - 1);
  FlipRows(copy, o, n);
  chooser.Consider(copy, 2, (lt + 1) * lo - lr - 1);
  return {chooser.code(), chooser.length(), chooser.signature()};
}

}  // namespace

int32_t PlainFillDeadEnds(uint8_t* grid, int32_t width, int32_t height, int32_t& man) {
  return FillDeadEndsIn(grid, width, height, man);
}

bool PlainCleanBoxes(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char option) {
  return CleanBoxesIn(ThreadWorkState(), grid, width, height, man, option);
}

void PlainCleanByCheckMode(uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                           char checkMode, char cleanedDump) {
  CleanByCheckModeIn(ThreadWorkState(), grid, width, height, man, checkMode, cleanedDump);
}

CanonicalForm NormalizePlain(const CLevel& level, ManChoice man, char checkMode, char cleanedDump,
                             char normalizedDump) {
  static constexpr GridMethod kPlain{CleanByCheckModeIn, ChooseWhole};
  return NormalizeOnGrid(level, man, checkMode, cleanedDump, normalizedDump, kPlain);
}
