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

namespace {

namespace fs = std::filesystem;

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

Form Normalized(CLevel& level) {
  NormalizeLevel(level, 0, 0, 0);
  return {std::vector<uint8_t>(level.signature.get(),
                               level.signature.get() + level.signatureLength),
          level.normWidth, level.normHeight};
}

Forms FormsOf(CLevel& level) {
  Forms forms;
  forms.normal = Normalized(level);
  level.manPos = -level.manPos;
  forms.manless = Normalized(level);
  level.manPos = -level.manPos;
  return forms;
}

// A level reduced to a character picture: its interior, with squares outside the walls
// (joined to the frame without crossing a wall) marked, cropped to what is not outside.
// When the man can walk out to the frame the level is open and nothing is marked.
struct Picture {
  std::vector<std::string> rows;  // '#', ' ', '$', '.', '*', '@', '+'
  std::vector<std::vector<bool>> outside;
  bool open = false;
};

Picture PictureOf(const CLevel& level) {
  const int32_t w = level.width;
  const int32_t h = level.height;
  auto free = [&](int32_t i) { return (level.cells[i] & kWallMask) == 0; };
  std::vector<bool> out(level.cells.size(), false);
  std::vector<int32_t> queue;
  for (int32_t i = 0; i < w * h; ++i) {
    const int32_t row = i / w;
    const int32_t column = i % w;
    const bool interior = row > 0 && row < h - 1 && column > 0 && column < w - 1;
    if (!interior) continue;
    const bool edge = row == 1 || row == h - 2 || column == 1 || column == w - 2;
    if (edge && free(i)) {
      out[i] = true;
      queue.push_back(i);
    }
  }
  for (size_t k = 0; k < queue.size(); ++k) {
    const int32_t p = queue[k];
    for (int32_t q : {p - 1, p + 1, p - w, p + w}) {
      if (level.cells[q] == kFrame || out[q] || !free(q)) continue;
      out[q] = true;
      queue.push_back(q);
    }
  }
  Picture picture;
  picture.open = out[level.manPos];
  if (picture.open) std::fill(out.begin(), out.end(), false);

  int32_t top = h, bottom = -1, left = w, right = -1;
  for (int32_t row = 1; row < h - 1; ++row) {
    for (int32_t column = 1; column < w - 1; ++column) {
      if (out[row * w + column]) continue;
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, column);
      right = std::max(right, column);
    }
  }
  for (int32_t row = top; row <= bottom; ++row) {
    std::string line;
    std::vector<bool> outsideRow;
    for (int32_t column = left; column <= right; ++column) {
      const int32_t i = row * w + column;
      const uint8_t b = level.cells[i];
      char c = ' ';
      if (b & kWallMask) {
        c = '#';
      } else if (i == level.manPos) {
        c = (b & kTarget) ? '+' : '@';
      } else if ((b & kBox) && (b & kTarget)) {
        c = '*';
      } else if (b & kBox) {
        c = '$';
      } else if (b & kTarget) {
        c = '.';
      }
      line.push_back(out[i] ? ' ' : c);
      outsideRow.push_back(out[i]);
    }
    picture.rows.push_back(line);
    picture.outside.push_back(outsideRow);
  }
  return picture;
}

// The picture in symmetry `code`: bit 2 transposes, bit 0 flips top to bottom, bit 1
// mirrors left to right (applied in that order).
Picture Turn(const Picture& p, int code) {
  const int32_t h = static_cast<int32_t>(p.rows.size());
  const int32_t w = h == 0 ? 0 : static_cast<int32_t>(p.rows[0].size());
  const int32_t outW = code >= 4 ? h : w;
  const int32_t outH = code >= 4 ? w : h;
  Picture turned;
  turned.open = p.open;
  turned.rows.assign(static_cast<size_t>(outH), std::string(static_cast<size_t>(outW), ' '));
  turned.outside.assign(static_cast<size_t>(outH), std::vector<bool>(outW, false));
  for (int32_t row = 0; row < outH; ++row) {
    for (int32_t column = 0; column < outW; ++column) {
      int32_t x = (code & 1) ? outH - 1 - row : row;
      int32_t y = (code & 2) ? outW - 1 - column : column;
      if (code >= 4) std::swap(x, y);
      turned.rows[row][column] = p.rows[x][y];
      turned.outside[row][column] = p.outside[x][y];
    }
  }
  return turned;
}

// Ways to write a level down.
struct Style {
  const char* name;
  char floor;           // inside floor
  const char* margin;   // written before every row
  const char* lineEnd;
  bool tabs;            // runs of spaces that end at a tab stop become a TAB
  bool decorate;        // floor and boxes outside the walls (closed levels only)
};

const Style kStyles[] = {
    {"plain", ' ', "", "\n", false, false},
    {"dashes, CR LF", '-', "  ", "\r\n", false, false},
    {"underscores, CR", '_', "__", "\r", false, false},
    {"tabs", ' ', "\t", "\n", true, false},
    {"outer decoration, CR LF", ' ', " ", "\r\n", false, true},
};

std::string Tabify(const std::string& line) {
  std::string out;
  for (size_t block = 0; block < line.size(); block += 8) {
    if (block + 8 > line.size()) {
      out += line.substr(block);
      break;
    }
    std::string part = line.substr(block, 8);
    size_t keep = part.find_last_not_of(' ');
    keep = keep == std::string::npos ? 0 : keep + 1;
    out += keep < 8 ? part.substr(0, keep) + '\t' : part;
  }
  return out;
}

// A row is read as a level row only when its first character that is not filler (nor a
// TAB, which reads as spaces) is a wall or a box on a target.
bool ReadsAsRow(const std::string& row) {
  const size_t first = row.find_first_not_of("-=_ \t");
  return first != std::string::npos && (row[first] == '#' || row[first] == '*');
}

std::vector<std::string> Draw(const Picture& p, const Style& style, bool decorate) {
  std::vector<std::string> rows;
  if (decorate) rows.push_back("*-$ .");
  for (size_t r = 0; r < p.rows.size(); ++r) {
    std::string row;
    const size_t firstWall = p.rows[r].find('#');
    for (size_t c = 0; c < p.rows[r].size(); ++c) {
      char ch = p.rows[r][c];
      if (p.outside[r][c] && decorate) {
        ch = c > firstWall && (r * 7 + c * 3) % 5 == 0 ? '$' : '-';
      } else if (ch == ' ') {
        ch = style.floor;
      }
      row.push_back(ch);
    }
    if (decorate) row += r % 2 == 0 ? "  $ " : "-.*";
    rows.push_back(row);
  }
  if (decorate) rows.push_back("* $$");
  // A TAB margin takes a whole tab stop, so the stops inside the row stay where they are.
  for (std::string& row : rows) row = style.margin + (style.tabs ? Tabify(row) : row);
  return rows;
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
