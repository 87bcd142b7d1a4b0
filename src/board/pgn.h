// PGN: splitting a byte stream into games, reading one game's text into a
// record (tags, mainline checked by replaying it, comments, result), and
// writing a record back out.
//
// Game boundaries are a property of lines alone, so that any byte range of a
// file can be read without the bytes before it: a game begins at a tag line
// (first non-blank character "[") whose previous non-blank line is not a tag
// line, or at the source's first byte. A game belongs to the byte range that
// holds its first byte.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/board.h"

namespace vorpane {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One game as read. Texts are the file's bytes (tag values with their
// escapes resolved); the binding decodes them as UTF-8 with replacements.
struct Game {
    Headers headers;
    std::vector<Move> moves;          // the mainline, every move legal
    std::vector<std::string> comments;  // with comments kept: one per move
    std::string result = "*";  // a termination marker: 1-0, 0-1, 1/2-1/2 or *
    std::vector<std::string> errors;
    std::uint64_t offset = 0;

    // The value of a tag, or nothing.
    const std::string* header(std::string_view name) const;
};

struct ReadOptions {
    bool moves = true;
    bool comments = false;
};

// Reads one game's text (as GameSplitter cuts it). Never throws on the text:
// what cannot be read is recorded in `errors`. The first move that is not
// legal (or not readable) ends the mainline; a FEN tag that cannot be read
// leaves it empty.
Game read_game(std::string_view text, std::uint64_t offset, const ReadOptions& options);

// The starting position of a game: the FEN tag when there is one (with
// "0 1" for counters it leaves out), else the standard start. InvalidInput
// names a FEN tag that cannot be read, as a game cannot start from it.
std::string starting_fen(const Game& game);
Position starting_position(const Game& game);

// A game from a board's history: the seven-tag roster ("?" for unknown),
// `extra` over it, SetUp and FEN when the start is not the standard one,
// and the Result tag from the board's end unless `extra` gives it.
// InvalidInput when the start cannot begin a game or a move of the history
// is not legal.
Game game_from_board(const Board& board, const Headers& extra);

// A game from its parts, as pickling keeps them (moves as UCI texts), each
// checked: a result marker, no comments or one per move, legal moves.
Game restore_game(Headers headers, const std::vector<std::string>& moves,
                  std::vector<std::string> comments, std::string result,
                  std::vector<std::string> errors, std::uint64_t offset);

// InvalidInput unless every move of the mainline is legal where it is played.
void check_mainline(const Game& game);

// PGN text of a game: the seven-tag roster first in its order, the other
// tags as stored, then the movetext with numbers, comments and the result,
// in lines of at most 80 characters (a longer tag or comment has its own).
std::string write_pgn(const Game& game);

// Plays the move a SAN text names, as parse_san reads it, when the text has
// one of the common forms (Nf3, Nbd7, exd5, e8=Q, ...) and names exactly one
// legal move; nothing, and the position unchanged, otherwise. For positions
// reached in play from one that can start a game (pgn.cpp checks the FEN).
std::optional<Move> play_common_san(Position& p, std::string_view text);

// ---------------------------------------------------------------------------
// The split into games, over bytes fed in chunks.

// What the lines before a point of the source say about the next line.
struct LineState {
    bool seen_text = false;  // a non-blank line came before
    bool after_tag = false;  // the last non-blank line was a tag line
};

// Where the lines before `end` leave the state, reading backwards through
// `text` (which ends at `end`). Nothing when `text` holds only blank lines
// after the last line start: the caller reads further back.
struct LineStart {
    std::uint64_t at;  // the start of the line holding `end`
    std::optional<LineState> state;  // the state at `at`, if `text` settles it
};

// Cuts the games out of bytes fed in order. `origin` is the source offset of
// the first byte fed, which must start a line; `state` is what the lines
// before it leave. Games starting before `start` are skipped; the stream
// ends at the first game starting at or after `stop`.
class GameSplitter {
public:
    GameSplitter(std::uint64_t origin, LineState state, std::uint64_t start,
                 std::optional<std::uint64_t> stop);

    void feed(std::string_view bytes);
    // Room for up to `n` more bytes, to be filled in place and passed on by
    // commit(n) with how many were: a read straight from a file spares a
    // copy of every byte. Valid until the next call.
    char* room(std::size_t n);
    void commit(std::size_t n);
    void finish();  // no more bytes: the last line and game end here
    bool finished() const { return finished_; }
    // True once no game can follow: the end of the source or of the range.
    bool done() const;

    struct Piece {
        std::uint64_t offset;
        std::string_view text;  // valid until the next call
    };
    // The next whole game of the range, or nothing when more bytes are needed
    // (or done() holds).
    std::optional<Piece> next();

private:
    void compact();
    std::optional<std::size_t> next_boundary();

    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0, capacity_ = 0;
    std::size_t room_ = 0;  // the room last given, not yet committed
    std::uint64_t base_;  // source offset of buffer_[0]
    std::size_t scanned_ = 0;  // lines before this index are classified
    std::optional<std::size_t> game_;  // start of the game being cut
    LineState state_;
    std::uint64_t start_;
    std::optional<std::uint64_t> stop_;
    bool finished_ = false;
    bool closed_ = false;  // a game at or past stop was seen
};

// Scans `text`, whose last byte precedes the point of interest, back to the
// last line start (`text_origin` is the source offset of text[0]).
LineStart line_start_before(std::string_view text, std::uint64_t text_origin);

}  // namespace vorpane
