// Perft: the leaves of the legal-move tree, each move played on a copy of
// the position and the last ply counted without listing its moves.

#include "board/board.h"
#include "board/make_move.h"

namespace vorpane {
namespace {

// `formed`: the position is known to be well formed, so its lists skip the test.
std::uint64_t leaves(const Position& p, std::uint32_t depth, bool formed) {
    formed = formed || well_formed(p);
    if (depth == 1) return formed ? count_legal_moves_well_formed(p) : count_legal_moves(p);
    std::uint64_t nodes = 0;
    for (const Move& move : formed ? legal_moves_well_formed(p) : legal_moves(p)) {
        Position next = p;
        play_move(next, move);
        nodes += leaves(next, depth - 1, formed && keeps_well_formed(p, move));
    }
    return nodes;
}

}  // namespace

std::uint64_t perft(const Position& p, std::uint32_t depth) {
    return depth == 0 ? 1 : leaves(p, depth, false);
}

}  // namespace vorpane
