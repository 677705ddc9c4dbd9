#include "normalize/variant_form.h"

#include <utility>

#include "levels/level.h"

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

void OrientSquare(int32_t width, int32_t height, int32_t o, int32_t& row, int32_t& column) {
  int32_t w = width;
  int32_t h = height;
  if ((o & 4) != 0) {
    std::swap(row, column);
    std::swap(w, h);
  }
  if ((o & 1) != 0) row = h - 1 - row;
  if ((o & 2) != 0) column = w - 1 - column;
}

void UnorientSquare(int32_t width, int32_t height, int32_t o, int32_t& row, int32_t& column) {
  const int32_t w = (o & 4) != 0 ? height : width;  // the oriented grid's size
  const int32_t h = (o & 4) != 0 ? width : height;
  if ((o & 2) != 0) column = w - 1 - column;
  if ((o & 1) != 0) row = h - 1 - row;
  if ((o & 4) != 0) std::swap(row, column);
}

VariantGrid Orient(const VariantGrid& grid, int32_t o) {
  VariantGrid out;
  out.width = (o & 4) != 0 ? grid.height : grid.width;
  out.height = (o & 4) != 0 ? grid.width : grid.height;
  out.cells.resize(grid.cells.size());
  for (int32_t r = 0; r < grid.height; ++r) {
    for (int32_t c = 0; c < grid.width; ++c) {
      int32_t row = r;
      int32_t column = c;
      OrientSquare(grid.width, grid.height, o, row, column);
      out.cells[static_cast<size_t>(row) * static_cast<size_t>(out.width) +
                static_cast<size_t>(column)] = grid.At(r, c);
    }
  }
  if (grid.man >= 0) {
    int32_t row = grid.man / grid.width;
    int32_t column = grid.man % grid.width;
    OrientSquare(grid.width, grid.height, o, row, column);
    out.man = row * out.width + column;
  }
  return out;
}

std::vector<uint8_t> ManRegion(const VariantGrid& grid) {
  std::vector<uint8_t> region(grid.cells.size(), 0);
  if (grid.man < 0 || static_cast<size_t>(grid.man) >= grid.cells.size()) return region;
  auto free = [&](int32_t i) {
    const uint8_t s = grid.cells[static_cast<size_t>(i)];
    return s == kVariantFloor || s == kVariantTarget;
  };
  if (!free(grid.man)) return region;  // a man on a square the mode walled (-T)
  std::vector<int32_t> stack{grid.man};
  region[static_cast<size_t>(grid.man)] = 1;
  while (!stack.empty()) {
    const int32_t i = stack.back();
    stack.pop_back();
    const int32_t r = i / grid.width;
    const int32_t c = i % grid.width;
    const int32_t next[4] = {c > 0 ? i - 1 : -1, c + 1 < grid.width ? i + 1 : -1,
                             r > 0 ? i - grid.width : -1,
                             r + 1 < grid.height ? i + grid.width : -1};
    for (int32_t n : next) {
      if (n < 0 || region[static_cast<size_t>(n)] || !free(n)) continue;
      region[static_cast<size_t>(n)] = 1;
      stack.push_back(n);
    }
  }
  return region;
}

bool UnpackSignature(const uint8_t* signature, int32_t length, int32_t width, int32_t height,
                     uint8_t* out) {
  // The signature is a stream of 3-bit codes, first code in the top bits of the first
  // byte: 0 to 3 one square of that kind; 4 one wall; 5 two walls, or five when a 4
  // follows; 6 k walls 6 + k; 7 k floors 3 + k. The last byte is padded with zero bits.
  const int64_t total = int64_t{width} * height;
  const int64_t codes = int64_t{length} * 8 / 3;
  int64_t next = 0;  // index of the next code
  auto code = [&](int64_t k) -> int32_t {
    const int64_t bit = k * 3;
    const int64_t byte = bit >> 3;
    uint32_t two = static_cast<uint32_t>(signature[byte]) << 8;
    if (byte + 1 < length) two |= signature[byte + 1];
    return static_cast<int32_t>((two >> (13 - (bit & 7))) & 7);
  };
  int64_t done = 0;
  auto put = [&](uint8_t square, int64_t count) {
    if (done + count > total) return false;
    for (int64_t i = 0; i < count; ++i) out[done++] = square;
    return true;
  };
  while (done < total) {
    if (next >= codes) return false;
    const int32_t c = code(next++);
    bool ok = true;
    if (c <= 3) {
      ok = put(static_cast<uint8_t>(c), 1);
    } else if (c == 4) {
      ok = put(kVariantWall, 1);
    } else if (c == 5) {
      if (next < codes && code(next) == 4) {
        ++next;
        ok = put(kVariantWall, 5);
      } else {
        ok = put(kVariantWall, 2);
      }
    } else {
      if (next >= codes) return false;
      const int32_t k = code(next++);
      ok = c == 6 ? put(kVariantWall, 6 + k) : put(kVariantFloor, 3 + k);
    }
    if (!ok) return false;
  }
  return true;
}

VariantForm MakeVariantForm(const CanonicalForm& canonicalForm, char checkMode) {
  const FormKey& key = canonicalForm.key;
  const uint8_t* signature = key.signature;
  const int32_t length = key.length;
  const int32_t normWidth = key.width;
  const int32_t normHeight = key.height;
  const int32_t normMan = checkMode == 'T' ? -1 : key.man;
  const int32_t orientation = canonicalForm.orientation;
  VariantForm form;
  if (normWidth <= 0 || normHeight <= 0 || !signature) return form;
  VariantGrid canonical;
  canonical.width = normWidth;
  canonical.height = normHeight;
  canonical.cells.resize(static_cast<size_t>(normWidth) * static_cast<size_t>(normHeight));
  if (!UnpackSignature(signature, length, normWidth, normHeight, canonical.cells.data())) {
    return form;
  }
  canonical.man = normMan;
  // The canonical grid is the cropped one in `orientation`: each cropped square is read
  // from where that orientation put it.
  const int32_t width = (orientation & 4) != 0 ? normHeight : normWidth;
  const int32_t height = (orientation & 4) != 0 ? normWidth : normHeight;
  VariantGrid& grid = form.grid;
  grid.width = width;
  grid.height = height;
  grid.cells.resize(canonical.cells.size());
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      int32_t row = r;
      int32_t column = c;
      OrientSquare(width, height, orientation, row, column);
      grid.cells[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] =
          canonical.At(row, column);
    }
  }
  if (normMan >= 0 && static_cast<size_t>(normMan) < canonical.cells.size()) {
    int32_t row = normMan / normWidth;
    int32_t column = normMan % normWidth;
    UnorientSquare(width, height, orientation, row, column);
    grid.man = row * width + column;
  }
  form.cropLeft = canonicalForm.cropLeft;
  form.cropTop = canonicalForm.cropTop;
  return form;
}
