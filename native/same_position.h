// Whether two positions are the same game state, field by field (the cached
// part of the Polyglot key left out), for the native tools' checks.
#pragma once

#include "board/board.h"

namespace vorpane::native {

inline bool same_position(const Position& a, const Position& b) {
    return a.pawns == b.pawns && a.rooks == b.rooks && a.knights == b.knights &&
           a.bishops == b.bishops && a.queens == b.queens && a.kings == b.kings &&
           a.white == b.white && a.black == b.black && a.half_move_clock == b.half_move_clock &&
           a.full_move_number == b.full_move_number && a.en_passant == b.en_passant &&
           a.turn == b.turn && a.castling_rights == b.castling_rights;
}

}  // namespace vorpane::native
