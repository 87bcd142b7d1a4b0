// The position value, the rules that run on it, and the Board that keeps a
// position with its starting text and its history.
//
// Nothing here enforces consistency: the bitboards are plain sets of squares
// that the FEN reader and the moves fill and that callers may change at will.
// Every operation answers or faults on whatever the bitboards hold.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/move.h"
#include "board/tables.h"

namespace vorpane {

// The castling-rights text as the FEN gave it: absent ("-"), or its letters
// in their order, repeats and letters past ASCII included. Upper-case
// letters are white's rights, K and k king side, any other letter queen side.
// The text changes only through these operations, so that a fact kept
// beside it follows every change. Usually four letters or fewer: up to
// INLINE bytes are kept inside the value, so that a position copies as plain
// bytes and allocates nothing; a longer text has a block of its own, which
// every copy allocates again (and which may then throw std::bad_alloc).
class CastlingRights {
public:
    CastlingRights() = default;
    CastlingRights(const CastlingRights& other) : f_(other.f_) {
        if (is_long()) f_.heap = copy_of(other.text());
    }
    CastlingRights(CastlingRights&& other) noexcept : f_(other.f_) { other.f_ = Fields{}; }
    CastlingRights& operator=(const CastlingRights& other) { return *this = CastlingRights(other); }
    CastlingRights& operator=(CastlingRights&& other) noexcept {
        if (this != &other) {
            free_long();
            f_ = other.f_;
            other.f_ = Fields{};
        }
        return *this;
    }
    ~CastlingRights() { free_long(); }

    bool present() const { return f_.present; }
    // The letters; empty when absent.
    std::string_view text() const {
        return {is_long() ? f_.heap : f_.letters_inline.data(), f_.size};
    }
    std::optional<std::string> value() const;
    // The letters K, Q, k and q the text holds, one bit each (K 1, Q 2, k 4,
    // q 8), kept with every change of the text.
    unsigned standard_letters() const { return f_.letters; }
    // A plain text holds each of K, Q, k, q at most once, in that order, and
    // nothing else; its standard letters then say all it says. Any other
    // text is read letter by letter. An absent text is plain, with no rights.
    bool plain() const { return f_.plain; }

    void assign(std::string_view text);
    void reset();
    // Drops every copy of an ASCII letter; an absent text stays absent.
    void erase(char letter);
    // The standard letters in their bits' order, a letter's bit (none for
    // any other letter), and one side's bits: K and Q for white, k and q
    // for black.
    static constexpr std::string_view STANDARD_LETTERS = "KQkq";
    static constexpr unsigned standard_bit(char letter) {
        const std::size_t at = STANDARD_LETTERS.find(letter);
        return at == std::string_view::npos ? 0 : 1u << at;
    }
    static constexpr unsigned side_letters(bool white) {
        constexpr unsigned white_letters = standard_bit('K') | standard_bit('Q');
        constexpr unsigned black_letters = standard_bit('k') | standard_bit('q');
        return white ? white_letters : black_letters;
    }

    // As erase() of each standard letter in `bits` (K 1, Q 2, k 4, q 8). A
    // plain text is written again from the letters left.
    void erase_standard(unsigned bits) {
        if (!f_.plain) {
            erase_standard_from_text(bits);
            return;
        }
        if (!(f_.letters & bits)) return;
        f_.letters &= ~bits;
        const PlainText& left = PLAIN_TEXTS[f_.letters];
        std::copy(left.letters.begin(), left.letters.end(), f_.letters_inline.begin());
        f_.size = left.size;
    }

    bool operator==(const CastlingRights& other) const {
        return present() == other.present() && text() == other.text();
    }

private:
    static constexpr std::size_t INLINE = 16;
    // Plain bytes: copying them copies an inline text whole.
    struct Fields {
        union {
            std::array<char, INLINE> letters_inline{};
            char* heap;  // a text longer than INLINE, owned
        };
        std::size_t size = 0;
        bool present = false;
        std::uint8_t letters = 0;
        bool plain = true;
    };

    bool is_long() const { return f_.size > INLINE; }
    void free_long() {
        if (is_long()) delete[] f_.heap;
    }
    static char* copy_of(std::string_view text);
    // erase() and erase_standard() for a text that is not plain: letter by letter.
    void erase_from_text(char letter);
    void erase_standard_from_text(unsigned bits);

    // Entry n is the plain text of the standard letters n holds: entry 0 is
    // empty, entry 5 is "Kk", entry 15 is "KQkq".
    struct PlainText {
        std::array<char, 4> letters;
        std::uint8_t size;
    };
    static constexpr std::array<PlainText, 16> PLAIN_TEXTS = [] {
        std::array<PlainText, 16> t{};
        for (unsigned n = 0; n < t.size(); ++n)
            for (unsigned i = 0; i < STANDARD_LETTERS.size(); ++i)
                if (n & 1u << i) t[n].letters[t[n].size++] = STANDARD_LETTERS[i];
        return t;
    }();

    Fields f_;
};

// A position: the eight bitboards, the clocks, en passant, the side to move
// and the castling rights. The rules below read and change it.
struct Position {
    Bitboard pawns = 0, rooks = 0, knights = 0, bishops = 0, queens = 0, kings = 0;
    Bitboard white = 0, black = 0;
    std::uint64_t half_move_clock = 0;
    std::uint64_t full_move_number = 0;
    std::optional<std::uint8_t> en_passant;
    bool turn = true;  // true: white to move
    CastlingRights castling_rights;

    Bitboard own() const { return turn ? white : black; }
    Bitboard opposing() const { return turn ? black : white; }
    Bitboard occupied() const { return white | black; }
};

// The snapshot pushed before every move; pop() puts it back.
struct BoardState {
    Position position;
    // The pieces' part of the position's Polyglot key, when it was known.
    std::optional<std::uint64_t> pieces_key;
};

// ---------------------------------------------------------------------------
// FEN (fen.cpp)

// Reads a FEN text into an empty position; faults on a text the reader refuses.
void read_fen(Position& p, std::string_view text);
// The same, each field found and each placement byte read one by one: what
// read_fen's faster reading is checked against.
void read_fen_plain(Position& p, std::string_view text);

// Whether read_fen reads the text without a fault.
bool fen_readable(std::string_view text);

// The position as FEN: placement as the diagram shows it, w or b, the
// castling text as stored ("-" when absent or empty), the en-passant square
// as stored ("-" when absent or past h8), both counters in decimal.
std::string fen(const Position& p);

// ---------------------------------------------------------------------------
// Pieces (pieces.cpp)

// The kind bitboard a piece letter names (either case), or null:
// P pawns, R rooks, N knights, B bishops, Q queens, K kings.
using KindField = Bitboard Position::*;
inline KindField kind_field(char32_t letter) {
    switch (letter) {
        case 'P': case 'p': return &Position::pawns;
        case 'R': case 'r': return &Position::rooks;
        case 'N': case 'n': return &Position::knights;
        case 'B': case 'b': return &Position::bishops;
        case 'Q': case 'q': return &Position::queens;
        case 'K': case 'k': return &Position::kings;
        default: return nullptr;
    }
}

// Adds `squares` to the kind a piece letter names and to its colour (upper
// case white). Faults on any other letter before anything changes.
void add_pieces(Position& p, char32_t letter, Bitboard squares);

// Toggles the squares in the letter's kind only; the colours stay as they are.
void toggle_pieces(Position& p, char32_t letter, Bitboard squares);

// A kind (either case), W for white, A for all; faults on any other letter.
Bitboard get_pieces(const Position& p, char32_t letter);

// ---------------------------------------------------------------------------
// Diagram (diagram.cpp)

// The letter on each square, '.' where none. Where kinds overlap on a square
// the letter written last wins (white, then black, kinds in P R N B Q K order).
std::array<char, 64> square_letters(const Position& p);

// The eight-line diagram of those letters, rank 8 first.
std::string diagram(const Position& p);

// The letter on a square, none when empty; invalid input past h8.
std::optional<char32_t> piece_at(const Position& p, Square square);

// ---------------------------------------------------------------------------
// Attacks (attacks.cpp; the mask tests are in attacks.h)

bool is_check(const Position& p);

// ---------------------------------------------------------------------------
// Castling (castling.cpp)

// Whether the side to move still holds a letter K or Q (k or q).
inline bool check_castling_rights(const Position& p) {
    const CastlingRights& rights = p.castling_rights;
    if (rights.plain()) return rights.standard_letters() & CastlingRights::side_letters(p.turn);
    return rights.text().find_first_of(p.turn ? "KQ" : "kq") != std::string_view::npos;
}

// Withdraws k or q of the side to move, or with `a` the whole text.
void remove_castling_rights(Position& p, char32_t id);

// One move per letter of the side to move, in the order of the text, when
// the king stands on its home square, the rook on that castling's corner,
// the squares between are empty and the king's path is not attacked.
MoveList castling_moves(const Position& p);

// ---------------------------------------------------------------------------
// Legality (legal.cpp); playing a move is in make_move.h, notation in san.h

// Castling moves first, then the pseudo-legal moves that leave the mover's
// king unattacked, in generation order.
MoveList legal_moves(const Position& p);
// The legal moves that end on one of the squares of `onto`, in the same order.
MoveList legal_moves_onto(const Position& p, Bitboard onto);
// Whether the move, by its squares and promotion, is among the legal moves.
bool is_legal(const Position& p, const Move& move);
// legal_moves(p).size(), with the same faults, counted without the list
// wherever the position allows.
std::size_t count_legal_moves(const Position& p);
// A well-formed position (legal.cpp says which) cannot fault, and checks and
// pins settle the legality of all its moves but a few. Perft asks once and
// then knows it for the positions below.
bool well_formed(const Position& p);
// Whether a legal move of a well-formed position leaves one behind. Only
// an en-passant capture may not: it takes whatever stands behind its
// square, and a position read from a FEN may hold anything there. Any
// other legal move keeps each square in one kind and one colour, promotes
// every pawn reaching its last rank, captures no king (none is attacked)
// and leaves the mover's king unattacked.
inline bool keeps_well_formed(const Position& p, const Move& move) {
    return !(p.en_passant && move.to_square == *p.en_passant &&
             (p.pawns & BOARD_SQUARES[move.from_square]));
}
// legal_moves() and count_legal_moves() of a position known to be well formed.
MoveList legal_moves_well_formed(const Position& p);
std::size_t count_legal_moves_well_formed(const Position& p);
bool is_checkmate(const Position& p);
bool is_stalemate(const Position& p);

// ---------------------------------------------------------------------------
// SVG (svg.cpp)

struct SvgOptions {
    std::int64_t size = 400;            // width and height in pixels
    bool flipped = false;               // rank 1 at the top
    bool coordinates = true;            // file and rank letters in a frame
    std::optional<Move> lastmove;       // its two squares tinted
    std::optional<std::int64_t> check;  // a red glow under this square's piece
};

// The position as a self-contained SVG text. Raises InvalidInput for a size
// below 1 or a marked square off the board.
std::string board_svg(const Position& p, const SvgOptions& options);

// ---------------------------------------------------------------------------
// Perft (perft.cpp)

// Leaves of the legal-move tree `depth` plies deep (1 at depth 0): each move
// above the last ply played on a copy, the last ply counted as legal_moves()
// would list it. Faults as that walk with apply_move would.
std::uint64_t perft(const Position& p, std::uint32_t depth);

// ---------------------------------------------------------------------------
// The text a board started from. As long as FEN texts usually are, it is
// kept inside the board, so that building a board from a text allocates
// nothing for it; a longer one is kept apart.
class StartingFen {
public:
    explicit StartingFen(std::string_view text);
    std::string_view text() const {
        return size_ <= INLINE ? std::string_view(inline_.data(), size_) : std::string_view(long_);
    }

private:
    static constexpr std::size_t INLINE = 95;
    std::array<char, INLINE> inline_;
    std::size_t size_;
    std::string long_;
};

// ---------------------------------------------------------------------------
// Board: a position, the text it started from, and the history of moves
// played on it. Every change goes through a member, so that what is kept
// beside the position follows it. Most members are one-line wrappers of the
// rules above; the history ones live in make_move.cpp.

class Board {
public:
    static constexpr std::string_view START_FEN =
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

    // Reads `starting_fen`; faults on a text the reader refuses.
    explicit Board(std::string_view starting_fen = START_FEN);

    // A board at `position` without history, whose set_board reads `starting_fen`.
    Board(std::string_view starting_fen, const Position& position);

    // Copies take the lists by range: GCC 12's vector copy constructor calls
    // a function of newer C++ libraries than the wheel's platform has. A new
    // member must join the copy constructor's list (fen.cpp).
    Board(const Board& other);
    Board(Board&&) = default;
    Board& operator=(const Board&) = default;
    Board& operator=(Board&&) = default;

    // A board with a history: `moves` played from `states`, one snapshot per
    // move, the last played on the last snapshot led to `position`. The keys
    // are computed from the positions. Faults when the two lists differ in
    // length.
    Board(std::string_view starting_fen, const Position& position, std::vector<Move> moves,
          std::vector<BoardState> states);

    const Position& position() const { return position_; }
    std::string_view starting_fen() const { return starting_fen_.text(); }
    const std::vector<Move>& move_stack() const { return move_stack_; }
    const std::vector<BoardState>& state_stack() const { return state_stack_; }

    // Polyglot keys (zobrist.cpp): of the current position, and of every
    // position from the one before move `first` to the current one, in
    // order. They are computed when asked for, so that playing and taking
    // back moves costs nothing for them: the pieces' part from the nearest
    // position whose part is known (the board keeps it beside the position
    // and in each snapshot, from a change by hand or a set_board()), else
    // afresh, then position by position by the squares that changed.
    std::uint64_t key() const;
    std::vector<std::uint64_t> keys_from(std::size_t first) const;

    bool turn() const { return position_.turn; }
    void set_turn(bool white);

    // Clears the position and reads the starting text again; the history stays.
    void set_board();

    Bitboard get_pieces(char32_t piece_type) const { return vorpane::get_pieces(position_, piece_type); }
    void set_pieces_or(char32_t piece_type, Bitboard bitboard);
    void set_pieces_xor(char32_t piece_type, Bitboard bitboard);

    std::string diagram() const { return vorpane::diagram(position_); }
    std::string fen() const { return vorpane::fen(position_); }
    std::optional<char32_t> piece_at(Square square) const { return vorpane::piece_at(position_, square); }

    // board_svg with the game's defaults for what is absent: the last move of
    // the history marked, and the mover's king when it is in check.
    std::string svg(std::optional<std::int64_t> size, std::optional<bool> flipped,
                    std::optional<bool> coordinates, std::optional<Move> lastmove,
                    std::optional<std::int64_t> check) const;

    MoveList pawn_moves() const;
    MoveList knight_moves() const;
    MoveList king_moves() const;
    MoveList bishop_moves() const;
    MoveList rook_moves() const;
    MoveList queen_moves() const;
    MoveList pseudo_legal_moves() const;

    bool is_attacked(std::uint8_t square) const;
    bool is_check() const { return vorpane::is_check(position_); }

    bool check_castling_rights() const { return vorpane::check_castling_rights(position_); }
    void remove_castling_rights(char32_t id);
    MoveList castling_moves() const { return vorpane::castling_moves(position_); }

    // Pushes the move and a snapshot, then plays the move as play_move does;
    // not checked for legality. Whatever faults, pop() brings the position back.
    void apply_move(const Move& move);
    bool reset_half_move_clock(Bitboard from_mask, Bitboard to_mask) const;
    Move pop();
    void restore(const BoardState& state);

    MoveList legal_moves() const { return vorpane::legal_moves(position_); }
    bool is_legal(const Move& move) const { return vorpane::is_legal(position_, move); }
    bool is_checkmate() const { return vorpane::is_checkmate(position_); }
    bool is_stalemate() const { return vorpane::is_stalemate(position_); }
    bool is_game_over() const { return is_checkmate() || is_stalemate(); }

    // Notation (san.cpp). apply_san and apply_uci play the move the text
    // names and return it; on invalid input nothing changes.
    std::string san(const Move& move) const;
    Move parse_san(std::string_view text) const;
    Move parse_uci(std::string_view text) const;
    Move apply_san(std::string_view text);
    Move apply_uci(std::string_view text);

    // The board itself is left alone, also after a fault.
    std::uint64_t perft(std::uint32_t depth) const { return vorpane::perft(position_, depth); }

private:
    StartingFen starting_fen_;
    Position position_;
    std::vector<Move> move_stack_;
    std::vector<BoardState> state_stack_;
    // The pieces' part of the current position's key: known after the
    // position was changed by hand or read again by set_board(), or put back
    // by pop(); absent after a move and on a board just built from a text,
    // whose key is computed when first asked for.
    std::optional<std::uint64_t> pieces_key_;

    void rehash();
    // Position `i` of the history (the one before move i), the current one
    // at the history's length, and the pieces' part of its key.
    const Position& position_at(std::size_t i) const;
    std::uint64_t pieces_key_at(std::size_t i) const;
    std::uint64_t next_pieces_key(std::size_t i, std::uint64_t previous) const;
};

}  // namespace vorpane
