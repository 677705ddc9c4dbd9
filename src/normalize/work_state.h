// The scratch of normalisation: the floods' work grid and position list, and the buffers
// of cleaning and of the orientation choice. One per thread: every normalisation and
// man-position test works in the state of the thread that runs it, so threads that
// normalise at the same time share nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLevel;

// Buffers of the worklist cleaning engine (clean_engine.cpp).
struct EngineScratch {
  std::vector<uint8_t> counters;   // dead-end counters, as the plain form counts them
  std::vector<uint8_t> wallFlags;  // 1 for a wall that is not frame, while counting
  std::vector<uint8_t> candidate;  // candidate marks
  std::vector<uint32_t> stamp;     // "seen in this step" by generation
  uint32_t generation = 0;
  std::vector<int32_t> log;        // every square written, in order
  std::vector<int32_t> pending;    // squares whose counter became 3 between fillings
  std::vector<int32_t> pass;       // dead ends of the current pass, rising
  std::vector<int32_t> ahead[2];   // squares that became 3 ahead of the pass: +1, +width
  std::vector<int32_t> behind[2];  // ... and behind it: -1, -width
  std::vector<int32_t> dirty;      // squares the box scan visits, rising
  std::vector<int32_t> changed;    // squares whose candidate mark changed in the scan
  std::vector<int32_t> cluster;    // candidates being resolved
  std::vector<int32_t> work;       // resolution worklist
};

// Buffers of cropping and the orientation choice (normalize.cpp).
struct OrientationScratch {
  std::vector<uint8_t> copy;        // the grid being cleaned, cropped and turned
  std::vector<uint8_t> transposed;  // candidates 4 to 7
  std::vector<uint8_t> reversed;    // a candidate laid out
  std::vector<uint8_t> columnFree;  // per column: holds a square without wall kind
  std::vector<uint8_t> best;        // signature of the best candidate so far
  std::vector<uint8_t> candidate;   // signature of the candidate under test
};

struct WorkState {
  std::vector<uint8_t> workGrid;      // scratch copy of the current grid
  std::vector<int32_t> positionList;  // flood queue and box candidate list
  int32_t floodTarget = -1;           // a FloodStep next to it stops at once
  int32_t fillDirection = 1;          // +1 or -1
  int32_t gridWidth = 0;
  int32_t cellCount = 0;
  const CLevel* currentLevel = nullptr;
  // The -d/-D/-n/-N text of the level being normalised (cleared when NormalizeLevel
  // starts); the caller takes it from here, since the normaliser never prints.
  std::string dumpText;

  OrientationScratch orientation;
  EngineScratch engine;

  // After a grid of more than this many cells every buffer is given back, so that no
  // buffer only grows; smaller grids leave them for the next level.
  static constexpr int64_t kKeptCells = int64_t{1} << 16;
  void Trim(int64_t cells) {
    if (cells <= kKeptCells) return;
    std::string dump = std::move(dumpText);  // the caller has not taken it yet
    *this = WorkState();
    dumpText = std::move(dump);
  }
};

// The work state of the calling thread.
WorkState& ThreadWorkState();

// Expands the square in the given slot of the position list: true when the flood target
// is its neighbour; otherwise marks its free neighbours (left, right, up, down) 29 in the
// work grid and writes them at the fill index, which advances by the fill direction.
bool FloodStep(WorkState& w, int32_t slot, int32_t& fillIndex);

// Sets the work state for a grid of width x height cells: row stride, cell count, flood
// target -1, a work grid and a position list of one slot per cell (new slots 0), and the
// level named in reports (may be null). Buffers keep their capacity between levels.
void SetUpWorkState(WorkState& w, int32_t width, int32_t height, const CLevel* level);
// The same for the calling thread's work state.
inline void SetUpWorkState(int32_t width, int32_t height, const CLevel* level) {
  SetUpWorkState(ThreadWorkState(), width, height, level);
}

// Releases the work grid (it is empty afterwards; its capacity is kept for the next
// level).
inline void ReleaseWorkGrid(WorkState& w) { w.workGrid.clear(); }
