#include "normalize/variant_form.h"

#include <bit>
#include <utility>

#include "normalize/region_flood.h"
#include "normalize/signature.h"
#include "platform/thread_scratch.h"

// The squares of a variant grid are the symbols of a signature, which the decoder and the
// region flood read.
static_assert(kVariantFloor == 0 && kVariantBox == 1 && kVariantTarget == 2 &&
              kVariantBoxOnTarget == 3 && kVariantWall == 4);

char VariantSquareChar(uint8_t square) {
  switch (square) {
    case kVariantFloor:
      return ' ';
    case kVariantBox:
      return '$';
    case kVariantTarget:
      return '.';
    case kVariantBoxOnTarget:
      return '*';
    default:
      return '#';
  }
}

VariantGrid Orient(const VariantGrid& grid, int32_t o) {
  VariantGrid out;
  OrientInto(grid, o, out);
  return out;
}

void OrientInto(const VariantGrid& grid, int32_t o, VariantGrid& out) {
  out.man = -1;
  out.width = (o & 4) != 0 ? grid.height : grid.width;
  out.height = (o & 4) != 0 ? grid.width : grid.height;
  out.cells.resize(grid.cells.size());
  if (!grid.cells.empty()) {
    // Square (r, c) of the turned grid is read from the grid at first + r * down +
    // c * across: where the turned grid's first square came from, and the steps that
    // its rows and columns take through the grid.
    int64_t row = 0;
    int64_t column = 0;
    {
      int32_t r = 0;
      int32_t c = 0;
      UnorientSquare(grid.width, grid.height, o, r, c);
      row = r;
      column = c;
    }
    const int64_t width = grid.width;
    // Along a turned row: down the grid's columns when transposed, else along its rows;
    // backwards where the orientation reverses that line.
    const int64_t across = (o & 4) != 0 ? ((o & 2) != 0 ? -width : width) : ((o & 2) != 0 ? -1 : 1);
    const int64_t down = (o & 4) != 0 ? ((o & 1) != 0 ? -1 : 1) : ((o & 1) != 0 ? -width : width);
    const uint8_t* in = grid.cells.data();
    uint8_t* to = out.cells.data();
    int64_t start = row * width + column;
    for (int32_t r = 0; r < out.height; ++r, start += down) {
      int64_t at = start;
      for (int32_t c = 0; c < out.width; ++c, at += across) *to++ = in[at];
    }
  }
  if (grid.man >= 0) {
    int32_t row = grid.man / grid.width;
    int32_t column = grid.man % grid.width;
    OrientSquare(grid.width, grid.height, o, row, column);
    out.man = row * out.width + column;
  }
}

std::vector<uint8_t> ManRegion(const VariantGrid& grid) {
  std::vector<uint8_t> region(grid.cells.size(), 0);
  if (grid.man < 0 || static_cast<size_t>(grid.man) >= grid.cells.size()) return region;
  // A man on a square the mode walled (-T) reaches nothing.
  struct FormFlood {
    RegionFlood flood;
  };
  RegionFlood& flood = ThreadScratch<FormFlood>().flood;
  FloodSymbols(grid.cells.data(), static_cast<int64_t>(grid.cells.size()), grid.width, grid.man,
               flood);
  for (size_t w = 0; w < flood.region.size(); ++w) {
    for (uint64_t bits = flood.region[w]; bits != 0; bits &= bits - 1) {
      region[w * 64 + static_cast<size_t>(std::countr_zero(bits))] = 1;
    }
  }
  return region;
}

VariantForm MakeVariantForm(const CanonicalForm& canonicalForm, char checkMode) {
  VariantForm form;
  MakeVariantFormInto(canonicalForm, checkMode, form);
  return form;
}

void MakeVariantFormInto(const CanonicalForm& canonicalForm, char checkMode, VariantForm& form) {
  const FormKey& key = canonicalForm.key;
  const uint8_t* signature = key.signature;
  const int32_t length = key.length;
  const int32_t normWidth = key.width;
  const int32_t normHeight = key.height;
  const int32_t normMan = checkMode == 'T' ? -1 : key.man;
  const int32_t orientation = canonicalForm.orientation;
  form.grid.width = 0;
  form.grid.height = 0;
  form.grid.man = -1;
  form.grid.cells.clear();
  form.cropLeft = 0;
  form.cropTop = 0;
  if (normWidth <= 0 || normHeight <= 0 || !signature) return;
  // The decoded canonical grid is read once, here: a buffer of the thread's.
  struct DecodedGrid {
    VariantGrid grid;
  };
  VariantGrid& canonical = ThreadScratch<DecodedGrid>().grid;
  canonical.width = normWidth;
  canonical.height = normHeight;
  // Room after the grid, for the decoder's whole runs.
  const size_t count = static_cast<size_t>(normWidth) * static_cast<size_t>(normHeight);
  canonical.cells.resize(count + 16);
  if (!UnpackSignatureWithRoom(signature, length, static_cast<int64_t>(count),
                               canonical.cells.data())) {
    return;
  }
  canonical.cells.resize(count);
  canonical.man = normMan >= 0 && static_cast<size_t>(normMan) < count ? normMan : -1;
  // The canonical grid is the cropped one turned to `orientation`: turned back by the
  // inverse (a transpose exchanges which flip applies to rows and which to columns).
  const int32_t back = (orientation & 4) != 0
                           ? 4 | (orientation >> 1 & 1) | (orientation & 1) << 1
                           : orientation;
  OrientInto(canonical, back, form.grid);
  form.cropLeft = canonicalForm.cropLeft;
  form.cropTop = canonicalForm.cropTop;
}
