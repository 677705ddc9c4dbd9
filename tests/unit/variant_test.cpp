// Variants: the variant form of a level, the index against a brute-force search over
// every pair, orientation and offset, and the changes and labels of small cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/level_file.h"
#include "normalize/normalize.h"
#include "normalize/signature.h"
#include "normalize/variant_form.h"
#include "search/prepare.h"
#include "search/variant_compare.h"
#include "search/variant_index.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

const std::string kLevels = PLENVIK_SOURCE_DIR "/../shared/levels/";

// A level read from rows and normalised under the modes, with its variant form.
struct Made {
  std::unique_ptr<CLevel> level;
  CanonicalForm canonical;
  VariantForm form;
};

Made MakeForm(Rows rows, const FormModes& modes = {}) {
  Made made;
  made.level = BuildLevel(rows, 1);
  if (!made.level || made.level->manPos < 0) return made;
  made.canonical = StripAndNormalize(*made.level, modes, ManChoice::kWithMan);
  made.form = MakeVariantForm(made.canonical, static_cast<char>(modes.check));
  return made;
}

std::string Text(const VariantGrid& g) {
  std::string out;
  for (int32_t r = 0; r < g.height; ++r) {
    for (int32_t c = 0; c < g.width; ++c) {
      out += r * g.width + c == g.man ? '@' : VariantSquareChar(g.At(r, c));
    }
    out += '|';
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// The brute-force reference: its own turns, floods and overlays, every orientation and
// every offset at which the grids' rectangles meet.

using Grid = std::vector<std::string>;  // rows of level characters, '@' the man

Grid ToGrid(const VariantGrid& g) {
  Grid rows(static_cast<size_t>(g.height), std::string(static_cast<size_t>(g.width), '#'));
  for (int32_t r = 0; r < g.height; ++r) {
    for (int32_t c = 0; c < g.width; ++c) {
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = VariantSquareChar(g.At(r, c));
    }
  }
  if (g.man >= 0) {
    // A man on a square the mode walled (-T) is no part of the grid and has no region.
    char& m = rows[static_cast<size_t>(g.man / g.width)][static_cast<size_t>(g.man % g.width)];
    if (m == ' ' || m == '.') m = m == '.' ? '+' : '@';
  }
  return rows;
}

Grid TurnRight(const Grid& g) {
  const size_t h = g.size();
  const size_t w = h ? g[0].size() : 0;
  Grid out(w, std::string(h, '#'));
  for (size_t r = 0; r < h; ++r) {
    for (size_t c = 0; c < w; ++c) out[c][h - 1 - r] = g[r][c];
  }
  return out;
}

Grid Mirror(Grid g) {
  for (std::string& row : g) std::reverse(row.begin(), row.end());
  return g;
}

char Square(const Grid& g, int r, int c) {
  if (r < 0 || c < 0 || r >= static_cast<int>(g.size()) || c >= static_cast<int>(g[0].size())) {
    return '#';
  }
  const char s = g[static_cast<size_t>(r)][static_cast<size_t>(c)];
  return s == '@' ? ' ' : (s == '+' ? '.' : s);
}

std::vector<std::vector<bool>> Flood(const Grid& g) {
  std::vector<std::vector<bool>> seen(g.size(), std::vector<bool>(g.empty() ? 0 : g[0].size()));
  std::vector<std::pair<int, int>> todo;
  for (size_t r = 0; r < g.size(); ++r) {
    for (size_t c = 0; c < g[r].size(); ++c) {
      if (g[r][c] == '@' || g[r][c] == '+')
        todo.push_back({static_cast<int>(r), static_cast<int>(c)});
    }
  }
  while (!todo.empty()) {
    auto [r, c] = todo.back();
    todo.pop_back();
    const char s = Square(g, r, c);
    if ((s != ' ' && s != '.') || seen[static_cast<size_t>(r)][static_cast<size_t>(c)]) continue;
    seen[static_cast<size_t>(r)][static_cast<size_t>(c)] = true;
    todo.insert(todo.end(), {{r + 1, c}, {r - 1, c}, {r, c + 1}, {r, c - 1}});
  }
  return seen;
}

struct Reference {
  int distance = 0;
  bool sameRegion = false;
};

// The smallest distance over all alignments, counted up to k + 1, and whether one of
// the alignments giving it lets the men's regions meet.
Reference BruteForce(const VariantGrid& a, const VariantGrid& b, int k) {
  const Grid gb = ToGrid(b);
  const auto regionB = Flood(gb);
  Reference best{k + 1, false};
  const bool noMan = a.man < 0 || b.man < 0;  // the man plays no part
  Grid turned = ToGrid(a);
  for (int o = 0; o < 8; ++o) {
    if (o == 4) turned = Mirror(turned);
    const auto regionA = Flood(turned);
    const int ha = static_cast<int>(turned.size());
    const int wa = static_cast<int>(turned[0].size());
    const int hb = static_cast<int>(gb.size());
    const int wb = static_cast<int>(gb[0].size());
    for (int dy = -ha; dy <= hb; ++dy) {
      for (int dx = -wa; dx <= wb; ++dx) {
        int d = 0;
        bool meet = false;
        for (int r = std::min(0, -dy); r < std::max(ha, hb - dy) && d <= best.distance; ++r) {
          for (int c = std::min(0, -dx); c < std::max(wa, wb - dx); ++c) {
            d += Square(turned, r, c) != Square(gb, r + dy, c + dx);
            const bool inA = r >= 0 && r < ha && c >= 0 && c < wa &&
                             regionA[static_cast<size_t>(r)][static_cast<size_t>(c)];
            const int rb = r + dy, cb = c + dx;
            const bool inB = rb >= 0 && rb < hb && cb >= 0 && cb < wb &&
                             regionB[static_cast<size_t>(rb)][static_cast<size_t>(cb)];
            meet = meet || (inA && inB);
          }
        }
        meet = meet || noMan;
        if (d < best.distance) {
          best = {d, meet};
        } else if (d == best.distance && d <= k) {
          best.sameRegion = best.sameRegion || meet;
        }
      }
    }
    turned = TurnRight(turned);
  }
  return best;
}

// ---------------------------------------------------------------------------------------
// Level texts, their edits and their turns.

// The level's grid as rows of level characters (frame left out).
Rows LevelRows(const CLevel& level) {
  Rows rows;
  for (int32_t r = 1; r < level.height - 1; ++r) {
    std::string row;
    for (int32_t c = 1; c < level.width - 1; ++c) {
      const int32_t i = r * level.width + c;
      const uint8_t cell = level.cells[static_cast<size_t>(i)];
      char ch = ' ';
      if (cell & kWallMask) {
        ch = '#';
      } else if ((cell & kBox) && (cell & kTarget)) {
        ch = '*';
      } else if (cell & kBox) {
        ch = '$';
      } else if (cell & kTarget) {
        ch = i == level.manPos ? '+' : '.';
      } else if (i == level.manPos) {
        ch = '@';
      }
      row += ch;
    }
    rows.push_back(row);
  }
  return rows;
}

// Rows padded to one width with floor.
Rows Padded(Rows rows) {
  size_t width = 0;
  for (const std::string& row : rows) width = std::max(width, row.size());
  for (std::string& row : rows) row.resize(width, ' ');
  return rows;
}

// The grid turned a random number of quarters, then mirrored or not.
Grid TurnedAtRandom(Grid g, std::mt19937& rng) {
  for (unsigned turns = rng() % 4; turns > 0; --turns) g = TurnRight(g);
  if (rng() % 2) g = Mirror(g);
  return g;
}

// A planted variant: `edits` squares (not the man's) set to another content, then the
// text turned and mirrored at random and given a new margin.
Rows Plant(const Rows& base, int edits, std::mt19937& rng) {
  Rows rows = Padded(base);
  const char kinds[] = {'#', ' ', '$', '.', '*'};
  for (int e = 0, tries = 0; e < edits && tries < 1000; ++tries) {
    std::string& row = rows[rng() % rows.size()];
    char& square = row[rng() % row.size()];
    if (square == '@' || square == '+') continue;
    const char next = kinds[rng() % 5];
    if (next == square) continue;
    square = next;
    ++e;
  }
  const Grid g = TurnedAtRandom(rows, rng);
  const size_t margin = rng() % 3;
  Rows out;
  if (rng() % 2) out.push_back(std::string(g[0].size() + margin, '#'));
  for (std::string row : g) out.push_back(std::string(margin, ' ') + row);
  return out;
}

// A random closed room with walls, boxes, targets and the man.
Rows Generated(std::mt19937& rng) {
  const int h = 1 + static_cast<int>(rng() % 8);
  const int w = 1 + static_cast<int>(rng() % 8);
  Rows rows(static_cast<size_t>(h + 2), std::string(static_cast<size_t>(w + 2), '#'));
  const char kinds[] = {' ', ' ', ' ', ' ', '#', '$', '.', '*'};
  for (int r = 1; r <= h; ++r) {
    for (int c = 1; c <= w; ++c)
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = kinds[rng() % 8];
  }
  rows[1 + rng() % static_cast<size_t>(h)][1 + rng() % static_cast<size_t>(w)] = '@';
  return rows;
}

// Base levels: from the shared collections when present (a spread of files), else none.
std::vector<Rows> RealLevels(size_t count, std::mt19937& rng) {
  std::vector<Rows> out;
  if (!fs::exists(kLevels)) return out;
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kLevels)) {
    if (!entry.is_regular_file()) continue;
    const std::string p = entry.path().string();
    if (p.find("/bench/") != std::string::npos) continue;
    files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  std::shuffle(files.begin(), files.end(), rng);
  for (const std::string& path : files) {
    if (out.size() >= count) break;
    CLevelFile file;
    file.ParseLevelFile(path);
    std::vector<CLevel*> levels;
    for (auto& level : file.levels) {
      if (level && level->manPos >= 0 && level->width * level->height <= 150) {
        levels.push_back(level.get());
      }
    }
    if (levels.empty()) continue;
    out.push_back(LevelRows(*levels[rng() % levels.size()]));
  }
  return out;
}

struct Corpus {
  std::vector<VariantForm> forms;
  std::vector<std::string> names;
};

// Bases, each followed by planted variants of 1 to k + 1 edits (some planted on an
// earlier variant), all made into forms under the modes.
Corpus MakeCorpus(const std::vector<Rows>& bases, int k, const FormModes& modes,
                  std::mt19937& rng) {
  Corpus corpus;
  auto add = [&](const Rows& rows, const std::string& name) {
    Made made = MakeForm(rows, modes);
    if (made.form.grid.width == 0) return;
    corpus.forms.push_back(std::move(made.form));
    corpus.names.push_back(name);
  };
  for (size_t n = 0; n < bases.size(); ++n) {
    add(bases[n], "base " + std::to_string(n));
    Rows last = bases[n];
    for (int v = 0; v < 2; ++v) {
      const int edits = 1 + static_cast<int>(rng() % static_cast<unsigned>(k + 1));
      Rows planted = Plant(v == 1 && rng() % 2 ? last : bases[n], edits, rng);
      add(planted, "base " + std::to_string(n) + " variant " + std::to_string(v) + " (" +
                       std::to_string(edits) + " edits)");
      last = planted;
    }
  }
  // Interleave so that variants are not always next to their base.
  std::vector<size_t> order(corpus.forms.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  Corpus shuffled;
  for (size_t i : order) {
    shuffled.forms.push_back(corpus.forms[i]);
    shuffled.names.push_back(corpus.names[i]);
  }
  return shuffled;
}

// The index and the brute force must find the same pairs, distances and regions.
void CompareWithBruteForce(const Corpus& corpus, int k, const std::string& what) {
  VariantIndex index(k, size_t{1} << 40);
  // The same index built on several threads must find the same.
  VariantIndex threaded(k, size_t{1} << 40);
  for (const VariantForm& form : corpus.forms) {
    index.Add(form.grid);
    threaded.Add(form.grid);
  }
  index.Build();
  threaded.Build(3);
  size_t pairs = 0;
  for (uint32_t a = 0; a < corpus.forms.size(); ++a) {
    std::map<uint32_t, VariantPair> got;
    const std::vector<VariantPair> found = index.Query(a, [](uint32_t) { return true; });
    for (const VariantPair& p : found) got[p.b] = p;
    const std::vector<VariantPair> again = threaded.Query(a, [](uint32_t) { return true; });
    ASSERT_EQ(again.size(), found.size()) << what << ": built on threads";
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(again[i].b, found[i].b) << what << ": built on threads";
      EXPECT_EQ(again[i].distance, found[i].distance) << what << ": built on threads";
      EXPECT_EQ(again[i].alignment, found[i].alignment) << what << ": built on threads";
    }
    for (uint32_t b = 0; b < a; ++b) {
      const Reference want = BruteForce(corpus.forms[a].grid, corpus.forms[b].grid, k);
      const auto it = got.find(b);
      const std::string pair = what + ": " + corpus.names[a] + " " + Text(corpus.forms[a].grid) +
                               " against " + corpus.names[b] + " " + Text(corpus.forms[b].grid);
      if (want.distance > k) {
        EXPECT_TRUE(it == got.end()) << pair << " reported at " << it->second.distance;
        continue;
      }
      ++pairs;
      ASSERT_TRUE(it != got.end()) << pair << " missed, distance " << want.distance;
      EXPECT_EQ(it->second.distance, want.distance) << pair;
      EXPECT_EQ(it->second.sameRegion, want.sameRegion) << pair;
      // The alignment reported gives the distance reported.
      const VariantGrid turned = Orient(corpus.forms[a].grid, it->second.alignment.orientation);
      EXPECT_EQ(AlignmentDistance(turned, corpus.forms[b].grid, it->second.alignment.dy,
                                  it->second.alignment.dx, 1000),
                want.distance)
          << pair;
    }
  }
  EXPECT_GT(pairs, corpus.forms.size() / 4) << what << ": too few pairs to test anything";
}

TEST(VariantIndex, FindsWhatBruteForceFindsOnPlantedVariants) {
  struct Setting {
    int k;
    FormModes modes;
    const char* name;
  };
  auto modes = [](StripMode strip, CheckMode check) {
    FormModes m;
    m.strip = strip;
    m.check = check;
    return m;
  };
  const Setting settings[] = {
      {1, {}, "K=1"},
      {2, {}, "K=2"},
      {3, {}, "K=3"},
      {2, modes(StripMode::kBoxes, CheckMode::kWhole), "K=2 -b"},
      {2, modes(StripMode::kNone, CheckMode::kTargets), "K=2 -T"},
      {3, modes(StripMode::kNone, CheckMode::kNoInnerWalls), "K=3 -i"},
  };
  std::mt19937 rng(20261214);
  for (const Setting& s : settings) {
    std::vector<Rows> bases = RealLevels(10, rng);
    for (int n = 0; n < 10; ++n) bases.push_back(Generated(rng));
    const Corpus corpus = MakeCorpus(bases, s.k, s.modes, rng);
    CompareWithBruteForce(corpus, s.k, s.name);
  }
}

// Small and thin levels: some too short for any bands (checked at every offset), some
// with room for K + 1 bands but not K + 2, some with room for K + 2; and their variants.
TEST(VariantIndex, FindsPairsAmongLevelsTooShortForBands) {
  std::mt19937 rng(7);
  std::vector<Rows> bases;
  for (int n = 0; n < 30; ++n) {
    const int w = 1 + static_cast<int>(rng() % 6);
    Rows rows{std::string(static_cast<size_t>(w + 2), '#')};
    const int h = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < h; ++r) {
      std::string row = "#";
      for (int c = 0; c < w; ++c) row += " .$*"[rng() % 4];
      rows.push_back(row + "#");
    }
    rows[1][1] = '@';
    rows.push_back(rows[0]);
    bases.push_back(rows);
  }
  for (int k : {1, 2, 3}) {
    const Corpus corpus = MakeCorpus(bases, k, {}, rng);
    VariantIndex index(k, 1000);
    for (const VariantForm& form : corpus.forms) index.Add(form.grid);
    index.Build();
    std::set<int32_t> kept;
    for (uint32_t level = 0; level < index.LevelCount(); ++level)
      kept.insert(index.BandsKept(level));
    EXPECT_EQ(kept, (std::set<int32_t>{0, k + 1, k + 2})) << "K=" << k << ": not every case met";
    // Under K = 1 and 2 some levels are searched by their pieces, some by bands, some both.
    if (k <= 2) {
      std::set<std::pair<bool, bool>> ways;
      for (uint32_t level = 0; level < index.LevelCount(); ++level)
        ways.insert({index.ByPieces(level), index.ByBands(level)});
      EXPECT_EQ(ways.size(), 3u) << "K=" << k << ": not every way met";
    }
    CompareWithBruteForce(corpus, k, "short K=" + std::to_string(k));
  }
}

// Variants whose changed squares hold pieces on both sides (a box turned target, a box
// put on its target): the keys of the pieces must still meet, with no piece left out of
// one side only. Rooms full of pieces, so that every level is searched by its pieces.
TEST(VariantIndex, FindsPairsWhosePiecesOnlyChangeKind) {
  std::mt19937 rng(31);
  for (int k : {1, 2}) {
    Corpus corpus;
    for (int n = 0; n < 40; ++n) {
      Rows base{"##########"};
      for (int r = 0; r < 6; ++r) {
        std::string row = "#";
        for (int c = 0; c < 8; ++c) row += "  $.*"[rng() % 5];
        base.push_back(row + "#");
      }
      base.push_back(base[0]);
      base[1 + rng() % 6][1 + rng() % 8] = '@';
      Rows variant = base;
      for (int e = 0, tries = 0; e < k && tries < 100; ++tries) {
        char& square = variant[1 + rng() % 6][1 + rng() % 8];
        if (square != '$' && square != '.' && square != '*') continue;
        const char other = "$.*"[rng() % 3];
        if (other == square) continue;
        square = other;
        ++e;
      }
      const Grid g = TurnedAtRandom(variant, rng);
      for (const Rows& rows : {base, Rows(g)}) {
        Made made = MakeForm(rows);
        if (made.form.grid.width == 0) continue;
        corpus.forms.push_back(std::move(made.form));
        corpus.names.push_back("room " + std::to_string(n));
      }
    }
    VariantIndex index(k, 1000);
    for (const VariantForm& form : corpus.forms) index.Add(form.grid);
    index.Build();
    size_t byPieces = 0;
    for (uint32_t level = 0; level < index.LevelCount(); ++level) byPieces += index.ByPieces(level);
    EXPECT_GT(byPieces, index.LevelCount() * 3 / 4) << "K=" << k;
    CompareWithBruteForce(corpus, k, "kinds K=" + std::to_string(k));
  }
}

// A room of targets in a ring, as symmetric as a level gets, and the same with two of
// them walled (their boxes left out, as -b leaves them): the join meets the pair under
// many pairs of targets left out, each saying which orientations its own changed
// squares allow. The pair must be found whichever of them the query reads first, turned
// and mirrored too.
TEST(VariantIndex, FindsSymmetricLevelsTheJoinMeetsUnderManyPiecesLeftOut) {
  const Rows ring{" #########", "##       ##", "# ....... #", "# .    #. #", "# . #   . #",
                  "# .  @  . #", "# .   # . #", "# .#    . #", "# ....... #", "##       ##",
                  " #########"};
  const Rows walled{" #########", "##       ##", "# ....... #", "# .    ## #", "# . #   . #",
                    "# .  @  . #", "# .   # . #", "# ##    . #", "# ....... #", "##       ##",
                    " #########"};
  Corpus corpus;
  for (const auto& [rows, name] : {std::pair{walled, "walled"}, std::pair{ring, "ring"}}) {
    for (int32_t o : {0, 3, 6}) {
      Made made = MakeForm(rows);
      ASSERT_TRUE(made.level);
      made.form.grid = Orient(made.form.grid, o);
      corpus.forms.push_back(made.form);
      corpus.names.push_back(std::string(name) + " turned " + std::to_string(o));
    }
  }
  CompareWithBruteForce(corpus, 2, "symmetric");
}

// Levels one piece short of the range searched by pieces, against levels with K more
// pieces: where most levels have many pieces (so that the join's keys stand apart), the
// short ones enter their whole keys in the join's table, and the others, within K of
// them only with K pieces more on the changed squares, are searched by their pieces
// alone. The pairs must still all be found.
TEST(VariantIndex, FindsPairsAcrossTheLowEndOfThePiecesRange) {
  std::mt19937 rng(53);
  for (int k : {1, 2}) {
    const int32_t low = VariantIndex::PieceLeast(k) - 1;
    auto pieceCount = [](const VariantGrid& g) {
      std::vector<Piece> pieces;
      PiecesOf(g, pieces);
      return static_cast<int32_t>(pieces.size());
    };
    // A room of 6 by 8 squares with about `pieces` pieces drawn in it.
    auto room = [&](int pieces) {
      Rows rows{"##########"};
      for (int r = 0; r < 6; ++r) rows.push_back("#        #");
      rows.push_back(rows[0]);
      for (int p = 0; p < pieces; ++p) rows[1 + rng() % 6][1 + rng() % 8] = "$.*"[rng() % 3];
      for (int w = 0; w < 6; ++w) rows[1 + rng() % 6][1 + rng() % 8] = '#';
      rows[1 + rng() % 6][1 + rng() % 8] = '@';
      return rows;
    };
    Corpus corpus;
    auto add = [&](const Rows& rows, const std::string& name) {
      Made made = MakeForm(rows);
      if (made.form.grid.width == 0) return -1;
      corpus.forms.push_back(std::move(made.form));
      corpus.names.push_back(name);
      return pieceCount(corpus.forms.back().grid);
    };
    // Rooms of 12 pieces each: keys of 12 - k pieces come only from the few others.
    for (int n = 0, tries = 0; n < 60 && tries < 5000; ++tries) {
      Rows rows = room(16);
      Made made = MakeForm(rows);
      if (made.form.grid.width == 0 || pieceCount(made.form.grid) != 12) continue;
      add(rows, "full " + std::to_string(n));
      // A copy with its walls edited and as many pieces, turned at random.
      for (int again = 0; again < 20; ++again) {
        Rows edited = rows;
        for (int e = 0; e < k; ++e) {
          char& square = edited[1 + rng() % 6][1 + rng() % 8];
          if (square == ' ' || square == '#') square = square == ' ' ? '#' : ' ';
        }
        Made copy = MakeForm(edited);
        if (copy.form.grid.width == 0 || pieceCount(copy.form.grid) != 12) continue;
        add(Rows(TurnedAtRandom(edited, rng)), "full " + std::to_string(n) + " edited");
        break;
      }
      ++n;
    }
    // Rooms of low + k pieces, each with a copy that has k pieces taken off (a box or a
    // target made floor), turned at random.
    int planted = 0;
    for (int tries = 0; planted < 25 && tries < 5000; ++tries) {
      const Rows base = room(low + k + 2);
      Made made = MakeForm(base);
      if (made.form.grid.width == 0 || pieceCount(made.form.grid) != low + k) continue;
      Rows variant = base;
      for (int taken = 0, at = 0; taken < k && at < 1000; ++at) {
        char& square = variant[1 + rng() % 6][1 + rng() % 8];
        if (square != '$' && square != '.') continue;
        square = ' ';
        ++taken;
      }
      const std::string name = "room " + std::to_string(planted);
      add(base, name);
      add(Rows(TurnedAtRandom(variant, rng)), name + " less " + std::to_string(k));
      ++planted;
    }
    ASSERT_EQ(planted, 25) << "K=" << k;
    VariantIndex index(k, 1000);
    for (const VariantForm& form : corpus.forms) index.Add(form.grid);
    index.Build();
    size_t across = 0;
    for (uint32_t a = 0; a < corpus.forms.size(); ++a) {
      const int32_t piecesA = pieceCount(corpus.forms[a].grid);
      if (piecesA == low + k) {
        EXPECT_FALSE(index.ByBands(a)) << "K=" << k << ": " << corpus.names[a];
      }
      for (uint32_t b = 0; b < a; ++b) {
        const int32_t piecesB = pieceCount(corpus.forms[b].grid);
        if (std::min(piecesA, piecesB) == low && std::max(piecesA, piecesB) == low + k &&
            BruteForce(corpus.forms[a].grid, corpus.forms[b].grid, k).distance <= k) {
          ++across;
        }
      }
    }
    EXPECT_GE(across, 10u) << "K=" << k << ": too few pairs across the end of the range";
    CompareWithBruteForce(corpus, k, "low end K=" + std::to_string(k));
  }
}

// Many levels one short of the range built on one pattern of pieces (a generated
// collection) must not make the levels K pieces above them meet the join's bound: those
// are then searched by bands as well, and find their pairs.
TEST(VariantIndex, LevelsOneShortSharingAPatternCrowdNoJoin) {
  std::mt19937 rng(61);
  auto draw = [](const std::vector<std::pair<int, int>>& walls, bool more) {
    Rows rows{"##########"};
    for (int r = 0; r < 8; ++r) rows.push_back("#        #");
    rows.push_back(rows[0]);
    for (const auto& [r, c] : walls) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = '#';
    // Two boxes, two targets and a box on its target; two pieces more for `more`.
    rows[3][3] = rows[3][6] = '$';
    rows[6][4] = rows[6][6] = '.';
    rows[4][5] = '*';
    if (more) {
      rows[2][7] = '$';
      rows[7][2] = '.';
    }
    rows[8][8] = '@';
    return rows;
  };
  // Walls on squares no piece stands by, so that no box freezes.
  auto walls = [&] {
    std::vector<std::pair<int, int>> w;
    while (w.size() < 4) {
      const int r = 1 + static_cast<int>(rng() % 8);
      const int c = 1 + static_cast<int>(rng() % 8);
      if (r >= 2 && r <= 7 && c >= 2 && c <= 7) continue;
      if (r == 8 && c == 8) continue;
      w.emplace_back(r, c);
    }
    return w;
  };
  std::vector<VariantGrid> forms;
  // Rooms of 12 pieces (so that the join's keys stand apart), 80 of 5 pieces on one
  // pattern, and 4 of 7 pieces, each on the walls of one of those.
  for (int n = 0, tries = 0; n < 300 && tries < 20000; ++tries) {
    Rows rows{"##########"};
    for (int r = 0; r < 8; ++r) rows.push_back("#        #");
    rows.push_back(rows[0]);
    for (int p = 0; p < 12; ++p) rows[2 + rng() % 6][2 + rng() % 6] = p % 2 ? '$' : '.';
    rows[1][1] = '@';
    Made made = MakeForm(rows);
    std::vector<Piece> pieces;
    PiecesOf(made.form.grid, pieces);
    if (made.form.grid.width == 0 || pieces.size() != 12) continue;
    forms.push_back(made.form.grid);
    ++n;
  }
  ASSERT_EQ(forms.size(), 300u);
  std::vector<std::vector<std::pair<int, int>>> shared;
  for (int n = 0; n < 80; ++n) {
    shared.push_back(walls());
    forms.push_back(MakeForm(draw(shared.back(), false)).form.grid);
  }
  std::vector<uint32_t> seven;
  for (int n = 0; n < 4; ++n) {
    seven.push_back(static_cast<uint32_t>(forms.size()));
    forms.push_back(MakeForm(draw(shared[static_cast<size_t>(20 * n)], true)).form.grid);
  }
  VariantIndex index(2, 50);
  for (const VariantGrid& g : forms) index.Add(g);
  index.Build();
  for (size_t n = 0; n < seven.size(); ++n) {
    const uint32_t a = seven[n];
    VariantQueryStats stats;
    const std::vector<VariantPair> found = index.Query(a, [](uint32_t) { return true; }, &stats);
    EXPECT_FALSE(stats.boundHit) << "room of 7 pieces " << n;
    const uint32_t twin = 300 + static_cast<uint32_t>(20 * n);
    const auto it = std::find_if(found.begin(), found.end(), [&](const VariantPair& p) { return p.b == twin; });
    ASSERT_TRUE(it != found.end()) << "room of 7 pieces " << n << " missed its twin";
    EXPECT_EQ(it->distance, BruteForce(forms[a], forms[twin], 2).distance);
  }
}

TEST(VariantIndex, BoundStopsAQueryAndSaysSo) {
  // 40 copies of a level: the last meets 39 earlier ones, an alignment each, past a
  // bound of 20.
  const Rows rows{"#######", "#@ $ .#", "#  $ .#", "#     #", "#######"};
  VariantIndex index(2, 20);
  const VariantForm form = MakeForm(rows).form;
  for (int n = 0; n < 40; ++n) index.Add(form.grid);
  index.Build();
  VariantQueryStats stats;
  const auto pairs = index.Query(
      39, [](uint32_t) { return true; }, &stats);
  EXPECT_TRUE(stats.boundHit);
  EXPECT_LE(stats.alignments, 20u);
  EXPECT_LE(pairs.size(), 20u);
  VariantIndex unbounded(2, 100000);
  for (int n = 0; n < 40; ++n) unbounded.Add(form.grid);
  unbounded.Build();
  VariantQueryStats all;
  EXPECT_EQ(unbounded
                .Query(
                    39, [](uint32_t) { return true; }, &all)
                .size(),
            39u);
  EXPECT_FALSE(all.boundHit);
  EXPECT_GT(all.alignments, 20u);
  VariantQueryStats early;
  EXPECT_EQ(index
                .Query(
                    3, [](uint32_t) { return true; }, &early)
                .size(),
            3u);
  EXPECT_FALSE(early.boundHit);
  // Levels the caller does not allow are left out.
  EXPECT_EQ(index.Query(5, [](uint32_t b) { return b % 2 == 0; }).size(), 3u);
}

// Queries prepared a range at a time, the ranges cut where the earlier levels met fill
// their room, find what queries prepared all at once find; a level that alone meets more
// than the room says it met the bound.
TEST(VariantIndex, QueriesPreparedInRangesFindWhatOneRangeFinds) {
  std::mt19937 rng(20270104);
  for (int k : {1, 2}) {
    // Real levels where they are at hand, generated rooms to make up the rest.
    std::vector<Rows> bases = RealLevels(8, rng);
    while (bases.size() < 24) bases.push_back(Generated(rng));
    const Corpus corpus = MakeCorpus(bases, k, {}, rng);
    VariantIndex whole(k, size_t{1} << 40);
    VariantIndex ranged(k, size_t{1} << 40);
    for (const VariantForm& form : corpus.forms) {
      whole.Add(form.grid);
      ranged.Add(form.grid);
    }
    whole.Build();
    ranged.Build(2, false);
    const auto all = [](uint32_t) { return true; };
    const uint32_t count = static_cast<uint32_t>(corpus.forms.size());
    size_t ranges = 0;
    size_t pairs = 0;
    size_t alone = 0;  // levels past the room on their own
    for (uint32_t first = 0, last = 0; first < count; first = last) {
      last = ranged.PrepareQueries(first, count, 2, 2);
      ASSERT_GT(last, first);
      ++ranges;
      for (uint32_t a = first; a < last; ++a) {
        VariantQueryStats wholeStats;
        VariantQueryStats rangedStats;
        const std::vector<VariantPair> want = whole.Query(a, all, &wholeStats);
        const std::vector<VariantPair> got = ranged.Query(a, all, &rangedStats);
        // A level meeting more than the room on its own keeps what fits and says so.
        if (rangedStats.boundHit && !wholeStats.boundHit) {
          EXPECT_EQ(last, first + 1) << "K=" << k << " level " << a;
          EXPECT_GT(ranged.MetCount(), 0u);
          ++alone;
          continue;
        }
        ASSERT_EQ(got.size(), want.size()) << "K=" << k << " level " << a;
        for (size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(got[i].b, want[i].b);
          EXPECT_EQ(got[i].distance, want[i].distance);
          EXPECT_EQ(got[i].alignment, want[i].alignment);
          EXPECT_EQ(got[i].sameRegion, want[i].sameRegion);
        }
        pairs += got.size();
      }
    }
    EXPECT_GT(ranges, 3u) << "K=" << k;
    EXPECT_GT(alone, 0u) << "K=" << k;
    EXPECT_GT(pairs, corpus.forms.size() / 2) << "K=" << k;
  }
}

// A level whose keys with two pieces left out meet more levels than the bound: it says
// so, and the pairs within the bound are still found.
TEST(VariantIndex, JoinOfTwoPiecesLeftOutStopsAtTheBound) {
  const Rows full{"##########", "#@$.$.$. #", "#        #", "# $.$.$. #", "##########"};
  std::vector<VariantForm> forms{MakeForm(full).form};
  // Each variant lacks one box and one target of the full level's.
  const std::pair<int, int> gone[] = {{2, 3}, {4, 5}, {6, 7}, {2, 5}, {4, 7}};
  for (const auto& [box, target] : gone) {
    Rows rows = full;
    rows[3][static_cast<size_t>(box)] = ' ';
    rows[3][static_cast<size_t>(target)] = ' ';
    forms.push_back(MakeForm(rows).form);
  }
  for (size_t bound : {size_t{3}, size_t{1000}}) {
    VariantIndex index(2, bound);
    for (const VariantForm& form : forms) index.Add(form.grid);
    index.Build();
    ASSERT_TRUE(index.ByPieces(0));
    VariantQueryStats stats;
    index.Query(0, [](uint32_t) { return true; }, &stats);
    EXPECT_EQ(stats.boundHit, bound == 3) << "bound " << bound;
    size_t found = 0;
    for (uint32_t a = 1; a < forms.size(); ++a) {
      for (const VariantPair& pair : index.Query(a, [](uint32_t) { return true; })) {
        found += pair.b == 0 && pair.distance == 2;
      }
    }
    EXPECT_EQ(found, bound == 3 ? 3u : forms.size() - 1) << "bound " << bound;
  }
}

// ---------------------------------------------------------------------------------------
// The variant form itself.

TEST(VariantForm, IsTheCleanedCropInTheLevelsOwnOrientation) {
  // Dead end walled, unreachable corner walled, the man's square floor; the crop keeps
  // the level's orientation whatever orientation the canonical form took.
  const Made made =
      MakeForm({"########", "#  #   #", "# $@ . #", "#####  #", "  #    #", "  ######"});
  ASSERT_GT(made.form.grid.width, 0);
  EXPECT_EQ(Text(made.form.grid), "  #   | $@ . |####  |####  |");
  // The crop starts at row 2 and column 2 of the drawing.
  EXPECT_EQ(made.form.cropLeft, 2);
  EXPECT_EQ(made.form.cropTop, 2);
  // Under -b the boxes are gone before cleaning.
  FormModes boxesStripped;
  boxesStripped.strip = StripMode::kBoxes;
  EXPECT_EQ(Text(MakeForm({"######", "#@$ .#", "#    #", "######"}, boxesStripped).form.grid),
            "@  .|    |");
}

TEST(VariantForm, SignaturesDecodeToTheSquaresPacked) {
  std::mt19937 rng(3);
  for (int n = 0; n < 2000; ++n) {
    const int width = 1 + static_cast<int>(rng() % 40);
    const int height = 1 + static_cast<int>(rng() % 5);
    std::vector<uint8_t> squares(static_cast<size_t>(width * height));
    // Long runs of floor and wall, and single squares of every kind.
    for (size_t i = 0; i < squares.size();) {
      const uint8_t kind = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 4 : (rng() % 2 ? 0 : 4));
      size_t run = 1 + rng() % 20;
      for (; run > 0 && i < squares.size(); --run) squares[i++] = kind;
    }
    std::vector<uint8_t> packed(
        static_cast<size_t>(PackBufferSize(static_cast<int64_t>(squares.size()))));
    const int32_t length =
        PackSymbolsInto(squares.data(), static_cast<int64_t>(squares.size()), packed.data());
    std::vector<uint8_t> back(squares.size(), 9);
    ASSERT_TRUE(UnpackSignature(packed.data(), length, int64_t{width} * height, back.data()));
    ASSERT_EQ(back, squares) << "width " << width << " height " << height;
  }
  const uint8_t one[] = {0x80};  // a box, then padding
  uint8_t out[4];
  EXPECT_FALSE(UnpackSignature(one, 1, 4, out));  // padding decodes to 2 floors only
}

// The crop the normaliser of small levels hands over is the form decoded from the
// canonical signature, under every mode that changes what is cleaned; a level too large
// for its boards is left to the decoding.
TEST(VariantForm, NormalisersCropIsTheDecodedForm) {
  std::mt19937 rng(11);
  std::vector<Rows> levels = RealLevels(40, rng);
  for (int n = 0; n < 200; ++n) levels.push_back(Generated(rng));
  // Rooms wider than eight squares, whose rows the hand-over writes in several words.
  for (int n = 0; n < 100; ++n) {
    const size_t w = 9 + rng() % 40;
    Rows rows{std::string(w + 2, '#')};
    for (int r = 0; r < 3; ++r) {
      std::string row = "#";
      for (size_t c = 0; c < w; ++c) row += "   #$.*"[rng() % 7];
      rows.push_back(row + "#");
    }
    rows[1 + rng() % 3][1 + rng() % w] = '@';
    rows.push_back(rows[0]);
    levels.push_back(rows);
  }
  auto modes = [](StripMode strip, CheckMode check) {
    FormModes m;
    m.strip = strip;
    m.check = check;
    return m;
  };
  const FormModes settings[] = {{}, modes(StripMode::kBoxes, CheckMode::kWhole),
                                modes(StripMode::kNone, CheckMode::kTargets),
                                modes(StripMode::kNone, CheckMode::kFreeSquares)};
  int handed = 0;
  for (const FormModes& m : settings) {
    for (const Rows& drawn : levels) {
      Rows rows = drawn;
      Rows twice = drawn;  // the builder takes its rows
      std::unique_ptr<CLevel> level = BuildLevel(rows, 1);
      std::unique_ptr<CLevel> again = BuildLevel(twice, 1);
      if (!level || level->manPos < 0) continue;
      VariantForm crop;
      VariantFormOut out{&crop, false};
      const CanonicalForm canonical = StripAndNormalize(*level, m, ManChoice::kWithMan, &out);
      const VariantForm decoded = MakeVariantForm(canonical, static_cast<char>(m.check));
      if (!out.made) continue;
      ++handed;
      const std::string what = Text(decoded.grid) + " mode " + std::to_string(static_cast<int>(m.check));
      EXPECT_EQ(Text(crop.grid), Text(decoded.grid)) << what;
      EXPECT_EQ(crop.grid.cells, decoded.grid.cells) << what;  // the man's square too
      EXPECT_EQ(crop.grid.man, decoded.grid.man) << what;
      EXPECT_EQ(crop.cropLeft, decoded.cropLeft) << what;
      EXPECT_EQ(crop.cropTop, decoded.cropTop) << what;
      // Asked for the variant form alone, the normaliser stops once it is made: the same
      // form and the same counts the scan reports, and no signature.
      VariantForm only;
      VariantFormOut alone{&only, false, true};
      const CanonicalForm bare = StripAndNormalize(*again, m, ManChoice::kWithMan, &alone);
      EXPECT_TRUE(alone.made) << what;
      EXPECT_EQ(only.grid.cells, crop.grid.cells) << what;
      EXPECT_EQ(only.grid.man, crop.grid.man) << what;
      EXPECT_EQ(only.cropLeft, crop.cropLeft) << what;
      EXPECT_EQ(only.cropTop, crop.cropTop) << what;
      EXPECT_EQ(bare.boxBalance, canonical.boxBalance) << what;
      EXPECT_EQ(bare.manMoved, canonical.manMoved) << what;
      EXPECT_EQ(bare.key.signature, nullptr) << what;
    }
  }
  EXPECT_GT(handed, 400);
  Rows wide{std::string(80, '#'), "#@ $ ." + std::string(73, ' ') + "#", std::string(80, '#')};
  std::unique_ptr<CLevel> level = BuildLevel(wide, 1);
  ASSERT_TRUE(level);
  VariantForm crop;
  VariantFormOut out{&crop, true};
  StripAndNormalize(*level, {}, ManChoice::kWithMan, &out);
  EXPECT_FALSE(out.made);
}

// Every orientation of a real level gives the form back through its canonical signature.
TEST(VariantForm, RoundTripsThroughTheCanonicalSignature) {
  if (!fs::exists(kLevels)) GTEST_SKIP() << "no shared level collections";
  CLevelFile file;
  file.ParseLevelFile(kLevels + "microban/c-soko_microban.txt");
  if (file.levels.empty()) GTEST_SKIP() << "microban not found";
  int checked = 0;
  for (auto& level : file.levels) {
    if (!level || level->manPos < 0) continue;
    Made made = MakeForm(LevelRows(*level));
    ASSERT_GT(made.form.grid.width, 0);
    const VariantGrid canonical = Orient(made.form.grid, made.canonical.orientation);
    std::vector<uint8_t> packed(
        static_cast<size_t>(PackBufferSize(static_cast<int64_t>(canonical.cells.size()))));
    const int32_t length = PackSymbolsInto(
        canonical.cells.data(), static_cast<int64_t>(canonical.cells.size()), packed.data());
    ASSERT_EQ(length, made.canonical.key.length);
    EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + length, made.canonical.key.signature));
    EXPECT_EQ(canonical.man, made.canonical.key.man);
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// ---------------------------------------------------------------------------------------
// Labelled cases: B is the earlier level, A the later; the labels say how A differs.

struct LabelCase {
  const char* name;
  Rows b;
  Rows a;
  int distance;
  std::vector<std::string> labels;
};

const Rows kRoom{
    "#########", "#   #   #", "# $   . #", "#   @   #", "# .   $ #", "#   #   #", "#########",
};

Rows Edit(Rows rows, std::vector<std::tuple<int, int, char>> edits) {
  for (auto [r, c, ch] : edits) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = ch;
  return rows;
}

TEST(VariantLabels, SmallCases) {
  const LabelCase cases[] = {
      {"one box added",
       kRoom,
       Edit(kRoom, {{3, 2, '$'}, {1, 6, '.'}}),
       2,
       {"one more box and target"}},
      {"target moved", kRoom, Edit(kRoom, {{2, 6, ' '}, {1, 6, '.'}}), 2, {"a target moved"}},
      {"box moved onto a target",
       kRoom,
       Edit(kRoom, {{2, 2, ' '}, {2, 6, '*'}}),
       2,
       {"a box moved"}},
      {"wall moved", kRoom, Edit(kRoom, {{1, 4, ' '}, {3, 2, '#'}}), 2, {"a wall moved"}},
      {"sharpened square", kRoom, Edit(kRoom, {{3, 3, '#'}}), 1, {"a square walled"}},
      {"box on target walled",
       Edit(kRoom, {{2, 2, '*'}, {4, 2, ' '}}),
       Edit(kRoom, {{2, 2, '#'}, {4, 2, ' '}}),
       1,
       {"one box and target removed", "a square walled"}},
      {"border opened: the crop grows",
       kRoom,
       Edit(kRoom, {{0, 2, ' '}, {0, 3, ' '}}),
       2,
       {"2 walls opened"}},
      {"border walled: the crop shrinks",
       kRoom,
       Edit(kRoom, {{1, 1, '#'}, {2, 1, '#'}, {3, 1, '#'}, {4, 1, '#'}, {5, 1, '#'}}),
       5,
       {"5 squares walled"}},
      {"man elsewhere",
       {"#######", "#@ # .#", "#  $  #", "# .#  #", "#######"},
       {"#######", "#  # .#", "#  $ @#", "# .#  #", "#######"},
       0,
       {"the man starts in another room"}},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Made b = MakeForm(c.b);
    Made a = MakeForm(c.a);
    ASSERT_GT(a.form.grid.width, 0);
    ASSERT_GT(b.form.grid.width, 0);
    VariantIndex index(8, 100000);
    index.Add(b.form.grid);
    index.Add(a.form.grid);
    index.Build();
    const auto pairs = index.Query(1, [](uint32_t) { return true; });
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].distance, c.distance);
    const auto changes = ChangedSquares(a.form, b.form.grid, pairs[0].alignment);
    EXPECT_EQ(static_cast<int>(changes.size()), c.distance);
    EXPECT_EQ(VariantLabels(changes, pairs[0].sameRegion), c.labels);
  }
}

// The changed squares name rows and columns of A's drawing, whichever way B is turned,
// and an edit that changes the canonical orientation changes nothing else.
TEST(VariantLabels, ChangesAreInTheLaterLevelsDrawing) {
  const Rows a = Edit(kRoom, {{3, 2, '$'}, {1, 6, '.'}});
  // B is the room turned a quarter and given a margin: its canonical orientation differs.
  Rows b;
  for (const std::string& row : TurnRight(kRoom)) b.push_back("   " + row);
  Made made = MakeForm(a);
  Made other = MakeForm(b);
  EXPECT_NE(made.canonical.orientation, other.canonical.orientation);
  VariantIndex index(2, 1000);
  index.Add(other.form.grid);
  index.Add(made.form.grid);
  index.Build();
  const auto pairs = index.Query(1, [](uint32_t) { return true; });
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs[0].sameRegion);
  const auto changes = ChangedSquares(made.form, other.form.grid, pairs[0].alignment);
  const std::vector<VariantChange> want{{2, 7, kVariantTarget, kVariantFloor},
                                        {4, 3, kVariantBox, kVariantFloor}};
  EXPECT_EQ(changes, want);
}

}  // namespace
