// The canonical form of a level: cleaning, cropping and the smallest of eight symmetries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "levels/level.h"
#include "normalize/normalize.h"
#include "normalize/work_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<CLevel> Make(std::vector<std::string> rows, int32_t number = 1) {
  auto level = BuildLevel(rows, number);
  EXPECT_NE(level, nullptr);
  return level;
}

Bytes SignatureOf(const CanonicalForm& form) {
  return Bytes(form.key.signature, form.key.signature + form.key.length);
}

CanonicalForm Normal(const CLevel& level, char checkMode = 0) {
  return NormalizeLevel(level, ManChoice::kWithMan, checkMode, 0, 0);
}

struct Expected {
  const char* name;
  std::vector<std::string> rows;
  char checkMode;
  bool manless;  // the man-removed form
  int32_t orientation;
  int32_t normWidth;
  int32_t normHeight;
  int32_t normMan;
  Bytes signature;
  int32_t cropLeft;
  int32_t cropTop;
  bool manMoved;
  int32_t balance;
};

TEST(NormalizeLevelTest, WorkedExamples) {
  const std::vector<std::string> symmetric = {"#######", "#  .  #", "# $@$ #", "#  .  #",
                                              "#######"};
  const Bytes symmetricSignature = {0x01, 0x70, 0x41, 0xE1, 0x00};
  const std::vector<Expected> cases = {
      {"room with box, man in a corner",
       {"#####", "#@  #", "# $ #", "#  .#", "#####"}, 0, false,
       5, 3, 3, 6, {0x01, 0x03, 0xC8}, 2, 2, false, 0},
      {"box between man and target",
       {"#####", "#   #", "#@$.#", "#   #", "#####"}, 0, false,
       7, 3, 3, 7, {0x08, 0x03, 0xC8}, 2, 2, false, 0},
      {"its quarter turn",
       {"#####", "# . #", "# $ #", "# @ #", "#####"}, 0, false,
       0, 3, 3, 7, {0x08, 0x03, 0xC8}, 2, 2, false, 0},
      {"symmetric both ways, man in the centre", symmetric, 0, false,
       0, 5, 3, 7, symmetricSignature, 2, 2, false, 0},
      {"man right of the lower target",
       {"#######", "#  .  #", "# $ $ #", "#  .@ #", "#######"}, 0, false,
       3, 5, 3, 1, symmetricSignature, 2, 2, false, 0},
      {"man left of the lower target",
       {"#######", "#  .  #", "# $ $ #", "# @.  #", "#######"}, 0, false,
       1, 5, 3, 1, symmetricSignature, 2, 2, false, 0},
      {"symmetric drawing without its man", symmetric, 0, true,
       0, 5, 3, -1, symmetricSignature, 2, 2, false, 0},
      {"room with box, without its man",
       {"#####", "#@  #", "# $ #", "#  .#", "#####"}, 0, true,
       5, 3, 3, -1, {0x01, 0x03, 0xC8}, 2, 2, false, 0},
      // The man walks out of the dead end, pushing the box onto the target, where it
      // freezes in the corner; only the square he ends on is left.
      {"man in a dead end", {"#######", "#@ $ .#", "#######"}, 0, false,
       0, 1, 1, 0, {0x00}, 5, 2, true, 0},
      // Without the man the dead end fills from both ends up to the target.
      {"dead end without its man", {"#######", "#@ $ .#", "#######"}, 0, true,
       0, 1, 1, -1, {0x40}, 6, 2, false, -1},
      {"-T keeps the targets", {"#####", "#@$.#", "#####"}, 'T', false,
       0, 1, 1, -2, {0x40}, 4, 2, false, 0},
      {"-T without targets", {"#####", "#@ $#", "#####"}, 'T', false,
       7, 0, 0, -3, {}, 0, 0, false, 0},
      {"-E turns boxes into walls", {"#####", "#@$.#", "#####"}, 'E', false,
       0, 3, 1, 0, {0x11, 0x00}, 2, 2, false, 0},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    auto level = Make(c.rows);
    const Bytes cellsBefore = level->cells;
    const int32_t manBefore = level->manPos;
    const CanonicalForm f = NormalizeLevel(
        *level, c.manless ? ManChoice::kWithoutMan : ManChoice::kWithMan, c.checkMode, 0, 0);
    EXPECT_EQ(f.manMoved, c.manMoved);
    EXPECT_EQ(f.orientation, c.orientation);
    EXPECT_EQ(f.key.width, c.normWidth);
    EXPECT_EQ(f.key.height, c.normHeight);
    EXPECT_EQ(f.key.man, c.normMan);
    EXPECT_EQ(SignatureOf(f), c.signature);
    EXPECT_EQ(f.key.signature, f.signature.get());
    EXPECT_EQ(f.cropLeft, c.cropLeft);
    EXPECT_EQ(f.cropTop, c.cropTop);
    EXPECT_EQ(f.boxBalance, c.balance);
    // The level's own grid and man stay as they were; the work grid is released.
    EXPECT_EQ(level->cells, cellsBefore);
    EXPECT_EQ(level->manPos, manBefore);
    EXPECT_TRUE(ThreadWorkState().workGrid.empty());
  }
}

// The chosen square of the man maps back to his square in the level's own grid through
// the orientation code and the crop offsets.
TEST(NormalizeLevelTest, NormalisedManMapsBackToTheLevel) {
  const std::vector<std::vector<std::string>> drawings = {
      {"  #####", "###   #", "#.@$  #", "### $.#", "#.##$ #", "# # . ##", "#$ *$$.#",
       "#   .  #", "########"},
      {"#####", "#@  #", "# $ #", "#  .#", "#####"},
      {"######", "# .  #", "#  $ ####", "# @     #", "#########"},
  };
  for (const auto& rows : drawings) {
    auto level = Make(rows);
    const CanonicalForm f = Normal(*level);
    int32_t x = f.key.man / f.key.width;  // row
    int32_t y = f.key.man % f.key.width;  // column
    if (f.orientation & 1) x = f.key.height - 1 - x;
    if (f.orientation & 2) y = f.key.width - 1 - y;
    if (f.orientation >= 4) std::swap(x, y);
    EXPECT_EQ((x + f.cropTop) * level->width + y + f.cropLeft, level->manPos) << rows[0];
  }
}

TEST(NormalizeLevelTest, AllEightSymmetriesGiveOneForm) {
  const std::vector<std::string> rows = {"######", "# .  #", "#  $ ####", "# @     #",
                                         "#########"};
  auto original = Make(rows);
  const CanonicalForm originalForm = Normal(*original);
  // Redraw the level in each symmetry from its grid interior.
  const int32_t w = original->width - 2;
  const int32_t h = original->height - 2;
  auto charAt = [&](int32_t row, int32_t column) {
    const uint8_t b = original->cells[(row + 1) * original->width + column + 1];
    const bool man = (row + 1) * original->width + column + 1 == original->manPos;
    if (b & kWallMask) return '#';
    if (man) return (b & kTarget) ? '+' : '@';
    if ((b & kBox) && (b & kTarget)) return '*';
    if (b & kBox) return '$';
    if (b & kTarget) return '.';
    return ' ';
  };
  for (int code = 0; code < 8; ++code) {
    const int32_t outW = code >= 4 ? h : w;
    const int32_t outH = code >= 4 ? w : h;
    std::vector<std::string> drawn(static_cast<size_t>(outH), std::string(outW, ' '));
    for (int32_t row = 0; row < outH; ++row) {
      for (int32_t column = 0; column < outW; ++column) {
        int32_t x = row, y = column;
        if (code & 1) x = outH - 1 - x;
        if (code & 2) y = outW - 1 - y;
        if (code >= 4) std::swap(x, y);
        drawn[row][column] = charAt(x, y);
      }
    }
    auto level = Make(drawn);
    const CanonicalForm f = Normal(*level);
    EXPECT_EQ(SignatureOf(f), SignatureOf(originalForm)) << "symmetry " << code;
    EXPECT_EQ(f.key.width, originalForm.key.width) << "symmetry " << code;
    EXPECT_EQ(f.key.height, originalForm.key.height) << "symmetry " << code;
    EXPECT_EQ(f.key.man, originalForm.key.man) << "symmetry " << code;
  }
}

TEST(NormalizeLevelTest, BoxTargetBalanceCountsTheCleanedGrid) {
  // Two boxes, one target: one box freezes in a corner and is gone from the count.
  auto level = Make({"######", "#$   #", "# @$.#", "######"});
  EXPECT_EQ(Normal(*level).boxBalance, 0);
  auto unbalanced = Make({"#####", "#@$ #", "#  .#", "# . #", "#####"});
  EXPECT_EQ(Normal(*unbalanced).boxBalance, -1);
  // -E and -T do not count them.
  EXPECT_EQ(Normal(*unbalanced, 'E').boxBalance, 0);
  EXPECT_EQ(Normal(*unbalanced, 'T').boxBalance, 0);
}

TEST(NormalizeLevelTest, EachCallGivesItsOwnForm) {
  auto level = Make({"#####", "#@$.#", "#####"});
  const CanonicalForm first = Normal(*level);
  const CanonicalForm targets = Normal(*level, 'T');
  EXPECT_EQ(SignatureOf(targets), Bytes({0x40}));
  EXPECT_EQ(SignatureOf(Normal(*level)), SignatureOf(first));
  EXPECT_NE(first.key.signature, targets.key.signature);
}

std::string Normalize(CLevel& level, char checkMode, char cleanedDump, char normalizedDump,
                      ManChoice man = ManChoice::kWithMan) {
  NormalizeLevel(level, man, checkMode, cleanedDump, normalizedDump);
  return ThreadWorkState().dumpText;
}

TEST(NormalizeLevelTest, DumpsOfTheCleanedGrid) {
  auto level = Make({"#######", "#@ $ .#", "#######"}, 4);
  level->firstLine = 20;
  level->lastLine = 22;
  // The first box cleaning fills the dead end behind the man as he walks and turns the
  // box on its target into wall; the second finds nothing more and prints nothing.
  EXPECT_EQ(Normalize(*level, 0, 'D', 'N'),
            "Cleaned level 4 (20 - 22), number of boxes changed to walls = 1, extra walls 3\n"
            "#######\n"
            "#XXX@X#\n"
            "#######\n"
            "Normalized level 4 (20 - 22)\n"
            "#######\n"
            "#XXX@X#\n"
            "#######\n");
  EXPECT_EQ(Normalize(*level, 0, 'd', 'n'),
            "Cleaned level 4 (20 - 22), number of boxes changed to walls = 1, extra walls 3\n"
            "#######\n"
            "####@##\n"
            "#######\n"
            "Normalized level 4 (20 - 22)\n"
            "#######\n"
            "####@##\n"
            "#######\n");
  // -E prints the reduced grid; -T prints nothing; without the man nothing prints.
  EXPECT_EQ(Normalize(*level, 'E', 'd', 'N'),
            "Normalized level 4 (20 - 22)\n"
            "#######\n"
            "#@ X .#\n"
            "#######\n");
  EXPECT_EQ(Normalize(*level, 'T', 'd', 'N'), "");
  EXPECT_EQ(Normalize(*level, 0, 'd', 'n', ManChoice::kWithoutMan), "");
}

TEST(NormalizeLevelTest, InternalWallsModeRemovesThinWalls) {
  // A free-standing wall square in the room goes under -i; the result differs from the
  // plain normalisation, where it stays.
  auto plain = Make({"#######", "#@    #", "#  #  #", "# $ . #", "#     #", "#######"});
  auto reduced = Make({"#######", "#@    #", "#  #  #", "# $ . #", "#     #", "#######"});
  auto open = Make({"#######", "#@    #", "#     #", "# $ . #", "#     #", "#######"});
  const CanonicalForm plainForm = Normal(*plain);
  const CanonicalForm reducedForm = Normal(*reduced, 'i');
  const CanonicalForm openForm = Normal(*open);
  EXPECT_NE(SignatureOf(plainForm), SignatureOf(openForm));
  EXPECT_EQ(SignatureOf(reducedForm), SignatureOf(openForm));
  EXPECT_EQ(reducedForm.key.man, openForm.key.man);
}

// Every thread normalises in its own work state: two threads normalising the same levels
// at once (levels of several sizes, a large one that gives its buffers back among them)
// get what one thread alone gets.
TEST(NormalizeLevelTest, ThreadsNormaliseInTheirOwnWorkStates) {
  std::vector<std::vector<std::string>> drawings = {
      {"#######", "#@ $ .#", "#######"},
      {"  #####", "###   #", "#.@$  #", "### $.#", "#.##$ #", "# # . ##", "#$ *$$.#", "#   .  #",
       "########"},
      {"#####", "#@$.#", "#####"},
  };
  // A room of 300 x 300 squares: more cells than a work state keeps.
  std::vector<std::string> large(302, "#" + std::string(300, ' ') + "#");
  large.front() = large.back() = std::string(302, '#');
  large[1][1] = '@';
  large[2][2] = '$';
  large[3][3] = '.';
  drawings.push_back(large);

  struct Form {
    Bytes signature;
    int32_t width, height, man, orientation;
    bool operator==(const Form&) const = default;
  };
  auto normaliseAll = [&] {
    std::vector<Form> forms;
    for (const auto& rows : drawings) {
      for (char mode : {'\0', 'i', 'E'}) {
        auto level = Make(rows);
        const CanonicalForm f = Normal(*level, mode);
        forms.push_back({SignatureOf(f), f.key.width, f.key.height, f.key.man, f.orientation});
      }
    }
    return forms;
  };
  const std::vector<Form> alone = normaliseAll();
  const WorkState* mine = &ThreadWorkState();
  const WorkState* theirs[2] = {};
  bool same[2] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      theirs[t] = &ThreadWorkState();
      bool all = true;
      for (int round = 0; round < 20; ++round) all = all && normaliseAll() == alone;
      same[t] = all;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
  EXPECT_NE(theirs[0], theirs[1]);
  EXPECT_NE(theirs[0], mine);
}

}  // namespace
