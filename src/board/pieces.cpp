// Direct access to the bitboards by piece letter, and the board's setters.

#include "board/board.h"
#include "board/fault.h"

namespace vorpane {

namespace {

// The FEN reader and both setters refuse a letter with the same fault.
KindField piece_kind(char32_t letter) {
    KindField kind = kind_field(letter);
    if (!kind) fault("Invalid piece type");
    return kind;
}

}  // namespace

void add_pieces(Position& p, char32_t letter, Bitboard squares) {
    p.*piece_kind(letter) |= squares;
    (letter >= 'A' && letter <= 'Z' ? p.white : p.black) |= squares;
}

void toggle_pieces(Position& p, char32_t letter, Bitboard squares) {
    p.*piece_kind(letter) ^= squares;
}

Bitboard get_pieces(const Position& p, char32_t letter) {
    switch (letter) {
        case 'W': case 'w': return p.white;
        case 'A': case 'a': return p.white | p.black;
    }
    if (KindField kind = kind_field(letter)) return p.*kind;
    std::string message = "Invalid piece type: ";
    append_utf8(message, letter);
    fault(message);
}

void Board::set_turn(bool white) {
    position_.turn = white;
    rehash();
}

void Board::set_pieces_or(char32_t piece_type, Bitboard bitboard) {
    add_pieces(position_, piece_type, bitboard);
    rehash();
}

void Board::set_pieces_xor(char32_t piece_type, Bitboard bitboard) {
    toggle_pieces(position_, piece_type, bitboard);
    rehash();
}

}  // namespace vorpane
