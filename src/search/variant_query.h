// What a query of the variant index works in, shared by its search by bands
// (variant_index.cpp) and by the keys of pieces (variant_query_pieces.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "search/variant_pieces.h"

namespace variant_query {

// A candidate: level b laid over A turned to o at (dy, dx); every offset when `all`.
struct Candidate {
  uint32_t b = 0;
  int32_t o = 0;
  int32_t dy = 0;
  int32_t dx = 0;
  bool all = false;

  auto operator<=>(const Candidate&) const = default;
};

// The search by pieces' buffers, kept by each thread between queries.
struct PieceScratch {
  std::vector<Piece> piecesA;
  std::vector<Piece> turnedPieces[8];  // A's pieces in each orientation searched
  std::vector<Piece> piecesB;
  // Earlier levels some key of whose pieces A's meet: level << 32 | the pieces A's key
  // leaves out << 16 | the level's (PieceTable's which, or two of the join's).
  std::vector<uint64_t> near;
  std::vector<uint32_t> met;  // of one level of near, the two keys of each meeting
};

inline uint32_t LevelOf(uint64_t near) { return static_cast<uint32_t>(near >> 32); }

}  // namespace variant_query
