// The bit boards of small levels: the framed grid as one bitset per property, and the
// reach flood, the dead-end filling, the frozen-box rule and the crop as word operations.
// The boards leave out the frame's top and bottom rows, which only ever hold frame (so a
// 10 by 10 level takes two words, not three): square i of the framed grid, from its
// second row on, is bit i - width; a neighbour is a shift by 1 or by the row width, and
// the rows left out count as wall where a rule asks for a wall. The public functions
// take and give squares of the framed grid. Each
// step follows the plain form of cleaning (cleaning.cpp) rule by rule, in the same order
// where the order matters (the dead-end passes and the box scan are sequential there), so
// the grid, the man, the counts and the reports come out as on the byte grid. Only
// small_board.cpp and problem_boards.cpp include it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "levels/level.h"
#include "normalize/grid_transforms.h"
#include "normalize/board_bits.h"
#include "normalize/cleaning_internal.h"
#include "normalize/signature.h"
#include "normalize/small_board.h"
#include "normalize/work_state.h"

namespace bit_board {

// Cell byte of a cleaned wall (signature.h's kCleanedWall), written for the dumps.
constexpr uint8_t kCleaned = kCleanedWall;

// The cropped grid as masks, by rows (bit j: column j) and by columns (bit j: row j).
struct CropMasks {
  uint64_t rowWalls[64], rowBoxes[64], rowTargets[64];
  uint64_t columnWalls[64], columnBoxes[64], columnTargets[64];
};

// The squares the boards hold for a framed grid of this size: all but its first and
// last rows.
constexpr int64_t BoardSquares(int32_t width, int32_t height) {
  return int64_t{width} * (height - 2);
}

// The grid as boards. `wall` holds every square of wall kind, the frame and the squares
// past the grid included; `cleaned` the interior ones of value kCleanedWall; box and
// target only interior squares without wall kind.
template <int N>
class Board {
 public:
  Board(int32_t width, int32_t height)
      : w_(width), h_(height), count_(static_cast<int32_t>(BoardSquares(width, height))) {}
  // Bytes of the framed grid Write writes.
  static constexpr int kGridBytes = N * 64 + 128;

  // Reads the level's cells; false for a cell the level builder never writes (the frame
  // must be whole and the interior hold only floor, drawn wall, cleaned wall, box and
  // target).
  bool Load(const uint8_t* cells);

  // From the man's square (framed grid; negative: no man, from the square it negates).
  void ReachFlood(int32_t man) { ReachFloodFrom((man < 0 ? -man : man) - w_); }
  void RemoveBoxes() {
    const Bits<N> boxes = box_;
    ForEach(boxes, [&](int32_t i) { SetWall(i); });
  }
  void KeepTargetsOnly() {
    // Every interior square without the target bit becomes a cleaned wall, the others a
    // plain target.
    const Bits<N> walled = AndNot(interior_, target_);
    wall_ = Or(AndNot(wall_, interior_), walled);
    innerWall_ = walled;
    cleaned_ = walled;
    box_ = Bits<N>{};
  }
  // The rounds of box cleaning for check modes 0 and 'i', after the first reach flood.
  void CleanRounds(int32_t& man, char option, const CLevel* level) {
    int32_t at = ToBoard(man);
    bool walled = CleanBoxes(at, option, level);
    while (walled) {
      if (at >= 0) ReachFloodFrom(at);
      walled = CleanBoxes(at, option, level);
    }
    man = ToGrid(at);
  }

  // The problem finder's boards (small_board.h); the board is used up.
  void FindProblems(int32_t man, ProblemBoards& out, bool (*mayWallBox)(const ProblemBoards&));

  int32_t Balance() const { return Count(box_) - Count(target_); }
  // The byte grid the boards stand for (count cells).
  void Write(uint8_t* grid) const;

  // The crop: rows [top, top + rows) and columns [left, left + columns) hold every
  // square without wall kind; their walls, boxes and targets go to masks.
  void Crop(int32_t& top, int32_t& left, int32_t& rows, int32_t& columns, CropMasks& masks) const;

 private:
  template <typename Visit>
  static void ForEach(const Bits<N>& x, Visit visit) {
    for (int32_t k = 0; k < N; ++k) {
      for (uint64_t word = x[k]; word != 0; word &= word - 1) {
        visit(k * 64 + std::countr_zero(word));
      }
    }
  }
  void SetWall(int32_t i) {  // an interior square
    Set(wall_, i);
    Set(innerWall_, i);
    Set(cleaned_, i);
    Clear(box_, i);
    Clear(target_, i);
  }
  // Squares off the boards are the frame's top and bottom rows: wall, no box.
  bool OnBoard(int32_t i) const { return static_cast<uint32_t>(i) < static_cast<uint32_t>(count_); }
  bool IsWall(int32_t i) const { return !OnBoard(i) || Test(wall_, i); }
  bool HasBox(int32_t i) const { return OnBoard(i) && Test(box_, i); }
  // A square of the framed grid on the boards and back; a negative one (no man) stays
  // negative.
  int32_t ToBoard(int32_t square) const { return square >= 0 ? square - w_ : square + w_; }
  int32_t ToGrid(int32_t at) const { return at >= 0 ? at + w_ : at - w_; }
  void ReachFloodFrom(int32_t start);
  // The interior squares without wall kind that have exactly three interior walls
  // around them (the frame counts for nothing).
  Bits<N> ThreeWalls() const;
  bool IsThreeWalls(int32_t i) const {
    if (!OnBoard(i) || !Test(interior_, i) || IsWall(i)) return false;
    auto inner = [&](int32_t j) { return OnBoard(j) && Test(innerWall_, j); };
    const int32_t walls =
        Test(innerWall_, i - 1) + Test(innerWall_, i + 1) + inner(i - w_) + inner(i + w_);
    return walls == 3;
  }
  bool TryStep(int32_t& man, int32_t direction);
  int32_t FillDeadEnds(int32_t& man);
  bool CleanBoxes(int32_t& man, char option, const CLevel* level);

  int32_t w_;
  int32_t h_;
  int32_t count_;
  Bits<N> wall_{};
  Bits<N> innerWall_{};  // wall_ within the interior, kept beside it for the counts
  Bits<N> cleaned_{};
  Bits<N> box_{};
  Bits<N> target_{};
  Bits<N> interior_{};
  Bits<N> edges_{};  // the first and last rows: the frame stands above or below them
};

template <int N>
bool Board<N>::Load(const uint8_t* cells) {
  // The frame's top and bottom rows, left off the boards, must be whole.
  auto whole = [&](const uint8_t* row) {
    uint64_t all = ~uint64_t{0};
    int32_t j = 0;
    for (; j + 8 <= w_; j += 8) {
      uint64_t word;
      std::memcpy(&word, row + j, sizeof word);
      all &= word;
    }
    for (; j < w_; ++j) all &= ~uint64_t{0xFF} | row[j];
    return all == ~uint64_t{0};
  };
  if (!whole(cells) || !whole(cells + static_cast<size_t>((h_ - 1) * w_))) return false;
  cells += w_;
  // Interior: squares 1 to width - 2 of every row, a row's run at a time.
  const uint64_t run = (uint64_t{1} << (w_ - 2)) - 1;
  for (int32_t row = 0; row < h_ - 2; ++row) {
    const int32_t at = row * w_ + 1;
    const int k = at >> 6;
    interior_[k] |= run << (at & 63);
    if ((at & 63) + w_ - 2 > 64) interior_[k + 1] |= run >> (64 - (at & 63));
  }
  const uint64_t row = (uint64_t{1} << w_) - 1;
  const int32_t last = count_ - w_;
  edges_[0] |= row;
  edges_[last >> 6] |= row << (last & 63);
  if ((last & 63) + w_ > 64) edges_[(last >> 6) + 1] |= row >> (64 - (last & 63));
  // The squares past the grid read as frame.
  alignas(16) uint8_t padded[N * 64];
  std::memcpy(padded, cells, static_cast<size_t>(count_));
  std::memset(padded + count_, 0xFF, static_cast<size_t>(N * 64 - count_));
  Bits<N> frame{}, high{}, drawn{};
#if defined(__SSE2__)
  const __m128i kindMask = _mm_set1_epi8(kWallMask);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i one = _mm_set1_epi8(kDrawnWall);
  const __m128i cleanedByte = _mm_set1_epi8(static_cast<char>(kCleaned));
  for (int32_t k = 0; k < N * 4; ++k) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(padded + 16 * k));
    auto put = [&](Bits<N>& board, int mask) {
      board[k >> 2] |= uint64_t{static_cast<uint16_t>(mask)} << (16 * (k & 3));
    };
    put(wall_, ~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, kindMask), zero)));
    put(box_, _mm_movemask_epi8(_mm_slli_epi16(v, 2)));     // bit 5 to the top
    put(target_, _mm_movemask_epi8(_mm_slli_epi16(v, 1)));  // bit 6
    put(high, _mm_movemask_epi8(v));
    put(frame, _mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)));
    put(drawn, _mm_movemask_epi8(_mm_cmpeq_epi8(v, one)));
    put(cleaned_, _mm_movemask_epi8(_mm_cmpeq_epi8(v, cleanedByte)));
  }
#else
  for (int32_t i = 0; i < N * 64; ++i) {
    const uint8_t b = padded[i];
    if ((b & kWallMask) != 0) Set(wall_, i);
    if ((b & kBox) != 0) Set(box_, i);
    if ((b & kTarget) != 0) Set(target_, i);
    if ((b & 0x80) != 0) Set(high, i);
    if (b == 0xFF) Set(frame, i);
    if (b == kDrawnWall) Set(drawn, i);
    if (b == kCleaned) Set(cleaned_, i);
  }
#endif
  uint64_t bad = 0;
  for (int i = 0; i < N; ++i) {
    bad |= frame[i] ^ ~interior_[i];
    bad |= (high[i] | (wall_[i] & ~(drawn[i] | cleaned_[i]))) & interior_[i];
  }
  if (bad != 0) return false;
  box_ = And(box_, interior_);
  target_ = And(target_, interior_);
  cleaned_ = And(cleaned_, interior_);
  innerWall_ = And(wall_, interior_);
  return true;
}

template <int N>
void Board<N>::ReachFloodFrom(int32_t start) {
  Bits<N> free;
  for (int i = 0; i < N; ++i) free[i] = ~wall_[i];
  Bits<N> reach{};
  Set(reach, start);
  // One step of growth a round into the free squares next to the region.
  for (;;) {
    const Bits<N> around =
        Or(Or(Shl(reach, 1), Shr(reach, 1)), Or(Shl(reach, w_), Shr(reach, w_)));
    uint64_t changed = 0;
    for (int i = 0; i < N; ++i) {
      const uint64_t grown = reach[i] | (around[i] & free[i]);
      changed |= grown ^ reach[i];
      reach[i] = grown;
    }
    if (changed == 0) break;
  }
  const Bits<N> unreached = AndNot(free, reach);
  wall_ = Or(wall_, unreached);
  innerWall_ = Or(innerWall_, unreached);
  cleaned_ = Or(cleaned_, unreached);
  box_ = AndNot(box_, unreached);
  target_ = AndNot(target_, unreached);
}

template <int N>
Bits<N> Board<N>::ThreeWalls() const {
  const Bits<N> a = Shl(innerWall_, 1), b = Shr(innerWall_, 1);
  const Bits<N> c = Shl(innerWall_, w_), d = Shr(innerWall_, w_);
  Bits<N> three;
  for (int i = 0; i < N; ++i) {
    // Exactly three of four: one pair both set, the other pair one of two.
    const uint64_t three_ = ((a[i] & b[i]) & (c[i] ^ d[i])) | ((c[i] & d[i]) & (a[i] ^ b[i]));
    three[i] = three_ & interior_[i] & ~wall_[i];
  }
  return three;
}

template <int N>
bool Board<N>::TryStep(int32_t& man, int32_t direction) {
  const int32_t next = man + direction;
  if (IsWall(next)) return false;
  if (HasBox(next)) {
    const int32_t beyond = next + direction;
    if (IsWall(beyond) || HasBox(beyond)) return false;
    Clear(box_, next);
    Set(box_, beyond);
  }
  man = next;
  return true;
}

// Passes in row-major order over the squares with three interior walls, each pass
// reading the grid as it changes: a square that becomes a dead end ahead of the pass is
// met in it, one behind it asks for another pass.
template <int N>
int32_t Board<N>::FillDeadEnds(int32_t& man) {
  int32_t filled = 0;
  int32_t at = -1;
  bool repeat = false;
  Bits<N> ends = AndNot(ThreeWalls(), target_);
  for (;;) {
    const int32_t i = LowestAbove(ends, at);
    if (i < 0) {
      if (!repeat) break;
      repeat = false;
      at = -1;
      continue;
    }
    at = i;
    if (man == i) {
      // He must leave by the one open side before it closes.
      if (!TryStep(man, -1) && !TryStep(man, 1) && !TryStep(man, -w_) && !TryStep(man, w_)) {
        continue;
      }
    }
    SetWall(i);
    ++filled;
    if (IsThreeWalls(i - 1) || IsThreeWalls(i - w_)) repeat = true;
    ends = AndNot(ThreeWalls(), target_);
  }
  return filled;
}

template <int N>
bool Board<N>::CleanBoxes(int32_t& man, char option, const CLevel* level) {
  int32_t extra = FillDeadEnds(man);
  int32_t walled = 0;
  for (;;) {
    const int32_t before = walled;
    // The scan in row-major order: a box walled in a corner is a wall for the boxes
    // after it.
    Bits<N> candidates{};
    const Bits<N> boxes = box_;
    // The first box the scan walls stands in a corner of the walls as they are; without
    // one, the scan walls none and its candidates come out of word operations at once.
    const Bits<N> wallAcross = Or(Shl(wall_, 1), Shr(wall_, 1));
    const Bits<N> wallAlong = Or(Or(Shl(wall_, w_), Shr(wall_, w_)), edges_);
    if (!Any(And(boxes, And(wallAcross, wallAlong)))) {
      const Bits<N> boxAcross = Or(Shl(boxes, 1), Shr(boxes, 1));
      const Bits<N> boxAlong = Or(Shl(boxes, w_), Shr(boxes, w_));
      candidates = And(boxes, Or(Or(And(wallAcross, boxAlong), And(wallAlong, boxAcross)),
                                 And(boxAcross, boxAlong)));
    } else {
      ForEach(boxes, [&](int32_t i) {
        const bool h = IsWall(i - 1) || IsWall(i + 1);
        const bool v = IsWall(i - w_) || IsWall(i + w_);
        if (h && v) {
          SetWall(i);
          ++walled;
          return;
        }
        const bool hb = HasBox(i - 1) || HasBox(i + 1);
        const bool vb = HasBox(i - w_) || HasBox(i + w_);
        if ((h && vb) || (v && hb) || (hb && vb)) Set(candidates, i);
      });
    }
    // The frozen set: the largest set of candidates each held along its row and its
    // column by a wall or another member.
    if (Any(candidates)) {
      Bits<N> frozen = candidates;
      for (;;) {
        const Bits<N> block = Or(wall_, frozen);
        const Bits<N> across = Or(Shl(block, 1), Shr(block, 1));
        const Bits<N> along = Or(Or(Shl(block, w_), Shr(block, w_)), edges_);
        const Bits<N> kept = And(frozen, And(across, along));
        if (kept == frozen) break;
        frozen = kept;
      }
      walled += Count(frozen);
      ForEach(frozen, [&](int32_t i) { SetWall(i); });
    }
    const int32_t e = walled == before ? 0 : FillDeadEnds(man);
    extra += e;
    if (walled == before || e == 0) break;
  }
  // The byte grid is written only when the report asks for it.
  if (option != 0 && level != nullptr && walled + extra != 0) {
    uint8_t grid[kGridBytes];
    Write(grid);
    cleaning_detail::ReportCleaned(level, grid, w_, h_, ToGrid(man), walled, extra, option);
  }
  return walled > 0;
}

template <int N>
void Board<N>::Write(uint8_t* grid) const {
  std::memset(grid, kFrame, static_cast<size_t>(w_));
  std::memset(grid + w_ + count_, kFrame, static_cast<size_t>(w_));
  for (int32_t i = 0; i < count_; ++i) {
    uint8_t b = 0;
    if (!Test(interior_, i)) {
      b = kFrame;
    } else if (Test(cleaned_, i)) {
      b = kCleaned;
    } else if (IsWall(i)) {
      b = kDrawnWall;
    } else {
      b = static_cast<uint8_t>((HasBox(i) ? kBox : 0) | (Test(target_, i) ? kTarget : 0));
    }
    grid[w_ + i] = b;
  }
}

template <int N>
void Board<N>::Crop(int32_t& top, int32_t& left, int32_t& rows, int32_t& columns,
                    CropMasks& masks) const {
  const Bits<N> open = AndNot(interior_, wall_);
  const int32_t last = Highest(open);
  if (last < 0) {
    top = left = rows = columns = 0;
    return;
  }
  const int32_t first = LowestAbove(open, -1);
  const int32_t firstRow = first / w_;
  const int32_t bottom = last / w_;
  uint64_t used = 0;
  for (int32_t row = firstRow; row <= bottom; ++row) used |= Extract(open, row * w_, w_);
  left = std::countr_zero(used);
  columns = 64 - std::countl_zero(used) - left;
  rows = bottom - firstRow + 1;
  top = firstRow + 1;  // in the framed grid
  if (rows <= 8 && columns <= 8) {
    // A crop of at most 8 by 8 squares (every Boxoban level's) fits one word a kind:
    // row r in byte r, turned into column c in byte c by one bit-matrix transpose.
    uint64_t walls = 0, boxes = 0, targets = 0;
    for (int32_t row = 0; row < rows; ++row) {
      const int32_t at = (firstRow + row) * w_ + left;
      masks.rowWalls[row] = Extract(wall_, at, columns);
      masks.rowBoxes[row] = Extract(box_, at, columns);
      masks.rowTargets[row] = Extract(target_, at, columns);
      walls |= masks.rowWalls[row] << (8 * row);
      boxes |= masks.rowBoxes[row] << (8 * row);
      targets |= masks.rowTargets[row] << (8 * row);
    }
    walls = Transpose8(walls);
    boxes = Transpose8(boxes);
    targets = Transpose8(targets);
    for (int32_t column = 0; column < columns; ++column) {
      masks.columnWalls[column] = (walls >> (8 * column)) & 0xFF;
      masks.columnBoxes[column] = (boxes >> (8 * column)) & 0xFF;
      masks.columnTargets[column] = (targets >> (8 * column)) & 0xFF;
    }
    return;
  }
  std::memset(masks.columnWalls, 0, sizeof(uint64_t) * static_cast<size_t>(columns));
  std::memset(masks.columnBoxes, 0, sizeof(uint64_t) * static_cast<size_t>(columns));
  std::memset(masks.columnTargets, 0, sizeof(uint64_t) * static_cast<size_t>(columns));
  for (int32_t row = 0; row < rows; ++row) {
    const int32_t at = (firstRow + row) * w_ + left;
    const uint64_t walls = Extract(wall_, at, columns);
    const uint64_t boxes = Extract(box_, at, columns);
    const uint64_t targets = Extract(target_, at, columns);
    masks.rowWalls[row] = walls;
    masks.rowBoxes[row] = boxes;
    masks.rowTargets[row] = targets;
    const uint64_t bit = uint64_t{1} << row;
    for (uint64_t m = walls; m != 0; m &= m - 1) masks.columnWalls[std::countr_zero(m)] |= bit;
    for (uint64_t m = boxes; m != 0; m &= m - 1) masks.columnBoxes[std::countr_zero(m)] |= bit;
    for (uint64_t m = targets; m != 0; m &= m - 1) masks.columnTargets[std::countr_zero(m)] |= bit;
  }
}

}  // namespace bit_board
