// Polyglot keys: the 64-bit position hash of the Polyglot opening book
// format, built from its published Random64 table (polyglot_random.h). The
// Board computes the keys of its position and of the positions of its
// history from these parts (Board::key(), Board::keys_from()); the
// repetition rules compare them.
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
// en_passant_beside(), and white to move. Reads only; never faults. It is
// pieces_key(p) ^ state_key(p), the two parts below.
std::uint64_t zobrist_hash(const Position& p);

// The pieces' part: one entry per square of a kind and of a colour.
std::uint64_t pieces_key(const Position& p);

// What the pieces' part changes by from `before` to `after`, whatever the
// change; only kinds with a changed square are looked at, so a move costs a
// handful of entries.
std::uint64_t piece_key_change(const Position& before, const Position& after);

// The rest: turn, castling, en passant. Cheap enough to compute on demand.
std::uint64_t state_key(const Position& p);

// The Random64 entry of the en-passant file a position's square lies on.
std::uint64_t en_passant_key(std::uint8_t square);

}  // namespace vorpane
