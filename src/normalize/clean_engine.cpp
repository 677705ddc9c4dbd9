// Decoration cleaning with worklists. The plain form repeats full passes over the grid:
// dead-end filling one pass per square of a corridor that runs up or left, the frozen-box
// sweeps one sweep per box of a chain, and every box cleaning cycle and cleaning round a
// fresh count, copy, scan and reach flood of the whole grid. This engine keeps its state
// from one step to the next and visits only what a change can affect, in the order in
// which the plain passes would meet it, so the grid, the man, the counts and the reports
// come out the same.
//
// Every write to the grid is logged. From the log each later step takes what it needs:
// - dead-end filling keeps its counters up to date on every new wall and collects the
//   squares whose counter became 3; a pass visits those in row-major order, with the
//   squares that become dead ends ahead of it merged in as it goes (they come in rising
//   order), and the ones behind it handed to the next pass;
// - the box scan evaluates only boxes next to a logged square, in row-major order, with
//   the squares after a box walled in the same scan merged in as they arise;
// - candidate resolution recomputes the frozen set only for candidates next to a change
//   and those whose reason for being dropped leads to one of them;
//
// The cleaning rounds need nothing of the kind: a region cut off by walled boxes is
// bounded by walls alone, so walling it changes no counter of a free square and no box's
// neighbourhood, and a box that a second box cleaning could wall would already have been
// cornered or frozen in the first one's last cycle. So the second call walls nothing and
// the rounds end after one more reach flood, a single walk of the region.
#include <algorithm>
#include <cstring>
#include <vector>

#include "levels/level.h"
#include "normalize/cleaning.h"
#include "normalize/cleaning_internal.h"
#include "normalize/signature.h"
#include "normalize/work_state.h"

namespace cleaning_detail {
namespace {

// Candidate marks: a box that may be frozen with its neighbours, new since the last
// resolution; one held as frozen while a resolution runs; and one dropped, with the axis
// along which it found neither a wall nor a held candidate when it was dropped.
constexpr uint8_t kCandidate = 1;
constexpr uint8_t kHeld = 2;
constexpr uint8_t kDroppedAcross = 3;  // nothing held it left or right
constexpr uint8_t kDroppedAlong = 4;   // nothing held it above or below

// The engine's buffers are the work state's, kept between levels so that ordinary
// levels allocate nothing.
using Scratch = EngineScratch;

// Merges up to three rising lists, calling visit(x) for each element in rising order.
// Lists b and c may grow during the walk, with values above the one being visited.
template <typename Visit>
void MergeRising(const std::vector<int32_t>& a, const std::vector<int32_t>& b,
                 const std::vector<int32_t>& c, Visit visit) {
  size_t ia = 0, ib = 0, ic = 0;
  for (;;) {
    int32_t x = INT32_MAX;
    int which = -1;
    if (ia < a.size()) x = a[ia], which = 0;
    if (ib < b.size() && b[ib] < x) x = b[ib], which = 1;
    if (ic < c.size() && c[ic] < x) x = c[ic], which = 2;
    if (which < 0) return;
    (which == 0 ? ia : which == 1 ? ib : ic) += 1;
    visit(x);
  }
}

class Engine {
 public:
  Engine(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man)
      : state_(w), s_(w.engine), grid_(grid), w_(width), h_(height), man_(man) {
    count_ = static_cast<size_t>(int64_t{width} * height);
    s_.candidate.assign(count_, 0);
    s_.stamp.resize(count_);
    s_.log.clear();
    s_.pending.clear();
  }

  int32_t FillDeadEnds();
  bool CleanBoxes(char option);
  void Flood();

 private:
  uint32_t NextGeneration();
  bool Interior(int32_t q) const {
    const int32_t row = q / w_;
    const int32_t column = q - row * w_;
    return row >= 1 && row < h_ - 1 && column >= 1 && column < w_ - 1;
  }
  void SetWall(int32_t i);
  void InitCounters();
  bool StepOut();
  void ScanBoxes(int32_t& walled);
  void EvaluateBox(int32_t i, int32_t& walled, uint32_t generation);
  void ResolveCandidates(int32_t& walled);
  bool Blocks(int32_t x) const { return IsWall(grid_[x]) || s_.candidate[x] == kHeld; }

  WorkState& state_;
  Scratch& s_;
  uint8_t* grid_;
  int32_t w_;
  int32_t h_;
  int32_t& man_;
  size_t count_ = 0;
  bool countersLive_ = false;
  bool scanned_ = false;
  size_t scanFrom_ = 0;     // log position the next box scan starts from
  size_t resolveFrom_ = 0;  // ... the next candidate resolution
};

uint32_t Engine::NextGeneration() {
  if (++s_.generation == 0) {
    std::fill(s_.stamp.begin(), s_.stamp.end(), 0);
    s_.generation = 1;
  }
  return s_.generation;
}

// A square without wall kind becomes a cleaned wall outside dead-end filling: logged,
// and counted by its neighbours as the plain form would count it at its next filling.
void Engine::SetWall(int32_t i) {
  const bool wasWall = IsWall(grid_[i]);
  grid_[i] = kCleanedWall;
  s_.log.push_back(i);
  if (wasWall || !countersLive_) return;
  uint8_t* counters = s_.counters.data();
  counters[i] = 5;
  for (int32_t q : {i - 1, i + 1, i - w_, i + w_}) {
    if (++counters[q] == 3) s_.pending.push_back(q);
  }
}

void Engine::InitCounters() {
  // Each square's wall neighbours are summed from a flag per square (1: a wall that is
  // not frame), without a branch, a row at a time. (Locals, not members: stores through
  // byte pointers could alias the members.)
  const uint8_t* const grid = grid_;
  const int32_t w = w_;
  const int32_t h = h_;
  const size_t count = count_;
  s_.counters.assign(count, 0);
  s_.wallFlags.resize(count);
  uint8_t* const counters = s_.counters.data();
  uint8_t* const flags = s_.wallFlags.data();
  for (size_t i = 0; i < count; ++i) {
    flags[i] = static_cast<uint8_t>(IsWall(grid[i]) & (grid[i] != kFrame));
  }
  // The squares that read 3 are listed without a branch: every square is written at the
  // list's end, which moves on only past those.
  std::vector<int32_t>& pending = s_.pending;
  if (pending.size() < count) pending.resize(count);
  int32_t* const listed = pending.data();
  size_t n = 0;
  for (int32_t row = 1; row < h - 1; ++row) {
    const int32_t start = row * w + 1;
    const int32_t end = start + w - 2;
    for (int32_t i = start; i < end; ++i) {
      const uint8_t walls =
          static_cast<uint8_t>(flags[i - 1] + flags[i + 1] + flags[i - w] + flags[i + w]);
      counters[i] = IsWall(grid[i]) ? uint8_t{5} : walls;
    }
    for (int32_t i = start; i < end; ++i) {
      listed[n] = i;
      n += counters[i] == 3;
    }
  }
  pending.resize(n);
  countersLive_ = true;
}

// The man in a dead end takes its one open side, left, right, up, down in this order,
// pushing a box when the square beyond it is free (TryStep).
bool Engine::StepOut() {
  for (int32_t d : {-1, 1, -w_, w_}) {
    const int32_t next = man_ + d;
    if (IsWall(grid_[next])) continue;
    if (HasBox(grid_[next])) {
      const int32_t beyond = next + d;
      if ((grid_[beyond] & kWallOrBox) != 0) continue;
      grid_[next] &= static_cast<uint8_t>(~kBox);
      grid_[beyond] |= kBox;
      s_.log.push_back(next);
      s_.log.push_back(beyond);
    }
    man_ = next;
    return true;
  }
  return false;
}

int32_t Engine::FillDeadEnds() {
  if (!countersLive_) {
    InitCounters();
  } else {
    // Each square enters once: its counter only grows and passes 3 once.
    std::sort(s_.pending.begin(), s_.pending.end());
  }
  uint8_t* counters = s_.counters.data();
  int32_t filled = 0;
  s_.pass.swap(s_.pending);
  s_.pending.clear();
  // A pass of the plain form meets, in row-major order, the squares that read 3 when it
  // reaches them. Those are the ones that read 3 at its start (this list) and those that
  // become 3 ahead of it; a square read as 3 but left alone (a target, or the man who
  // cannot step out) stays as it is for good, so it is not visited again.
  while (!s_.pass.empty()) {
    for (auto& list : s_.ahead) list.clear();
    for (auto& list : s_.behind) list.clear();
    MergeRising(s_.pass, s_.ahead[0], s_.ahead[1], [&](int32_t i) {
      if (counters[i] != 3 || (grid_[i] & kTarget) != 0) return;
      if (man_ == i && !StepOut()) return;
      grid_[i] = kCleanedWall;
      s_.log.push_back(i);
      ++filled;
      counters[i] = 5;
      if (++counters[i - 1] == 3) s_.behind[0].push_back(i - 1);
      if (++counters[i - w_] == 3) s_.behind[1].push_back(i - w_);
      if (++counters[i + 1] == 3) s_.ahead[0].push_back(i + 1);
      if (++counters[i + w_] == 3) s_.ahead[1].push_back(i + w_);
    });
    s_.pass.resize(s_.behind[0].size() + s_.behind[1].size());
    std::merge(s_.behind[0].begin(), s_.behind[0].end(), s_.behind[1].begin(),
               s_.behind[1].end(), s_.pass.begin());
  }
  return filled;
}

void Engine::EvaluateBox(int32_t i, int32_t& walled, uint32_t generation) {
  uint8_t* candidate = s_.candidate.data();
  const bool h = IsWall(grid_[i - 1]) || IsWall(grid_[i + 1]);
  const bool v = IsWall(grid_[i - w_]) || IsWall(grid_[i + w_]);
  if (h && v) {
    if (candidate[i] != 0) {
      candidate[i] = 0;
      s_.changed.push_back(i);
    }
    SetWall(i);
    ++walled;
    // The squares after it in this scan read it as wall.
    if (generation != 0) {
      if (s_.stamp[i + 1] != generation) s_.stamp[i + 1] = generation, s_.ahead[0].push_back(i + 1);
      if (s_.stamp[i + w_] != generation) {
        s_.stamp[i + w_] = generation;
        s_.ahead[1].push_back(i + w_);
      }
    }
    return;
  }
  const bool hb = HasBox(grid_[i - 1]) || HasBox(grid_[i + 1]);
  const bool vb = HasBox(grid_[i - w_]) || HasBox(grid_[i + w_]);
  const bool isCandidate = (h && vb) || (v && hb) || (hb && vb);
  if (isCandidate != (candidate[i] != 0)) {
    candidate[i] = isCandidate ? kCandidate : 0;
    s_.changed.push_back(i);
  }
}

// The box scan of one cycle. A box reads only its own square and its four neighbours, so
// one whose five squares did not change since it was last read comes out as it did then:
// not walled (it is still a box) and with the same candidate mark.
void Engine::ScanBoxes(int32_t& walled) {
  s_.changed.clear();
  if (!scanned_) {
    scanned_ = true;
    scanFrom_ = s_.log.size();
    ForEachInterior(w_, h_, [&](int32_t i) {
      if (HasBox(grid_[i])) EvaluateBox(i, walled, 0);
    });
    return;
  }
  const uint32_t generation = NextGeneration();
  s_.dirty.clear();
  const size_t end = s_.log.size();
  for (size_t k = scanFrom_; k < end; ++k) {
    const int32_t x = s_.log[k];
    for (int32_t q : {x - w_, x - 1, x, x + 1, x + w_}) {
      if (s_.stamp[q] == generation) continue;
      s_.stamp[q] = generation;
      s_.dirty.push_back(q);
    }
  }
  scanFrom_ = end;
  std::sort(s_.dirty.begin(), s_.dirty.end());
  for (auto& list : s_.ahead) list.clear();
  MergeRising(s_.dirty, s_.ahead[0], s_.ahead[1], [&](int32_t i) {
    if (!Interior(i)) return;
    if (!HasBox(grid_[i])) {
      if (s_.candidate[i] != 0) {
        s_.candidate[i] = 0;
        s_.changed.push_back(i);
      }
      return;
    }
    EvaluateBox(i, walled, generation);
  });
}

// The frozen set is the largest set of candidates each blocked along its row and along
// its column by a wall or a member; any order of dropping gives it. After a resolution
// all remaining candidates are dropped ones, each for an axis on which it had no wall and
// no member. Such a box can only come back when a wall appears on that axis (it is then
// next to a logged square) or a neighbour on that axis may come back: so the resolution
// takes the candidates next to a change (new ones among them) and, from those, every
// dropped candidate whose axis of dropping leads to one already taken. Every other
// candidate keeps its reason for being dropped, which rests only on candidates dropped
// before it, and stays out of the frozen set.
void Engine::ResolveCandidates(int32_t& walled) {
  const uint32_t generation = NextGeneration();
  uint8_t* candidate = s_.candidate.data();
  std::vector<int32_t>& taken = s_.cluster;
  taken.clear();
  auto take = [&](int32_t q) {
    if (candidate[q] != 0 && s_.stamp[q] != generation) {
      s_.stamp[q] = generation;
      taken.push_back(q);
    }
  };
  for (size_t k = resolveFrom_; k < s_.log.size(); ++k) {
    const int32_t x = s_.log[k];
    for (int32_t q : {x - w_, x - 1, x, x + 1, x + w_}) take(q);
  }
  for (int32_t x : s_.changed) {
    for (int32_t q : {x - w_, x - 1, x, x + 1, x + w_}) take(q);
  }
  resolveFrom_ = s_.log.size();
  for (size_t next = 0; next < taken.size(); ++next) {
    const int32_t p = taken[next];
    for (int32_t q : {p - 1, p + 1}) {
      if (candidate[q] == kDroppedAcross) take(q);
    }
    for (int32_t q : {p - w_, p + w_}) {
      if (candidate[q] == kDroppedAlong) take(q);
    }
  }
  if (taken.empty()) return;

  for (int32_t q : taken) candidate[q] = kHeld;
  s_.work.assign(taken.begin(), taken.end());
  while (!s_.work.empty()) {
    const int32_t q = s_.work.back();
    s_.work.pop_back();
    if (candidate[q] != kHeld) continue;
    const bool h = Blocks(q - 1) || Blocks(q + 1);
    const bool v = Blocks(q - w_) || Blocks(q + w_);
    if (h && v) continue;
    candidate[q] = h ? kDroppedAlong : kDroppedAcross;
    for (int32_t n : {q - 1, q + 1, q - w_, q + w_}) {
      if (candidate[n] == kHeld) s_.work.push_back(n);
    }
  }
  for (int32_t q : taken) {
    if (candidate[q] != kHeld) continue;
    candidate[q] = 0;
    SetWall(q);
    ++walled;
  }
}

bool Engine::CleanBoxes(char option) {
  int32_t extra = FillDeadEnds();
  int32_t walled = 0;
  for (;;) {
    const int32_t before = walled;
    ScanBoxes(walled);
    ResolveCandidates(walled);
    const int32_t e = walled == before ? 0 : FillDeadEnds();
    extra += e;
    if (walled == before || e == 0) break;
  }
  ReportCleaned(state_.currentLevel, grid_, w_, h_, man_, walled, extra, option);
  return walled > 0;
}

// The reach flood of a cleaning round (the man position is not negative): every square
// the man no longer reaches becomes wall.
void Engine::Flood() {
  SmallGridBits unreached;
  if (UnreachedSquares(grid_, w_, h_, man_, unreached)) {
    ForEachSquare(unreached, [&](int32_t i) { SetWall(i); });
    return;
  }
  MarkReachable(state_, grid_, man_);
  const uint8_t* work = state_.workGrid.data();
  ForEachInterior(w_, h_, [&](int32_t i) {
    if ((work[i] & kWallMask) != kReached && !IsWall(grid_[i])) SetWall(i);
  });
}

}  // namespace

int32_t FillDeadEndsFast(WorkState& w, uint8_t* grid, int32_t width, int32_t height,
                         int32_t& man) {
  Engine engine(w, grid, width, height, man);
  return engine.FillDeadEnds();
}

bool CleanBoxesFast(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                    char option) {
  Engine engine(w, grid, width, height, man);
  return engine.CleanBoxes(option);
}

void CleanRoundsFast(WorkState& w, uint8_t* grid, int32_t width, int32_t height, int32_t& man,
                     char cleanedDump) {
  Engine engine(w, grid, width, height, man);
  bool boxWalled = engine.CleanBoxes(cleanedDump);
  while (boxWalled) {
    if (man >= 0) engine.Flood();
    boxWalled = engine.CleanBoxes(cleanedDump);
  }
}

}  // namespace cleaning_detail
