// Canonical form of a level: cleaning, cropping and the smallest of eight symmetries.
#pragma once

class CLevel;

// Fills normWidth, normHeight, normMan, signatureLength, orientation, cropLeft, cropTop,
// signature and adds to boxTargetBalance. checkMode: 0, 'E', 'T' or 'i'; cleanedDump:
// 0, 'd' or 'D'; normalizedDump: 0, 'n' or 'N'. Returns whether cleaning moved the man.
bool NormalizeLevel(CLevel& level, char checkMode, char cleanedDump, char normalizedDump);
