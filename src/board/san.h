// Standard Algebraic Notation on a position.
#pragma once

#include <string>
#include <string_view>

#include "board/board.h"

namespace vorpane {

std::string san(const Position& p, const Move& move);
Move parse_san(const Position& p, std::string_view text);
std::string fen(const Position& p);

}  // namespace vorpane
