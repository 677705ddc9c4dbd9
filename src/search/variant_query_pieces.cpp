// The query's search by the keys of pieces (see docs/variants.md): the earlier levels
// some key of A's pieces meets, and the alignments the pieces give with each.
#include <algorithm>
#include <functional>

#include "search/variant_index.h"
#include "search/variant_query.h"
#include "search/variant_windows.h"

using namespace variant_query;

// Pieces: a level within k of A holds A's pieces but on the changed squares, so the key
// of A's pieces with those on the changed squares left out (none, one, or for K = 2 two;
// those with K left out the join met) is the key of B's with its own on them left out,
// or with pieces on both levels' changed squares, their places agree. The build found
// the earlier levels so met whose sketches are within k; those allowed are `near`.
void VariantIndex::PiecesNear(uint32_t a, const std::function<bool(uint32_t)>& allowed,
                              PieceScratch& scratch, VariantQueryStats& st) const {
  std::vector<uint64_t>& near = scratch.near;
  if (a >= metFirst_ && a < metLast_ && !metStart_.empty()) {
    const size_t l = a - metFirst_;
    for (uint32_t at = metStart_[l]; at != metStart_[l + 1]; ++at) {
      if (allowed(LevelOf(met_[at]))) near.push_back(met_[at]);
    }
    if (std::binary_search(metCrowded_.begin(), metCrowded_.end(), a)) st.boundHit = true;
    // Queries mostly go by rising level: where the next level's earlier levels stand in
    // the store is asked for now, so that it is in by the time that query reads it.
    if (a + 1 < metLast_) {
      for (uint32_t at = metStart_[l + 1]; at != metStart_[l + 2]; ++at) {
        __builtin_prefetch(store_.OffsetAddress(LevelOf(met_[at])));
      }
    }
  }
  const size_t group = a / kJoinedGroup;
  auto it = joined_.end();
  if (group + 1 < joinedGroups_.size()) {
    it = std::lower_bound(joined_.begin() + joinedGroups_[group],
                          joined_.begin() + joinedGroups_[group + 1], JoinedPair{a, 0, 0});
  }
  for (; it != joined_.end() && it->later == a; ++it) {
    if (allowed(it->earlier)) near.push_back(uint64_t{it->earlier} << 32 | it->lefts);
  }
  for (; it != joined_.end() && it->later == a + 1; ++it) {
    __builtin_prefetch(store_.OffsetAddress(it->earlier));
  }
  if (std::binary_search(crowded_.begin(), crowded_.end(), a)) st.boundHit = true;
  st.bucketEntries += near.size();
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());
  for (uint64_t x : near) __builtin_prefetch(store_.OffsetAddress(LevelOf(x)));
}

namespace {

// The sums of a set of pieces' rows and columns, of their squares and of their
// products, modulo 2^64 (a level may be wide enough for the squares' sums to pass 2^63;
// sets alike in these are alike modulo 2^64 too, which is all the test below needs).
struct Moments {
  uint64_t r = 0;
  uint64_t c = 0;
  uint64_t rr = 0;
  uint64_t cc = 0;
  uint64_t rc = 0;

  void Add(const Piece& p) { Put(p, 1); }
  void Remove(const Piece& p) { Put(p, ~uint64_t{0}); }

 private:
  void Put(const Piece& p, uint64_t sign) {
    const uint64_t row = static_cast<uint64_t>(p.row);
    const uint64_t col = static_cast<uint64_t>(p.col);
    r += sign * row;
    c += sign * col;
    rr += sign * row * row;
    cc += sign * col * col;
    rc += sign * row * col;
  }
};

// The spread of m pieces about their centre, in whole numbers (m^2 times the variances
// of their rows and of their columns, and their covariance): no shift changes it; a turn
// or mirror exchanges the rows' and the columns' and changes the covariance's sign or
// not (see Oriented), so two sets that differ in it lie on each other in no such
// orientation.
struct Spread {
  uint64_t rows = 0;
  uint64_t cols = 0;
  uint64_t both = 0;

  bool operator==(const Spread&) const = default;
};

Spread SpreadOf(const Moments& s, uint64_t m) {
  return {m * s.rr - s.r * s.r, m * s.cc - s.c * s.c, m * s.rc - s.r * s.c};
}

// The spread of a set turned to orientation o: bit 2 (transposing) exchanges rows and
// columns; reversing the rows (bit 0) or the columns (bit 1) changes the covariance's
// sign.
Spread Oriented(const Spread& s, int32_t o) {
  Spread t = (o & 4) != 0 ? Spread{s.cols, s.rows, s.both} : s;
  if (((o ^ o >> 1) & 1) != 0) t.both = 0 - t.both;
  return t;
}

}  // namespace

// Each level near is checked at every alignment its pieces may give.
void VariantIndex::PieceCandidates(uint32_t a, const VariantGrid& base, const int32_t* same,
                                   const std::function<const uint8_t*(int32_t)>& profileOf,
                                   const NarrowDistance& narrowDistance,
                                   const std::function<bool(const Candidate&)>& add,
                                   PieceScratch& scratch, std::vector<uint8_t>& profileB,
                                   VariantQueryStats& st) const {
  const std::vector<uint64_t>& near = scratch.near;
  VariantStore::PiecesOf(store_.At(a), scratch.piecesA);
  const std::vector<Piece>& own = scratch.piecesA;
  // A's pieces turned to each orientation searched, and the sums of their rows and of
  // their columns, made when an orientation is first tried (the spreads rule most out).
  int64_t rowsA[8] = {};
  int64_t colsA[8] = {};
  bool turned[8] = {};
  auto turnedOf = [&](int32_t o) -> const std::vector<Piece>& {
    std::vector<Piece>& turnedPieces = scratch.turnedPieces[o];
    if (turned[o]) return turnedPieces;
    turned[o] = true;
    turnedPieces = own;
    for (Piece& p : turnedPieces) {
      OrientSquare(base.width, base.height, o, p.row, p.col);
      rowsA[o] += p.row;
      colsA[o] += p.col;
    }
    return turnedPieces;
  };
  Moments momentsA;
  for (const Piece& p : own) momentsA.Add(p);
  std::vector<Piece>& other = scratch.piecesB;
  std::vector<uint32_t>& met = scratch.met;
  const size_t n = own.size();
  // The pieces of a level a key leaves out (PieceTable's which, or two of the join's):
  // none, one or two, and whether only the places count.
  struct LeftOut {
    size_t count = 0;
    size_t pieces[2] = {};
    bool places = false;

    bool Has(size_t i) const { return (count > 0 && pieces[0] == i) || (count > 1 && pieces[1] == i); }
  };
  auto leftOut = [](uint32_t which, size_t n, LeftOut& out) {
    out = LeftOut();
    if (which == PieceTable::kPlaces) {
      out.places = true;
    } else if (which >= PieceTable::kWithoutTwo) {
      out.count = 2;
      out.pieces[0] = (which - PieceTable::kWithoutTwo) / 32;
      out.pieces[1] = (which - PieceTable::kWithoutTwo) % 32;
    } else if (which != PieceTable::kWhole) {
      out.count = 1;
      out.pieces[0] = which - PieceTable::kWithout;
    }
    return out.count == 0 || (out.pieces[0] < n && (out.count == 1 || out.pieces[1] < n));
  };
  // The squares of the level a few on are asked for while a level's are read (its
  // place in the store was asked for by PiecesNear).
  constexpr size_t kAhead = 6;
  size_t ahead = 0;
  auto askNext = [&] {
    if (ahead >= near.size()) return;
    const uint8_t* header = store_.Header(LevelOf(near[ahead]));
    __builtin_prefetch(header);
    __builtin_prefetch(header + 63);
    const uint32_t level = LevelOf(near[ahead]);
    while (ahead < near.size() && LevelOf(near[ahead]) == level) ++ahead;
  };
  for (size_t i = 0; i < kAhead; ++i) askNext();
  for (size_t at = 0; at < near.size() && !st.boundHit;) {
    const uint32_t id = LevelOf(near[at]);
    met.clear();
    for (; at < near.size() && LevelOf(near[at]) == id; ++at) {
      met.push_back(static_cast<uint32_t>(near[at]));  // A's left out << 16 | B's
    }
    askNext();
    const StoredLevel s = store_.At(id);
    VariantStore::PiecesOf(s, other);
    bool profileMade = false;
    bool columnsMade = false;
    // An alignment the pieces give, held against the counts per row and per column as
    // for bands, then gathered.
    // B's counts of columns are made only once an alignment passes those of rows.
    auto offer = [&](int32_t o, int32_t dy, int32_t dx) {
      // Where both are narrow, the squares themselves, a word a row.
      const int32_t distance = narrowDistance(o, s, dy, dx, k_);
      if (distance > k_) {
        ++st.squareRejects;
        return true;
      }
      if (distance >= 0) return add({id, o, dy, dx, false});
      const int32_t heightA = (o & 4) != 0 ? base.width : base.height;
      const int32_t widthA = (o & 4) != 0 ? base.height : base.width;
      if (!profileMade) {
        profileB.resize(static_cast<size_t>(s.height + s.width));
        VariantStore::RowProfile(s, profileB.data());
        profileMade = true;
      }
      const uint8_t* pa = profileOf(o);
      if (ProfileGap(pa, heightA, profileB.data(), s.height, dy) > k_) {
        ++st.profileRejects;
        return true;
      }
      if (!columnsMade) {
        VariantStore::ColumnProfile(s, profileB.data() + s.height);
        columnsMade = true;
      }
      if (ProfileGap(pa + heightA, widthA, profileB.data() + s.height, s.width, dx) > k_) {
        ++st.profileRejects;
        return true;
      }
      return add({id, o, dy, dx, false});
    };
    // Whether piece p of the turned A lies at (dy, dx) on B's piece of its kind (of any
    // kind when only the places count).
    auto onPiece = [&](const Piece& p, int32_t dy, int32_t dx, bool anyKind) {
      const int32_t r = p.row + dy;
      const int32_t c = p.col + dx;
      if (r < 0 || r >= s.height || c < 0 || c >= s.width) return false;
      const uint8_t square = VariantStore::Square(s, r, c);
      return anyKind ? IsPiece(square) : square == p.kind;
    };
    // A key of A's pieces, some left out (S), met B's with some left out (T): at every
    // alignment within k, the pieces on the changed squares are some such S and T and
    // the rest of A's lie on the rest of B's, so the sums of their rows and of their
    // columns give the offset in each orientation, and the rest of A's pieces show
    // whether it holds. The entries (and the join's pairs) say which S and T met.
    Moments momentsB;
    for (const Piece& q : other) momentsB.Add(q);
    LeftOut leftA;
    LeftOut leftB;
    for (uint32_t both : met) {
      // Whether the sketches allow the pair, rows on rows and rows on columns (each
      // meeting says: the join's say so for its own pieces left out).
      const bool within[2] = {(both & kRowsWithin) != 0, (both & kAcrossWithin) != 0};
      if (!leftOut(both >> 16 & kWhichMask, n, leftA) ||
          !leftOut(both & kWhichMask, other.size(), leftB)) {
        continue;
      }
      if (leftA.places != leftB.places) continue;  // keys alike by chance
      const size_t countA = n - leftA.count;
      if (countA == 0 || countA != other.size() - leftB.count) continue;
      // The spreads of the pieces each key keeps tell in which orientations they may
      // lie on each other (most often one), before their offsets are worked out.
      Moments keptA = momentsA;
      for (size_t t = 0; t < leftA.count; ++t) keptA.Remove(own[leftA.pieces[t]]);
      Moments keptB = momentsB;
      for (size_t t = 0; t < leftB.count; ++t) keptB.Remove(other[leftB.pieces[t]]);
      const int64_t sumRowsB = static_cast<int64_t>(keptB.r);
      const int64_t sumColsB = static_cast<int64_t>(keptB.c);
      const Spread spreadA = SpreadOf(keptA, countA);
      const Spread spreadB = SpreadOf(keptB, countA);
      bool going = true;
      for (int32_t o = 0; o < 8 && going; ++o) {
        if (same[o] != o || !within[(o & 4) != 0] || !(Oriented(spreadA, o) == spreadB)) continue;
        const std::vector<Piece>& turnedPieces = turnedOf(o);
        int64_t sumRowsA = rowsA[o];
        int64_t sumColsA = colsA[o];
        for (size_t t = 0; t < leftA.count; ++t) {
          sumRowsA -= turnedPieces[leftA.pieces[t]].row;
          sumColsA -= turnedPieces[leftA.pieces[t]].col;
        }
        const int64_t m = static_cast<int64_t>(countA);
        if ((sumRowsB - sumRowsA) % m != 0 || (sumColsB - sumColsA) % m != 0) continue;
        const int32_t dy = static_cast<int32_t>((sumRowsB - sumRowsA) / m);
        const int32_t dx = static_cast<int32_t>((sumColsB - sumColsA) / m);
        // Where a piece A's key leaves out lies on B's piece of its kind, the alignment
        // is the one of a key that leaves out fewer (which met as well): only the key
        // leaving out exactly the pieces that differ there checks it. The places key
        // leaves none out.
        bool fewer = false;
        for (size_t t = 0; t < leftA.count && !fewer; ++t) {
          fewer = onPiece(turnedPieces[leftA.pieces[t]], dy, dx, false);
        }
        if (fewer) continue;
        bool all = true;
        for (size_t i = 0; i < n && all; ++i) {
          if (!leftA.Has(i)) all = onPiece(turnedPieces[i], dy, dx, leftA.places);
        }
        if (all && !offer(o, dy, dx)) going = false;
      }
      if (!going) break;
    }
  }
}
