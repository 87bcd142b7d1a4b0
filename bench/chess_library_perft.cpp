// Perft through chess-library (Disservin's header-only C++ library), the
// peer bench/native.py sets beside vorpane's own perft tool. Our driver on
// its public API only: the header is not part of this repository (see
// bench/README.md for where to put it).
//
//   chess-library-perft DEPTH FEN    one run: "nodes nanoseconds"
//
// Like native/perft/vorpane-perft, the last ply is counted without playing
// it (the length of its legal move list), and the time covers the perft
// alone: the library's tables are filled before main, the FEN read before
// the clock starts.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "chess.hpp"

namespace {

// Every legal move played and taken back down to the last ply, whose moves
// are counted, not played.
std::uint64_t perft(chess::Board& board, int depth) {
    chess::Movelist moves;
    chess::movegen::legalmoves(moves, board);
    if (depth <= 1)
        return depth == 1 ? moves.size() : 1;
    std::uint64_t nodes = 0;
    for (const chess::Move& move : moves) {
        board.makeMove(move);
        nodes += perft(board, depth - 1);
        board.unmakeMove(move);
    }
    return nodes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEPTH FEN\n", argv[0]);
        return 2;
    }
    const int depth = std::stoi(argv[1]);
    chess::Board board(argv[2]);
    auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = perft(board, depth);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%llu %.0f\n", static_cast<unsigned long long>(nodes), elapsed.count() * 1e9);
    return 0;
}
