// The end of a game beyond mate and stalemate: the draw rules and the
// outcome, with python-chess's definitions. The clocks count only while the
// side to move has a legal move, so mate and stalemate outrank them.
// Positions repeat when their repetition keys agree: the Polyglot key of the
// pieces, the side to move and the castling rights that count, with the
// en-passant file only while an en-passant capture is legal. A repetition
// is looked for among the positions since the last pawn move or capture
// (the half-move clock, within the history), the only ones that can repeat
// the current one, so the cost follows the clock, not the game's length.
// A rule that needs legal moves (of the current position, or of a position
// in the history with an en-passant square) faults as legal_moves() does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"

namespace vorpane {

// Neither side can ever mate with the material it has, by python-chess's
// test: kinds, counts and the square colours of bishops, never placement.
bool is_insufficient_material(const Board& board);

// The half-move clock at 100 (150) or more, and a legal move to play.
bool is_fifty_moves(const Board& board);
bool is_seventyfive_moves(const Board& board);

// Whether the current position has occurred `count` times (3 when absent)
// or more; counts of 0 and 1 always hold. A repetition the next move would
// bring about does not count here.
bool is_repetition(const Board& board, std::optional<std::uint32_t> count);
bool is_fivefold_repetition(const Board& board);

// The fifty-move rule holds, or a legal move makes it hold without mating.
bool can_claim_fifty_moves(const Board& board);

// The current position has occurred three times, or a legal move reaches a
// position that has occurred twice.
bool can_claim_threefold_repetition(const Board& board);
bool can_claim_draw(const Board& board);

// How a game ended: the termination, and the winner (true white, false
// black) or none for a draw.
struct Outcome {
    std::string_view termination;
    std::optional<bool> winner;
};

// The first that holds of checkmate, insufficient material, stalemate, the
// seventy-five-move rule and fivefold repetition, then with `claim_draw`
// the fifty-move rule and threefold repetition; none while the game goes on.
std::optional<Outcome> outcome(const Board& board, std::optional<bool> claim_draw);

// "1-0", "0-1", "1/2-1/2", or "*" while the game goes on.
std::string result(const Board& board, std::optional<bool> claim_draw);

}  // namespace vorpane
