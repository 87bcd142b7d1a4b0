// Fuzz target for the PGN reader. The bytes after a four-byte header are a
// PGN source; the header picks the reader's options, the chunk size the
// source is fed in and a cut point.
//
// The reader answers any text with games and errors on them, so every
// exception is a finding, as are a sanitizer report, a crash, a hang, or a
// broken rule:
//   - the games are the same whatever the chunk size, fed or written into
//     the room the splitter gives;
//   - the two byte ranges either side of the cut hold exactly the games of
//     the whole source, in order;
//   - every game's mainline replays legally from its start, and with
//     comments kept there is one comment per move;
//   - a game's export reads back with the same tags, moves and comments
//     (where no comment holds a line break, which can put a line that looks
//     like a tag line into the export);
//   - along every mainline, the fast path for common SAN texts agrees with
//     parse_san on the SAN of every legal move and on forms of it files
//     hold (no check mark, no x, the origin square written out): the same
//     move and the same position after it, or it leaves the text to
//     parse_san.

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
#include "board/make_move.h"
#include "board/pgn.h"
#include "board/san.h"
#include "same_position.h"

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
// the start of the line holding `start`: by turns through feed() and written
// into the room the splitter gives, which asks for more than it gets.
std::vector<Cut> cut_games(std::string_view source, std::uint64_t start,
                           std::optional<std::uint64_t> stop, std::size_t chunk) {
    LineStart from = line_start_before(source.substr(0, start), 0);
    GameSplitter splitter(from.at, *from.state, start, stop);
    std::vector<Cut> games;
    std::size_t at = from.at;
    bool in_place = false;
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
        std::string_view bytes = source.substr(at, chunk);
        if (in_place) {
            std::ranges::copy(bytes, splitter.room(chunk + 3));
            splitter.commit(bytes.size());
        } else {
            splitter.feed(bytes);
        }
        in_place = !in_place;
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

// The texts a file may hold for one move: its SAN, and that SAN without
// the check mark, without the x, and with the origin square written out.
std::vector<std::string> texts_of(const Position& p, const Move& move) {
    std::string standard = san(p, move);
    std::vector<std::string> texts{standard};
    std::string plain = standard;
    while (!plain.empty() && (plain.back() == '+' || plain.back() == '#')) plain.pop_back();
    texts.push_back(plain);
    std::string no_capture = plain;
    std::erase(no_capture, 'x');
    texts.push_back(no_capture);
    if (!plain.empty() && plain[0] >= 'B' && plain[0] <= 'R')
        texts.push_back(plain.substr(0, 1) + square_text(move.from_square) +
                        square_text(move.to_square));
    return texts;
}

// The fast path against parse_san along a mainline, its first positions
// only: enough to reach every kind of move, and the fuzzer stays quick.
constexpr std::size_t FAST_PATH_PLIES = 24;

void check_fast_path(const Game& game) {
    Position p = starting_position(game);
    for (std::size_t ply = 0; ply < game.moves.size() && ply < FAST_PATH_PLIES; ++ply) {
        const Move& played = game.moves[ply];
        for (const Move& move : legal_moves(p)) {
            for (const std::string& text : texts_of(p, move)) {
                Position fast = p;
                std::optional<Move> found = play_common_san(fast, text);
                if (!found) {
                    check(native::same_position(fast, p), "the fast path leaves what it refuses");
                    continue;
                }
                Position plain = p;
                Move expected = parse_san(plain, text);
                play_move(plain, expected);
                check(*found == expected, "the fast path finds parse_san's move");
                check(native::same_position(fast, plain), "the fast path plays it as play_move does");
            }
        }
        play_move(p, played);
    }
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
    check_fast_path(game);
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
