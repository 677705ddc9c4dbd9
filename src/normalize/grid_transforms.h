// The turns of a grid that give the eight orientations, and the level dumps.
#pragma once

#include <cstdint>
#include <string>

class CLevel;

void FlipRows(uint8_t* grid, int32_t width, int32_t height);    // top to bottom, in place
void MirrorRows(uint8_t* grid, int32_t width, int32_t height);  // left to right, in place
// Write a grid of width `height` and height `width` into out, which must hold
// width * height bytes and must not overlap the source. Transpose reflects in the main
// diagonal (out row i = source column i, top to bottom); AntiTranspose in the other one
// (out row i = source column width - 1 - i, bottom to top).
void Transpose(const uint8_t* grid, int32_t width, int32_t height, uint8_t* out);
void AntiTranspose(const uint8_t* grid, int32_t width, int32_t height, uint8_t* out);

// Appends the interior of a grid as level text, one line per row.
void DumpLevel(std::string& out, const uint8_t* grid, int32_t width, int32_t height,
               int32_t manColumn, int32_t manRow, bool markCleaned);

// Appends the "Normalized level" heading and dump; nothing when manPos < 0 or option is 0.
void DumpNormalized(std::string& out, const CLevel& level, const uint8_t* grid, int32_t manPos,
                    char option);
