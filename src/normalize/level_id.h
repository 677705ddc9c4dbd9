// Level IDs: a stable identity of the puzzle a normalised level stands for, the same for
// every drawing of it (any of the eight symmetries, margins, decorations, dead corridors)
// and for every square of the man's region. The "Level ID" section of
// docs/json-report.md specifies the bytes hashed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "normalize/canonical_form.h"

// Room for the longest ID: two mode letters, ':' and 32 hex digits.
using LevelIdBuffer = std::array<char, 36>;

// Stable identity of a normalised level: 32 lowercase hex digits of XXH3-128 in
// canonical (big-endian) byte order, prefixed by the mode letters and ':' under
// -b/-t/-E/-T/-i ("b:", "t:", "E:", "T:", "i:", combined ones such as "bT:").
// The key of the level's canonical form (its signature, size and man) alone decides
// the ID (the signature unpacks to the canonical grid). Writes the ID into
// `buffer` and returns it; empty for a form that has no man where men count (a
// man-removed copy in the default mode). Allocates nothing once the thread's work
// buffers have grown to the largest level seen.
std::string_view ComputeLevelId(const FormKey& key, int32_t stripMode, char checkMode,
                                LevelIdBuffer& buffer);

// The bytes ComputeLevelId hashes (format 1); empty when it gives no ID.
std::vector<uint8_t> LevelIdBytes(const FormKey& key, int32_t stripMode, char checkMode);
