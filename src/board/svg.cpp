// The board as a self-contained SVG picture: squares, pieces drawn as paths,
// file and rank letters in a frame, the last move and a king in check marked.
// Nothing outside the text is referred to: no fonts by name, images or scripts.

#include <array>
#include <string_view>
#include <type_traits>

#include "board/attacks.h"
#include "board/board.h"
#include "board/fault.h"

namespace vorpane {
namespace {

// Every length is in user units: a square is 50 wide, and the frame that
// holds the coordinates 20 on each side. `size` scales the whole.
constexpr int SQUARE = 50, FRAME = 20;

// Fills of the light and dark squares, plain and as the last move's squares.
constexpr std::string_view LIGHT = "#ecdab9", DARK = "#ae8a68";
constexpr std::string_view LIGHT_MOVED = "#f2e07c", DARK_MOVED = "#c6a94c";
constexpr std::string_view FRAME_FILL = "#302a25", LETTER_FILL = "#e6dccd";

// The colours of a side: body fill, outline, and the detail lines drawn in
// the `color` property, light on dark bodies so that they stay visible.
struct Side {
    std::string_view fill, outline, detail;
};
constexpr Side WHITE_SIDE = {"#ffffff", "#1c1c1c", "#1c1c1c"};
constexpr Side BLACK_SIDE = {"#262626", "#000000", "#e8e8e8"};

// Entry n draws the kind of WHITE_PIECES[n] and BLACK_PIECES[n] in a 50 by 50
// square, standing on a plinth at the bottom. Fill and outline come from the
// <use> that shows it; detail lines are drawn in currentColor.
struct PieceShape {
    std::string_view id, body;
};
constexpr std::array<PieceShape, 6> PIECE_SHAPES = {{
    {"pawn",
     "<path d=\"M14 44H36V41Q36 38 33 38H17Q14 38 14 41Z\"/>"
     "<path d=\"M17 38C18 31 21 28 22 25H28C29 28 32 31 33 38Z\"/>"
     "<ellipse cx=\"25\" cy=\"24.5\" rx=\"6.5\" ry=\"2.2\"/>"
     "<circle cx=\"25\" cy=\"16.5\" r=\"6\"/>"},
    {"rook",
     "<path d=\"M12 44H38V41Q38 39 36 39H14Q12 39 12 41Z\"/>"
     "<path d=\"M15 39V35H35V39Z\"/>"
     "<path d=\"M17 35L18 21H32L33 35Z\"/>"
     "<path d=\"M15 21V10H19.5V14H23V10H27V14H30.5V10H35V21Z\"/>"
     "<path d=\"M18 21H32M17.5 30H32.5\" fill=\"none\" stroke=\"currentColor\"/>"},
    {"knight",
     "<path d=\"M12 44H38V41Q38 38 35 38H15Q12 38 12 41Z\"/>"
     "<path d=\"M15 38C15 32 20 29 22 25C18 27 15 28 13 27C11 26 10 24 11 22"
     "L20 13L20 8L24 11.5C32 11 38 19 37 38Z\"/>"
     "<path d=\"M27 14C32 18 34 26 33 36\" fill=\"none\" stroke=\"currentColor\"/>"
     "<circle cx=\"20.5\" cy=\"17\" r=\"1.4\" fill=\"currentColor\" stroke=\"none\"/>"},
    {"bishop",
     "<path d=\"M12 44H38V41Q38 38 35 38H15Q12 38 12 41Z\"/>"
     "<path d=\"M16 38C17 33 20 31 21 29H29C30 31 33 33 34 38Z\"/>"
     "<rect x=\"19\" y=\"26\" width=\"12\" height=\"3.5\" rx=\"1.5\"/>"
     "<path d=\"M25 9C31 13 33 18 31.5 22C30.5 25 28 26 25 26C22 26 19.5 25 18.5 22"
     "C17 18 19 13 25 9Z\"/>"
     "<circle cx=\"25\" cy=\"7\" r=\"2.5\"/>"
     "<path d=\"M27.5 13.5L23 20\" fill=\"none\" stroke=\"currentColor\"/>"},
    {"queen",
     "<path d=\"M12 44H38V41Q38 37 35 37H15Q12 37 12 41Z\"/>"
     "<path d=\"M14 37L12 16L16.5 28L18.5 12L22 26L25 10L28 26L31.5 12L33.5 28L38 16L36 37Z\"/>"
     "<circle cx=\"12\" cy=\"15\" r=\"2.3\"/><circle cx=\"18.5\" cy=\"11\" r=\"2.3\"/>"
     "<circle cx=\"25\" cy=\"9\" r=\"2.3\"/><circle cx=\"31.5\" cy=\"11\" r=\"2.3\"/>"
     "<circle cx=\"38\" cy=\"15\" r=\"2.3\"/>"
     "<path d=\"M15 33H35\" fill=\"none\" stroke=\"currentColor\"/>"},
    {"king",
     "<path d=\"M12 44H38V41Q38 37 35 37H15Q12 37 12 41Z\"/>"
     "<path d=\"M15 37C14 30 17 25 21 22H29C33 25 36 30 35 37Z\"/>"
     "<rect x=\"21\" y=\"18\" width=\"8\" height=\"4\" rx=\"1\"/>"
     "<path d=\"M23.5 5H26.5V9H30V12H26.5V18H23.5V12H20V9H23.5Z\"/>"
     "<path d=\"M17 32H33\" fill=\"none\" stroke=\"currentColor\"/>"},
}};

std::string_view piece_id(char letter) {
    for (std::size_t n = 0; n < PIECE_SHAPES.size(); ++n)
        if (WHITE_PIECES[n] == letter || BLACK_PIECES[n] == letter) return PIECE_SHAPES[n].id;
    return {};
}

// Appends texts, characters and numbers in turn.
template <class... Parts>
void append(std::string& out, const Parts&... parts) {
    auto one = [&out]<class T>(const T& part) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>)
            out += std::to_string(part);
        else
            out += part;
    };
    (one(parts), ...);
}

// The top-left corner of a square in the picture.
struct Corner {
    int x, y;
};
Corner corner(Square square, bool flipped, int origin) {
    int file = SQUARE_FILE_INDICES[square], rank = SQUARE_RANK_INDICES[square] - 1;
    return {origin + SQUARE * (flipped ? 7 - file : file),
            origin + SQUARE * (flipped ? rank : 7 - rank)};
}

void append_rect(std::string& out, Corner at, int width, std::string_view fill) {
    append(out, "<rect x=\"", at.x, "\" y=\"", at.y, "\" width=\"", width, "\" height=\"", width,
           "\" fill=\"", fill, "\"/>");
}

void append_text(std::string& out, int x, int y, char letter) {
    append(out, "<text x=\"", x, "\" y=\"", y, "\">", letter, "</text>");
}

// Letters a to h along the top and bottom edges, digits 1 to 8 along the
// sides, each centred in its strip of the frame.
void append_coordinates(std::string& out, bool flipped, int side) {
    append(out, "<g fill=\"", LETTER_FILL,
           "\" font-family=\"sans-serif\" font-size=\"14\" font-weight=\"bold\" "
           "text-anchor=\"middle\" dominant-baseline=\"central\">");
    for (int i = 0; i < 8; ++i) {
        int middle = FRAME + SQUARE * i + SQUARE / 2;
        char file = BOARD_FILES[flipped ? 7 - i : i];
        char rank = static_cast<char>('1' + (flipped ? i : 7 - i));
        append_text(out, middle, FRAME / 2, file);
        append_text(out, middle, side - FRAME / 2, file);
        append_text(out, FRAME / 2, middle, rank);
        append_text(out, side - FRAME / 2, middle, rank);
    }
    out += "</g>";
}

void append_defs(std::string& out) {
    out += "<defs>";
    for (const PieceShape& shape : PIECE_SHAPES)
        append(out, "<g id=\"", shape.id, "\">", shape.body, "</g>");
    // Red at the king, fading towards the edge but never quite gone, so the
    // whole square reads as marked.
    out += "<radialGradient id=\"check\">"
           "<stop offset=\"0\" stop-color=\"#ff2020\"/>"
           "<stop offset=\"0.5\" stop-color=\"#e81818\" stop-opacity=\"0.9\"/>"
           "<stop offset=\"1\" stop-color=\"#b00000\" stop-opacity=\"0.5\"/>"
           "</radialGradient></defs>";
}

void append_pieces(std::string& out, const std::array<char, 64>& letters, bool white,
                   bool flipped, int origin) {
    const Side& side = white ? WHITE_SIDE : BLACK_SIDE;
    append(out, "<g fill=\"", side.fill, "\" stroke=\"", side.outline, "\" color=\"", side.detail,
           "\" stroke-width=\"1.5\" stroke-linejoin=\"round\" stroke-linecap=\"round\">");
    for (Square sq = 0; sq < 64; ++sq) {
        char letter = letters[sq];
        // white's letters are the upper-case ones, '.' an empty square
        if (letter == '.' || (letter >= 'A' && letter <= 'Z') != white) continue;
        Corner at = corner(sq, flipped, origin);
        append(out, "<use xlink:href=\"#", piece_id(letter), "\" x=\"", at.x, "\" y=\"", at.y,
               "\"/>");
    }
    out += "</g>";
}

bool on_board(const Move& move) { return move.from_square < 64 && move.to_square < 64; }

void check_on_board(const char* what, std::int64_t square) {
    if (square < 0 || square >= 64)
        invalid_input(std::string(what) + " names a square off the board: " +
                      std::to_string(square));
}

}  // namespace

std::string board_svg(const Position& p, const SvgOptions& options) {
    if (options.size <= 0)
        invalid_input("size must be a positive number of pixels; got " +
                      std::to_string(options.size));
    if (options.lastmove) {
        check_on_board("lastmove", options.lastmove->from_square);
        check_on_board("lastmove", options.lastmove->to_square);
    }
    if (options.check) check_on_board("check", *options.check);

    const int origin = options.coordinates ? FRAME : 0;
    const int side = 8 * SQUARE + 2 * origin;
    std::string out;
    out.reserve(16384);
    append(out,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"",
           options.size, "\" height=\"", options.size, "\" viewBox=\"0 0 ", side, " ", side, "\">");
    append_defs(out);

    if (options.coordinates) {
        append_rect(out, {0, 0}, side, FRAME_FILL);
        append_coordinates(out, options.flipped, side);
    }
    for (Square sq = 0; sq < 64; ++sq) {
        bool light = (SQUARE_FILE_INDICES[sq] + SQUARE_RANK_INDICES[sq]) % 2 == 0;
        bool moved = options.lastmove &&
                     (sq == options.lastmove->from_square || sq == options.lastmove->to_square);
        std::string_view fill = moved ? (light ? LIGHT_MOVED : DARK_MOVED) : (light ? LIGHT : DARK);
        append_rect(out, corner(sq, options.flipped, origin), SQUARE, fill);
    }
    if (options.check) {
        Corner king = corner(static_cast<Square>(*options.check), options.flipped, origin);
        append_rect(out, king, SQUARE, "url(#check)");
    }

    const std::array<char, 64> letters = square_letters(p);
    append_pieces(out, letters, true, options.flipped, origin);
    append_pieces(out, letters, false, options.flipped, origin);
    out += "</svg>";
    return out;
}

// The defaults come from the game: the last move of the history (when its
// squares are on the board), and the mover's king when it stands in check.
// A side without a king is never in check here, so any position can be drawn.
std::string Board::svg(std::optional<std::int64_t> size, std::optional<bool> flipped,
                       std::optional<bool> coordinates, std::optional<Move> lastmove,
                       std::optional<std::int64_t> check) const {
    const SvgOptions defaults;
    SvgOptions options{
        .size = size.value_or(defaults.size),
        .flipped = flipped.value_or(defaults.flipped),
        .coordinates = coordinates.value_or(defaults.coordinates),
        .lastmove = lastmove,
        .check = check,
    };
    if (!lastmove && !move_stack_.empty() && on_board(move_stack_.back()))
        options.lastmove = move_stack_.back();
    Square king = king_square(position_, position_.turn);
    if (!check && king < 64 && is_check()) options.check = king;
    return board_svg(position_, options);
}

}  // namespace vorpane
