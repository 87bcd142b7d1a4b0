// Castling rights (a text of letters, K Q for white and k q for black) and
// the castling moves, written as the king's two-square step.

#include <algorithm>
#include <array>
#include <locale.h>
#include <wctype.h>

#include "board/attacks.h"
#include "board/fault.h"
#include "board/move.h"

namespace vorpane {
namespace {

// Letters past ASCII are classed by Unicode, through the C library's
// C.UTF-8 locale, whatever locale the process runs in; without that locale
// they count as neither case.
locale_t unicode_classes() {
    static const locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return classes;
}
bool is_upper(char32_t c) {
    if (c < 128) return c >= 'A' && c <= 'Z';
    return unicode_classes() && iswupper_l(static_cast<wint_t>(c), unicode_classes());
}
bool is_lower(char32_t c) {
    if (c < 128) return c >= 'a' && c <= 'z';
    return unicode_classes() && iswlower_l(static_cast<wint_t>(c), unicode_classes());
}

// Castling may not start from, cross or land on an attacked square. Besides
// the ordinary attack test, a pawn covering the square diagonally counts,
// also while the square is empty. The caller raises the test's faults first.
bool castling_square_attacked(const Position& p, Square square) {
    if (reaches(p, !p.turn, square)) return true;
    return pawn_capture_squares(p.turn, square) & p.pawns & p.opposing();
}

// One side's two standard letters, moved to the places of white's K and Q.
constexpr unsigned KING_SIDE = CastlingRights::standard_bit('K'),
                   QUEEN_SIDE = CastlingRights::standard_bit('Q');
unsigned side_rights(const CastlingRights& rights, bool white) {
    return (rights.standard_letters() & CastlingRights::side_letters(white)) >> (white ? 0 : 2);
}

// The corner a castling's rook stands on: h1 or a1 for white, h8 or a8 for black.
Square rook_corner(bool white, bool king_side) {
    if (white) return king_side ? H1 : A1;
    return king_side ? H8 : A8;
}

// Entry b is the bit standard_letters() gives the byte b: K 1, Q 2, k 4,
// q 8, others none.
constexpr auto LETTER_BITS = [] {
    std::array<std::uint8_t, 256> t{};
    for (char letter : CastlingRights::STANDARD_LETTERS)
        t[static_cast<unsigned char>(letter)] =
            static_cast<std::uint8_t>(CastlingRights::standard_bit(letter));
    return t;
}();
unsigned letter_bit(char letter) { return LETTER_BITS[static_cast<unsigned char>(letter)]; }

// Whether a text is plain: letters of KQkq only, each once, in that order,
// which is the order of their bits.
bool in_plain_order(std::string_view text) {
    unsigned last = 0;
    for (char letter : text) {
        const unsigned bit = letter_bit(letter);
        if (bit <= last) return false;
        last = bit;
    }
    return true;
}

}  // namespace

std::optional<std::string> CastlingRights::value() const {
    if (!present()) return std::nullopt;
    return std::string(text());
}

char* CastlingRights::copy_of(std::string_view text) {
    char* block = new char[text.size()];
    std::copy(text.begin(), text.end(), block);
    return block;
}

void CastlingRights::assign(std::string_view text) {
    // The only step that can throw comes first: on failure nothing changed.
    char* block = text.size() > INLINE ? copy_of(text) : nullptr;
    free_long();
    f_.size = text.size();
    if (block) f_.heap = block;
    f_.present = true;
    // The letters and plainness in one pass, as in_plain_order() reads them,
    // a short text copied in the same pass (a call to copy costs more).
    unsigned letters = 0, last = 0;
    bool plain = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char letter = text[i];
        if (!block) f_.letters_inline[i] = letter;
        const unsigned bit = letter_bit(letter);
        letters |= bit;
        plain = plain && bit > last;
        last = bit;
    }
    f_.letters = static_cast<std::uint8_t>(letters);
    f_.plain = plain;
}

void CastlingRights::reset() {
    free_long();
    f_ = Fields{};
}

void CastlingRights::erase(char letter) {
    // A plain text is its standard letters: without the letter, it is
    // written again from those left (an absent text has none to lose).
    if (f_.plain) {
        erase_standard(letter_bit(letter));
        return;
    }
    erase_from_text(letter);
}

void CastlingRights::erase_standard_from_text(unsigned bits) {
    for (char letter : STANDARD_LETTERS)
        if (bits & letter_bit(letter)) erase_from_text(letter);
}

void CastlingRights::erase_from_text(char letter) {
    const bool was_long = is_long();
    char* letters = was_long ? f_.heap : f_.letters_inline.data();
    const std::size_t kept = std::remove(letters, letters + f_.size, letter) - letters;
    f_.size = kept;
    // A long text that became short moves inside, where text() looks for it.
    if (was_long && !is_long()) {
        std::copy(letters, letters + kept, f_.letters_inline.begin());
        delete[] letters;
    }
    f_.letters &= ~letter_bit(letter);
    // Another text may become plain.
    f_.plain = in_plain_order(text());
}

void remove_castling_rights(Position& p, char32_t id) {
    if (id == 'a') {
        p.castling_rights.reset();
        return;
    }
    if (id != 'k' && id != 'q') fault("Invalid castling rights");
    if (!p.castling_rights.present()) missing_value_fault();
    p.castling_rights.erase(static_cast<char>(p.turn ? id - 'a' + 'A' : id));
}

namespace {

// The castling list of a position, each square of a king's path tested
// once at most by `attacked`. One move per right of the side to move: from
// the mask, king side first, for a plain text; else per letter, in the
// order of the text.
template <class Attacked>
MoveList castling_list(const Position& p, Attacked attacked_square) {
    MoveList moves;
    const CastlingRights& rights = p.castling_rights;
    if (!rights.present()) return moves;
    const unsigned side_mask = side_rights(rights, p.turn);
    if (rights.plain() && !side_mask) return moves;

    const bool white = p.turn;
    const Square king = white ? E1 : E8;
    // Rights may outlive the pieces in a position read from a FEN: without
    // the king at home there is no castling at all.
    if (!(p.kings & p.own() & square_bb(king))) return moves;
    const Bitboard home = p.occupied() & (white ? RANK_1 : RANK_8);
    const bool king_side_blocked = home & FILES_F_G;
    const bool queen_side_blocked = home & FILES_B_C_D;
    // Every letter is king side (K, k) or queen side (any other), so with
    // both sides blocked no letter gets as far as an attack test.
    if (king_side_blocked && queen_side_blocked) return moves;

    // A square's answer depends on the position only, so each of the five
    // squares from king - 2 to king + 2 is tested once at most.
    std::array<std::int8_t, 5> known;
    known.fill(-1);
    auto attacked = [&](Square square) {
        std::int8_t& answer = known[square + 2 - king];
        if (answer < 0) answer = attacked_square(square);
        return answer == 1;
    };
    auto castle = [&](bool king_side) {
        if (king_side ? king_side_blocked : queen_side_blocked) return;
        if (!(p.rooks & p.own() & square_bb(rook_corner(white, king_side)))) return;
        // The b-file square must be empty but may be attacked.
        Square step = king_side ? king + 1 : king - 1;
        Square target = king_side ? king + 2 : king - 2;
        if (attacked(king) || attacked(step) || attacked(target)) return;
        moves.push_back(king, target);
    };

    if (rights.plain()) {
        if (side_mask & KING_SIDE) castle(true);
        if (side_mask & QUEEN_SIDE) castle(false);
        return moves;
    }
    const std::string_view text = rights.text();
    for (std::size_t i = 0; i < text.size();) {
        char32_t letter = decode_utf8(text, i);
        if (white ? is_upper(letter) : is_lower(letter)) castle(letter == 'K' || letter == 'k');
    }
    return moves;
}

}  // namespace

MoveList castling_moves(const Position& p) {
    // Every attack test on this position faults alike, so the faults are
    // raised once, before the first test.
    bool tested = false;
    return castling_list(p, [&](Square square) {
        if (!tested) check_generation_faults(p, !p.turn);
        tested = true;
        return castling_square_attacked(p, square);
    });
}

MoveList castling_moves_well_formed(const Position& p) {
    const Bitboard opposing_pawns = p.pawns & p.opposing(), empty = ~p.occupied();
    return castling_list(p, [&](Square square) {
        return attackers(p, !p.turn, square, p.occupied()) ||
               (pawn_pushes(!p.turn, opposing_pawns) & empty & square_bb(square));
    });
}

void Board::remove_castling_rights(char32_t id) {
    vorpane::remove_castling_rights(position_, id);
    rehash();
}

}  // namespace vorpane
