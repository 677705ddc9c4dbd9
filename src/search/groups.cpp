#include "search/groups.h"

#include <unordered_map>
#include <vector>

#include "search/run_settings.h"

void ReportGroups(ReportSink& sink) {
  CSortedLevelArray& list = runStores->levelList;
  const uint32_t count = list.GetCount();
  // Members of each group in list order, gathered once instead of a walk per head.
  std::unordered_map<int32_t, std::vector<LevelEntry*>> members;
  for (uint32_t i = 0; i < count; ++i) {
    LevelEntry* e = list.EntryAt(i);
    if (e && e->groupId != 0) members[e->groupId].push_back(e);
  }
  std::vector<GroupMember> group;
  for (uint32_t i = 0; i < count; ++i) {
    LevelEntry* e = list.EntryAt(i);
    if (!e) continue;
    if (e->groupId == 0) {
      sink.Ungrouped(*e);
      continue;
    }
    if (e->mark != 0) continue;  // a member: sent with its head
    group.clear();
    for (LevelEntry* m : members[e->groupId]) {
      if (m == e) continue;
      auto against = runStores->groupAgainst.find(m);
      group.push_back({m, against != runStores->groupAgainst.end() ? against->second : e});
    }
    sink.Group(*e, group);
  }
  sink.GroupsDone();
}
