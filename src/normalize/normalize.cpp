#include "normalize/normalize.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "levels/level.h"
#include "normalize/cleaning.h"
#include "normalize/signature.h"
#include "normalize/work_state.h"

namespace {

// Grids above this many cells give their scratch memory back after the call; smaller
// ones keep it for the next level, so a run of ordinary levels allocates nothing but
// their signatures.
constexpr int64_t kKeepScratchCells = int64_t{1} << 20;

inline bool IsWall(uint8_t b) { return (b & kWallMask) != 0; }

struct Scratch {
  std::vector<uint8_t> copy;        // the grid being cleaned, cropped and turned
  std::vector<uint8_t> transposed;  // candidates 2 to 5
  std::vector<uint8_t> reversed;    // the cropped grid read backwards
  std::vector<uint8_t> transposedReversed;
  std::vector<uint8_t> columnFree;  // per column: holds a square without wall kind
  std::vector<uint8_t> best;        // signature of the best candidate so far
  std::vector<uint8_t> candidate;   // signature of the candidate under test
};

Scratch& GetScratch() {
  static Scratch scratch;
  return scratch;
}

void ReleaseScratch(Scratch& s) {
  s = Scratch();
  workState.workGrid.shrink_to_fit();
  workState.positionList.clear();
  workState.positionList.shrink_to_fit();
  ReleaseCleaningScratch();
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

// The same choice as OrientationChooser without packing every candidate whole. A
// candidate and its reverse have the same runs and so the same length: 7 and 4, 6 and 5,
// 0 and 3, 1 and 2, the first of each pair coming first. A candidate stops packing as
// soon as it is longer than the best; one whose length is known equal to the best's stops
// at its first larger byte, and one known longer is not packed at all.
class PrunedChooser {
 public:
  PrunedChooser(int64_t cells, Scratch& s) : cells_(cells), s_(s) {
    const size_t bytes = static_cast<size_t>(PackBufferSize(cells));
    s_.best.resize(bytes);
    s_.candidate.resize(bytes);
  }

  // Whether a candidate of the given length (-1: not known) can still win.
  bool MayWin(int32_t length) const { return code_ < 0 || length <= length_; }

  // length: the candidate's length when known (from its reverse), else -1. Returns the
  // candidate's length, or kLonger when it is only known to be longer than the best.
  static constexpr int32_t kLonger = INT32_MAX;
  int32_t Consider(const uint8_t* symbols, int32_t code, int64_t manPosition, int32_t length) {
    if (code_ < 0) {
      length_ = PackSymbolsInto(symbols, cells_, s_.best.data());
      man_ = manPosition;
      code_ = code;
      return length_;
    }
    if (length > length_) return length;
    int order = 0;
    const int32_t packed = PackSymbolsAgainst(symbols, cells_, s_.best.data(), length_,
                                              length == length_, s_.candidate.data(), &order);
    if (packed < 0) return length >= 0 ? length : kLonger;
    if (packed < length_ || order < 0 || (order == 0 && manPosition < man_)) {
      std::swap(s_.best, s_.candidate);
      length_ = packed;
      man_ = manPosition;
      code_ = code;
    }
    return packed;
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

}  // namespace

bool NormalizeLevel(CLevel& level, char checkMode, char cleanedDump, char normalizedDump,
                    Method method) {
  workState.dumpText.clear();
  const int32_t width = level.width;
  const int32_t height = level.height;
  const int64_t count = int64_t{width} * height;
  if (width < 1 || height < 1 || static_cast<int64_t>(level.cells.size()) < count) {
    // Not a grid of the builder; give it an empty form rather than read past it.
    level.normWidth = level.normHeight = 0;
    level.normMan = -1;
    level.signatureLength = 0;
    level.orientation = 0;
    level.cropLeft = level.cropTop = 0;
    level.signature = std::make_unique<uint8_t[]>(static_cast<size_t>(SignatureCapacity(0)));
    return false;
  }

  Scratch& s = GetScratch();
  SetUpWorkState(width, height, &level);
  s.copy.assign(level.cells.begin(), level.cells.begin() + count);
  uint8_t* copy = s.copy.data();
  int32_t man = level.manPos;
  bool manMoved = false;

  // Clean by check mode; the normalised dump shows the cleaned grid before cropping.
  CleanByCheckMode(copy, width, height, man, checkMode, cleanedDump, method);
  if (checkMode == 'E') {
    DumpNormalized(workState.dumpText, level, copy, man, normalizedDump);
  } else if (checkMode != 'T') {
    manMoved = man != level.manPos;
    int32_t balance = 0;
    for (int64_t i = 0; i < count; ++i) {
      balance += ((copy[i] & kBox) != 0) - ((copy[i] & kTarget) != 0);
    }
    level.boxTargetBalance += balance;
    if (checkMode == 'i') RemoveInternalWalls(copy, width, height);
    DumpNormalized(workState.dumpText, level, copy, man, normalizedDump);
  }

  // Crop to the smallest rectangle holding every square without wall kind.
  const int32_t a = man < 0 ? -man : man;
  int32_t r = a % width;  // the man's column and row in the cropped grid
  int32_t t = a / width;
  int32_t o = width;  // cropped width and height
  int32_t n = height;

  int64_t last = count - 1;
  while (last >= 0 && IsWall(copy[last])) --last;
  n = last < 0 ? 0 : static_cast<int32_t>(last / width) + 1;

  const int64_t kept = int64_t{n} * width;
  int64_t first = 0;
  while (first < kept && IsWall(copy[first])) ++first;
  const int32_t top = first < kept ? static_cast<int32_t>(first / width) : 0;
  if (top > 0) {
    std::memmove(copy, copy + int64_t{top} * width,
                 static_cast<size_t>((n - top) * int64_t{width}));
    n -= top;
    t -= top;
  }

  s.columnFree.assign(static_cast<size_t>(width), 0);
  uint8_t* columnFree = s.columnFree.data();
  for (int32_t row = 0; row < n; ++row) {
    const uint8_t* line = copy + int64_t{row} * width;
    for (int32_t column = 0; column < width; ++column) columnFree[column] |= !IsWall(line[column]);
  }
  int32_t right = o;
  while (right > 0 && !columnFree[right - 1]) --right;
  int32_t left = 0;
  while (left < right && !columnFree[left]) ++left;
  if (left > 0 || right < o) {
    const int32_t keptWidth = right - left;
    for (int32_t row = 0; row < n; ++row) {
      std::memmove(copy + int64_t{row} * keptWidth, copy + int64_t{row} * width + left,
                   static_cast<size_t>(keptWidth));
    }
    o = keptWidth;
    r -= left;
  }

  // Choose the orientation among the eight candidates, in their fixed order. The cells
  // are turned into their symbols once; the transforms only move them.
  const int64_t cells = int64_t{o} * n;
  CellsToSymbols(copy, cells);
  const int64_t lo = o, ln = n, lr = r, lt = t;
  int32_t code = 0;
  int32_t signatureLength = 0;
  const uint8_t* signature = nullptr;
  if (method == Method::kPlain) {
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
    code = chooser.code();
    signatureLength = chooser.length();
    signature = chooser.signature();
  } else {
    // Each candidate is laid out whole in its own buffer by copying rows, which is cheaper
    // than turning one grid in place; the transpose is made once.
    const size_t bytes = static_cast<size_t>(cells);
    s.transposed.resize(bytes);
    s.reversed.resize(bytes);
    uint8_t* turned = s.transposed.data();
    uint8_t* view = s.reversed.data();
    Transpose(copy, o, n, turned);
    // Rows of a grid of the given width copied into view: in reverse order (flip), each
    // reversed (mirror), or both (the whole grid reversed).
    auto layOut = [&](const uint8_t* grid, int32_t width, int32_t height, bool flip,
                      bool mirror) {
      for (int32_t row = 0; row < height; ++row) {
        const uint8_t* from = grid + int64_t{flip ? height - 1 - row : row} * width;
        uint8_t* to = view + int64_t{row} * width;
        if (mirror) {
          std::reverse_copy(from, from + width, to);
        } else {
          std::memcpy(to, from, static_cast<size_t>(width));
        }
      }
      return view;
    };
    PrunedChooser chooser(cells, s);
    // Considers a candidate laid out by make() unless its known length already loses.
    auto consider = [&](int32_t candidateCode, int64_t man, int32_t length, auto make) {
      return chooser.MayWin(length) ? chooser.Consider(make(), candidateCode, man, length)
                                    : length;
    };
    const int32_t length0 = chooser.Consider(copy, 0, lt * lo + lr, -1);
    const int32_t length7 = consider(7, ln * (lo - lr) - lt - 1, -1,
                                     [&] { return layOut(turned, n, o, true, true); });
    const int32_t length6 = consider(6, ln * (lr + 1) - lt - 1, -1,
                                     [&] { return layOut(turned, n, o, false, true); });
    consider(4, lr * ln + lt, length7, [&] { return turned; });
    consider(5, (lo - lr - 1) * ln + lt, length6,
             [&] { return layOut(turned, n, o, true, false); });
    const int32_t length1 = consider(1, (ln - lt - 1) * lo + lr, -1,
                                     [&] { return layOut(copy, o, n, true, false); });
    consider(3, (ln - lt) * lo - lr - 1, length0, [&] { return layOut(copy, o, n, true, true); });
    consider(2, (lt + 1) * lo - lr - 1, length1, [&] { return layOut(copy, o, n, false, true); });
    code = chooser.code();
    signatureLength = chooser.length();
    signature = chooser.signature();
  }

  // Store the results.
  int64_t manRow = lt;
  int64_t manColumn = lr;
  level.normWidth = o;
  level.normHeight = n;
  if (code >= 4) {
    level.normWidth = n;
    level.normHeight = o;
    std::swap(manRow, manColumn);
  }
  if ((code & 1) != 0) manRow = level.normHeight - 1 - manRow;
  if ((code & 2) != 0) manColumn = level.normWidth - 1 - manColumn;
  level.normMan =
      level.manPos < 0 ? -1 : static_cast<int32_t>(manRow * level.normWidth + manColumn);
  level.signatureLength = signatureLength;
  level.orientation = code;
  level.cropLeft = left;
  level.cropTop = top;
  level.signature =
      std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(SignatureCapacity(cells)));
  std::memcpy(level.signature.get(), signature, static_cast<size_t>(signatureLength));

  ReleaseWorkGrid();
  if (count > kKeepScratchCells) ReleaseScratch(s);
  return manMoved;
}
