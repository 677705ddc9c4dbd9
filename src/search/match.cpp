#include "search/match.h"

#include "levels/level.h"
#include "search/man_region.h"

namespace {

struct MatchState {
  Search& search;
  const RunOptions& options;
  LevelEntry& entry;
  const CanonicalForm& form;
  const CLevel& level;
  bool isCopy;
  LevelEntry& firstEntry;
  ReportSink& sink;
  int32_t targetCount = 0;
  bool matched = false;
  bool continued = false;
  bool searchSecondary = true;
  // Combined mode: the level the new entry joined a group against; recorded for the
  // entry once the store has its copy.
  LevelEntry* against = nullptr;
};

int32_t CountTargets(const CLevel& level) {
  int32_t count = 0;
  for (int32_t r = 1; r < level.height - 1; ++r) {
    const uint8_t* row = level.cells.data() + static_cast<size_t>(r) * level.width;
    for (int32_t c = 1; c < level.width - 1; ++c) count += (row[c] & kTarget) != 0;
  }
  return count;
}

// Reports a match with candidate v. Returns true when the search for the entry ends
// (a group assignment of the combined report).
bool ReportMatch(MatchState& st, LevelEntry& v, bool fromSecondary, const Classification& kind) {
  const RunOptions& s = st.options;
  st.matched = true;
  if (!s.commandLinePhase && s.combinedReport) {
    EntryIndex& list = *st.search.levelIndex;
    LevelEntry* owner = &v;
    if (fromSecondary) {
      LevelEntry* normal = list.InOrder(static_cast<uint32_t>(v.listPos));
      if (normal) owner = normal;
    }
    if (owner->groupId == 0) owner->groupId = ++st.search.nextGroupId;
    LevelEntry* member = &st.entry;
    if (st.isCopy && list.Count() > 0) member = list.InOrder(static_cast<uint32_t>(list.Count() - 1));
    if (member->Mark() == 0) {
      member->groupId = owner->groupId;
      member->SetMark(kind.markChar);
      member->listPos = owner->listPos;
      if (member == &st.entry) {
        st.against = owner;  // the entry is not stored yet
      } else {
        st.search.groupAgainst[member] = owner;
      }
    }
    st.sink.Match({st.entry, v, kind.markText, st.isCopy, fromSecondary, st.continued, true,
                   st.search.referenceRoot});
    return true;
  }
  // The sink hears of every match; the text report prints it only while duplicates are
  // shown, and only then does it mark the entry.
  st.sink.Match({st.entry, v, kind.markText, st.isCopy, fromSecondary, st.continued, false,
                 st.search.referenceRoot});
  if (s.showDuplicates) st.entry.SetMark(kind.markChar);
  st.continued = true;
  return false;
}

// One stage of the search. Returns true when the whole search ends. showAll: report
// every matching candidate, not only the first strong one.
bool RunStage(MatchState& st, EntryIndex& primary, EntryIndex& secondary, bool showAll) {
  const RunOptions& s = st.options;
  if (st.isCopy && st.firstEntry.Mark() != 0) return false;

  EntryIndex::Cursor cursor;
  LevelEntry* candidate = nullptr;
  LevelEntry* found = primary.First(st.entry, cursor);
  bool fromSecondary = false;
  if (found && !s.commandLinePhase && s.combinedReport && s.reportManMoved) {
    candidate = found;
    if (found->groupId != 0 && found->listPos != 0) {
      LevelEntry* head = st.search.levelIndex->InOrder(static_cast<uint32_t>(found->listPos - 1));
      if (head) candidate = head;
    }
  }
  if (!found && st.searchSecondary) {
    found = secondary.First(st.entry, cursor);
    fromSecondary = found != nullptr;
  }
  if (!found) return false;

  while (true) {
    if (!candidate) candidate = found;
    if (candidate != &st.firstEntry) {
      st.searchSecondary = false;
      Classification kind =
          ClassifyCandidate(st.entry, st.form, st.level, *candidate, st.targetCount, s);
      if (kind.strong || s.reportManMoved) {
        if (ReportMatch(st, *candidate, fromSecondary, kind)) return true;
        if (kind.strong && !showAll) return false;
      }
    }
    // The secondary array is searched only when the primary holds no equal entry, so a
    // match found there has no further candidates.
    if (fromSecondary) return false;
    found = primary.Next(st.entry, cursor);
    if (!found) return false;
    candidate = nullptr;
  }
}

}  // namespace

Classification ClassifyCandidate(const LevelEntry& entry, const CanonicalForm& form,
                                 const CLevel& level, const LevelEntry& v, int32_t targetCount,
                                 const RunOptions& s) {
  Classification kind;
  kind.markChar = '=';
  kind.strong = v.key.man == entry.key.man && v.key.man >= 0;
  kind.markText = "==";
  if (s.Loose()) {
    kind.markText = "~~";
    kind.strong = true;
    if (s.checkMode == CheckMode::kTargets) {
      if (targetCount >= s.targetThreshold) {
        kind.markText = "~" + std::to_string(targetCount) + "~";
      } else {
        kind.strong = false;
      }
    }
    return kind;
  }
  if (kind.strong) return kind;
  if (v.key.man < 0 || entry.key.man < 0 || v.key.width <= 0) {
    kind.markText = "##";
    kind.markChar = '#';
    return kind;
  }
  // Carry the stored level's man back into this level's own grid.
  int32_t row = v.key.man / v.key.width;
  int32_t column = v.key.man % v.key.width;
  if (form.orientation & 1) row = v.key.height - row - 1;
  if (form.orientation & 2) column = v.key.width - column - 1;
  if (form.orientation > 3) std::swap(row, column);
  int64_t goal = static_cast<int64_t>(row + form.cropTop) * level.width + column + form.cropLeft;
  bool sameRegion = goal >= 0 && goal < static_cast<int64_t>(level.cells.size()) &&
                    ManRegionMatch(level, level.manPos, static_cast<int32_t>(goal)) >= 0;
  if (sameRegion) {
    kind.markText = "~=";
    kind.markChar = '~';
    kind.strong = true;
  } else {
    kind.markText = "##";
    kind.markChar = '#';
  }
  return kind;
}

MatchOutcome MatchEntry(LevelEntry& entry, const CanonicalForm& form, const CLevel& level,
                        bool isCopy, LevelEntry& firstEntry, const MatchContext& context) {
  const RunOptions& s = context.options;
  MatchState st{context.search, s, entry, form, level, isCopy, firstEntry, context.sink};
  if (s.checkMode == CheckMode::kTargets) st.targetCount = CountTargets(level);

  Search& run = context.search;
  bool ended = RunStage(st, *run.levelIndex, *run.manlessIndex, s.showAllMatches);
  // A named file's own earlier levels: the first strong match only.
  if (!ended && s.commandLinePhase) {
    RunStage(st, context.fileLevelIndex, context.fileManlessIndex, false);
  }

  if (!st.matched && !isCopy && !(!s.commandLinePhase && s.combinedReport)) {
    context.sink.Unique(entry);
  }
  return {!isCopy || st.searchSecondary, st.matched, st.against};
}
