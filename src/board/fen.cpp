// The FEN reader, lenient and literal, and the FEN writer. The reader checks
// the number of fields and the placement letters; every other field is read
// with a fixed fallback.

#include <array>
#include <string_view>

#include "board/board.h"
#include "board/fault.h"

namespace vorpane {
namespace {

// The six fields the reader uses, and how many fields the text has in all.
// Splits at every blank (U+0020 only): two blanks in a row give an empty
// field. Fields past the sixth are counted, never stored, so a text of
// blanks costs no more than the text itself.
struct Fields {
    std::array<std::string_view, 6> first;
    std::size_t count = 0;
};

Fields split_fields(std::string_view text) {
    Fields fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t blank = text.find(' ', start);
        if (fields.count < fields.first.size())
            fields.first[fields.count] = text.substr(start, blank - start);
        ++fields.count;
        if (blank == std::string_view::npos) return fields;
        start = blank + 1;
    }
}

// The cursor starts just before a8; digits skip squares, "/" goes back to just
// before the start of the rank below. Rank lengths are not checked, so the
// cursor is plain 64-bit arithmetic and a stray piece faults on its square.
void read_placement(Position& p, std::string_view field) {
    std::uint64_t cursor = 55;
    for (std::size_t i = 0; i < field.size();) {
        char32_t c = decode_utf8(field, i);
        if (c >= '0' && c <= '9') {
            cursor += c - '0';
        } else if (c == '/') {
            cursor -= 16;
        } else {
            cursor += 1;
            if (cursor > 63) index_fault(64, cursor);
            add_pieces(p, c, BOARD_SQUARES[cursor]);
        }
    }
}

// e3 is 20. A file other than a..h counts as a, a rank other than 0..9 as 0,
// and the square wraps at 256, so a rank of 0 or 9 stores a square past h8.
std::uint8_t read_en_passant(std::string_view field) {
    std::size_t i = 0, count = 0;
    char32_t first = 0, second = 0;
    while (i < field.size() && count < 2) {
        char32_t c = decode_utf8(field, i);
        (count++ == 0 ? first : second) = c;
    }
    if (count < 2) index_fault(count, 1);
    unsigned file = first >= 'a' && first <= 'h' ? first - 'a' : 0;
    unsigned rank = second >= '0' && second <= '9' ? second - '0' : 0;
    return static_cast<std::uint8_t>(file + 8 * (rank - 1));
}

// An optional "+" and one or more digits that fit in 64 bits; anything else is 0.
std::uint64_t read_counter(std::string_view field) {
    if (!field.empty() && field[0] == '+') field.remove_prefix(1);
    if (field.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return 0;
        std::uint64_t digit = c - '0';
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

void read_fen(Position& p, std::string_view text) {
    const auto [fields, count] = split_fields(text);
    if (count < fields.size())
        fault("Invalid starting fen; got " + std::string(text) + ", with " +
              std::to_string(count) + " parts");
    read_placement(p, fields[0]);
    p.turn = fields[1] == "w";
    if (fields[2] != "-") p.castling_rights.assign(fields[2]);
    if (fields[3] != "-") p.en_passant = read_en_passant(fields[3]);
    p.half_move_clock = read_counter(fields[4]);
    p.full_move_number = read_counter(fields[5]);
}

std::string fen(const Position& p) {
    const std::array<char, 64> cells = square_letters(p);
    std::string text;
    text.reserve(96);
    for (int rank = 7; rank >= 0; --rank) {
        char empty = '0';
        for (int file = 0; file < 8; ++file) {
            char letter = cells[rank * 8 + file];
            if (letter == '.') {
                ++empty;
                continue;
            }
            if (empty != '0') text += empty;
            empty = '0';
            text += letter;
        }
        if (empty != '0') text += empty;
        if (rank > 0) text += '/';
    }
    text += p.turn ? " w " : " b ";
    std::string_view rights = p.castling_rights.text();
    text += rights.empty() ? "-" : rights;
    text += ' ';
    text += p.en_passant && *p.en_passant < 64 ? square_text(*p.en_passant) : "-";
    text += ' ';
    text += std::to_string(p.half_move_clock);
    text += ' ';
    text += std::to_string(p.full_move_number);
    return text;
}

Board::Board(std::string starting_fen) : starting_fen_(std::move(starting_fen)) {
    read_fen(position_, starting_fen_);
    rehash();
}

Board::Board(std::string starting_fen, const Position& position)
    : starting_fen_(std::move(starting_fen)), position_(position) {
    rehash();
}

void Board::set_board() {
    // Reading into the current bitboards would merge two positions; the
    // board becomes exactly the text's position instead. History stays.
    Position read;
    read_fen(read, starting_fen_);
    position_ = std::move(read);
    rehash();
}

}  // namespace vorpane
