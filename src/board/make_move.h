// Playing a move on a position: shared by apply_move and the legality test,
// so that a candidate tried on a copy lands exactly where apply_move puts it.
#pragma once

#include "board/board.h"

namespace vorpane {

// What a move finds on the board before anything changes.
struct MoveFacts {
    Bitboard from = 0, to = 0;
    KindField moving = nullptr;    // the first kind (p r n b q k) holding the from square
    KindField captured = nullptr;  // the first kind holding the to square, if any
    int distance = 0;              // king distance between the two squares
};

// A pawn move or a capture starts the fifty-move count again.
inline bool resets_half_move_clock(const Position& p, Bitboard from, Bitboard to) {
    return (from & p.pawns & p.own()) || (to & p.opposing());
}

// The kinds in the order a square is looked up in: p, r, n, b, q, k.
inline constexpr std::array<KindField, 6> KINDS = {&Position::pawns,   &Position::rooks,
                                                   &Position::knights, &Position::bishops,
                                                   &Position::queens,  &Position::kings};

// The first kind holding `square` (a one-square mask), or null when empty.
inline KindField kind_at(const Position& p, Bitboard square) {
    // Most targets are empty: one test settles them.
    if (!(square & (p.pawns | p.rooks | p.knights | p.bishops | p.queens | p.kings))) return nullptr;
    for (KindField kind : KINDS)
        if (p.*kind & square) return kind;
    return nullptr;
}

// Faults on a square past h8 (from first) and on an empty from square.
MoveFacts examine(const Position& p, const Move& move);

// A two-square step of the mover's king, whatever else stands on its square
// (a knight sharing it jumps as a king): castling while the mover holds a
// right. Legality tests on a copy decide it the same way as apply_move.
inline bool king_steps_two(const Position& p, const MoveFacts& facts) {
    return facts.distance == 2 && (facts.from & p.kings & p.own());
}

// Everything a move changes in the position, castling rights apart: clocks,
// en-passant square, the piece, a castling rook, captures, promotion, turn.
// Faults on a promotion letter other than b, n, q, r (turn not yet flipped).
void play(Position& p, const Move& move, const MoveFacts& facts, bool castling);

// Plays a move on a position without history, as apply_move does: not
// checked for legality; a king's two-square step castles while the mover
// holds a right; castling rights withdrawn by the move go. Faults as
// examine() and play() do, and may then leave the position half-changed:
// play on a copy where that matters.
void play_move(Position& p, const Move& move);

// play_move with the facts examine() finds for the move, for a caller that
// has them already (the PGN reader's fast path).
void play_examined(Position& p, const Move& move, const MoveFacts& facts);

}  // namespace vorpane
