// Boards and moves as text for pickling; the format is in state.h.

#include "board/state.h"

#include <array>

#include "board/fault.h"

namespace vorpane {
namespace {

// The bitboards in the order they are written.
constexpr std::array<Bitboard Position::*, 8> BITBOARDS = {
    &Position::pawns,  &Position::rooks, &Position::knights, &Position::bishops,
    &Position::queens, &Position::kings, &Position::white,   &Position::black};

constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

// ---------------------------------------------------------------------------
// Writing

void put_text(std::string& out, std::string_view text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

void put_position(std::string& out, const Position& p) {
    for (Bitboard Position::*field : BITBOARDS) {
        for (int shift = 60; shift >= 0; shift -= 4) out += HEX_DIGITS[(p.*field >> shift) & 15];
        out += ' ';
    }
    out += std::to_string(p.half_move_clock) + ' ' + std::to_string(p.full_move_number) + ' ';
    out += p.en_passant ? std::to_string(*p.en_passant) : "-";
    out += p.turn ? " w " : " b ";
    if (p.castling_rights.present()) {
        put_text(out, p.castling_rights.text());
    } else {
        out += '-';
    }
}

void put_move(std::string& out, const Move& move) {
    out += std::to_string(move.from_square) + ' ' + std::to_string(move.to_square) + ' ';
    if (move.promotion) {
        std::string letter;
        append_utf8(letter, *move.promotion);
        put_text(out, letter);
    } else {
        out += '-';
    }
}

// ---------------------------------------------------------------------------
// Reading: a cursor over the text that refuses, naming what it expected and
// where, at the first field it cannot read.

class StateReader {
public:
    StateReader(std::string_view text, const char* kind) : text_(text), kind_(kind) {}

    bool take(char c) {
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    void expect(std::string_view word) {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return;
        }
        std::string quoted_word(1, '\'');
        quoted_word.append(word);
        refuse(quoted_word + '\'');
    }
    void blank() { expect(" "); }
    void end() {
        if (at_ != text_.size()) refuse("the end");
    }

    // Decimal digits, at most `max` in value.
    std::uint64_t decimal(std::uint64_t max) {
        const std::size_t start = at_;
        std::uint64_t value = 0;
        for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_) {
            std::uint64_t digit = text_[at_] - '0';
            if (value > (max - digit) / 10) break;
            value = value * 10 + digit;
        }
        if (at_ == start || (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')) {
            at_ = start;
            refuse("a number from 0 to " + std::to_string(max));
        }
        return value;
    }

    // Sixteen hex digits.
    Bitboard bitboard() {
        Bitboard value = 0;
        for (int i = 0; i < 16; ++i) {
            std::size_t digit =
                at_ < text_.size() ? HEX_DIGITS.find(text_[at_]) : std::string_view::npos;
            if (digit == std::string_view::npos) refuse("a bitboard of 16 hex digits");
            value = value << 4 | digit;
            ++at_;
        }
        return value;
    }

    // A length, ":" and that many bytes, cut between characters.
    std::string_view text() {
        if (at_ == text_.size() || text_[at_] < '0' || text_[at_] > '9')
            refuse("a text: its length, ':' and its bytes");
        const std::uint64_t length = decimal(UINT64_MAX);
        const std::size_t start = at_ + 1;
        if (!take(':') || length > text_.size() - start)
            refuse("':' and a text of " + std::to_string(length) + " bytes");
        auto continues = [&](std::size_t i) {
            return i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80;
        };
        if (continues(start) || continues(start + length)) refuse("a text cut between characters");
        at_ = start + length;
        return text_.substr(start, length);
    }

    Position position() {
        Position p;
        for (Bitboard Position::*field : BITBOARDS) {
            p.*field = bitboard();
            blank();
        }
        p.half_move_clock = decimal(UINT64_MAX);
        blank();
        p.full_move_number = decimal(UINT64_MAX);
        blank();
        if (!take('-')) p.en_passant = static_cast<std::uint8_t>(decimal(255));
        blank();
        if (take('w')) {
            p.turn = true;
        } else if (take('b')) {
            p.turn = false;
        } else {
            refuse("w or b");
        }
        blank();
        if (!take('-')) p.castling_rights.assign(text());
        return p;
    }

    // A promotion is one character, as Python's str of length 1 holds it:
    // a scalar value, no surrogate.
    Move move() {
        Move move;
        move.from_square = static_cast<Square>(decimal(UINT32_MAX));
        blank();
        move.to_square = static_cast<Square>(decimal(UINT32_MAX));
        blank();
        if (take('-')) return move;
        const std::size_t start = at_;
        const std::string_view letter = text();
        std::size_t i = 0;
        const char32_t c = letter.empty() ? 0 : decode_utf8(letter, i);
        std::string again;
        if (!letter.empty()) append_utf8(again, c);
        if (letter.empty() || again != letter || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            at_ = start;
            refuse("a promotion of one character");
        }
        move.promotion = c;
        return move;
    }

private:
    [[noreturn]] void refuse(const std::string& expected) {
        invalid_input("invalid " + std::string(kind_) + " state: expected " + expected +
                      " at byte " + std::to_string(at_ + 1) + " of " + quoted(text_));
    }

    std::string_view text_;
    const char* kind_;
    std::size_t at_ = 0;
};

}  // namespace

std::string board_state(const Board& board) {
    std::string out = "board 1 ";
    put_text(out, board.starting_fen());
    out += ' ';
    put_position(out, board.position());
    out += ' ' + std::to_string(board.move_stack().size());
    for (std::size_t i = 0; i < board.move_stack().size(); ++i) {
        out += ' ';
        put_move(out, board.move_stack()[i]);
        out += ' ';
        put_position(out, board.state_stack()[i].position);
    }
    return out;
}

// The starting text must be one the FEN reader reads, as every board's is.
Board board_from_state(std::string_view text) {
    StateReader in(text, "Board");
    in.expect("board 1 ");
    const std::string_view starting_fen = in.text();
    if (!fen_readable(starting_fen))
        invalid_input("invalid Board state: the starting FEN " + quoted(starting_fen) +
                      " cannot be read");
    in.blank();
    const Position position = in.position();
    in.blank();
    const std::uint64_t count = in.decimal(text.size());
    std::vector<Move> moves;
    std::vector<BoardState> states;
    for (std::uint64_t i = 0; i < count; ++i) {
        in.blank();
        moves.push_back(in.move());
        in.blank();
        states.push_back(BoardState{in.position(), std::nullopt});
    }
    in.end();
    return Board(starting_fen, position, std::move(moves), std::move(states));
}

std::string move_state(const Move& move) {
    std::string out = "move 1 ";
    put_move(out, move);
    return out;
}

Move move_from_state(std::string_view text) {
    StateReader in(text, "Move");
    in.expect("move 1 ");
    const Move move = in.move();
    in.end();
    return move;
}

}  // namespace vorpane
