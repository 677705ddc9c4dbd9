// A level's canonical form as one value: what normalisation gives, what the stores key
// on, and the modes that decide it.
#pragma once

#include <cstdint>
#include <memory>

// -b and -t: what is taken off the levels before they are compared.
enum class StripMode : uint8_t { kNone, kBoxes, kBoxesAndTargets };

// -E, -T and -i: what of a level is compared. The values are the letters cleaning and
// the level IDs take.
enum class CheckMode : char {
  kWhole = 0,
  kFreeSquares = 'E',
  kTargets = 'T',
  kNoInnerWalls = 'i',
};

// -d and -D: print the cleaned level where cleaning changed it (-D marks added walls).
enum class CleanedDump : char { kNone = 0, kChanged = 'd', kChangedMarked = 'D' };

// -n and -N: print every normalised level (-N marks added walls).
enum class NormalizedDump : char { kNone = 0, kAll = 'n', kAllMarked = 'N' };

// What a level is reduced with: the strip, the check mode and the dumps asked for.
struct FormModes {
  StripMode strip = StripMode::kNone;
  CheckMode check = CheckMode::kWhole;
  CleanedDump cleanedDump = CleanedDump::kNone;
  NormalizedDump normalizedDump = NormalizedDump::kNone;
};

// Whether the form keeps the level's man or is the man-removed copy of -m (the same
// cleaning from the man's square, no man in the form).
enum class ManChoice : uint8_t { kWithMan, kWithoutMan };

// The part of a canonical form that decides equality and that a store keeps: the
// canonical grid's size, the man's square in it and the signature of its squares.
struct FormKey {
  const uint8_t* signature = nullptr;  // length bytes
  int32_t width = 0;
  int32_t height = 0;
  int32_t man = -1;  // row * width + column in the canonical grid; -1 for none
  int32_t length = 0;
};

// A canonical form: the key, and where the canonical grid lies in the level's grid
// (the orientation code that turned the crop into it, the crop's left column and top
// row), the cleaned grid's boxes less its targets and whether cleaning moved the man.
// It owns the signature its key points at.
struct CanonicalForm {
  FormKey key;
  int32_t orientation = 0;  // bit 0 flips rows, bit 1 mirrors columns, bit 2 transposes
  int32_t cropLeft = 0;
  int32_t cropTop = 0;
  int32_t boxBalance = 0;  // 0 under -E and -T, which do not count them
  bool manMoved = false;
  std::unique_ptr<uint8_t[]> signature;
};
