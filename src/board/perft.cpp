// Perft: the leaves of the legal-move tree, each move played on a copy of
// the position and the last ply counted without listing its moves.

#include "board/board.h"
#include "board/make_move.h"

namespace vorpane {
namespace {

std::uint64_t leaves(const Position& p, std::uint32_t depth) {
    if (depth == 1) return count_legal_moves(p);
    std::uint64_t nodes = 0;
    for (const Move& move : legal_moves(p)) {
        Position next = p;
        play_move(next, move);
        nodes += leaves(next, depth - 1);
    }
    return nodes;
}

}  // namespace

std::uint64_t perft(const Position& p, std::uint32_t depth) {
    return depth == 0 ? 1 : leaves(p, depth);
}

}  // namespace vorpane
