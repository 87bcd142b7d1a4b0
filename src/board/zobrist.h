// Polyglot keys: the 64-bit position hash of the Polyglot opening book
// format, built from its published Random64 table (polyglot_random.h). The
// Board keeps the key of its position up to date and one key per position
// of its history, which is what the repetition rules compare.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace vorpane {

// The castling rights that still count, one bit each (K 1, Q 2, k 4, q 8): a
// letter K, Q, k or q of the rights text while its side's king stands on e1 (e8)
// and its rook on that side's corner. Other letters never count.
unsigned castling_mask(const Position& p);

// Whether a pawn of the side to move stands beside the pawn that just
// advanced two squares, so that it could capture en passant by the piece
// rules. No square, or a square past h8, has none.
bool en_passant_beside(const Position& p);

// The key of a position: every piece (a square of a kind and of a colour
// bitboard), the castling rights that count, the en-passant file when
// en_passant_beside(), and white to move. Reads only; never faults.
std::uint64_t zobrist_hash(const Position& p);

// What the pieces' part of the key changes by from `before` to `after`,
// looking only at the squares that changed: a move costs a handful of entries.
std::uint64_t piece_key_change(const Position& before, const Position& after);

// The part of the key that is not pieces: turn, castling, en passant.
std::uint64_t state_key(const Position& p);

// The Random64 entry of the en-passant file a position's square lies on.
std::uint64_t en_passant_key(std::uint8_t square);

// The key after a move: the snapshot taken before it (position and key)
// and the position it left.
std::uint64_t next_key(const BoardState& before, const Position& after);

}  // namespace vorpane
