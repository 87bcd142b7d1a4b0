// The PGN reader of the chess core alone: files cut into games and every
// game read, its moves replayed and checked, as read_pgn does without Python.
//
//   vorpane-pgn [--no-moves] [--comments] FILE...
//
// Prints one line per file: "games moves errors bytes wall_ns cpu_ns", where
// errors counts the games with at least one, wall_ns is the time that passed
// and cpu_ns the processor time the process used (the figure to go by on a
// machine shared with other work). bench/pgn.py runs it.

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "board/pgn.h"

namespace {

using namespace vorpane;

struct Totals {
    std::uint64_t games = 0, moves = 0, errors = 0, bytes = 0;
};

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool read_file(const char* path, const ReadOptions& options, Totals& totals) {
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path, "rb"));
    if (!file) {
        std::perror(path);
        return false;
    }
    GameSplitter splitter(0, LineState{}, 0, std::nullopt);
    constexpr std::size_t CHUNK = 1 << 16;
    while (!splitter.done()) {
        if (auto piece = splitter.next()) {
            Game game = read_game(piece->text, piece->offset, options);
            totals.games += 1;
            totals.moves += game.moves.size();
            totals.errors += !game.errors.empty();
            continue;
        }
        if (splitter.finished()) break;
        // Read straight into the splitter's buffer, as no copy is needed.
        std::size_t n = std::fread(splitter.room(CHUNK), 1, CHUNK, file.get());
        totals.bytes += n;
        if (n == 0) splitter.finish();
        else splitter.commit(n);
    }
    return !std::ferror(file.get());
}

std::int64_t cpu_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    ReadOptions options;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        std::string_view flag = argv[first];
        if (flag == "--no-moves") options.moves = false;
        else if (flag == "--comments") options.comments = true;
        else {
            std::fprintf(stderr, "usage: vorpane-pgn [--no-moves] [--comments] FILE...\n");
            return 2;
        }
    }
    for (int i = first; i < argc; ++i) {
        Totals totals;
        const auto begin = std::chrono::steady_clock::now();
        const std::int64_t cpu_begin = cpu_nanoseconds();
        if (!read_file(argv[i], options, totals)) return 1;
        const std::int64_t cpu = cpu_nanoseconds() - cpu_begin;
        const auto wall = std::chrono::steady_clock::now() - begin;
        std::printf("%llu %llu %llu %llu %lld %lld\n",
                    static_cast<unsigned long long>(totals.games),
                    static_cast<unsigned long long>(totals.moves),
                    static_cast<unsigned long long>(totals.errors),
                    static_cast<unsigned long long>(totals.bytes),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count()),
                    static_cast<long long>(cpu));
    }
    return 0;
}
