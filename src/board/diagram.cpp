// The board as eight lines of eight cells, rank 8 first, files a to h, and
// the letter on each square that the diagram and the FEN writer share.

#include "board/board.h"
#include "board/fault.h"

namespace vorpane {

std::array<char, 64> square_letters(const Position& p) {
    std::array<char, 64> cells;
    cells.fill('.');
    for (auto [letters, colour] :
         {std::pair{&WHITE_PIECES, p.white}, std::pair{&BLACK_PIECES, p.black}})
        for (char letter : *letters)
            for (Bitboard b = p.*kind_field(letter) & colour; b;) cells[pop_msb(b)] = letter;
    return cells;
}

std::optional<char32_t> piece_at(const Position& p, Square square) {
    if (square >= 64)
        invalid_input("square " + std::to_string(square) + " is not on the board (0 to 63)");
    char letter = square_letters(p)[square];
    if (letter == '.') return std::nullopt;
    return letter;
}

std::string diagram(const Position& p) {
    const std::array<char, 64> cells = square_letters(p);

    std::string text;
    text.reserve(127);
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) {
            text += cells[rank * 8 + file];
            text += file < 7 ? ' ' : '\n';
        }
    }
    text.pop_back();  // no line feed after rank 1
    return text;
}

}  // namespace vorpane
