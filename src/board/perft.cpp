// Perft: the leaves of the legal-move tree, the last ply counted without
// listing its moves.

#include "board/board.h"

namespace vorpane {
namespace {

std::uint64_t leaves(Board& board, std::uint32_t depth) {
    if (depth == 1) return board.count_legal_moves();
    std::uint64_t nodes = 0;
    for (const Move& move : board.legal_moves()) {
        board.apply_move(move);
        nodes += leaves(board, depth - 1);
        board.pop();
    }
    return nodes;
}

}  // namespace

std::uint64_t Board::perft(std::uint32_t depth) {
    if (depth == 0) return 1;
    // A fault deep in the tree leaves moves on the history; they come off.
    struct TakeBack {
        Board& board;
        std::size_t depth;
        ~TakeBack() {
            while (board.move_stack.size() > depth) board.pop();
        }
    } take_back{*this, move_stack.size()};
    return leaves(*this, depth);
}

}  // namespace vorpane
