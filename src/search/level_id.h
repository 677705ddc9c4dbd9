// Level IDs: a stable identity of the puzzle a normalised level stands for, the same for
// every drawing of it (any of the eight symmetries, margins, decorations, dead corridors)
// and for every square of the man's region. docs/level-ids.md specifies the bytes hashed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLevel;
struct LevelEntry;

// Stable identity of a normalised level: 32 lowercase hex digits of XXH3-128 in
// canonical (big-endian) byte order, prefixed by the mode letters and ':' under
// -b/-t/-E/-T/-i ("b:", "t:", "E:", "T:", "i:", combined ones such as "bT:").
// Call after MakeEntry: `level` is the parsed level after NormalizeLevel (its grid,
// orientation, crop), `entry` holds the moved signature, normWidth/Height/normMan.
// The entry alone decides the ID (its signature unpacks to the canonical grid). Empty for
// an entry that has no man where men count (a man-removed copy in the default mode).
std::string ComputeLevelId(const CLevel& level, const LevelEntry& entry,
                           int32_t stripMode, char checkMode);

// The bytes ComputeLevelId hashes (format 1 of docs/level-ids.md); empty when it gives
// no ID.
std::vector<uint8_t> LevelIdBytes(const LevelEntry& entry, int32_t stripMode, char checkMode);

// Unpacks a signature into count symbols, one per square row by row: 0 floor, 1 box,
// 2 target, 3 box on target, 4 wall. False when the signature does not hold exactly
// count squares (trailing zero bits of the last byte aside).
bool UnpackSignature(const uint8_t* signature, int32_t length, int64_t count, uint8_t* out);
