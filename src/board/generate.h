// The piece generators on a position, each appending to a list in its fixed
// order: origins and targets highest square first, rays nearest square first.
#pragma once

#include "board/board.h"
#include "board/fault.h"
#include "board/rays.h"

namespace vorpane {

// The targets each piece may move to, by the square it stands on: all of
// them for the pseudo-legal list. The legal list narrows them; a move to a
// target left out is skipped, and the others keep their order.
struct AllTargets {
    constexpr Bitboard operator[](Square) const { return ~Bitboard{0}; }
};

// Where the pieces of the side to move may go on a well-formed position
// (legal.cpp says which): the king to its safe squares, any other piece to
// the evasions of a check (every square when there is none), a pinned piece
// only along the line through its king. En-passant captures are left to a
// test of their own: they are always generated.
struct MoveLimits {
    Square king = 0;
    Bitboard king_targets = 0;
    Bitboard evasions = 0;
    Bitboard pinned = 0;
    // Squares every pawn move onto is generated, whatever the rest allows:
    // the caller tests each of those moves on its own. A pawn move onto the
    // en-passant square is played as a capture of the pawn behind it, and
    // taking that pawn may answer a check that no evasion shows.
    Bitboard pawn_tested_apart = 0;

    Bitboard operator[](Square from) const {
        if (from == king) return king_targets;
        if (pinned & BOARD_SQUARES[from]) return evasions & LINE[king][from];
        return evasions;
    }
};

// Whether the piece on `from` may move to `to`; the first form costs nothing.
inline bool allows(const AllTargets&, Square, Square) { return true; }
inline bool allows(const MoveLimits& limits, Square from, Square to) {
    return (limits[from] | limits.pawn_tested_apart) & BOARD_SQUARES[to];
}

void generate_pawn_moves(const Position& p, MoveList& out);
void generate_knight_moves(const Position& p, MoveList& out);
void generate_king_moves(const Position& p, MoveList& out);
void generate_bishop_moves(const Position& p, MoveList& out);
void generate_rook_moves(const Position& p, MoveList& out);
void generate_queen_moves(const Position& p, MoveList& out);

// Pawns, knights, king, bishops, rooks, queens; never castling. Faults
// come as the generators raise them, whatever `allowed` holds.
template <class Allowed>
void generate_moves(const Position& p, MoveList& out, const Allowed& allowed);

// As generate_moves() with `limits` that allow no target but `to` (en-passant
// captures apart, which are generated as ever), on a position with its
// mover's king: the same list, without walking the kinds that cannot reach it.
void generate_moves_onto(const Position& p, MoveList& out, const MoveLimits& limits, Square to);

inline void generate_pseudo_legal_moves(const Position& p, MoveList& out) {
    generate_moves(p, out, AllTargets{});
}

// The mask of a square computed from a move, faulting past h8: a square
// below a1 arrives here wrapped to a large unsigned value.
inline Bitboard square_mask(std::uint64_t square) {
    if (square >= 64) index_fault(64, square);
    return BOARD_SQUARES[square];
}

}  // namespace vorpane
