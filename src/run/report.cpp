/*
 * Prints the group listing and the closing totals from the shared runSettings and runStores.
 * PrintGroupReport adds to the counters as it goes and PrintTotals reads them, so the listing has
 * to come first for its groups to be in the totals, and a second listing would count them twice.
 */
#include "run/report.h"

#include <cinttypes>
#include <unordered_map>
#include <vector>

#include "platform/console.h"
#include "run/run_settings.h"

namespace {

// Keeps a null pointer from reaching %s. The result points into the entry's own string, so it must
// not outlive it.
const char* NameOf(const LevelEntry& e) { return e.fileName ? e.fileName->c_str() : ""; }

}  // namespace

void PrintGroupReport() {
  RunSettings& s = runSettings;
  CSortedLevelArray& list = runStores->levelList;
  const uint32_t count = list.GetCount();
  // Members of each group in list order, gathered once instead of a walk per head.
  std::unordered_map<int32_t, std::vector<LevelEntry*>> members;
  for (uint32_t i = 0; i < count; ++i) {
    LevelEntry* e = list.EntryAt(i);
    if (e && e->groupId != 0) members[e->groupId].push_back(e);
  }
  bool blankPending = false;
  for (uint32_t i = 0; i < count; ++i) {
    LevelEntry* e = list.EntryAt(i);
    if (!e) continue;
    if (e->groupId == 0) {
      // Counted even when showUnique is off and no line is printed.
      ++s.uniqueCount;
      if (s.showUnique) {
        if (blankPending) {
          Print("\n");
          blankPending = false;
        }
        Print("  *****%5d (%5d -%5d) from %s is unique\n", e->levelNumber, e->firstLine,
              e->lastLine, NameOf(*e));
      }
      continue;
    }
    // Mark 0 singles out the head; marked members are printed under it. With showDuplicates off, a
    // group adds to no counter.
    if (e->mark != 0 || !s.showDuplicates) continue;
    Print("\n  *****%5d (%5d -%5d) from %s\n", e->levelNumber, e->firstLine, e->lastLine,
          NameOf(*e));
    // The head stands for its group as one unique level: a head with two other members adds 1
    // unique, 1 group and 2 duplicates.
    ++s.uniqueCount;
    ++s.groupCount;
    for (LevelEntry* m : members[e->groupId]) {
      if (m == e) continue;
      ++s.duplicateCount;
      // A mark of '#' prints as "##", another such as '*' as "*=".
      Print("     %c%c%5d (%5d -%5d) from %s\n", m->mark, m->mark == '#' ? '#' : '=',
            m->levelNumber, m->firstLine, m->lastLine, NameOf(*m));
    }
    blankPending = true;
  }
}

void PrintTotals() {
  RunSettings& s = runSettings;
  const int64_t levels = runStores->levelIndex->Count();
  Print("\nTotal number of levels: %d\n", static_cast<int>(levels));
  // Without duplicates the total above says it all, so the breakdown is left out.
  if (s.duplicateCount != 0) {
    Print("Total number of unique levels: %" PRId64 "\n", s.uniqueCount);
    Print("Total number of duplicate levels: %" PRId64 "\n", s.duplicateCount);
    if (s.groupCount != 0) Print("Total number of duplicate groups: %" PRId64 "\n", s.groupCount);
  }
  if (levels == 0) Print("\n\nNo levels found!\nPlease put some levels in Collections directory!\n");
}
