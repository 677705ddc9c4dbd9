/*
 * Checks how command-line arguments become run settings, in two stages. ParseOptions reads a whole
 * argument list, filling RunOptions and OptionRequests or stopping with a message, while
 * ApplyPositionalOption takes one argument at a time and changes an existing RunOptions. The Parse
 * helper gives each call fresh structures, so nothing leaks between parses; the second-pass test
 * instead keeps one RunOptions across calls to show later arguments overriding earlier ones.
 */
#include <gtest/gtest.h>

#include <climits>

#include "run/options.h"

namespace {

struct ParseResult {
  bool ok;
  std::string output;
  OptionRequests requests;
  RunOptions options;
};

ParseResult Parse(const std::vector<std::string>& args) {
  ParseResult result;
  testing::internal::CaptureStdout();
  result.ok = ParseOptions(args, result.options, result.requests);
  // Joins printed text and the returned message, so an expected output fails on stray text from
  // either route.
  result.output = testing::internal::GetCapturedStdout() + result.requests.message;
  return result;
}

TEST(ParseOptions, InvalidOptionsNameTheArgumentAndStop) {
  for (const char* bad : {"-x", "-bx", "-Cx", "-", "-**", "-=="}) {
    // The bad argument sits between two others, and the exact match below requires that it alone
    // is reported: parsing must stop there, before -zz gets a message of its own.
    ParseResult r = Parse({"-b", bad, "-zz"});
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.output, std::string("invalid option >>>") + bad + "<<<\n");
  }
}

// Leading zeros pass (007 gives 7), but a sign, a space, trailing letters, an empty value or a
// missing equals sign refuses the whole argument.
TEST(ParseOptions, JobsTakesAWholeNumberFromOneTo256) {
  const struct {
    const char* arg;
    int32_t jobs;  // 0: refused
  } cases[] = {{"--jobs=1", 1},   {"--jobs=2", 2},   {"--jobs=256", 256}, {"--jobs=007", 7},
               {"--jobs=0", 0},   {"--jobs=257", 0}, {"--jobs=", 0},      {"--jobs=-1", 0},
               {"--jobs=2x", 0},  {"--jobs= 2", 0},  {"--jobs=1000", 0},  {"--jobs", 0}};
  for (const auto& c : cases) {
    ParseResult r = Parse({c.arg});
    EXPECT_EQ(r.ok, c.jobs != 0) << c.arg;
    if (c.jobs != 0) {
      EXPECT_EQ(r.options.jobs, c.jobs) << c.arg;
    } else {
      EXPECT_EQ(r.output, std::string("invalid option >>>") + c.arg + "<<<\n");
    }
  }
}

TEST(ParseOptions, FirstPassEffects) {
  // The dump options are accepted here yet leave both dump modes at none, since they take effect
  // only in ApplyPositionalOption.
  ParseResult r = Parse({"-t", "file.txt", "-0", "-m", "-*", "-1", "-d", "-D", "-n", "-N"});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.stripMode, StripMode::kBoxesAndTargets);
  EXPECT_FALSE(r.options.showUnique);
  EXPECT_TRUE(r.options.reportManMoved);
  EXPECT_TRUE(r.options.showAllMatches);  // -1 acts only in the second pass
  EXPECT_EQ(r.options.cleanedDumpMode, CleanedDump::kNone);
  EXPECT_EQ(r.options.normalizedDumpMode, NormalizedDump::kNone);
  EXPECT_EQ(r.output, "");

  r = Parse({"-C"});
  EXPECT_TRUE(r.options.combinedReport && r.options.checkReference &&
              r.options.showAllMatches);

  // The later -= turns unique levels back on after -0 and switches duplicates off.
  r = Parse({"-0", "-="});
  EXPECT_TRUE(r.options.showUnique);
  EXPECT_FALSE(r.options.showDuplicates);
}

TEST(ParseOptions, ReferenceFolderRule) {
  struct Case {
    std::vector<std::string> args;
    std::string folder;
    bool check;
  };
  const Case cases[] = {
      {{"-c"}, "Collections", true},
      {{"-cLevels"}, "Levels", false},
      {{"-cLevels\\"}, "Levels", false},
      {{"-cLevels\\\\"}, "Levels\\\\", false},
      {{"-cC:\\"}, "C:\\", false},
      {{"-c\\"}, "\\", false},
      {{"-c", "-cMine"}, "Mine", true},
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.args);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.options.referenceFolder, c.folder) << c.args.back();
    EXPECT_EQ(r.options.checkReference, c.check) << c.args.back();
  }
}

TEST(ParseOptions, ExtractOptionsReplaceEachOther) {
  // The last extract option wins for both name and mode, so nothing of -uA survives.
  ParseResult r = Parse({"-uA", "-lB"});
  EXPECT_EQ(r.requests.extractName, "B");
  EXPECT_EQ(r.options.extractMode, ExtractMode::kMatched);
  r = Parse({"-UC"});
  EXPECT_EQ(r.requests.extractName, "C");
  EXPECT_EQ(r.options.extractMode, ExtractMode::kUniqueWithHeading);
  r = Parse({"-u"});
  EXPECT_EQ(r.requests.extractName, "");
  EXPECT_EQ(r.options.extractMode, ExtractMode::kUnique);  // still an extract mode for the -C check
}

TEST(ParseOptions, CheckKindsAndThreshold) {
  ParseResult r = Parse({"-E", "-E"});
  EXPECT_TRUE(r.requests.kindE);
  EXPECT_FALSE(r.requests.kindT || r.requests.kindI);
  r = Parse({"-T3", "-i"});
  EXPECT_TRUE(r.requests.kindT && r.requests.kindI);
  EXPECT_EQ(r.options.targetThreshold, 3);
  r = Parse({"-T5", "-T"});
  EXPECT_EQ(r.options.targetThreshold, 0);  // a bare -T resets the number
}

TEST(ParseThreshold, SignedDecimalWithClamping) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading blanks are skipped, then one sign and the digits up to the first other character: "
  // 12ab" gives 12. Without digits the result is 0, and values beyond 32 bits stop at the nearest
  // limit, so 2147483648 gives INT32_MAX.
  const Case cases[] = {
      {"3", 3},          {"x", 0},          {"-2", -2},         {"+7", 7},
      {"  12ab", 12},    {"\t-4", -4},      {"", 0},            {"-", 0},
      {"2147483647", INT32_MAX},            {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},  {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN}, {"1 2", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseThreshold(c.text), c.value) << c.text;
}

TEST(ApplyPositionalOption, SecondPassEffects) {
  RunOptions o;
  for (const char* arg : {"-d", "-N", "-*", "-0", "-b", "-cX", "-uY", "-T3"}) {
    ApplyPositionalOption(arg, o);
  }
  EXPECT_EQ(o.cleanedDumpMode, CleanedDump::kChanged);
  EXPECT_EQ(o.normalizedDumpMode, NormalizedDump::kAllMarked);
  EXPECT_TRUE(o.showAllMatches);
  EXPECT_FALSE(o.showUnique);
  // From here to the threshold, the values are still the defaults: -b, -cX, -uY and -T3 have no
  // effect in this pass.
  EXPECT_EQ(o.stripMode, StripMode::kNone);
  EXPECT_EQ(o.referenceFolder, "Collections");
  EXPECT_EQ(o.extractMode, ExtractMode::kNone);
  EXPECT_EQ(o.targetThreshold, 0);
  // Runs on the same object, so -D replaces -d, -n replaces -N, -1 undoes -* and -= undoes -0.
  for (const char* arg : {"-D", "-n", "-1", "-="}) ApplyPositionalOption(arg, o);
  EXPECT_EQ(o.cleanedDumpMode, CleanedDump::kChangedMarked);
  EXPECT_EQ(o.normalizedDumpMode, NormalizedDump::kAll);
  EXPECT_FALSE(o.showAllMatches);
  EXPECT_TRUE(o.showUnique);
  EXPECT_FALSE(o.showDuplicates);
}

}  // namespace
