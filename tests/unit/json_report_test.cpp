// The JSON report under hostile titles, authors, file names and arguments: every line it
// writes parses as JSON, and the text reads back as the bytes decoded (UTF-8 kept, any
// other byte as Windows-1252).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "levels_test_util.h"
#include "run/run.h"

namespace {

using nlohmann::json;

const std::string kLevel = "#####\n#@$.#\n#####\n";

// Runs the tool in-process with the arguments and --json=FILE and parses every line of
// the report; a line that is not JSON fails the test.
// wantCode: the exit status expected (2 when a named path is missing).
std::vector<json> RunJson(const levels_test::TempDir& dir, std::vector<std::string> args,
                          int wantCode = 0) {
  const std::string out = dir.path() + "/report.json";
  args.insert(args.begin(), {"plenvik", "--json=" + out});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  testing::internal::CaptureStdout();
  const int code = RunPlenvik(static_cast<int>(argv.size()), argv.data());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, wantCode);

  std::vector<json> records;
  const std::string text = levels_test::ReadAllBytes(out);
  EXPECT_TRUE(!text.empty() && text.back() == '\n');
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    json record = json::parse(line, nullptr, false);
    EXPECT_FALSE(record.is_discarded()) << "not JSON: " << line.substr(0, 200);
    EXPECT_TRUE(record.is_object() && record.contains("type")) << line.substr(0, 200);
    records.push_back(std::move(record));
    start = end + 1;
  }
  return records;
}

std::vector<json> OfType(const std::vector<json>& records, const std::string& type) {
  std::vector<json> found;
  for (const json& r : records) {
    if (r.value("type", "") == type) found.push_back(r);
  }
  return found;
}

struct TextCase {
  const char* name;
  std::string bytes;     // as the file holds them
  std::string decoded;   // what the JSON must read back
};

const std::vector<TextCase> kHostileTexts = {
    {"quotes and backslashes", "say \"hi\" \\ \\\\ \\u0041 \\n", "say \"hi\" \\ \\\\ \\u0041 \\n"},
    {"control bytes the parser lets through", "bell\x07 bs\x08 ff\x0c del\x7f",
     "bell\x07 bs\x08 ff\x0c del\x7f"},
    {"Windows-1252", "caf\xe9 \x80 \x93q\x94 \x81", "caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d \xc2\x81"},
    {"valid UTF-8 kept", "\xc3\xa9t\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80"},
    {"broken UTF-8", "\xc3 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf",
     "\xc3\x83 \xc3\xad\xc2\xa0\xe2\x82\xac \xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac \xc3\x80\xc2\xaf"},
    {"html and script", "</script><b onload='x'>&amp;", "</script><b onload='x'>&amp;"},
};

TEST(JsonReport, HostileTitlesAndAuthorsReadBack) {
  for (const TextCase& c : kHostileTexts) {
    SCOPED_TRACE(c.name);
    levels_test::TempDir dir;
    dir.Write("x.txt", kLevel + "Title: " + c.bytes + "\nAuthor: " + c.bytes + "!\n\n" + kLevel);
    std::filesystem::create_directory(dir.path() + "/none");  // an empty reference folder
    const std::vector<json> records = RunJson(dir, {"-c" + dir.path() + "/none", dir.path() + "/x.txt"});
    const std::vector<json> levels = OfType(records, "level");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0]["title"], c.decoded);
    EXPECT_EQ(levels[0]["author"], c.decoded + "!");
    EXPECT_TRUE(levels[1]["title"].is_null());
    // Level 2 repeats level 1: the match names it with its title.
    ASSERT_EQ(levels[1]["matches"].size(), 1u);
    EXPECT_EQ(levels[1]["matches"][0]["title"], c.decoded);
  }
}

TEST(JsonReport, HostileFileNamesAndArgumentsReadBack) {
  const std::vector<TextCase> names = {
      {"quote", "q\"uote.txt", "q\"uote.txt"},
      {"line end", "new\nline.txt", "new\nline.txt"},
      {"control byte", "\x01\x1f.txt", "\x01\x1f.txt"},
      {"invalid UTF-8", "\xff\xfe.txt", "\xc3\xbf\xc3\xbe.txt"},
      {"line separator", "ls\xe2\x80\xa8.txt", "ls\xe2\x80\xa8.txt"},
  };
  for (const TextCase& c : names) {
    SCOPED_TRACE(c.name);
    levels_test::TempDir dir;
    std::filesystem::create_directory(dir.path() + "/Collections");
    dir.Write("Collections/" + c.bytes, kLevel);
    dir.Write(c.bytes, kLevel);
    const std::vector<json> records =
        RunJson(dir, {"-c" + dir.path() + "/Collections", dir.path() + "/" + c.bytes});
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0]["args"][2], dir.path() + "/" + c.decoded);
    const std::vector<json> levels = OfType(records, "level");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0]["path"], dir.path() + "/Collections/" + c.decoded);
    EXPECT_EQ(levels[1]["path"], dir.path() + "/" + c.decoded);
    ASSERT_EQ(levels[1]["matches"].size(), 1u);
    EXPECT_EQ(levels[1]["matches"][0]["path"], levels[0]["path"]);
  }
}

TEST(JsonReport, VeryLongTextAndArguments) {
  levels_test::TempDir dir;
  // Just under the metadata line limit: a title of 1 MiB of mixed bytes. A 10 MiB line
  // is no metadata and gives no title, but an argument of that length is written whole.
  std::string title;
  std::string decoded;
  while (title.size() < (size_t{1} << 20) - 64) {
    title += "\"\\\x7f\xe9\xc3\xa9x";  // a lone 0xE9, then a valid é
    decoded += "\"\\\x7f\xc3\xa9\xc3\xa9x";
  }
  dir.Write("x.txt", kLevel + "Title: " + title + "\n\n" + kLevel + "Title: " +
                         std::string(10 << 20, 'y') + "\n");
  const std::string longArg = dir.path() + "/" + std::string(10 << 20, 'z');
  std::filesystem::create_directory(dir.path() + "/none");  // an empty reference folder
  const std::vector<json> records =
      RunJson(dir, {"-c" + dir.path() + "/none", dir.path() + "/x.txt", longArg}, 2);
  const std::vector<json> levels = OfType(records, "level");
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0]["title"].get<std::string>().size(), decoded.size());
  EXPECT_TRUE(levels[0]["title"] == decoded);
  EXPECT_TRUE(levels[1]["title"].is_null());
  EXPECT_TRUE(records[0]["args"][3] == longArg);
  const std::vector<json> files = OfType(records, "file");
  ASSERT_FALSE(files.empty());
  EXPECT_TRUE(files.back()["path"] == longArg);
  EXPECT_EQ(files.back()["skipped"], "missing");
}

}  // namespace
