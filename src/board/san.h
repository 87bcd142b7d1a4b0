// Moves as text on a position: Standard Algebraic Notation, written and
// read, and UCI text read as a legal move.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "board/board.h"

namespace vorpane {

// The annotations a SAN text may end with, longest first so that "!!" is
// not read as "!" twice.
inline constexpr std::array<std::string_view, 6> SAN_ANNOTATIONS = {"!!", "??", "!?",
                                                                    "?!", "!",  "?"};

// The SAN of a legal move: piece letter (none for a pawn), the least
// disambiguation (file, else rank, else both), x for a capture, the target,
// =Q for a promotion, O-O / O-O-O for castling, then + or #. Invalid input
// for a move that is not legal; faults as legal_moves() does.
std::string san(const Position& p, const Move& move);

// The legal move a SAN text names. Besides standard SAN it takes what real
// game files hold: 0-0 and 0-0-0, a promotion without = or in lower case, a
// missing or superfluous x, superfluous disambiguation, + or # whether or
// not the move checks, one of the annotations ! ? !! ?? !? ?! at the end, and
// long algebraic or UCI text (Ng1f3, e2e4, e7e8q). Invalid input naming the
// text and the position's FEN for empty, malformed, illegal or ambiguous text.
Move parse_san(const Position& p, std::string_view text);

// The legal move with this UCI text; castling is the king's two-square
// step. Invalid input naming the text and the position's FEN otherwise.
Move parse_uci(const Position& p, std::string_view text);

}  // namespace vorpane
