#include "normalize/normalize.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "levels/level.h"
#include "normalize/cleaning.h"
#include "normalize/cleaning_internal.h"
#include "normalize/grid_transforms.h"
#include "normalize/signature.h"
#include "normalize/small_board.h"
#include "normalize/variant_form.h"
#include "normalize/work_state.h"

namespace {

inline bool IsWall(uint8_t b) { return (b & kWallMask) != 0; }

using Scratch = OrientationScratch;

// The smallest of the eight orientations (smallest signature first, then smallest man
// position; on a full tie the earlier candidate stays) among candidates of one known
// length, without packing every candidate whole: the first is packed, each later one
// only until its first byte larger than the best's.
class PrunedChooser {
 public:
  PrunedChooser(int64_t cells, Scratch& s) : cells_(cells), s_(s) {
    const size_t bytes = static_cast<size_t>(PackBufferSize(cells));
    s_.best.resize(bytes);
    s_.candidate.resize(bytes);
  }

  void Consider(const uint8_t* symbols, int32_t code, int64_t manPosition) {
    if (code_ < 0) {
      length_ = PackSymbolsInto(symbols, cells_, s_.best.data());
      man_ = manPosition;
      code_ = code;
      return;
    }
    int order = 0;
    const int32_t packed = PackSymbolsAgainst(symbols, cells_, s_.best.data(), length_, true,
                                              s_.candidate.data(), &order);
    if (packed < 0) return;
    if (order < 0 || (order == 0 && manPosition < man_)) {
      std::swap(s_.best, s_.candidate);
      man_ = manPosition;
      code_ = code;
    }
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

// The orientation of the cropped o x n grid of symbols (man at row lt, column lr): each
// candidate is laid out whole in its own buffer by copying rows, which is cheaper than
// turning one grid in place; the transpose is made once, when first needed.
OrientationChoice ChoosePruned(uint8_t* copy, int32_t o, int32_t n, int64_t lr, int64_t lt,
                               OrientationScratch& s) {
  const int64_t cells = int64_t{o} * n;
  const int64_t lo = o, ln = n;
  const size_t bytes = static_cast<size_t>(cells);
  s.transposed.resize(bytes);
  s.reversed.resize(bytes);
  uint8_t* turned = s.transposed.data();
  uint8_t* view = s.reversed.data();
  bool transposed = false;
  auto transpose = [&] {
    if (!transposed) Transpose(copy, o, n, turned);
    transposed = true;
    return turned;
  };
  // Rows of a grid of the given width copied into view: in reverse order (flip), each
  // reversed (mirror), or both (the whole grid reversed).
  auto layOut = [&](const uint8_t* grid, int32_t width, int32_t height, bool flip, bool mirror) {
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
  // A candidate's length follows from its runs without packing it; a candidate and its
  // reverse share it. Only the candidates of the shortest length can win, and only
  // they are laid out and packed, in the fixed order. The rows of the transposed grid
  // are the columns of the cropped one.
  int32_t length0 = 0, length1 = 0, length4 = 0, length5 = 0;
  PackedLengths(copy, n, o, 1, o, &length0, &length1);  // 0 and 3; 1 and 2
  PackedLengths(copy, o, n, o, 1, &length4, &length5);  // 4 and 7; 5 and 6
  const int32_t shortest = std::min({length0, length1, length4, length5});
  PrunedChooser chooser(cells, s);
  auto consider = [&](int32_t candidateCode, int64_t man, int32_t length, auto make) {
    if (length == shortest) chooser.Consider(make(), candidateCode, man);
  };
  consider(0, lt * lo + lr, length0, [&] { return copy; });
  consider(7, ln * (lo - lr) - lt - 1, length4,
           [&] { return layOut(transpose(), n, o, true, true); });
  consider(6, ln * (lr + 1) - lt - 1, length5,
           [&] { return layOut(transpose(), n, o, false, true); });
  consider(4, lr * ln + lt, length4, transpose);
  consider(5, (lo - lr - 1) * ln + lt, length5,
           [&] { return layOut(transpose(), n, o, true, false); });
  consider(1, (ln - lt - 1) * lo + lr, length1, [&] { return layOut(copy, o, n, true, false); });
  consider(3, (ln - lt) * lo - lr - 1, length0, [&] { return layOut(copy, o, n, true, true); });
  consider(2, (lt + 1) * lo - lr - 1, length1, [&] { return layOut(copy, o, n, false, true); });
  return {chooser.code(), chooser.length(), chooser.signature()};
}

}  // namespace

// Fills the form with the chosen orientation: the turned size, the man carried into it,
// the crop and a copy of the signature; shared by the byte grid and the bit boards.
void StoreNormalForm(CanonicalForm& form, bool withMan, int32_t code, int32_t o, int32_t n,
                     int64_t lt, int64_t lr, int32_t left, int32_t top, const uint8_t* signature,
                     int32_t signatureLength, int64_t cells) {
  int64_t manRow = lt;
  int64_t manColumn = lr;
  FormKey& key = form.key;
  key.width = o;
  key.height = n;
  if (code >= 4) {
    key.width = n;
    key.height = o;
    std::swap(manRow, manColumn);
  }
  if ((code & 1) != 0) manRow = key.height - 1 - manRow;
  if ((code & 2) != 0) manColumn = key.width - 1 - manColumn;
  key.man = withMan ? static_cast<int32_t>(manRow * key.width + manColumn) : -1;
  key.length = signatureLength;
  form.orientation = code;
  form.cropLeft = left;
  form.cropTop = top;
  form.signature =
      std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(SignatureCapacity(cells)));
  std::memcpy(form.signature.get(), signature, static_cast<size_t>(signatureLength));
  key.signature = form.signature.get();
}

CanonicalForm StripAndNormalize(CLevel& level, const FormModes& modes, ManChoice man,
                                VariantFormOut* variant) {
  if (modes.strip != StripMode::kNone) {
    const uint8_t clear =
        modes.strip == StripMode::kBoxes ? kBox : static_cast<uint8_t>(kBox | kTarget);
    for (int32_t r = 1; r < level.height - 1; ++r) {
      uint8_t* row = level.cells.data() + static_cast<size_t>(r) * level.width;
      for (int32_t c = 1; c < level.width - 1; ++c) row[c] &= static_cast<uint8_t>(~clear);
    }
  }
  return NormalizeLevel(level, man, static_cast<char>(modes.check),
                        static_cast<char>(modes.cleanedDump),
                        static_cast<char>(modes.normalizedDump), Method::kFast, variant);
}

CanonicalForm NormalizeLevel(const CLevel& level, ManChoice manChoice, char checkMode,
                             char cleanedDump, char normalizedDump, Method method,
                             VariantFormOut* variant) {
  if (variant != nullptr) variant->made = false;
  if (method == Method::kFast) {
    CanonicalForm form;
    if (NormalizeSmallLevel(level, manChoice, checkMode, cleanedDump, normalizedDump, form,
                            variant)) {
      return form;
    }
  }
  static constexpr GridMethod kWorklists{cleaning_detail::CleanByCheckMode, ChoosePruned};
  return NormalizeOnGrid(level, manChoice, checkMode, cleanedDump, normalizedDump, kWorklists);
}

CanonicalForm NormalizeOnGrid(const CLevel& level, ManChoice manChoice, char checkMode,
                              char cleanedDump, char normalizedDump, const GridMethod& method) {
  CanonicalForm form;
  ThreadWorkState().dumpText.clear();
  const int32_t width = level.width;
  const int32_t height = level.height;
  const int64_t count = int64_t{width} * height;
  if (width < 1 || height < 1 || static_cast<int64_t>(level.cells.size()) < count) {
    // Not a grid of the builder; give it an empty form rather than read past it.
    form.signature = std::make_unique<uint8_t[]>(static_cast<size_t>(SignatureCapacity(0)));
    form.key.signature = form.signature.get();
    return form;
  }

  WorkState& w = ThreadWorkState();
  Scratch& s = w.orientation;
  SetUpWorkState(w, width, height, &level);
  s.copy.assign(level.cells.begin(), level.cells.begin() + count);
  uint8_t* copy = s.copy.data();
  const int32_t start = StartSquare(level.manPos, manChoice);
  int32_t man = start;

  // Clean by check mode; the normalised dump shows the cleaned grid before cropping.
  method.clean(w, copy, width, height, man, checkMode, cleanedDump);
  if (checkMode == 'E') {
    DumpNormalized(w.dumpText, level, copy, man, normalizedDump);
  } else if (checkMode != 'T') {
    form.manMoved = man != start;
    int32_t balance = 0;
    for (int64_t i = 0; i < count; ++i) {
      balance += ((copy[i] & kBox) != 0) - ((copy[i] & kTarget) != 0);
    }
    form.boxBalance = balance;
    if (checkMode == 'i') cleaning_detail::RemoveInternalWalls(w, copy, width, height);
    DumpNormalized(w.dumpText, level, copy, man, normalizedDump);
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

  // Choose the orientation among the eight candidates. The cells are turned into their
  // symbols once; the transforms only move them.
  const int64_t cells = int64_t{o} * n;
  CellsToSymbols(copy, cells);
  const OrientationChoice choice = method.choose(copy, o, n, r, t, s);

  // Store the results.
  StoreNormalForm(form, start >= 0, choice.code, o, n, t, r, left, top, choice.signature,
                  choice.length, cells);

  ReleaseWorkGrid(w);
  w.Trim(count);
  return form;
}
