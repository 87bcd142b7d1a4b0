// Reading one game's text: the tag section, then the movetext, token by
// token, through a bounded view with an explicit cursor. Nothing in the text
// stops the reader: what cannot be read is recorded on the game.

#include <algorithm>
#include <array>

#include "board/attacks.h"
#include "board/draws.h"
#include "board/fault.h"
#include "board/make_move.h"
#include "board/pgn.h"
#include "board/san.h"

namespace vorpane {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 4> RESULTS = {"1-0", "0-1", "1/2-1/2", "*"};

// Entry n says what byte n is to the reader, one bit per role: BLANK
// separates tokens; DELIMITER ends a movetext token and begins another
// construct (blanks too); NAME_END ends a tag name (blanks, '"', ']');
// VALUE_STOP ends a plain run of a tag value ('"', '\\'); IN_VARIATION
// is what a skipped variation looks at ('{', ';', '(', ')', '%').
constexpr std::uint8_t BLANK = 1, DELIMITER = 2, NAME_END = 4, VALUE_STOP = 8, IN_VARIATION = 16;
constexpr auto BYTE_CLASSES = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned char c : std::string_view(" \t\r\n\f\v")) t[c] |= BLANK | DELIMITER | NAME_END;
    for (unsigned char c : std::string_view("{}();$[]")) t[c] |= DELIMITER;
    for (unsigned char c : std::string_view("\"]")) t[c] |= NAME_END;
    for (unsigned char c : std::string_view("\"\\")) t[c] |= VALUE_STOP;
    for (unsigned char c : std::string_view("{;()%")) t[c] |= IN_VARIATION;
    return t;
}();

bool is_a(std::uint8_t classes, char c) {
    return BYTE_CLASSES[static_cast<unsigned char>(c)] & classes;
}
bool is_blank(char c) { return is_a(BLANK, c); }
bool ends_token(char c) { return is_a(DELIMITER, c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A shortened copy for messages: a megabyte-long token gets its start.
std::string excerpt(std::string_view text) {
    constexpr std::size_t LIMIT = 40;
    if (text.size() <= LIMIT) return std::string(text);
    return std::string(text.substr(0, LIMIT)) + "...";
}

// The text of one game and a cursor into it; reads stop at the end.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool done() const { return at_ >= text_.size(); }
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    std::size_t at() const { return at_; }
    bool line_start() const { return at_ == 0 || text_[at_ - 1] == '\n'; }
    void skip(std::size_t n = 1) { at_ = std::min(at_ + n, text_.size()); }
    void skip_blanks() { until(BLANK, true); }
    // Moves past the next `c`, or to the end when there is none; whether
    // `c` was found. The text skipped, without `c`, goes to `skipped`.
    bool skip_past(char c, std::string_view* skipped = nullptr) {
        std::size_t found = text_.find(c, at_);
        std::size_t end = found == std::string_view::npos ? text_.size() : found;
        if (skipped) *skipped = text_.substr(at_, end - at_);
        at_ = found == std::string_view::npos ? text_.size() : found + 1;
        return found != std::string_view::npos;
    }
    // Moves to the next byte of one of the `stops` classes (or, with
    // `inside`, the next byte of none of them), or to the end; the text
    // passed over. Counts on a local, which the loop keeps in a register.
    std::string_view until(std::uint8_t stops, bool inside = false) {
        const std::size_t begin = at_;
        std::size_t at = begin;
        while (at < text_.size() && is_a(stops, text_[at]) == inside) ++at;
        at_ = at;
        return std::string_view(text_.data() + begin, at - begin);
    }
    std::string_view token() { return until(DELIMITER); }
    // Moves past a bare move number ("12", "12.", "12...") when one is the
    // whole of the next token; whether it was (the cursor stays if not).
    bool skip_move_number() {
        std::size_t end = at_;
        while (end < text_.size() && is_digit(text_[end])) ++end;
        while (end < text_.size() && text_[end] == '.') ++end;
        if (end == at_ || (end < text_.size() && !ends_token(text_[end]))) return false;
        at_ = end;
        return true;
    }
    std::string_view rest_of_line() {
        std::string_view line;
        skip_past('\n', &line);
        return line;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// ---------------------------------------------------------------------------
// The tag section

void set_header(Headers& headers, std::string_view name, std::string value) {
    for (auto& [known, stored] : headers)
        if (known == name) {
            stored = std::move(value);
            return;
        }
    headers.emplace_back(name, std::move(value));
}

// One tag line: [Name "value"], several on a line if need be. A quote
// ends the value only where a "]" follows it, so a value with a stray
// quote still reads. What cannot be read ends the line with an error.
void read_tag_line(std::string_view line, Game& game) {
    Cursor in(line);
    for (;;) {
        in.skip_blanks();
        if (in.done()) return;
        if (in.peek() != '[') {
            game.errors.push_back("unreadable tag line: " + excerpt(line));
            return;
        }
        in.skip();
        in.skip_blanks();
        std::string_view name = in.until(NAME_END);
        in.skip_blanks();
        if (name.empty() || in.peek() != '"') {
            game.errors.push_back("unreadable tag line: " + excerpt(line));
            return;
        }
        in.skip();
        std::string value;
        bool closed = false;
        while (!in.done() && !closed) {
            // Plain characters up to the next quote or backslash in one piece.
            std::string_view plain = in.until(VALUE_STOP);
            value += plain;
            if (in.done()) break;
            char c = in.peek();
            in.skip();
            if (c == '\\' && (in.peek() == '"' || in.peek() == '\\')) {
                value += in.peek();
                in.skip();
            } else if (c == '"') {
                Cursor after = in;
                after.skip_blanks();
                closed = after.peek() == ']';
                if (closed) {
                    in = after;
                    in.skip();
                } else {
                    value += c;
                }
            } else {
                value += c;
            }
        }
        if (!closed) {
            game.errors.push_back("unterminated tag: " + excerpt(line));
            return;
        }
        set_header(game.headers, name, std::move(value));
    }
}

// The next line of the tag section: a tag line (its text from the "["
// on), a blank or escape line (empty), or nothing at the first other line,
// where the cursor stays.
std::optional<std::string_view> next_tag_section_line(Cursor& in) {
    if (in.done()) return std::nullopt;
    const Cursor line_start = in;
    std::string_view line = in.rest_of_line();
    Cursor first(line);
    first.skip_blanks();
    std::string_view rest = line.substr(first.at());
    if (rest.empty() || line.starts_with('%')) return std::string_view();
    if (rest.starts_with('[')) return rest;
    in = line_start;
    return std::nullopt;
}

// Tag lines, blank lines among them and escape lines; the cursor stops at
// the start of the first other line. Room for sixteen tags is made at
// once, the room a list growing by doubling has for nine to sixteen.
void read_tags(Cursor& in, Game& game) {
    constexpr std::size_t FIRST_ROOM = 16;
    while (auto line = next_tag_section_line(in)) {
        if (line->empty()) continue;
        if (game.headers.empty()) game.headers.reserve(FIRST_ROOM);
        read_tag_line(*line, game);
    }
}

// ---------------------------------------------------------------------------
// The starting position

bool is_counter(std::string_view field) {
    return !field.empty() && field.size() <= 9 &&
           std::all_of(field.begin(), field.end(), is_digit);
}

// Why a FEN tag cannot start a game, or nothing when it can: six fields
// (or four, the counters then 0 and 1), eight ranks of eight squares, one
// king a side, no pawn on the first or last rank, the side not to move not
// in check. Stricter than the Board's own reader, so that every game
// replays on a position the move generators accept.
std::optional<std::string> fen_problem(std::string_view fen, std::string& normalised) {
    std::vector<std::string_view> fields;
    for (std::size_t begin = 0; begin <= fen.size();) {
        std::size_t blank = std::min(fen.find(' ', begin), fen.size());
        fields.push_back(fen.substr(begin, blank - begin));
        begin = blank + 1;
    }
    if (fields.size() != 4 && fields.size() != 6) return "it needs six fields";
    int rank = 7, file = 0;
    for (char c : fields[0]) {
        if (c == '/') {
            if (file != 8 || rank == 0) return "its ranks are not eight squares each";
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (std::string_view("pnbrqkPNBRQK").find(c) != std::string_view::npos) {
            if ((c == 'p' || c == 'P') && (rank == 0 || rank == 7))
                return "it has a pawn on the first or last rank";
            ++file;
        } else {
            return std::string("it has the letter '") + c + "' in its placement";
        }
        if (file > 8) return "its ranks are not eight squares each";
    }
    if (rank != 0 || file != 8) return "its ranks are not eight squares each";
    if (std::ranges::count(fields[0], 'K') != 1 || std::ranges::count(fields[0], 'k') != 1)
        return "it does not have one king a side";
    if (fields[1] != "w" && fields[1] != "b") return "its side to move is not w or b";
    std::string_view rights = fields[2];
    bool rights_ok = rights == "-" || (!rights.empty() && rights.size() <= 4);
    for (std::size_t i = 0; rights != "-" && i < rights.size(); ++i)
        rights_ok = rights_ok && std::string_view("KQkq").find(rights[i]) != std::string_view::npos &&
                    rights.find(rights[i]) == i;
    if (!rights_ok) return "its castling rights are not a set of K, Q, k, q";
    std::string_view ep = fields[3];
    char ep_rank = fields[1] == "w" ? '6' : '3';
    if (ep != "-" && !(ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] == ep_rank))
        return "its en-passant square is not one a pawn just passed";
    if (fields.size() == 6 && !(is_counter(fields[4]) && is_counter(fields[5])))
        return "its move counters are not numbers";
    normalised = std::string(fen) + (fields.size() == 4 ? " 0 1" : "");
    Position p;
    read_fen(p, normalised);
    check_generation_faults(p, p.turn);
    if (reaches(p, p.turn, king_square(p, !p.turn))) return "the side not to move is in check";
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The movetext

bool is_result(std::string_view token) {
    return std::ranges::find(RESULTS, token) != RESULTS.end();
}

// A move number before a move, "12.", "12...", "12-", with or without the
// move after it; castling with zeros is a move, not a number.
std::string_view without_number(std::string_view token) {
    if (token.empty() || !is_digit(token[0]) || token.starts_with("0-0")) return token;
    std::size_t i = 0;
    while (i < token.size() && is_digit(token[i])) ++i;
    if (i < token.size() && token[i] == '-') return token.substr(i + 1);
    while (i < token.size() && token[i] == '.') ++i;
    return token.substr(i);
}

// Skips a variation whose "(" was just read, nested ones and comments in
// it included; whether its ")" was found.
bool skip_variation(Cursor& in) {
    int depth = 1;
    for (;;) {
        in.until(IN_VARIATION);
        if (in.done()) return false;
        if (in.peek() == '%' && in.line_start()) {
            in.rest_of_line();
            continue;
        }
        char c = in.peek();
        in.skip();
        if (c == '{') {
            if (!in.skip_past('}')) return false;
        } else if (c == ';') {
            in.rest_of_line();
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return true;
        }
    }
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The mainline as it is replayed: the position after the last good move,
// and the moves so far (read_game says where they are kept).
struct Mainline {
    Position position;
    std::vector<Move>& moves;
    bool open = true;  // no move has failed yet
};

void play_token(Mainline& line, std::string_view text, Game& game) {
    try {
        if (std::optional<Move> move = play_common_san(line.position, text)) {
            line.moves.push_back(*move);
            return;
        }
        Move move = parse_san(line.position, text);
        play_move(line.position, move);
        line.moves.push_back(move);
    } catch (const InvalidInput& error) {
        game.errors.push_back("move " + std::to_string(line.moves.size() / 2 + 1) + ": " +
                              error.message);
        line.open = false;
    }
}

// One token that is not a bare move number: a move, a result (which ends
// the movetext: whether it was one) or a stray annotation.
bool read_token(Cursor& in, const ReadOptions& options, Mainline& line, Game& game) {
    std::string_view token = in.token();
    // Moves start with a letter; numbers, results and stray annotations
    // with anything else.
    std::string_view move = token;
    if (!is_letter(token[0])) {
        if (is_result(token)) {
            game.result = token;
            return true;
        }
        move = without_number(token);
        if (move.find_first_not_of("!?.") == std::string_view::npos) return false;
    }
    if (!options.moves || !line.open) return false;
    play_token(line, move, game);
    if (options.comments && line.open) game.comments.emplace_back();
    return false;
}

void read_movetext(Cursor& in, const ReadOptions& options, Mainline& line, Game& game) {
    for (;;) {
        in.skip_blanks();
        if (in.done()) break;
        const char c = in.peek();
        switch (c) {
            case '{': {
                in.skip();
                std::string_view body;
                if (!in.skip_past('}', &body)) game.errors.push_back("unterminated comment");
                if (options.comments && line.open && !line.moves.empty()) {
                    std::string& comment = game.comments[line.moves.size() - 1];
                    std::string_view text = trimmed(body);
                    if (!comment.empty() && !text.empty()) comment += ' ';
                    comment += text;
                }
                break;
            }
            case ';':
                in.rest_of_line();
                break;
            case '(':
                in.skip();
                if (!skip_variation(in)) game.errors.push_back("unterminated variation");
                break;
            case ')': case '}': case '[': case ']':
                in.skip();
                game.errors.push_back(std::string("unexpected '") + c + "' in the movetext");
                break;
            case '$':
                in.skip();
                while (is_digit(in.peek())) in.skip();
                break;
            case '%':
                if (in.line_start()) {
                    in.rest_of_line();
                    break;
                }
                if (read_token(in, options, line, game)) return;
                break;
            default:
                // A bare move number, the commonest token, needs none of
                // the checks of the others.
                if (is_digit(c) && in.skip_move_number()) break;
                if (read_token(in, options, line, game)) return;
        }
    }
    const std::string* tag = game.header("Result");
    if (tag && is_result(*tag)) game.result = *tag;
}

// Headers only: the result is the movetext's last token when that is a
// termination marker, which spares reading the rest; whether it was.
bool read_last_result(std::string_view movetext, Game& game) {
    std::string_view body = trimmed(movetext);
    std::size_t begin = body.size();
    while (begin > 0 && !ends_token(body[begin - 1])) --begin;
    if (!is_result(body.substr(begin))) return false;
    game.result = body.substr(begin);
    return true;
}

}  // namespace

const std::string* Game::header(std::string_view name) const {
    for (const auto& [known, value] : headers)
        if (known == name) return &value;
    return nullptr;
}

std::string starting_fen(const Game& game) {
    const std::string* fen = game.header("FEN");
    if (!fen) return std::string(Board::START_FEN);
    std::string normalised;
    if (auto problem = fen_problem(*fen, normalised))
        invalid_input("the FEN tag \"" + excerpt(*fen) + "\" cannot start a game: " + *problem);
    return normalised;
}

Position starting_position(const Game& game) {
    // Most games start from the standard position: read its text once.
    static const Position STANDARD = [] {
        Position p;
        read_fen(p, Board::START_FEN);
        return p;
    }();
    if (!game.header("FEN")) return STANDARD;
    Position p;
    read_fen(p, starting_fen(game));
    return p;
}

// The legal move with the squares and promotion of `move`, played.
void play_checked(Position& p, const Move& move) {
    MoveList legal = legal_moves(p);
    auto same = [&](const Move& m) {
        return m.from_square == move.from_square && m.to_square == move.to_square &&
               m.promotion == move.promotion;
    };
    if (std::ranges::find_if(legal, same) == legal.end())
        invalid_input("the move " + move.uci() + " is not legal in " + fen(p));
    play_move(p, move);
}

void check_mainline(const Game& game) {
    Position p = starting_position(game);
    for (const Move& move : game.moves) play_checked(p, move);
}

Game game_from_board(const Board& board, const Headers& extra) {
    Game game;
    game.headers = {{"Event", "?"}, {"Site", "?"},   {"Date", "????.??.??"}, {"Round", "?"},
                    {"White", "?"}, {"Black", "?"}, {"Result", "*"}};
    for (const auto& [name, value] : extra) set_header(game.headers, name, value);
    Position start;
    read_fen(start, board.starting_fen());
    std::string start_text = fen(start);
    if (start_text != Board::START_FEN) {
        set_header(game.headers, "SetUp", "1");
        set_header(game.headers, "FEN", start_text);
    }
    bool result_given = std::ranges::any_of(extra, [](auto& tag) { return tag.first == "Result"; });
    if (!result_given) set_header(game.headers, "Result", result(board, false));
    game.result = is_result(*game.header("Result")) ? *game.header("Result") : "*";
    game.moves = board.move_stack();
    check_mainline(game);
    return game;
}

Game restore_game(Headers headers, const std::vector<std::string>& moves,
                  std::vector<std::string> comments, std::string result,
                  std::vector<std::string> errors, std::uint64_t offset) {
    if (!is_result(result))
        invalid_input("a game's result is 1-0, 0-1, 1/2-1/2 or *, not \"" + excerpt(result) + "\"");
    if (!comments.empty() && comments.size() != moves.size())
        invalid_input("a game has one comment per move or none at all");
    Game game{std::move(headers), {}, std::move(comments), std::move(result), std::move(errors),
              offset};
    Position p = starting_position(game);
    for (const std::string& text : moves) {
        Move move = parse_uci(p, text);
        play_move(p, move);
        game.moves.push_back(move);
    }
    return game;
}

Game read_game(std::string_view text, std::uint64_t offset, const ReadOptions& options) {
    Game game;
    game.offset = offset;
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    Cursor in(text);
    read_tags(in, game);
    // The mainline is read into a list of this thread's, reused from game
    // to game so that it grows only on the longest; the game gets a copy
    // of the exact size.
    thread_local std::vector<Move> moves;
    moves.clear();
    Mainline line{.position = {}, .moves = moves};
    if (options.moves) {
        try {
            line.position = starting_position(game);
        } catch (const InvalidInput& error) {
            game.errors.push_back(error.message);
            line.open = false;
        }
    }
    if (!options.moves && read_last_result(text.substr(in.at()), game)) return game;
    read_movetext(in, options, line, game);
    game.moves.assign(moves.begin(), moves.end());
    // The list of a very long game is let go rather than kept.
    constexpr std::size_t KEPT_MOVES = 1 << 12;
    if (moves.capacity() > KEPT_MOVES) moves = std::vector<Move>();
    return game;
}

}  // namespace vorpane
