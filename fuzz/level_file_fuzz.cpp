// libFuzzer target: arbitrary bytes as a level collection file, run through the whole
// tool in-process. The first three bytes pick the options (check mode, strip mode, -m,
// -c/-C, dumps, extract mode, -*, -0, -=, -1, -T threshold, where the file lies); the
// rest is the file. Each run scans a tiny fixed reference folder that may also hold the
// fuzzed file, then names the file on the command line. Every run also writes the JSON
// report, and every line of it must parse as a JSON object (nlohmann-json), start with
// the run record and end with the check phase's totals. One run in two also writes
// the HTML page, whose every tag must be one the page writer writes: text from the file
// never becomes markup.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file.h"
#include "run/run.h"
#include "search/run_settings.h"

namespace {

// Inputs past this size are cut: a run must stay fast, and size alone is covered by
// the hostile end-to-end cases.
constexpr size_t kMaxFileBytes = 1 << 16;
constexpr size_t kConfigBytes = 3;

std::string root;  // private temporary folder of this process

void WriteFile(const std::string& path, const void* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t put = ::write(fd, bytes, size);
    if (put <= 0) std::abort();
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  ::close(fd);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, text.data(), text.size());
}

// The fixed tree every run starts from. Made again when something outside the process
// removed it (a clean-up of the temporary folder), so a run never depends on that.
void MakeTree() {
  ::mkdir(root.c_str(), 0700);
  ::mkdir((root + "/Collections").c_str(), 0755);
  ::mkdir((root + "/Collections/sub").c_str(), 0755);
  ::mkdir((root + "/named").c_str(), 0755);
  // Levels the fuzzed file may repeat: the seeds hold the same drawings.
  WriteText(root + "/Collections/a.txt",
            "Title: Ref\n#####\n#@$.#\n#####\n\n"
            "######\n#    #\n# $$ #\n#@.. #\n######\nAuthor: X\n\n"
            "#####\n# . #\n#   #\n#####\n");
  WriteText(root + "/Collections/sub/b.txt",
            "#######\n#.@ # #\n#$* $ #\n#   $ #\n# ..  #\n#  *  #\n#######\n");
}

std::string ReadFile(const std::string& path) {
  std::string text;
  InputFile file;
  if (!file.Open(path)) return text;
  text.resize(static_cast<size_t>(file.Length()));
  if (file.Read(text.data(), file.Length()) != file.Length()) std::abort();
  return text;
}

// Every line of the report is a JSON object with a type; the first is the run record
// and the last the totals of the check phase.
void CheckJsonReport(const std::string& path) {
  const std::string text = ReadFile(path);
  if (text.empty() || text.back() != '\n') std::abort();
  std::string first;
  std::string last;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const nlohmann::json record =
        nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(start),
                              text.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("type")) std::abort();
    const std::string type = record["type"].get<std::string>();
    if (first.empty()) first = type;
    last = type == "totals" ? record.value("phase", "") : type;
    start = end + 1;
  }
  if (first != "run" || last != "check") std::abort();
}

// Every '<' of the page opens (or closes) a tag of the page writer's own, and the page
// holds exactly its one style sheet and one script.
void CheckHtmlPage(const std::string& path) {
  static const std::vector<std::string> kTags = {
      "!DOCTYPE", "html",  "head", "meta",   "title", "style",   "body",    "header", "h1",
      "h2",       "h3",    "h4",   "dl",     "dt",    "dd",      "code",    "span",   "table",
      "thead",    "tbody", "tr",   "th",     "td",    "details", "summary", "svg",    "path",
      "circle",   "rect",  "p",    "button", "main",  "section", "div",     "figure", "figcaption",
      "b",        "br",    "q",    "a",      "ul",    "li",      "script"};
  const std::string page = ReadFile(path);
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
    if (!known) std::abort();
    if (page[at + 1] != '/') {
      styles += tag == "style";
      scripts += tag == "script";
      // The page's own script is constant text; its '<' opens no tag.
      if (tag == "script") at = page.find("</script>", at);
      if (at == std::string::npos) std::abort();
    }
  }
  if (styles != 1 || scripts != 1 || page.find("</html>") == std::string::npos) std::abort();
}

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The report is not looked at; /dev/null keeps writing it cheap.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  char templ[] = "/tmp/plenvik_fuzz_XXXXXX";
  if (!::mkdtemp(templ)) std::abort();
  root = templ;
  std::atexit(RemoveRoot);
  MakeTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kConfigBytes) return 0;
  const uint8_t a = data[0];
  const uint8_t b = data[1];
  const uint8_t c = data[2];
  data += kConfigBytes;
  size -= kConfigBytes;
  if (size > kMaxFileBytes) size = kMaxFileBytes;

  if (::access((root + "/Collections/sub/b.txt").c_str(), F_OK) != 0) MakeTree();

  // Where the file lies: inside the reference folder (read in both phases) or beside it.
  const bool inReference = (a & 0x80) != 0;
  const std::string file = root + (inReference ? "/Collections/zz.txt" : "/named/in.txt");
  ::unlink((root + "/Collections/zz.txt").c_str());
  WriteFile(file, data, size);

  const std::string report = root + "/report.json";
  std::vector<std::string> args = {"plenvik", "-c" + root + "/Collections", "--json=" + report};
  const std::string page = root + "/page.html";
  const bool html = (c & 0x80) != 0;
  if (html) args.push_back("--html=" + page);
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
  if (const char* extract = kExtract[(b >> 4) & 3]) {
    if (reference != 2) args.push_back(extract + root + "/extract.txt");
  }
  if (b & 0x40) args.push_back("-*");
  if (b & 0x80) args.push_back("-0");
  if (c & 0x10) args.push_back("-=");

  // Positional options act on the named paths after them.
  static const char* const kCleaned[] = {nullptr, "-d", "-D", nullptr};
  static const char* const kNormalized[] = {nullptr, "-n", "-N", nullptr};
  if (const char* dump = kCleaned[b & 3]) args.push_back(dump);
  if (const char* dump = kNormalized[(b >> 2) & 3]) args.push_back(dump);
  args.push_back((c & 0x20) ? root + (inReference ? "/Collections\\z*.txt" : "/named") : file);
  if (c & 0x40) {
    args.push_back("-1");
    args.push_back(file);  // a second named file: fresh per-file stores
  }

  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ResetRunState();
  RunPlenvik(static_cast<int>(args.size()), argv.data());
  ResetRunState();  // the stores are released here, so a leak shows at once
  CheckJsonReport(report);
  if (html) CheckHtmlPage(page);
  return 0;
}
