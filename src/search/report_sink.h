// The report events of a run and the interface that receives them. The scan and the
// matching never print: they tell a ReportSink what happened, in the order it happened,
// and every report format is one sink in src/report/: the text report, the JSON Lines,
// the ID list and the HTML page, and on standard error the error log and the progress
// line. Events hand out references into the scan's own data; they are valid for the
// call only, so a sink copies what it keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "levels/level_file.h"
#include "normalize/level_problems.h"
#include "platform/file.h"
#include "search/run_options.h"
#include "search/variant_store.h"

class CLevel;
struct LevelEntry;
struct VariantResults;

enum class ScanPhase : uint8_t { kReference, kCheck };

// Why a path gave no level file.
enum class SkipReason : uint8_t {
  kMissing,     // nothing matches the path
  kBinary,      // the file holds control bytes
  kUnreadable,  // the file could not be opened
  kSpecial,     // named without wildcards, but neither a regular file nor a folder
  kFolderUnreadable,  // a folder that could not be listed
};

// What an "Invalid level" line says about a level.
enum class LevelProblem : uint8_t {
  kNone,
  kNoPerson,      // no man: the level gets no entry and is not compared
  kBallsTargets,  // boxes and targets differ in number: still compared
};

// A level's own verdict, once all of its entries went through matching.
enum class LevelStatus : uint8_t {
  kUnique,     // matched nothing
  kDuplicate,  // matched a stored level (its own search; a -m copy's matches do not count)
  kInvalid,    // no man
  kStored,     // a reference level stored without being compared (no -c)
};

// A level file that was opened and parsed.
struct FileReport {
  const std::string& path;  // as the host spells it, parts joined with '/'
  int32_t levelCount;
  // Reference phase: the display name the file's entries carry (LevelEntry::fileName),
  // which later match events name again; null in the check phase.
  const std::string* displayName;
  // Size and hash of the bytes the parse read, so that a report can read the file again
  // at the end of the run and know that it still holds them.
  ContentDigest digest;
  // The file's levels by slot (null where a slot holds none), valid until FileDone:
  // the lines of a level's neighbours, for a copy of the level's text.
  const std::vector<std::unique_ptr<CLevel>>& levels;
  // The blocks that gave no level for their size, when a sink wants problems.
  const std::vector<DroppedBlock>* dropped = nullptr;
};

// One match that matching reported for the entry of a level being read.
struct MatchReport {
  const LevelEntry& entry;   // the new entry: its level number and lines
  const LevelEntry& stored;  // the stored entry it matches; no file name: same file
  std::string_view mark;     // "==", "~=", "##", "~~" or "~n~"
  bool copy;                 // entry is the man-removed copy of its level (-m)
  bool storedCopy;           // stored is a man-removed copy
  bool continued;            // an earlier match of this entry was reported
  bool grouped;              // combined reference phase: the entry joins a group, no line
  // The path part stored's file name is relative to, to find its file again.
  std::string_view storedRoot;
};

// A level of the file being read, after all of its entries went through matching.
struct LevelReport {
  const CLevel& level;        // lines, title, author
  int32_t number;             // the level's slot in its file
  LevelStatus status;
  LevelProblem problem;
  const LevelEntry* entry;    // the normal entry; null for an invalid level
  std::string_view id;        // empty unless the sink wants IDs and the level is valid
  // The level's problems as drawn (level_problems.h); null unless a sink wants them.
  const LevelProblems* problems = nullptr;
  // The level's variant form under --variants (null otherwise, or for an invalid level).
  const PackedVariant* variant = nullptr;
};

// A member of a combined-mode group, with the level it was measured against.
struct GroupMember {
  const LevelEntry* entry;
  const LevelEntry* against;
};

// Receives the events of a run. Every event has an empty default, so a format overrides
// only what it shows. Order of one run: PhaseStarted(reference), the scan events of the
// reference folder, in combined mode Ungrouped/Group for every reference level in
// reading order and GroupsDone, PhaseDone(reference), PhaseStarted(check), the scan
// events of the named paths, PhaseDone(check). The scan events of one path start with
// ScanStarted. Scan events of one file: FileStarted,
// then per level Dump, Problem, Match, Unique and LevelDone as they occur, then
// FileDone.
class ReportSink {
 public:
  virtual ~ReportSink() = default;

  // Whether LevelDone should carry level IDs; they cost a hash per level.
  virtual bool WantsIds() const { return false; }
  // Whether LevelDone should carry the level's problems; finding them costs a cleaning
  // of the level as drawn.
  virtual bool WantsProblems() const { return false; }

  virtual void PhaseStarted(ScanPhase /*phase*/) {}
  // storedLevels: the reference levels stored (the run-wide store's count).
  virtual void PhaseDone(ScanPhase /*phase*/, int64_t /*storedLevels*/) {}

  // A path named for the phase (or the reference folder) is about to be walked under
  // these options: the run's, with the positional options before the path applied.
  virtual void ScanStarted(const RunOptions& /*options*/) {}
  // A path (file, folder or pattern) is being walked.
  virtual void PathEntered(const std::string& /*path*/) {}
  virtual void FileSkipped(const std::string& /*path*/, SkipReason /*reason*/) {}
  virtual void FileStarted(const FileReport& /*file*/) {}
  virtual void FileDone() {}

  // -d/-D/-n/-N text of the level being normalised, whole lines.
  virtual void Dump(std::string_view /*text*/) {}
  virtual void Problem(const CLevel& /*level*/, int32_t /*number*/, LevelProblem /*problem*/) {}
  virtual void Match(const MatchReport& /*match*/) {}
  // The level's normal entry matched nothing (not sent in the combined reference phase).
  virtual void Unique(const LevelEntry& /*entry*/) {}
  virtual void LevelDone(const LevelReport& /*level*/) {}

  // Combined mode, after the reference scan: each reference level in reading order,
  // either in no group or as the head of its group with the members.
  virtual void Ungrouped(const LevelEntry& /*entry*/) {}
  virtual void Group(const LevelEntry& /*head*/, const std::vector<GroupMember>& /*members*/) {}
  virtual void GroupsDone() {}

  // --variants: the pairs found, once, after the named paths and before PhaseDone(check).
  virtual void Variants(const VariantResults& /*results*/) {}
};
