// Fuzz target for the PGN reader. The bytes after a four-byte header are a
// PGN source; the header picks the reader's options, the chunk size the
// source is fed in and a cut point.
//
// The reader answers any text with games and errors on them, so every
// exception is a finding, as are a sanitizer report, a crash, a hang, or a
// broken rule:
//   - the games are the same whatever the chunk size;
//   - the two byte ranges either side of the cut hold exactly the games of
//     the whole source, in order;
//   - every game's mainline replays legally from its start, and with
//     comments kept there is one comment per move;
//   - a game's export reads back with the same tags, moves and comments
//     (where no comment holds a line break, which can put a line that looks
//     like a tag line into the export).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/fault.h"
#include "board/pgn.h"

namespace {

using namespace vorpane;

void check(bool rule, const char* what) {
    if (rule) return;
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}

struct Cut {
    std::uint64_t offset;
    std::string text;
};

// The games of [start, stop) of `source`, fed `chunk` bytes at a time from
// the start of the line holding `start`.
std::vector<Cut> cut_games(std::string_view source, std::uint64_t start,
                           std::optional<std::uint64_t> stop, std::size_t chunk) {
    LineStart from = line_start_before(source.substr(0, start), 0);
    GameSplitter splitter(from.at, *from.state, start, stop);
    std::vector<Cut> games;
    std::size_t at = from.at;
    while (!splitter.done()) {
        if (auto piece = splitter.next()) {
            games.push_back({piece->offset, std::string(piece->text)});
            continue;
        }
        if (splitter.finished()) break;
        if (at >= source.size()) {
            splitter.finish();
            continue;
        }
        splitter.feed(source.substr(at, chunk));
        at += chunk;
    }
    return games;
}

bool same_cuts(const std::vector<Cut>& a, const std::vector<Cut>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].offset != b[i].offset || a[i].text != b[i].text) return false;
    return true;
}

bool same_moves(const std::vector<Move>& a, const std::vector<Move>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].uci() != b[i].uci()) return false;
    return true;
}

void check_game(const Game& game, const ReadOptions& options) {
    if (options.comments) check(game.comments.size() == game.moves.size(), "one comment per move");
    if (!options.moves) check(game.moves.empty(), "no moves without moves");
    try {
        check_mainline(game);
    } catch (const InvalidInput&) {
        // a FEN tag that cannot start a game: an error when moves were read
        check(game.moves.empty() && (!game.errors.empty() || !options.moves),
              "the mainline replays");
        return;
    }
    std::string text = write_pgn(game);
    for (const std::string& comment : game.comments)
        if (comment.find('\n') != std::string::npos) return;
    std::vector<Cut> again = cut_games(text, 0, std::nullopt, text.size() + 1);
    check(again.size() == 1, "an export is one game");
    Game read = read_game(again[0].text, 0, {true, true});
    Headers written = read.headers, kept = game.headers;
    std::ranges::sort(written);
    std::ranges::sort(kept);
    check(written == kept, "an export keeps the tags");
    check(same_moves(read.moves, game.moves), "an export keeps the moves");
    check(read.result == game.result, "an export keeps the result");
    if (options.comments) check(read.comments == game.comments, "an export keeps the comments");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const ReadOptions options{(data[0] & 1) == 0, (data[0] & 2) != 0};
    const std::size_t chunk = 1 + data[1] % 64;
    std::string_view source(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::uint64_t cut = source.empty() ? 0 : (data[2] | data[3] << 8) % source.size();

    std::vector<Cut> whole = cut_games(source, 0, std::nullopt, source.size() + 1);
    check(same_cuts(cut_games(source, 0, std::nullopt, chunk), whole), "chunks change nothing");
    std::vector<Cut> halves = cut_games(source, 0, cut, chunk);
    for (Cut& game : cut_games(source, cut, std::nullopt, chunk)) halves.push_back(std::move(game));
    check(same_cuts(halves, whole), "two ranges hold the games of the whole");

    for (const Cut& piece : whole) check_game(read_game(piece.text, piece.offset, options), options);
    return 0;
}
