// Writing a game as PGN text, in the export form: the roster of seven tags
// first, movetext in lines of at most 80 characters.

#include <algorithm>
#include <array>

#include "board/make_move.h"
#include "board/pgn.h"
#include "board/san.h"

namespace vorpane {
namespace {

constexpr std::array<std::string_view, 7> ROSTER = {"Event", "Site",  "Date",  "Round",
                                                     "White", "Black", "Result"};
constexpr std::size_t LINE_LENGTH = 80;

// Whether the reader gives `value` back when it is written as it stands:
// no backslash before a quote or a backslash, none at the end, no quote
// that a "]" follows. Most values pass, and are written as other programs
// write them; the others get the escapes of the standard.
bool reads_back_raw(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        char next = i + 1 < value.size() ? value[i + 1] : '"';
        if (value[i] == '\\' && (next == '"' || next == '\\')) return false;
        if (value[i] == '"') {
            std::size_t after = value.find_first_not_of(" \t\r\f\v", i + 1);
            if (after != std::string_view::npos && value[after] == ']') return false;
        }
    }
    return true;
}

void write_tag(std::string& out, std::string_view name, std::string_view value) {
    out += '[';
    out += name;
    out += " \"";
    bool raw = reads_back_raw(value);
    for (char c : value) {
        if (!raw && (c == '"' || c == '\\')) out += '\\';
        out += c;
    }
    out += "\"]\n";
}

// Tokens joined by blanks, a line feed instead where the line would pass 80
// characters. A token longer than a line gets a line of its own.
class LineWriter {
public:
    explicit LineWriter(std::string& out) : out_(out) {}
    void token(std::string_view text) {
        if (length_ > 0 && length_ + 1 + text.size() > LINE_LENGTH) {
            out_ += '\n';
            length_ = 0;
        } else if (length_ > 0) {
            out_ += ' ';
            ++length_;
        }
        out_ += text;
        length_ += text.size();
    }

private:
    std::string& out_;
    std::size_t length_ = 0;
};

// "{ text }", with any "}" left out: nothing can escape it inside a comment.
std::string comment_token(std::string_view comment) {
    std::string token = "{ ";
    for (char c : comment)
        if (c != '}') token += c;
    token += " }";
    return token;
}

}  // namespace

std::string write_pgn(const Game& game) {
    std::string out;
    for (std::string_view name : ROSTER)
        if (const std::string* value = game.header(name)) write_tag(out, name, *value);
    for (const auto& [name, value] : game.headers)
        if (std::ranges::find(ROSTER, name) == ROSTER.end()) write_tag(out, name, value);
    if (!out.empty()) out += '\n';

    // A game without moves needs no position: a FEN tag that cannot start
    // a game is written back as it came.
    Position position = game.moves.empty() ? Position{} : starting_position(game);
    LineWriter line(out);
    bool numbered = false;  // the last token written was a move number or move
    for (std::size_t i = 0; i < game.moves.size(); ++i) {
        const Move& move = game.moves[i];
        std::string number = std::to_string(position.full_move_number);
        if (position.turn) {
            line.token(number + ".");
        } else if (!numbered) {
            line.token(number + "...");
        }
        line.token(san(position, move));
        play_move(position, move);
        numbered = true;
        if (i < game.comments.size() && !game.comments[i].empty()) {
            line.token(comment_token(game.comments[i]));
            numbered = false;
        }
    }
    line.token(game.result);
    out += '\n';
    return out;
}

}  // namespace vorpane
