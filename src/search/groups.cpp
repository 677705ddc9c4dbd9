#include "search/groups.h"

#include <unordered_map>
#include <vector>


void ReportGroups(Search& search, ReportSink& sink) {
  EntryIndex& list = *search.levelIndex;
  const uint32_t count = static_cast<uint32_t>(list.Count());
  // Members of each group in list order, gathered once instead of a walk per head.
  std::unordered_map<int32_t, std::vector<LevelEntry*>> members;
  for (uint32_t i = 0; i < count; ++i) {
    LevelEntry* e = list.InOrder(i);
    if (e && e->groupId != 0) members[e->groupId].push_back(e);
  }
  std::vector<GroupMember> group;
  for (uint32_t i = 0; i < count; ++i) {
    LevelEntry* e = list.InOrder(i);
    if (!e) continue;
    if (e->groupId == 0) {
      sink.Ungrouped(*e);
      continue;
    }
    if (e->Mark() != 0) continue;  // a member: sent with its head
    group.clear();
    for (LevelEntry* m : members[e->groupId]) {
      if (m == e) continue;
      auto against = search.groupAgainst.find(m);
      group.push_back({m, against != search.groupAgainst.end() ? against->second : e});
    }
    sink.Group(*e, group);
  }
  sink.GroupsDone();
}
