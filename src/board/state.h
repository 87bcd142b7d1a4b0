// Boards and moves written to a text and read back, for pickling: every
// field, the history included, so that a board read back is the board
// written. The reader takes any text and refuses with invalid input whatever
// the writer would not have written.
//
//   board 1 <text:starting FEN> <position> <n> (<move> <position>){n}
//   move 1 <from> <to> <promotion>
//
// A position is its eight bitboards in hex (p r n b q k white black), the
// half-move clock and the full-move number in decimal, the en-passant square
// (- or 0..255), w or b, the castling text (- when absent); a promotion is -
// or the text of one character. A text is its length in bytes, ":" and the
// bytes. Fields are separated by one blank.
#pragma once

#include <string>
#include <string_view>

#include "board/board.h"

namespace vorpane {

std::string board_state(const Board& board);
Board board_from_state(std::string_view text);

std::string move_state(const Move& move);
Move move_from_state(std::string_view text);

}  // namespace vorpane
