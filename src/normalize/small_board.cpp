// Normalisation of small levels on bit boards (bit_board.h): the cleaning, the crop and
// the choice among the eight orientations, packing the masks of the crop directly.
#include "normalize/small_board.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "levels/level.h"
#include "normalize/bit_board.h"
#include "normalize/crop_orientation.h"
#include "normalize/grid_transforms.h"
#include "normalize/normalize.h"
#include "normalize/signature.h"
#include "normalize/variant_form.h"
#include "normalize/work_state.h"

namespace bit_board {
namespace {

// The packing buffers, for the largest crop.
constexpr int64_t kMaxCells = kSmallBoardCells;
// The sum PackBufferSize makes, as a constant so that the buffer can be a local array. The 8 extra
// bytes are needed because the packers store eight bytes at a time, past the signature's end.
constexpr int64_t kPackBytes = (3 * kMaxCells + 7) / 8 + 8;

template <int N>
bool NormalizeOnBoard(const CLevel& level, int32_t start, char checkMode, char cleanedDump,
                      char normalizedDump, CanonicalForm& form, VariantFormOut* variant) {
  const int32_t width = level.width;
  const int32_t height = level.height;
  Board<N> board(width, height);
  if (!board.Load(level.cells.data())) return false;

  std::string& dump = ThreadWorkState().dumpText;
  dump.clear();
  int32_t man = start;
  board.ReachFlood(man);
  auto dumpNormalized = [&] {
    if (man < 0 || normalizedDump == 0) return;
    uint8_t grid[Board<N>::kGridBytes];
    board.Write(grid);
    DumpNormalized(dump, level, grid, man, normalizedDump);
  };
  if (checkMode == 'E') {
    board.RemoveBoxes();
    dumpNormalized();
  } else if (checkMode == 'T') {
    board.KeepTargetsOnly();
  } else {
    board.CleanRounds(man, cleanedDump, &level);
    form.manMoved = man != start;
    form.boxBalance = board.Balance();
    dumpNormalized();
  }

  // Crop, then choose among the eight orientations as the byte grid path does.
  CropMasks masks;
  int32_t top = 0, left = 0, n = 0, o = 0;
  board.Crop(top, left, n, o, masks);
  const int32_t a = man < 0 ? -man : man;
  const int64_t lo = o, ln = n, lr = a % width - left, lt = a / width - top;
  const int64_t cells = int64_t{o} * n;
  const MaskGrid rows{masks.rowWalls, masks.rowBoxes, masks.rowTargets, n, o};
  const MaskGrid columns{masks.columnWalls, masks.columnBoxes, masks.columnTargets, o, n};
  if (variant != nullptr && variant->form != nullptr) {
    // The crop as it stands is the variant form: walls, else boxes and targets (bit c of
    // a row's masks is the crop's column c); no man under -T.
    // Eight squares at a time: each mask's byte spread to a byte a square (walls have
    // no box or target on them), written whole into room past the row's end.
    VariantForm& v = *variant->form;
    v.grid.width = o;
    v.grid.height = n;
    v.grid.cells.resize(static_cast<size_t>(cells) + 8);
    uint8_t* cell = v.grid.cells.data();
    auto spread = [](uint64_t byte) {
      const uint64_t bits = (byte * 0x0101010101010101ULL) & 0x8040201008040201ULL;
      return ((bits + 0x7F7F7F7F7F7F7F7FULL) >> 7) & 0x0101010101010101ULL;
    };
    for (int32_t row = 0; row < n; ++row) {
      for (int32_t column = 0; column < o; column += 8) {
        const uint64_t squares = spread(masks.rowWalls[row] >> column & 0xFF) * kVariantWall |
                                 spread(masks.rowBoxes[row] >> column & 0xFF) * kVariantBox |
                                 spread(masks.rowTargets[row] >> column & 0xFF) * kVariantTarget;
        std::memcpy(cell + int64_t{row} * o + column, &squares, sizeof squares);
      }
    }
    v.grid.cells.resize(static_cast<size_t>(cells));
    v.grid.man = start < 0 || checkMode == 'T' || cells == 0 ? -1 : static_cast<int32_t>(lt * lo + lr);
    v.cropLeft = left;
    v.cropTop = top;
    variant->made = true;
    if (variant->formOnly) return true;
  }
  // The man's position in each orientation, by its code.
  const int64_t men[8] = {
      lt * lo + lr, (ln - lt - 1) * lo + lr, (lt + 1) * lo - lr - 1, (ln - lt) * lo - lr - 1,
      lr * ln + lt, (lo - lr - 1) * ln + lt, ln * (lr + 1) - lt - 1, ln * (lo - lr) - lt - 1};
  uint8_t best[kPackBytes];
  int32_t length = 0;
  int32_t code = 0;
  switch ((cells + 63) / 64) {
    case 0:
      // Nothing to pack: every orientation gives the empty signature; the man decides.
      for (const int32_t c : {7, 6, 4, 5, 1, 3, 2}) {
        if (men[c] < men[code]) code = c;
      }
      break;
    case 1: code = ChooseOrientation<1>(rows, columns, men, best, &length); break;
    case 2: code = ChooseOrientation<2>(rows, columns, men, best, &length); break;
    case 3: code = ChooseOrientation<3>(rows, columns, men, best, &length); break;
    case 4: code = ChooseOrientation<4>(rows, columns, men, best, &length); break;
    case 5: code = ChooseOrientation<5>(rows, columns, men, best, &length); break;
    case 6: code = ChooseOrientation<6>(rows, columns, men, best, &length); break;
    case 7: code = ChooseOrientation<7>(rows, columns, men, best, &length); break;
    default: code = ChooseOrientation<8>(rows, columns, men, best, &length); break;
  }

  StoreNormalForm(form, start >= 0, code, o, n, lt, lr, left, top, best, length, cells);
  return true;
}

}  // namespace
}  // namespace bit_board

bool NormalizeSmallLevel(const CLevel& level, ManChoice manChoice, char checkMode,
                         char cleanedDump, char normalizedDump, CanonicalForm& form,
                         VariantFormOut* variant) {
  if (checkMode == 'i') return false;
  const int32_t width = level.width;
  const int32_t height = level.height;
  if (width < 3 || height < 3 || width >= 64 || height >= 64) return false;
  const int64_t count = int64_t{width} * height;
  if (count > kSmallBoardCells || static_cast<int64_t>(level.cells.size()) < count) return false;
  const int32_t start = StartSquare(level.manPos, manChoice);
  const int64_t man = start < 0 ? -int64_t{start} : start;
  if (man >= count) return false;
  switch ((bit_board::BoardSquares(width, height) + 63) / 64) {
    case 1: return bit_board::NormalizeOnBoard<1>(level, start, checkMode, cleanedDump, normalizedDump, form, variant);
    case 2: return bit_board::NormalizeOnBoard<2>(level, start, checkMode, cleanedDump, normalizedDump, form, variant);
    case 3: return bit_board::NormalizeOnBoard<3>(level, start, checkMode, cleanedDump, normalizedDump, form, variant);
    case 4: return bit_board::NormalizeOnBoard<4>(level, start, checkMode, cleanedDump, normalizedDump, form, variant);
    case 5: return bit_board::NormalizeOnBoard<5>(level, start, checkMode, cleanedDump, normalizedDump, form, variant);
    case 6: return bit_board::NormalizeOnBoard<6>(level, start, checkMode, cleanedDump, normalizedDump, form, variant);
    case 7: return bit_board::NormalizeOnBoard<7>(level, start, checkMode, cleanedDump, normalizedDump, form, variant);
    default: return bit_board::NormalizeOnBoard<8>(level, start, checkMode, cleanedDump, normalizedDump, form, variant);
  }
}
