// The query's search by the keys of pieces (see docs/variants.md): the earlier levels
// some key of A's pieces meets, and the alignments the pieces give with each.
#include <algorithm>
#include <functional>

#include "search/variant_index.h"
#include "search/variant_query.h"
#include "search/variant_windows.h"

using namespace variant_query;

// Pieces: a level within k of A holds A's pieces but on the changed squares, so the key
// of A's pieces with those on the changed squares left out (none, one, or for K = 2 two,
// some of which the join made) is the key of B's with its own on them left out, or for
// K = 2 with pieces on both levels' changed squares, their places agree. The build found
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
  }
  const uint64_t from = uint64_t{a} << 32;
  for (auto it = std::lower_bound(joined_.begin(), joined_.end(), from);
       it != joined_.end() && (*it >> 32) == a; ++it) {
    if (allowed(static_cast<uint32_t>(*it))) near.push_back(*it << 32 | kJoined);
  }
  if (std::binary_search(crowded_.begin(), crowded_.end(), a)) st.boundHit = true;
  st.bucketEntries += near.size();
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());
  for (uint64_t x : near) {
    __builtin_prefetch(store_.Header(LevelOf(x)));
    __builtin_prefetch(store_.OffsetAddress(LevelOf(x)));
  }
}

// Each level near is checked at every alignment its pieces may give.
void VariantIndex::PieceCandidates(uint32_t a, const VariantGrid& base, const int32_t* same,
                                   const std::function<const uint8_t*(int32_t)>& profileOf,
                                   const std::function<bool(const Candidate&)>& add,
                                   PieceScratch& scratch, std::vector<uint8_t>& profileB,
                                   VariantQueryStats& st) const {
  const std::vector<uint64_t>& near = scratch.near;
  VariantStore::PiecesOf(store_.At(a), scratch.piecesA);
  const std::vector<Piece>& own = scratch.piecesA;
  const CountSketch sketchA = store_.Sketch(a);
  for (int32_t o = 0; o < 8; ++o) {
    if (same[o] != o) continue;
    std::vector<Piece>& turnedPieces = scratch.turnedPieces[o];
    turnedPieces = own;
    for (Piece& p : turnedPieces) OrientSquare(base.width, base.height, o, p.row, p.col);
  }
  std::vector<Piece>& other = scratch.piecesB;
  std::vector<uint32_t>& met = scratch.met;
  const size_t n = own.size();
  for (size_t at = 0; at < near.size() && !st.boundHit;) {
    const uint32_t id = LevelOf(near[at]);
    met.clear();
    bool joinedPair = false;
    for (; at < near.size() && LevelOf(near[at]) == id; ++at) {
      const uint32_t l = static_cast<uint32_t>(near[at]);
      if (l == kJoined) {
        joinedPair = true;
      } else {
        met.push_back(l);  // which of A's keys << 8 | which of B's
      }
    }
    const StoredLevel s = store_.At(id);
    VariantStore::PiecesOf(s, other);
    const CountSketch sketchB = store_.Sketch(id);
    bool profileMade = false;
    // An alignment the pieces give, held against the counts per row and per column as
    // for bands, then gathered.
    auto offer = [&](int32_t o, int32_t dy, int32_t dx) {
      if (!profileMade) {
        profileB.resize(static_cast<size_t>(s.height + s.width));
        VariantStore::ProfileOf(s, profileB.data(), profileB.data() + s.height);
        profileMade = true;
      }
      const int32_t heightA = (o & 4) != 0 ? base.width : base.height;
      const int32_t widthA = (o & 4) != 0 ? base.height : base.width;
      const uint8_t* pa = profileOf(o);
      if (ProfileGap(pa, heightA, profileB.data(), s.height, dy) > k_ ||
          ProfileGap(pa + heightA, widthA, profileB.data() + s.height, s.width, dx) > k_) {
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
    if (!joinedPair) {
      // A key of A's pieces, some left out (S), met B's with some left out (T): at
      // every alignment within k, the pieces on the changed squares are some such S
      // and T and the rest of A's lie on the rest of B's, so the sums of their rows
      // and of their columns give the offset in each orientation, and the rest of A's
      // pieces show whether it holds. The entries say which S and T met.
      int64_t rowsB = 0;
      int64_t colsB = 0;
      for (const Piece& q : other) {
        rowsB += q.row;
        colsB += q.col;
      }
      // Of a key's which, the piece it leaves out, or `count` for none.
      auto leftOut = [](uint32_t which, size_t count) {
        return which == PieceTable::kWhole || which == PieceTable::kPlaces
                   ? count
                   : static_cast<size_t>(which - PieceTable::kWithout);
      };
      for (uint32_t both : met) {
        const uint32_t whichA = both >> 8;
        const uint32_t whichB = both & 255;
        const bool places = whichA == PieceTable::kPlaces;
        if (places != (whichB == PieceTable::kPlaces)) continue;  // keys alike by chance
        const size_t leftA = leftOut(whichA, n);
        const size_t leftB = leftOut(whichB, other.size());
        const size_t countA = leftA == n ? n : n - 1;
        const size_t countB = leftB == other.size() ? other.size() : other.size() - 1;
        if (leftA > n || leftB > other.size() || countB != countA || countA == 0) continue;
        const int64_t sumRowsB = rowsB - (leftB == other.size() ? 0 : other[leftB].row);
        const int64_t sumColsB = colsB - (leftB == other.size() ? 0 : other[leftB].col);
        bool going = true;
        for (int32_t o = 0; o < 8 && going; ++o) {
          if (same[o] != o || !SketchesWithin(sketchA, sketchB, (o & 4) != 0, k_)) continue;
          const std::vector<Piece>& turnedPieces = scratch.turnedPieces[o];
          int64_t sumRowsA = 0;
          int64_t sumColsA = 0;
          for (size_t i = 0; i < n; ++i) {
            if (i == leftA) continue;
            sumRowsA += turnedPieces[i].row;
            sumColsA += turnedPieces[i].col;
          }
          const int64_t m = static_cast<int64_t>(countA);
          if ((sumRowsB - sumRowsA) % m != 0 || (sumColsB - sumColsA) % m != 0) continue;
          const int32_t dy = static_cast<int32_t>((sumRowsB - sumRowsA) / m);
          const int32_t dx = static_cast<int32_t>((sumColsB - sumColsA) / m);
          bool all = true;
          for (size_t i = 0; i < n && all; ++i) {
            if (i != leftA) all = onPiece(turnedPieces[i], dy, dx, places);
          }
          if (all && !offer(o, dy, dx)) going = false;
        }
        if (!going) break;
      }
      continue;
    }
    // A pair of the join: some key with two pieces left out met, which the query does
    // not know. At most n - need of A's pieces miss, so one of its first n - need + 1
    // lies on B's piece of its kind at the alignment: the offsets from those are all
    // tried.
    const size_t need = std::max(n, other.size()) - static_cast<size_t>(k_);
    const size_t misses = n - need;
    for (int32_t o = 0; o < 8; ++o) {
      if (same[o] != o || !SketchesWithin(sketchA, sketchB, (o & 4) != 0, k_)) continue;
      const std::vector<Piece>& turnedPieces = scratch.turnedPieces[o];
      for (size_t i = 0; i <= misses; ++i) {
        const Piece& p = turnedPieces[i];
        for (const Piece& q : other) {
          if (q.kind != p.kind) continue;
          const int32_t dy = q.row - p.row;
          const int32_t dx = q.col - p.col;
          // Pieces before i missed at this offset, or it was tried from one of them.
          bool earlier = false;
          for (size_t e = 0; e < i && !earlier; ++e) earlier = onPiece(turnedPieces[e], dy, dx, false);
          if (earlier) continue;
          size_t missed = i;
          for (size_t e = i + 1; e < n && missed <= misses; ++e) {
            missed += onPiece(turnedPieces[e], dy, dx, false) ? 0 : 1;
          }
          if (missed <= misses && !offer(o, dy, dx)) break;
        }
      }
    }
  }
}
