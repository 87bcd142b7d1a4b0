// Perft of the chess core alone (Board::perft): every legal move played and
// taken back to a depth, the last ply counted without listing its moves.
//
//   vorpane-perft [--quick]           the six standard positions, checked
//                                     against their known node counts
//   vorpane-perft --list [--quick]    "name, depth, nodes, fen" per position,
//                                     tab-separated
//   vorpane-perft DEPTH FEN           one run: "nodes nanoseconds"
//
// bench/native.py runs the last form beside Stockfish's `go perft`.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/fault.h"
#include "standard_positions.h"

namespace {

using vorpane::Board;

using vorpane::native::STANDARD_POSITIONS;
using vorpane::native::StandardPosition;

constexpr int ROUNDS = 3;

// The full run goes to the deepest count listed; --quick one ply less.
int run_depth(const StandardPosition& p, bool quick) {
    int deepest = static_cast<int>(p.leaves.size());
    return quick ? deepest - 1 : deepest;
}

struct Run {
    std::uint64_t nodes;
    double seconds;
};

Run timed_perft(const std::string& fen, std::uint32_t depth) {
    Board board(fen);
    auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = board.perft(depth);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {nodes, elapsed.count()};
}

// The six positions, each the median of a few runs; false on a wrong count.
bool run_table(bool quick) {
    bool all_right = true;
    std::printf("%-11s %5s %12s %10s %14s\n", "position", "depth", "nodes", "seconds",
                "nodes/s");
    for (const StandardPosition& p : STANDARD_POSITIONS) {
        int depth = run_depth(p, quick);
        std::uint64_t expected = p.leaves[depth - 1];
        std::vector<double> times;
        std::uint64_t nodes = 0;
        for (int r = 0; r < ROUNDS; ++r) {
            Run run = timed_perft(p.fen, depth);
            nodes = run.nodes;
            times.push_back(run.seconds);
        }
        std::sort(times.begin(), times.end());
        double median = times[times.size() / 2];
        bool right = nodes == expected;
        all_right = all_right && right;
        std::printf("%-11s %5d %12llu %10.3f %14.0f%s\n", p.name, depth,
                    static_cast<unsigned long long>(nodes), median, nodes / median,
                    right ? "" : "  WRONG COUNT");
    }
    return all_right;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const bool quick = std::ranges::find(args, "--quick") != args.end();
    try {
        if (std::ranges::find(args, "--list") != args.end()) {
            for (const StandardPosition& p : STANDARD_POSITIONS) {
                int depth = run_depth(p, quick);
                std::printf("%s\t%d\t%llu\t%s\n", p.name, depth,
                            static_cast<unsigned long long>(p.leaves[depth - 1]), p.fen);
            }
            return 0;
        }
        if (args.size() == 2 && args[0] != "--quick") {
            Run run = timed_perft(std::string(args[1]), std::stoi(std::string(args[0])));
            std::printf("%llu %.0f\n", static_cast<unsigned long long>(run.nodes),
                        run.seconds * 1e9);
            return 0;
        }
        return run_table(quick) ? 0 : 1;
    } catch (const vorpane::Fault& fault) {
        std::fprintf(stderr, "vorpane-perft: fault: %s\n", fault.message.c_str());
        return 2;
    }
}
