// The options of a run as one value. The run makes it from the command line; a phase or
// a named path gets its own copy with the positional options applied, and everything
// that depends on an option (matching, the workers, the report sinks) is handed the copy
// in force.
#pragma once

#include <cstdint>
#include <string>

#include "normalize/canonical_form.h"

// -u, -U and -l: what the extract file receives.
enum class ExtractMode : uint8_t {
  kNone,
  kUnique,             // -u: each unique level with the lines after it
  kUniqueWithHeading,  // -U: each unique level with the lines before it
  kMatched,            // -l: each reference level a named level duplicates
};

struct RunOptions {
  std::string referenceFolder = "Collections";
  // --variants=K: the largest distance of the pairs of variants reported; 0 for none.
  int32_t variants = 0;
  bool checkReference = false;
  bool combinedReport = false;
  bool showAllMatches = false;
  bool showUnique = true;
  bool showDuplicates = true;
  bool reportManMoved = false;
  StripMode stripMode = StripMode::kNone;
  CheckMode checkMode = CheckMode::kWhole;
  int32_t targetThreshold = 0;
  CleanedDump cleanedDumpMode = CleanedDump::kNone;
  NormalizedDump normalizedDumpMode = NormalizedDump::kNone;
  ExtractMode extractMode = ExtractMode::kNone;
  // The phase of the named paths (after the reference folder).
  bool commandLinePhase = false;
  // --quiet: no Processing and Reading lines for the reference folder.
  bool quiet = false;
  // --ids: the named files' levels are normalised and named by ID, nothing is matched
  // or stored.
  bool idsOnly = false;
  // --jobs=N: threads that read and normalise; 0: the processors the process may use.
  int32_t jobs = 0;
  // Whether levels are matched and stored: off when no output shows the duplicate
  // search's verdicts (the variants listing alone), so that only the variant forms are
  // made.
  bool matchLevels = true;

  // Whether levels are compared with something taken off or only in part.
  bool Loose() const { return stripMode != StripMode::kNone || checkMode != CheckMode::kWhole; }
};

// The mode numbers the level IDs take: 0 none, 1 -b, 2 -t.
inline int32_t StripNumber(StripMode mode) { return static_cast<int32_t>(mode); }
