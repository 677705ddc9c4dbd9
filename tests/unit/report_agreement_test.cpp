// The JSON report against the text report on every real collection, for several option
// sets: the same files, the same levels with the same verdicts, problems and matches
// (marks, matched levels, order), the same groups; and level IDs against the strong
// matches the text report prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "levels_test_util.h"
#include "normalize/level_id.h"
#include "normalize/normalize.h"
#include "normalize/signature.h"
#include "run/run.h"

namespace {

using nlohmann::json;

const std::string kLevels = std::string(PLENVIK_SOURCE_DIR) + "/../shared/levels";

// A match as both reports can say it: mark, the matched level's number and lines, and
// where it was read ("***" for the same named file, else the path below the reference
// folder with '/' separators).
struct MatchLine {
  std::string mark;
  int level;
  int first;
  int last;
  std::string from;
  bool operator==(const MatchLine&) const = default;
};

std::string Describe(const std::vector<MatchLine>& lines) {
  std::string out;
  for (const MatchLine& m : lines) {
    out += " [" + m.mark + " " + std::to_string(m.level) + " (" + std::to_string(m.first) +
           "-" + std::to_string(m.last) + ") " + m.from + "]";
  }
  return out;
}

// What the reports say about one level.
struct LevelSays {
  std::string problem;  // "", "no person", "balls != targets"
  bool unique = false;
  std::vector<MatchLine> matches;
  int first = 0, last = 0;
};

using LevelKey = std::tuple<std::string, std::string, int>;  // phase, path, level

// What the reports say about a whole run.
struct RunSays {
  std::vector<std::string> files;  // "phase path levels" or "phase path skipped"
  std::map<LevelKey, LevelSays> levels;
  std::vector<LevelKey> order;
  // Combined mode: the group listing, head first, as "mark level first last from".
  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> ungrouped;
  long long storedLevels = -1;
};

std::string Slashes(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

// Reads the text report line by line.
RunSays ParseText(const std::string& text) {
  RunSays says;
  std::string phase = "reference", path;
  LevelKey current;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // %n is only stored when the whole format up to it matched.
    int a = 0, b = 0, c = 0, n = 0;
    char mark[8] = {};
    if (line.rfind("Total number of levels: ", 0) == 0) {
      says.storedLevels = std::stoll(line.substr(24));
      phase = "check";
    } else if (line.rfind("Reading ", 0) == 0) {
      const std::string rest = line.substr(8);
      const std::string binary = " seems like binary file - skipped!";
      if (rest.size() > binary.size() && rest.ends_with(binary)) {
        says.files.push_back(phase + " " + Slashes(rest.substr(0, rest.size() - binary.size())) +
                             " binary");
      } else {
        const size_t open = rest.rfind(" (");
        path = Slashes(rest.substr(0, open));
        says.files.push_back(phase + " " + path + " " +
                             rest.substr(open + 2, rest.find(' ', open + 2) - open - 2));
      }
    } else if (line.rfind("No file (or directory) <", 0) == 0) {
      says.files.push_back(phase + " " + Slashes(line.substr(24, line.size() - 26)) + " missing");
    } else if (line.rfind("Invalid level ", 0) == 0) {
      const int level = std::stoi(line.substr(14));
      LevelSays& l = says.levels[{phase, path, level}];
      l.problem = line.find("(no person)") != std::string::npos ? "no person" : "balls != targets";
    } else if (std::sscanf(line.c_str(), "  *****%d (%d -%d) from %n", &a, &b, &c, &n) == 3 &&
               n > 0) {
      const std::string rest = line.substr(static_cast<size_t>(n));
      const std::string id = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
      if (rest.ends_with(" is unique")) {
        says.ungrouped.push_back(id + " " + Slashes(rest.substr(0, rest.size() - 10)));
      } else {
        says.groups.push_back({"head " + id + " " + Slashes(rest)});
      }
    } else if (line.size() > 7 && line.rfind("     ", 0) == 0 &&
               std::string("=~#").find(line[5]) != std::string::npos && !says.groups.empty() &&
               std::sscanf(line.c_str() + 7, "%d (%d -%d) from %n", &a, &b, &c, &n) == 3 &&
               n > 0) {
      says.groups.back().push_back(line.substr(5, 2) + " " + std::to_string(a) + " " +
                                   std::to_string(b) + " " + std::to_string(c) + " " +
                                   Slashes(line.substr(7 + static_cast<size_t>(n))));
    } else if (std::sscanf(line.c_str(), "  ***%d (%d -%d) is unique", &a, &b, &c) == 3) {
      current = {phase, path, a};
      LevelSays& l = says.levels[current];
      l.unique = true;
      l.first = b;
      l.last = c;
    } else if (line.size() > 26 && line[25] == ' ' &&
               std::sscanf(line.c_str() + 26, "%7s %d (%d -%d) %n", mark, &a, &b, &c, &n) == 4) {
      if (line[9] != ' ') {
        int level = 0, first = 0, last = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%d (%d -%d)", &level, &first, &last), 3) << line;
        current = {phase, path, level};
        says.levels[current].first = first;
        says.levels[current].last = last;
      }
      std::string from = line.substr(26 + static_cast<size_t>(n));
      from = from == "***" ? from : Slashes(from.substr(5));
      says.levels[current].matches.push_back({mark, a, b, c, from});
    }
  }
  return says;
}

// Reads the JSON report: every line through the parser.
RunSays ParseJson(const std::string& text, const std::string& reference,
                  std::map<LevelKey, std::string>* ids, std::vector<json>* groupRecords,
                  std::map<LevelKey, json>* records) {
  RunSays says;
  std::map<std::string, long long> referenceTotals;
  size_t start = 0;
  const std::string prefix = reference + "/";
  auto below = [&](const std::string& p) {
    return p.rfind(prefix, 0) == 0 ? p.substr(prefix.size()) : p;
  };
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const json r = json::parse(text.substr(start, end - start));
    start = end + 1;
    const std::string type = r["type"];
    if (type == "file") {
      says.files.push_back(std::string(r["phase"]) + " " + std::string(r["path"]) + " " +
                           (r.contains("levels") ? std::to_string(int(r["levels"]))
                                                 : std::string(r["skipped"])));
    } else if (type == "level") {
      const LevelKey key{r["phase"], r["path"], r["level"]};
      says.order.push_back(key);
      LevelSays& l = says.levels[key];
      l.problem = r["problem"].is_null() ? "" : std::string(r["problem"]);
      l.unique = r["status"] == "unique";
      l.first = r["lines"][0];
      l.last = r["lines"][1];
      for (const json& m : r["matches"]) {
        l.matches.push_back({m["mark"], m["level"], m["lines"][0], m["lines"][1],
                             m["phase"] == "check" ? "***" : below(m["path"])});
      }
      if (!r["id"].is_null()) (*ids)[key] = r["id"];
      (*records)[key] = r;
    } else if (type == "group") {
      groupRecords->push_back(r);
    } else if (type == "totals" && r["phase"] == "reference") {
      says.storedLevels = r["levels"].get<long long>() - r["invalid"].get<long long>();
    }
  }
  return says;
}

struct Reports {
  std::string text;
  std::string json;
};

Reports RunTool(std::vector<std::string> args, const std::string& jsonPath) {
  args.insert(args.begin(), {"plenvik", "--json=" + jsonPath});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  testing::internal::CaptureStdout();
  const int code = RunPlenvik(static_cast<int>(argv.size()), argv.data());
  Reports reports;
  reports.text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  reports.json = levels_test::ReadAllBytes(jsonPath);
  return reports;
}

bool StrongMark(const std::string& mark) { return mark != "##"; }

// A level read again from its file and normalised as the run did, for explaining an
// equal ID that the text report shows no strong match for.
struct Normalised {
  std::unique_ptr<CLevel> level;
  CanonicalForm form;
};

Normalised Load(const std::string& path, int number) {
  CLevelFile file;
  file.ParseLevelFile(path);
  Normalised n;
  if (number < 1 || number > file.LevelCount()) return n;
  n.level = std::move(file.levels[static_cast<size_t>(number)]);
  n.form = NormalizeLevel(*n.level, ManChoice::kWithMan, 0, 0, 0);
  return n;
}

// Whether the two normalised men stand in one region of the canonical form, with no
// symmetry of the form applied (squares without wall or box, 4-connected).
bool OneRegionWithoutSymmetry(const FormKey& a, const FormKey& b) {
  const int w = a.width, h = a.height;
  std::vector<uint8_t> grid(static_cast<size_t>(w * h));
  if (!UnpackSignature(a.signature, a.length, w * h, grid.data())) return false;
  std::vector<bool> seen(grid.size(), false);
  std::vector<int> stack = {a.man};
  seen[static_cast<size_t>(a.man)] = true;
  while (!stack.empty()) {
    const int p = stack.back();
    stack.pop_back();
    if (p == b.man) return true;
    const int r = p / w, c = p % w;
    const int next[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
    for (const auto& q : next) {
      if (q[0] < 0 || q[0] >= h || q[1] < 0 || q[1] >= w) continue;
      const int i = q[0] * w + q[1];
      if (!seen[static_cast<size_t>(i)] && (grid[static_cast<size_t>(i)] & 5) == 0) {
        seen[static_cast<size_t>(i)] = true;
        stack.push_back(i);
      }
    }
  }
  return false;
}

struct OptionSet {
  const char* name;
  std::vector<std::string> options;
  std::string folder;              // the reference folder below the collections ("": all)
  std::vector<std::string> named;  // below the collections
  bool reverseIds;  // every pair of equal-ID reference levels must show a strong match
  // Lower bounds that show the run reached its levels: levels compared, strong matches.
  int minChecked;
  int minStrong;
};

class ReportAgreementTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kLevels + "/microban")) {
      GTEST_SKIP() << "no level collections at " << kLevels;
    }
  }
};

// One run over every collection (-c -*, the reference checked against itself and the IDs
// against every strong match); the other option sets each on a small reference folder,
// which reaches the same code paths in a fraction of the time.
TEST_F(ReportAgreementTest, JsonAgreesWithTheTextReportOnRealCollections) {
  const std::string root = std::filesystem::canonical(kLevels).string();
  levels_test::TempDir dir;
  const std::vector<OptionSet> sets = {
      {"-c -*", {"-c", "-*"}, "", {"boxxle"}, true, 50000, 1000},
      {"default", {}, "microban", {"microban/c-soko_microban.txt", "original"}, false, 1500, 100},
      {"-c -m", {"-c", "-m"}, "original", {"original"}, false, 500, 400},
      {"-c -b", {"-c", "-b"}, "c-soko", {"sokogen"}, false, 1000, 10},
      {"-c -T", {"-c", "-T"}, "cosmos", {"cosmos"}, false, 350, 250},
      {"-C", {"-C"}, "microban", {"microban/c-soko_microban.txt"}, false, 1200, 1200},
      {"-C -m", {"-C", "-m"}, "jsoko", {"jsoko"}, false, 1200, 600},
  };
  for (const OptionSet& set : sets) {
    SCOPED_TRACE(set.name);
    const std::string reference = set.folder.empty() ? root : root + "/" + set.folder;
    std::vector<std::string> args = set.options;
    args.push_back("-c" + reference);
    for (const std::string& named : set.named) args.push_back(root + "/" + named);
    const Reports reports = RunTool(args, dir.path() + "/report.json");

    RunSays text = ParseText(reports.text);
    std::map<LevelKey, std::string> ids;
    std::vector<json> groupRecords;
    std::map<LevelKey, json> records;
    RunSays js = ParseJson(reports.json, reference, &ids, &groupRecords, &records);

    EXPECT_EQ(text.files, js.files);
    EXPECT_EQ(text.storedLevels, js.storedLevels);

    const bool combined = !set.options.empty() && set.options[0] == "-C";
    const bool compared = set.options.size() > 0;  // -c or -C: the reference is matched
    int checked = 0;
    for (const LevelKey& key : js.order) {
      const LevelSays& j = js.levels[key];
      const json& record = records[key];
      const auto found = text.levels.find(key);
      const LevelSays none;
      const LevelSays& t = found == text.levels.end() ? none : found->second;
      const std::string where = std::get<0>(key) + " " + std::get<1>(key) + " level " +
                                std::to_string(std::get<2>(key));
      EXPECT_EQ(t.problem, j.problem) << where;
      const bool reference = std::get<0>(key) == "reference";
      if (j.problem == "no person") {
        EXPECT_EQ(record["status"], "invalid") << where;
        EXPECT_TRUE(j.matches.empty() && record["id"].is_null()) << where;
        continue;
      }
      ++checked;
      if (reference && !compared) {
        // Stored without being compared: no lines in the text, no matches.
        EXPECT_TRUE(t.matches.empty() && !t.unique) << where;
        EXPECT_EQ(record["status"], "stored") << where;
        EXPECT_TRUE(j.matches.empty()) << where;
        continue;
      }
      if (reference && combined) {
        // Shown in the group listing only (checked below).
        EXPECT_TRUE(t.matches.empty() && !t.unique) << where;
      } else {
        EXPECT_EQ(t.unique, j.unique) << where;
        EXPECT_TRUE(t.matches == j.matches)
            << where << "\n text:" << Describe(t.matches) << "\n json:" << Describe(j.matches);
        if (!t.matches.empty() || t.unique) {
          EXPECT_EQ(t.first, j.first) << where;
        }
      }
      // A duplicate has a match of its own search, not only its copy's.
      bool own = false;
      for (const json& m : record["matches"]) own = own || !m.contains("copy");
      EXPECT_EQ(record["status"] == "duplicate", own) << where;
    }
    EXPECT_GT(checked, set.minChecked);

    if (combined) {
      // The group records are the text's group listing, in its order.
      ASSERT_EQ(groupRecords.size(), text.groups.size());
      for (size_t g = 0; g < groupRecords.size(); ++g) {
        std::vector<std::string> listed;
        for (const json& m : groupRecords[g]["members"]) {
          std::string path = m["path"];
          path = path.substr(reference.size() + 1);
          std::string place = std::to_string(int(m["level"])) + " " +
                              std::to_string(int(m["lines"][0])) + " " +
                              std::to_string(int(m["lines"][1])) + " " + path;
          listed.push_back(m.contains("mark") ? std::string(m["mark"]) + " " + place
                                              : "head " + place);
          const LevelKey key{"reference", m["path"], m["level"]};
          EXPECT_EQ(records[key]["group"], g + 1) << place;
          if (!m.contains("against")) continue;
          // The level it was measured against is the match that placed it.
          const json& joined = records[key]["matches"];
          ASSERT_FALSE(joined.empty()) << place;
          EXPECT_EQ(joined[0]["path"], m["against"]["path"]) << place;
          EXPECT_EQ(joined[0]["level"], m["against"]["level"]) << place;
        }
        EXPECT_EQ(listed, text.groups[g]);
      }
      size_t ungrouped = 0;
      for (const auto& [key, record] : records) {
        if (std::get<0>(key) == "reference" && record["group"].is_null() &&
            record["status"] != "invalid") {
          ++ungrouped;
        }
      }
      EXPECT_EQ(ungrouped, text.ungrouped.size());
    }

    // Every printed strong match between two levels, neither a copy, joins equal IDs.
    int strong = 0;
    for (const auto& [key, record] : records) {
      for (const json& m : record["matches"]) {
        if (m.contains("copy") || m.contains("stored_copy") || !StrongMark(m["mark"])) continue;
        const LevelKey other{m["phase"], m["path"], m["level"]};
        ASSERT_TRUE(ids.count(key) && ids.count(other));
        EXPECT_EQ(ids[key], ids[other]) << std::get<1>(key) << " " << std::get<2>(key) << " "
                                        << m["mark"] << " " << std::get<1>(other) << " "
                                        << std::get<2>(other);
        ++strong;
      }
    }
    EXPECT_GT(strong, set.minStrong);
    std::printf("%s: %d levels compared, %d strong matches\n", set.name, checked, strong);

    if (!set.reverseIds) continue;
    // Two reference levels with equal IDs: under -c -* the later one prints a strong
    // match with the earlier one, unless the report and the puzzle part; those cases
    // are listed with their reason.
    std::map<std::string, std::vector<LevelKey>> byId;
    int pairs = 0;
    std::string exceptions;
    int exceptionCount = 0;
    for (const LevelKey& key : js.order) {
      if (std::get<0>(key) != "reference" || !ids.count(key)) continue;
      std::vector<LevelKey>& earlier = byId[ids[key]];
      for (const LevelKey& e : earlier) {
        ++pairs;
        bool printed = false;
        for (const json& m : records[key]["matches"]) {
          printed = printed || (m["path"] == std::get<1>(e) && m["level"] == std::get<2>(e) &&
                                StrongMark(m["mark"]));
        }
        if (printed) continue;
        const Normalised a = Load(std::get<1>(key), std::get<2>(key));
        const Normalised b = Load(std::get<1>(e), std::get<2>(e));
        ASSERT_TRUE(a.level && b.level);
        const char* reason = a.form.manMoved || b.form.manMoved ? "man moved in cleaning"
                             : !OneRegionWithoutSymmetry(a.form.key, b.form.key) ? "symmetric form"
                                                                                 : nullptr;
        const std::string pair = std::get<1>(key).substr(reference.size() + 1) + " level " +
                                 std::to_string(std::get<2>(key)) + " and " +
                                 std::get<1>(e).substr(reference.size() + 1) + " level " +
                                 std::to_string(std::get<2>(e));
        EXPECT_NE(reason, nullptr) << pair << ": equal IDs, no strong match, no reason";
        ++exceptionCount;
        exceptions += "  " + pair + ": " + (reason ? reason : "unexplained") + "\n";
      }
      earlier.push_back(key);
    }
    EXPECT_GT(pairs, 1000);
    std::printf("%s: %d pairs of reference levels with equal IDs, %d without a printed strong "
                "match:\n%s",
                set.name, pairs, exceptionCount, exceptions.c_str());
  }
}

}  // namespace
