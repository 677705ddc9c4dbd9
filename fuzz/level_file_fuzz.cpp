// libFuzzer target: the whole tool, in-process, on an in-memory tree built from the
// input (MemoryTree), so no run touches the disk.
//
// Input: four settings bytes, then up to four level files separated by "~~~~". The
// settings pick the options (check mode, strip mode, -m, -c/-C, dumps, extract mode, -*,
// -0, -=, -1, -T threshold, --html, --ids, --json to a file or to standard output,
// worker threads),
// where the first file lies (in the reference folder or beside it), how the paths are
// named (file, folder, pattern), and what misbehaves: links (one to a file, one round in
// a loop, one leading nowhere), an unreadable file and folder, a special entry, a read
// that fails halfway through the first file, a full extract file, a full standard
// output.
//
// Checked after each run, where the outputs are whole:
// - every JSON line parses as an object; the first is the run record, the last the
//   check phase's totals;
// - the text report's totals agree with the JSON report's reference totals;
// - every level read back from the extract file is a level of the input;
// - every --ids line names a level of the input, and equal levels have equal IDs;
// - every tag of the HTML page is one the page writer writes;
// - every level of the input normalises alike on the bit boards of small levels and on
//   the byte grid (the run's check mode and dumps, with and without its man), and has
//   the same problems found on either.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/level_problems.h"
#include "normalize/normalize.h"
#include "normalize/work_state.h"
#include "support/memory_tree.h"
#include "run/run.h"

namespace {

// Inputs past this size are cut: a run must stay fast, and size alone is covered by
// the hostile end-to-end cases.
constexpr size_t kMaxInputBytes = 1 << 16;
constexpr size_t kSettingsBytes = 4;
const std::string kSeparator = "~~~~";
// Where the fuzzed files go (the first one's place depends on a settings bit).
const char* const kPlaces[] = {"named/in.txt", "named/sub/two.sok", "Collections/sub/three.txt",
                               "named/sub/four.txt"};

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

// The lines of text, each without its '\n'; false when the last line has none.
bool SplitLines(const std::string& text, std::vector<std::string>& lines) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// What the checks read from the JSON report besides its validity.
struct JsonReportSays {
  nlohmann::json referenceTotals;
  // Reference levels that joined a combined-mode group through their man-removed copy
  // alone: the JSON counts them unique (the verdict of their own search), the text's
  // group listing a member, so a duplicate.
  long long copyOnlyMembers = 0;
};

// Every line is a JSON object whose first member is its type; the first is the run
// record and the last the totals of the check phase. Lines are validated without
// building them (nlohmann's accept); only the totals records are built. combined: the
// run has -C.
JsonReportSays CheckJsonReport(const std::string& text, bool combined) {
  std::vector<std::string> lines;
  Check(SplitLines(text, lines) && !lines.empty(), "JSON report ends with a line end");
  static const std::string kTypeKey = "{\"type\":\"";
  std::string first;
  std::string last;
  JsonReportSays says;
  for (const std::string& line : lines) {
    Check(nlohmann::json::accept(line), "JSON line parses");
    Check(line.compare(0, kTypeKey.size(), kTypeKey) == 0, "JSON line is an object with a type");
    const size_t typeEnd = line.find('"', kTypeKey.size());
    const std::string type = line.substr(kTypeKey.size(), typeEnd - kTypeKey.size());
    if (first.empty()) first = type;
    last = type;
    if (type == "totals") {
      nlohmann::json record = nlohmann::json::parse(line);
      last = record.value("phase", "");
      if (last == "reference") says.referenceTotals = std::move(record);
    } else if (combined && type == "level" &&
               line.find("\"phase\":\"reference\"") != std::string::npos &&
               line.find("\"status\":\"unique\"") != std::string::npos &&
               line.find("\"matches\":[{") != std::string::npos) {
      // A quote inside a string value is escaped, so these keys are the record's own.
      ++says.copyOnlyMembers;
    }
  }
  Check(first == "run" && last == "check", "JSON report from run record to check totals");
  Check(says.referenceTotals.is_object(), "JSON report has the reference totals");
  return says;
}

// The number after `label` at the start of a line of the text report, -1 when no line
// starts so.
long long TextTotal(const std::string& text, const std::string& label) {
  const std::string key = "\n" + label;
  const size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::atoll(text.c_str() + at + key.size());
}

// The text report's totals against the JSON report's reference totals. The text
// counts a level under -m or -* once per match, so its duplicates are compared only
// without those or under -C, where it counts the group listing's members.
void CheckTotals(const std::string& text, const JsonReportSays& json, bool perMatch,
                 bool combined) {
  const nlohmann::json& totals = json.referenceTotals;
  const size_t at = text.find("\n\nTotal number of levels: ");
  Check(at != std::string::npos, "text report prints the totals");
  const std::string tail = text.substr(at + 1);
  const long long levels = TextTotal(tail, "Total number of levels: ");
  Check(levels == totals["levels"].get<long long>() - totals["invalid"].get<long long>(),
        "text level total is the JSON's levels less the invalid ones");
  const long long unique = TextTotal(tail, "Total number of unique levels: ");
  if (unique >= 0) {
    Check(unique == totals["unique"].get<long long>() - json.copyOnlyMembers,
          "text unique total is the JSON's");
  }
  const long long duplicate = TextTotal(tail, "Total number of duplicate levels: ");
  if (duplicate >= 0 && (combined || !perMatch)) {
    Check(duplicate == totals["duplicate"].get<long long>() + json.copyOnlyMembers,
          "text duplicate total is the JSON's");
  }
  const long long groups = TextTotal(tail, "Total number of duplicate groups: ");
  if (groups >= 0) {
    Check(groups == totals["groups"].get<long long>(), "text group total is the JSON's");
  }
}

// A level as the grid it builds and the man's square (the cells hold no man).
using Grid = std::tuple<int32_t, int32_t, int32_t, std::vector<uint8_t>>;

Grid GridOf(const CLevel& level) {
  return {level.width, level.height, level.manPos, level.cells};
}

// Every level of the extract file, parsed back, is a level of some input file.
void CheckExtract(const std::set<Grid>& inputLevels, const std::string& path) {
  CLevelFile extract;
  extract.ParseLevelFile(path);
  for (const auto& level : extract.levels) {
    if (level) Check(inputLevels.count(GridOf(*level)) != 0, "extracted level is an input level");
  }
}

// Every --ids line is "ID  PATH:NUMBER[  TITLE]" for a level of a file of the tree
// (parsed into files when first named), and the levels of equal grids have equal IDs.
void CheckIds(const std::string& text, MemoryTree& tree, std::map<std::string, CLevelFile>& files) {
  std::vector<std::string> lines;
  Check(SplitLines(text, lines), "ID list ends with a line end");
  std::map<Grid, std::string> idOf;
  for (const std::string& line : lines) {
    // The ID: the mode's letters and a colon when the run strips or checks, then 32
    // hexadecimal digits.
    const size_t idEnd = line.find("  ");
    Check(idEnd != std::string::npos, "ID line has an ID and a place");
    const std::string id = line.substr(0, idEnd);
    const size_t colonInId = id.find(':');
    const std::string hex = colonInId == std::string::npos ? id : id.substr(colonInId + 1);
    Check(hex.size() == 32 && (colonInId == std::string::npos || colonInId <= 2),
          "ID is a mode and 32 digits");
    for (char digit : hex) {
      Check(std::isxdigit(static_cast<unsigned char>(digit)) != 0, "ID is hexadecimal");
    }
    const size_t titleAt = line.find("  ", idEnd + 2);
    const std::string place =
        line.substr(idEnd + 2, titleAt == std::string::npos ? std::string::npos : titleAt - idEnd - 2);
    const size_t colon = place.rfind(':');
    Check(colon != std::string::npos, "ID line names a place");
    const std::string path = place.substr(0, colon);
    auto file = files.find(path);
    if (file == files.end()) {
      Check(tree.Exists(path), "ID line names a file of the tree");
      file = files.try_emplace(path).first;
      file->second.ParseLevelFile(path);
    }
    const long long number = std::atoll(place.c_str() + colon + 1);
    Check(number >= 1 && number <= file->second.LevelCount(), "ID line names a level of the file");
    const CLevel* level = file->second.levels[static_cast<size_t>(number)].get();
    Check(level != nullptr, "ID line names a level that was built");
    const auto [known, inserted] = idOf.emplace(GridOf(*level), id);
    Check(inserted || known->second == id, "equal levels have equal IDs");
  }
}

// Every '<' of the page opens (or closes) a tag of the page writer's own, and the page
// holds exactly its one style sheet and one script.
bool SameProblems(const LevelProblems& a, const LevelProblems& b) {
  if (a.width != b.width || a.list.size() != b.list.size()) return false;
  for (size_t k = 0; k < a.list.size(); ++k) {
    const FoundProblem& x = a.list[k];
    const FoundProblem& y = b.list[k];
    if (x.kind != y.kind || x.count != y.count || x.other != y.other || x.squares != y.squares) {
      return false;
    }
  }
  return true;
}

// Normalises every level of the file by both paths of NormalizeLevel (on bit boards when
// the level is small, and always on the byte grid) and checks that every result and
// every dump agree; and so do the problems found by both paths.
void CheckBothPaths(const std::string& path, char checkMode, char cleanedDump,
                    char normalizedDump) {
  CLevelFile file;
  file.ParseLevelFile(path);
  for (const auto& level : file.levels) {
    if (!level) continue;
    Check(SameProblems(FindLevelProblems(*level), FindLevelProblemsOnGrid(*level)),
          "the bit boards and the byte grid find a level's problems alike");
    if (level->manPos < 0) continue;
    for (ManChoice man : {ManChoice::kWithMan, ManChoice::kWithoutMan}) {
      CanonicalForm forms[2];
      std::string dumps[2];
      const Method methods[2] = {Method::kFast, Method::kGrid};
      for (int k = 0; k < 2; ++k) {
        forms[k] = NormalizeLevel(*level, man, checkMode, cleanedDump, normalizedDump, methods[k]);
        dumps[k] = ThreadWorkState().dumpText;
      }
      const CanonicalForm& x = forms[0];
      const CanonicalForm& y = forms[1];
      Check(x.manMoved == y.manMoved && dumps[0] == dumps[1] && x.key.width == y.key.width &&
                x.key.height == y.key.height && x.key.man == y.key.man &&
                x.orientation == y.orientation && x.cropLeft == y.cropLeft &&
                x.cropTop == y.cropTop && x.boxBalance == y.boxBalance &&
                x.key.length == y.key.length &&
                std::equal(x.key.signature, x.key.signature + x.key.length, y.key.signature),
            "the bit boards and the byte grid normalise a level alike");
    }
  }
}

void CheckHtmlPage(const std::string& page) {
  static const std::vector<std::string> kTags = {
      "!DOCTYPE", "html",  "head", "meta",   "title", "style",   "body",    "header", "h1",
      "h2",       "h3",    "h4",   "dl",     "dt",    "dd",      "code",    "span",   "table",
      "thead",    "tbody", "tr",   "th",     "td",    "details", "summary", "svg",    "path",
      "circle",   "rect",  "p",    "button", "main",  "section", "div",     "figure", "figcaption",
      "b",        "br",    "q",    "a",      "ul",    "li",      "script"};
  size_t styles = 0;
  size_t scripts = 0;
  for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    size_t begin = at + 1;
    if (begin < page.size() && page[begin] == '/') ++begin;
    size_t end = begin;
    while (end < page.size() &&
           (std::isalnum(static_cast<unsigned char>(page[end])) || page[end] == '!')) {
      ++end;
    }
    const std::string tag = page.substr(begin, end - begin);
    bool known = false;
    for (const std::string& k : kTags) known = known || k == tag;
    Check(known, "HTML tag is one of the page writer's");
    if (page[at + 1] != '/') {
      styles += tag == "style";
      scripts += tag == "script";
      // The page's own script is constant text; its '<' opens no tag.
      if (tag == "script") at = page.find("</script>", at);
      Check(at != std::string::npos, "HTML script ends");
    }
  }
  Check(styles == 1 && scripts == 1 && page.find("</html>") != std::string::npos,
        "HTML page has one style sheet, one script and its end");
}

// The level files of the input, split at the separator (at most four).
std::vector<std::string> SplitFiles(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> files;
  size_t start = 0;
  while (files.size() < 3) {
    const size_t end = text.find(kSeparator, start);
    if (end == std::string::npos) break;
    files.push_back(text.substr(start, end - start));
    start = end + kSeparator.size();
  }
  files.push_back(text.substr(start));
  return files;
}

// Page bounds far below the tool's own: a page of a few dozen drawings shows every kind
// of row, and the paths past the bounds are taken often instead of never, while a run
// of -* over a hundred small levels no longer writes megabytes.
RunLimits SmallLimits() {
  RunLimits limits;
  limits.html.listedMatches = 120;
  limits.html.listedRows = 60;
  limits.html.listedInvalid = 20;
  limits.html.page.drawings = 24;
  limits.html.page.drawingBytes = 32 << 10;
  return limits;
}

}  // namespace

// Allocation stacks of one frame, and new blocks not filled with a pattern: both cost
// more per run than the tool's own work on a small input, and neither hides a fault
// (a report still shows where the fault itself happened).
extern "C" const char* __asan_default_options() {
  return "malloc_context_size=1:max_malloc_fill_size=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSettingsBytes) return 0;
  const uint8_t a = data[0];
  const uint8_t b = data[1];
  const uint8_t c = data[2];
  const uint8_t d = data[3];
  data += kSettingsBytes;
  size -= kSettingsBytes;
  if (size > kMaxInputBytes) size = kMaxInputBytes;

  MemoryTree tree;
  tree.SetWorkingFolder("/run");
  // Levels the fuzzed files may repeat: the seeds hold the same drawings.
  tree.AddFile("Collections/a.txt",
               "Title: Ref\n#####\n#@$.#\n#####\n\n"
               "######\n#    #\n# $$ #\n#@.. #\n######\nAuthor: X\n\n"
               "#####\n# . #\n#   #\n#####\n");
  tree.AddFile("Collections/sub/b.txt",
               "#######\n#.@ # #\n#$* $ #\n#   $ #\n# ..  #\n#  *  #\n#######\n");
  tree.AddFolder("named/sub");

  // Where the first file lies: inside the reference folder (read in both phases) or
  // beside it.
  const bool inReference = (a & 0x80) != 0;
  const std::vector<std::string> contents = SplitFiles(data, size);
  std::vector<std::string> places;
  for (size_t k = 0; k < contents.size(); ++k) {
    places.push_back(k == 0 && inReference ? "Collections/zz.txt" : kPlaces[k]);
    tree.AddFile(places.back(), contents[k]);
  }
  const std::string& file = places[0];
  if (d & 0x04) {
    tree.AddLink("named/link.txt", "../Collections/a.txt");
    tree.AddLink("named/sub/loop", "..");
    tree.AddLink("named/gone.txt", "nowhere.txt");
  }
  if (d & 0x08) {
    tree.AddFile("named/locked.txt", "#####\n#@$.#\n#####\n");
    tree.SetUnreadable("named/locked.txt");
    tree.AddFolder("named/closed");
    tree.SetUnreadable("named/closed");
    tree.AddSpecial("named/fifo.txt");
  }
  if (d & 0x10) tree.FailReadsFrom(file, static_cast<int64_t>(contents[0].size() / 2));
  const bool extractFull = (d & 0x20) != 0;
  if (extractFull) tree.LimitWrites("extract.txt", static_cast<int64_t>(contents[0].size() / 3));
  const bool outputFull = (d & 0x40) != 0;
  if (outputFull) tree.LimitOutput(static_cast<int64_t>(size));
  const bool jsonToOutput = (d & 0x80) != 0;
  const bool idsMode = (d & 3) == 3;

  // One thread but for one run in eight: starting worker threads costs more than the
  // rest of a run on a small tree.
  std::vector<std::string> args = {"plenvik", "-cCollections",
                                   (c & 7) == 7 ? "--jobs=3" : "--jobs=1"};
  const bool html = (c & 0x80) != 0 && !idsMode;
  if (idsMode) {
    args.push_back("--ids");
  } else {
    args.push_back(jsonToOutput ? "--json=-" : "--json=report.json");
    if (html) args.push_back("--html=page.html");
  }
  static const char* const kCheck[] = {nullptr, "-E", "-T", "-i"};
  if (const char* check = kCheck[a & 3]) {
    args.push_back(check);
    if ((a & 3) == 2 && (c & 0x08)) args.back() += std::to_string(static_cast<int>(c & 7) - 2);
  }
  if (((a >> 2) & 3) == 1) args.push_back("-b");
  if (((a >> 2) & 3) == 2) args.push_back("-t");
  if (a & 0x10) args.push_back("-m");
  const int reference = (a >> 5) & 3;  // none, -c, -C, -c
  if (reference == 1 || reference == 3) args.push_back("-c");
  if (reference == 2) args.push_back("-C");
  static const char* const kExtract[] = {nullptr, "-u", "-U", "-l"};
  const char* extract = reference != 2 ? kExtract[(b >> 4) & 3] : nullptr;
  if (extract) args.push_back(std::string(extract) + "extract.txt");
  if (b & 0x40) args.push_back("-*");
  if (b & 0x80) args.push_back("-0");
  if (c & 0x10) args.push_back("-=");

  // Positional options act on the named paths after them.
  static const char* const kCleaned[] = {nullptr, "-d", "-D", nullptr};
  static const char* const kNormalized[] = {nullptr, "-n", "-N", nullptr};
  if (const char* dump = kCleaned[b & 3]) args.push_back(dump);
  if (const char* dump = kNormalized[(b >> 2) & 3]) args.push_back(dump);
  if (c & 0x20) {
    args.push_back(inReference ? "Collections\\z*.txt" : (d & 0x08) ? "named/*" : "named");
  } else {
    args.push_back(file);
  }
  if (c & 0x40) {
    args.push_back("-1");
    args.push_back(file);  // a second named file: fresh per-file stores
  }

  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  {
    ScopedPlatform use(tree);
    // The run's stores are released when it returns, so a leak shows at once.
    RunPlenvik(static_cast<int>(args.size()), argv.data(), SmallLimits());

    // The input's levels as the tool's parser builds them, for the checks that need
    // them: the files as they read during the run.
    std::map<std::string, CLevelFile> parsed;
    std::set<Grid> inputLevels;
    if (extract || idsMode) {
      std::vector<std::string> inputs = {"Collections/a.txt", "Collections/sub/b.txt"};
      inputs.insert(inputs.end(), places.begin(), places.end());
      for (const std::string& path : inputs) {
        CLevelFile& levels = parsed[path];
        levels.ParseLevelFile(path);
        for (const auto& level : levels.levels) {
          if (level) inputLevels.insert(GridOf(*level));
        }
      }
    }

    static const char kCheckModes[] = {0, 'E', 'T', 'i'};
    static const char kDumps[] = {0, 'd', 'D', 0};
    static const char kNormalDumps[] = {0, 'n', 'N', 0};
    for (const std::string& path : places) {
      CheckBothPaths(path, kCheckModes[a & 3], kDumps[b & 3], kNormalDumps[(b >> 2) & 3]);
    }

    const std::string output = tree.Output();
    if (idsMode) {
      if (!outputFull) CheckIds(output, tree, parsed);
    } else {
      std::string json;
      const bool jsonWhole = jsonToOutput ? !outputFull : tree.ReadFile("report.json", &json);
      if (jsonToOutput) json = output;
      if (jsonWhole) {
        const JsonReportSays says = CheckJsonReport(json, reference == 2);
        const bool perMatch = (b & 0x40) != 0 || (a & 0x10) != 0;
        if (!jsonToOutput && !outputFull) CheckTotals(output, says, perMatch, reference == 2);
      }
      std::string page;
      if (html && tree.ReadFile("page.html", &page)) CheckHtmlPage(page);
      if (extract && !extractFull) {
        // The extract may copy the first file as a later reading gives it whole. Read
        // failures are lifted only here: the ID check parses the files the list names
        // (say, through a link) as the run read them.
        if (d & 0x10) {
          tree.FailReadsFrom(file, -1);
          CLevelFile whole;
          whole.ParseLevelFile(file);
          for (const auto& level : whole.levels) {
            if (level) inputLevels.insert(GridOf(*level));
          }
        }
        CheckExtract(inputLevels, "extract.txt");
      }
    }
  }
  return 0;
}
