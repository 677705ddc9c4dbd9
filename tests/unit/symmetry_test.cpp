// Real levels redrawn in their eight symmetries and in other notations must keep their
// canonical form: the same signature, width and height as the level as its file has it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/normalize.h"
#include "redraw_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace redraw_test;

const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

// Every step-th level (with a man) of each file, from the first.
struct Sample {
  const char* file;
  int step;
};

const Sample kSamples[] = {
    {"original/allenc256_Original.txt", 3},
    {"microban/allenc256_microban.txt", 5},
    {"sasquatch/allenc256_sasquatch.txt", 2},
    {"696/martin-t_696.txt", 20},
    {"jsoko/SokEvo.sok", 4},
    {"jsoko/Grigr_2001.sok", 4},
    {"boxxle/allenc256_Boxxle1.txt", 3},
    {"c-soko/loma.txt", 3},
    {"awkward/jsoko_Corrals.sok", 3},
    {"awkward/jsoko_Parsing.sok", 1},
    {"awkward/jsoko_too_big.sok", 1},
    {"bench/boxoban/medium_train_000.txt", 25},
    {"bench/retroban/MasterHead.xsb", 3},
    {"cosmos/allenc256_MiniCosmos.txt", 2},
    // Files of the known exceptions below; each step reaches the level in question.
    {"awkward/jsoko_general_testlevel.sok", 1},
    {"awkward/jsoko_title_test.sok", 1},
    {"bench/retroban/Spiros01.xsb", 149},
    {"bench/retroban/AlbertoGarcia4.xsb", 38},
    {"bench/retroban/RevengeCollection01.xsb", 23},
    {"bench/retroban/SBMendonca03.xsb", 39},
};

// What the comparison of two levels looks at.
struct Form {
  std::vector<uint8_t> signature;
  int32_t normWidth = 0;
  int32_t normHeight = 0;

  bool operator==(const Form&) const = default;
};

// The canonical form of a level, and that of its man-removed copy (the second entry a
// level gets when cleaning moved its man and men are compared).
struct Forms {
  Form normal;
  Form manless;
};

Form Normalized(const CLevel& level, ManChoice man) {
  const CanonicalForm f = NormalizeLevel(level, man, 0, 0, 0);
  return {std::vector<uint8_t>(f.key.signature, f.key.signature + f.key.length), f.key.width,
          f.key.height};
}

Forms FormsOf(const CLevel& level) {
  return {Normalized(level, ManChoice::kWithMan), Normalized(level, ManChoice::kWithoutMan)};
}

struct SampledLevel {
  std::string where;  // file and level number
  Forms forms;
  Picture picture;
};

std::vector<SampledLevel> LoadSample() {
  std::vector<SampledLevel> sample;
  for (const Sample& s : kSamples) {
    CLevelFile file;
    file.ParseLevelFile(kLevels + s.file);
    EXPECT_GT(file.LevelCount(), 0) << s.file;
    for (int number = 1; number <= file.LevelCount(); number += s.step) {
      CLevel* level = file.levels[number].get();
      if (level == nullptr || level->manPos < 0) continue;
      SampledLevel entry;
      entry.where = std::string(s.file) + " level " + std::to_string(number);
      entry.picture = PictureOf(*level);
      entry.forms = FormsOf(*level);
      sample.push_back(std::move(entry));
    }
  }
  return sample;
}

// Levels whose canonical form depends on how they are drawn, by the rules of cleaning and
// orientation themselves; each must still show the difference.
//
// A level that cleans down to one straight line of squares: a line drawn across and the
// same line drawn down have the same signature (it holds no width or height) and the
// same man position, so the full tie leaves the first candidate, the cropped grid as
// drawn, and the width and height follow the drawing.
const char kStraightLine[] =
    "cleans down to a straight line: 1 by k and k by 1 tie on signature and man position";
// Dead ends are filled in row-major passes. Where the man stands at one end of a
// corridor with a box before him, a pass running his way keeps meeting him again and
// he pushes the box past the target into the far end, which fills with the box in it;
// running the other way, the far end fills first and the box stops on the target.
const char kDeadEndScanOrder[] =
    "dead-end passes run in row-major order: the man pushes the box past the target only "
    "when the pass runs his way";
// Without the man no reach flood runs between the box cleanings, so a pocket sealed off
// by frozen boxes is left to the dead-end filling. Of two squares side by side, the one
// scanned first fills; the other then has four walls round it, never exactly three, and
// stays as floor on the side the scan reached last.
const char kManlessPocket[] =
    "without the man a sealed two-square pocket keeps the square the scan reaches last";

const std::map<std::string, const char*> kFormExceptions = {
    {"awkward/jsoko_general_testlevel.sok level 7", kStraightLine},
    {"bench/retroban/Spiros01.xsb level 150", kStraightLine},
    {"awkward/jsoko_title_test.sok level 2", kDeadEndScanOrder},
};

const std::map<std::string, const char*> kManlessExceptions = {
    {"awkward/jsoko_general_testlevel.sok level 7", kStraightLine},
    {"bench/retroban/Spiros01.xsb level 150", kStraightLine},
    {"bench/retroban/AlbertoGarcia4.xsb level 39", kManlessPocket},
    {"bench/retroban/RevengeCollection01.xsb level 24", kManlessPocket},
    {"bench/retroban/SBMendonca03.xsb level 40", kManlessPocket},
};

class SymmetryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { sample_ = new std::vector<SampledLevel>(LoadSample()); }
  static void TearDownTestSuite() {
    delete sample_;
    sample_ = nullptr;
  }
  static std::vector<SampledLevel>* sample_;
};

std::vector<SampledLevel>* SymmetryTest::sample_ = nullptr;

TEST_F(SymmetryTest, RedrawnLevelsKeepTheirCanonicalForm) {
  const std::vector<SampledLevel>& sample = *sample_;
  ASSERT_GT(sample.size(), 300u);
  const fs::path dir = fs::path(testing::TempDir()) / "plenvik_symmetry";
  fs::create_directories(dir);

  // Level -> the redrawings that changed its form; the same for the man-removed copy.
  std::map<std::string, std::set<std::string>> differences;
  std::map<std::string, std::set<std::string>> manlessDifferences;
  int redrawings = 0;
  for (int code = 0; code < 8; ++code) {
    for (const Style& style : kStyles) {
      // One file per symmetry and style, every level followed by its index as title.
      std::string text;
      size_t drawn = 0;
      std::vector<size_t> built;  // levels that cannot be drawn as rows: built directly
      for (size_t k = 0; k < sample.size(); ++k) {
        const bool decorate = style.decorate && !sample[k].picture.open;
        if (style.decorate && !decorate) continue;
        const std::vector<std::string> rows =
            Draw(Turn(sample[k].picture, code), style, decorate);
        bool readable = true;
        for (const std::string& row : rows) readable = readable && ReadsAsRow(row);
        if (!readable) {
          built.push_back(k);
          continue;
        }
        for (const std::string& row : rows) text += row + style.lineEnd;
        ++drawn;
        text += "Title: " + std::to_string(k) + style.lineEnd + style.lineEnd;
      }
      const fs::path path = dir / ("redrawn_" + std::to_string(code) + ".txt");
      {
        std::ofstream out(path, std::ios::binary);
        out << text;
      }
      CLevelFile file;
      file.ParseLevelFile(path.string());

      auto check = [&](size_t k, CLevel& level) {
        ++redrawings;
        const Forms forms = FormsOf(level);
        const std::string redrawn = "symmetry " + std::to_string(code) + ", " + style.name;
        if (forms.normal != sample[k].forms.normal) {
          differences[sample[k].where].insert(redrawn);
        }
        if (forms.manless != sample[k].forms.manless) {
          manlessDifferences[sample[k].where].insert(redrawn);
        }
      };
      std::set<size_t> seen;
      for (int number = 1; number <= file.LevelCount(); ++number) {
        CLevel* level = file.levels[number].get();
        ASSERT_NE(level, nullptr);
        const size_t k = std::stoul(level->title);
        seen.insert(k);
        check(k, *level);
      }
      for (size_t k : built) {
        std::vector<std::string> rows = Draw(Turn(sample[k].picture, code), kStyles[0], false);
        auto level = BuildLevel(rows, 1);
        ASSERT_NE(level, nullptr);
        check(k, *level);
      }
      EXPECT_EQ(seen.size(), drawn)
          << "symmetry " << code << ", " << style.name << ": a redrawn level went missing";
      fs::remove(path);
    }
  }
  fs::remove(dir);

  auto expectOnly = [](const std::map<std::string, std::set<std::string>>& found,
                       const std::map<std::string, const char*>& exceptions,
                       const char* what) {
    for (const auto& [where, redrawings] : found) {
      std::string list;
      for (const std::string& r : redrawings) list += "\n  " + r;
      EXPECT_TRUE(exceptions.count(where)) << where << ": " << what << " changes when redrawn:"
                                           << list;
    }
    for (const auto& [where, reason] : exceptions) {
      EXPECT_TRUE(found.count(where)) << where << " is listed as an exception (" << reason
                                      << ") but its " << what << " no longer changes";
    }
  };
  expectOnly(differences, kFormExceptions, "canonical form");
  expectOnly(manlessDifferences, kManlessExceptions, "man-removed form");
  EXPECT_GT(redrawings, 10000);
}

}  // namespace
