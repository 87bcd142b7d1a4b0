// Standard Algebraic Notation, written from the legal moves and read back
// into one of them, and UCI text read as a legal move.
//
// SAN is read left to right with a cursor over the text: an optional piece
// letter, an optional origin file and rank, an optional x or -, the target
// square, an optional promotion, then + or # and an annotation. When no
// target follows an origin file and rank, those were the target.

#include "board/san.h"

#include "board/attacks.h"
#include "board/fault.h"
#include "board/make_move.h"

namespace vorpane {
namespace {

constexpr std::string_view PIECE_LETTERS = "NBRQK";
constexpr std::string_view PROMOTION_LETTERS = "qrbnQRBN";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The letter SAN gives the kind a move's piece is found in; none for a pawn.
char san_letter(KindField kind) {
    if (kind == &Position::knights) return 'N';
    if (kind == &Position::bishops) return 'B';
    if (kind == &Position::rooks) return 'R';
    if (kind == &Position::queens) return 'Q';
    if (kind == &Position::kings) return 'K';
    return 0;
}


// + or # for the position after a move, or nothing.
const char* check_suffix(const Position& after) {
    if (!is_check(after)) return "";
    return count_legal_moves(after) == 0 ? "#" : "+";
}

// Whether a legal move is one of the castling moves, which SAN writes O-O or
// O-O-O and reads back from that list. On a broken board another piece
// sharing the king's square may also step two squares (apply_move then moves
// a rook too): that move is written with its own letter. A castling goes from
// the king's home square two files along its rank, so the list is only asked
// where legal_moves_onto() has asked it already.
bool is_castling(const Position& p, const Move& move, const MoveFacts& facts) {
    const Square home = p.turn ? E1 : E8;
    if (!king_steps_two(p, facts) || move.from_square != home) return false;
    if (move.to_square != home + 2 && move.to_square != home - 2) return false;
    for (const Move& m : castling_moves(p))
        if (m == move) return true;
    return false;
}

[[noreturn]] void refuse(const char* what, std::string_view text, const Position& p) {
    invalid_input(std::string(what) + ": " + quoted(text) + " in " + fen(p));
}

// A cursor over a text; reads never pass its end.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool done() const { return at_ == text_.size(); }
    std::size_t at() const { return at_; }
    void back_to(std::size_t at) { at_ = at; }

    // Takes one character of `set` and returns it, or returns 0 and stays.
    char take_one_of(std::string_view set) {
        if (done() || set.find(text_[at_]) == std::string_view::npos) return 0;
        return text_[at_++];
    }
    bool take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    // A square a1..h8 at the cursor, taken; none when the next two
    // characters are no square.
    std::optional<Square> take_square() {
        if (text_.size() - at_ < 2) return std::nullopt;
        char file = text_[at_], rank = text_[at_ + 1];
        if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return std::nullopt;
        at_ += 2;
        return Square((file - 'a') + 8 * (rank - '1'));
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// What a SAN text says about its move.
struct SanText {
    bool castling = false;
    bool king_side = false;
    char piece = 0;  // N B R Q K, or 0
    char from_file = 0, from_rank = 0;
    Square to = 0;
    std::optional<char32_t> promotion;
};

// The suffixes after a move: + or #, then an annotation.
void read_suffix(Cursor& in) {
    in.take_one_of("+#");
    for (std::string_view annotation : SAN_ANNOTATIONS)
        if (in.take(annotation)) break;
}

// Reads the text whole; the position only names itself in the message.
SanText read_san(std::string_view text, const Position& p) {
    Cursor in(text);
    SanText san;
    auto malformed = [&]() {
        std::string where = in.done() ? "ends early"
                                      : "unreadable from character " + std::to_string(in.at() + 1);
        invalid_input("invalid san: " + quoted(text) + " in " + fen(p) + " (" + where + ")");
    };
    if (text.empty()) refuse("invalid san", text, p);
    for (char zero : {'O', '0'}) {
        const std::string short_castle{zero, '-', zero};
        if (!in.take(short_castle)) continue;
        san.castling = true;
        san.king_side = !in.take(std::string{'-', zero});
        read_suffix(in);
        if (!in.done()) malformed();
        return san;
    }
    san.piece = in.take_one_of(PIECE_LETTERS);
    const std::size_t origin = in.at();
    san.from_file = in.take_one_of("abcdefgh");
    san.from_rank = in.take_one_of("12345678");
    const bool separator = in.take_one_of("x-");
    if (std::optional<Square> to = in.take_square()) {
        san.to = *to;
    } else if (!separator && san.from_file && san.from_rank) {
        // The origin read was the target.
        in.back_to(origin);
        san.to = *in.take_square();
        san.from_file = san.from_rank = 0;
    } else {
        malformed();
    }
    const bool equals = in.take("=");
    if (char letter = in.take_one_of(PROMOTION_LETTERS)) {
        san.promotion = static_cast<char32_t>(lower(letter));
    } else if (equals) {
        malformed();
    }
    read_suffix(in);
    if (!in.done()) malformed();
    return san;
}

}  // namespace

// Only the legal moves onto the move's target are looked at: the move
// itself and its rivals for the disambiguation.
std::string san(const Position& p, const Move& move) {
    const MoveList legal =
        legal_moves_onto(p, move.to_square < 64 ? square_bb(move.to_square) : Bitboard{0});
    bool found = false;
    for (const Move& m : legal) found = found || m == move;
    if (!found) invalid_input("illegal move: " + quoted(move.uci()) + " in " + fen(p));

    // Rights do not matter to + and #: no castling gets out of a check.
    const MoveFacts facts = examine(p, move);
    Position after = p;
    play(after, move, facts, king_steps_two(p, facts) && check_castling_rights(p));
    if (is_castling(p, move, facts))
        return std::string(move.to_square > move.from_square ? "O-O" : "O-O-O") +
               check_suffix(after);

    const KindField moving = facts.moving;
    const char letter = san_letter(moving);
    const Square from = move.from_square, to = move.to_square;
    const bool capture = (square_bb(to) & p.opposing()) ||
                         (!letter && SQUARE_FILE_INDICES[from] != SQUARE_FILE_INDICES[to]);
    std::string text;
    if (letter) {
        text += letter;
        // Other pieces of the kind that may also go to the target.
        bool others = false, same_file = false, same_rank = false;
        for (const Move& m : legal) {
            if (m.to_square != to || m.from_square == from || examine(p, m).moving != moving)
                continue;
            others = true;
            same_file = same_file || SQUARE_FILE_INDICES[m.from_square] == SQUARE_FILE_INDICES[from];
            same_rank = same_rank || SQUARE_RANK_INDICES[m.from_square] == SQUARE_RANK_INDICES[from];
        }
        if (others && (!same_file || same_rank)) text += BOARD_FILES[SQUARE_FILE_INDICES[from]];
        if (same_file) text += static_cast<char>('0' + SQUARE_RANK_INDICES[from]);
    } else {
        // A pawn is told apart by its file, named when it captures. Where
        // kinds overlap on a square, another piece there moves as a pawn
        // too, and may share the file: then the origin square is named whole.
        bool rival = false;
        for (const Move& m : legal)
            rival = rival || (m.to_square == to && m.from_square != from &&
                              m.promotion == move.promotion &&
                              SQUARE_FILE_INDICES[m.from_square] == SQUARE_FILE_INDICES[from] &&
                              examine(p, m).moving == moving);
        if (rival) text += square_text(from);
        else if (capture) text += BOARD_FILES[SQUARE_FILE_INDICES[from]];
    }
    if (capture) text += 'x';
    text += square_text(to);
    if (move.promotion) {
        text += '=';
        text += upper(static_cast<char>(*move.promotion));
    }
    return text + check_suffix(after);
}

Move parse_san(const Position& p, std::string_view text) {
    const SanText san = read_san(text, p);
    if (san.castling) {
        for (const Move& m : castling_moves(p))
            if ((m.to_square > m.from_square) == san.king_side) return m;
        refuse("illegal san", text, p);
    }
    // Without a piece letter, a text naming both origin file and rank is
    // any piece's move (long algebraic, UCI); otherwise a pawn's, and a pawn
    // without an origin file stays on its file.
    const bool any_piece = !san.piece && san.from_file && san.from_rank;
    const KindField kind = san.piece ? kind_field(static_cast<char32_t>(san.piece))
                                     : &Position::pawns;
    const MoveList legal = legal_moves_onto(p, square_bb(san.to));
    const Move* found = nullptr;
    for (const Move& m : legal) {
        if (m.to_square != san.to || m.promotion != san.promotion) continue;
        const Square from = m.from_square;
        if (san.from_file && BOARD_FILES[SQUARE_FILE_INDICES[from]] != san.from_file) continue;
        if (san.from_rank && '0' + SQUARE_RANK_INDICES[from] != san.from_rank) continue;
        if (!any_piece) {
            if (examine(p, m).moving != kind) continue;
            if (!san.piece && !san.from_file && SQUARE_FILE_INDICES[from] != SQUARE_FILE_INDICES[san.to])
                continue;
        }
        if (found && !(*found == m)) refuse("ambiguous san", text, p);
        found = &m;
    }
    if (!found) refuse("illegal san", text, p);
    return *found;
}

Move parse_uci(const Position& p, std::string_view text) {
    const std::optional<Move> move = uci_move(text);
    if (!move) refuse("invalid uci", text, p);
    if (!is_legal(p, *move)) refuse("illegal uci", text, p);
    return *move;
}

std::string Board::san(const Move& move) const { return vorpane::san(position_, move); }

Move Board::parse_san(std::string_view text) const { return vorpane::parse_san(position_, text); }

Move Board::parse_uci(std::string_view text) const { return vorpane::parse_uci(position_, text); }

Move Board::apply_san(std::string_view text) {
    const Move move = parse_san(text);
    apply_move(move);
    return move;
}

Move Board::apply_uci(std::string_view text) {
    const Move move = parse_uci(text);
    apply_move(move);
    return move;
}

}  // namespace vorpane
