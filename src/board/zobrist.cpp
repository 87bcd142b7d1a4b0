// Polyglot keys, as the format describes them: the exclusive or of one
// Random64 entry per piece, per castling right, for the en-passant file and
// for white to move.

#include "board/zobrist.h"

#include "board/attacks.h"
#include "board/polyglot_random.h"

namespace vorpane {
namespace {

constexpr std::size_t CASTLING_ENTRIES = 768, EN_PASSANT_ENTRIES = 772, WHITE_TO_MOVE = 780;

// The kinds in the order of the format's piece numbers: kind n is entry
// block 2n (black) and 2n + 1 (white).
constexpr std::array<KindField, 6> POLYGLOT_KINDS = {&Position::pawns,   &Position::knights,
                                                     &Position::bishops, &Position::rooks,
                                                     &Position::queens,  &Position::kings};

// The entries for `squares` of one kind and colour, kind block `block`.
std::uint64_t squares_key(std::size_t block, Bitboard squares) {
    std::uint64_t key = 0;
    while (squares) key ^= POLYGLOT_RANDOM[64 * block + pop_msb(squares)];
    return key;
}

// The pieces' part over each kind and colour of `p`, or, given `other`, over
// the squares where the two positions differ.
std::uint64_t pieces_key(const Position& p, const Position* other) {
    std::uint64_t key = 0;
    for (std::size_t n = 0; n < POLYGLOT_KINDS.size(); ++n) {
        const Bitboard kind = p.*POLYGLOT_KINDS[n];
        Bitboard black = kind & p.black, white = kind & p.white;
        if (other) {
            const Bitboard other_kind = other->*POLYGLOT_KINDS[n];
            black ^= other_kind & other->black;
            white ^= other_kind & other->white;
        }
        key ^= squares_key(2 * n, black) ^ squares_key(2 * n + 1, white);
    }
    return key;
}

}  // namespace

unsigned castling_mask(const Position& p) {
    const Bitboard white_rooks = p.rooks & p.white, black_rooks = p.rooks & p.black;
    const bool white_home = p.kings & p.white & square_bb(E1);
    const bool black_home = p.kings & p.black & square_bb(E8);
    unsigned mask = 0;
    for (char letter : p.castling_rights.text()) {
        switch (letter) {
            case 'K': mask |= (white_home && (white_rooks & square_bb(H1))) << 0; break;
            case 'Q': mask |= (white_home && (white_rooks & square_bb(A1))) << 1; break;
            case 'k': mask |= (black_home && (black_rooks & square_bb(H8))) << 2; break;
            case 'q': mask |= (black_home && (black_rooks & square_bb(A8))) << 3; break;
        }
    }
    return mask;
}

bool en_passant_beside(const Position& p) {
    if (!p.en_passant || *p.en_passant >= 64) return false;
    // The squares beside the pushed pawn are those a pawn of the other
    // colour standing on the en-passant square would take on.
    return pawn_capture_squares(!p.turn, *p.en_passant) & p.pawns & p.own();
}

std::uint64_t en_passant_key(std::uint8_t square) {
    return POLYGLOT_RANDOM[EN_PASSANT_ENTRIES + SQUARE_FILE_INDICES[square % 64]];
}

std::uint64_t state_key(const Position& p) {
    std::uint64_t key = p.turn ? POLYGLOT_RANDOM[WHITE_TO_MOVE] : 0;
    for (unsigned mask = castling_mask(p), n = 0; mask; mask >>= 1, ++n)
        if (mask & 1) key ^= POLYGLOT_RANDOM[CASTLING_ENTRIES + n];
    if (en_passant_beside(p)) key ^= en_passant_key(*p.en_passant);
    return key;
}

std::uint64_t zobrist_hash(const Position& p) {
    return pieces_key(p, nullptr) ^ state_key(p);
}

std::uint64_t piece_key_change(const Position& before, const Position& after) {
    return pieces_key(after, &before);
}

std::uint64_t next_key(const BoardState& before, const Position& after) {
    return before.key ^ piece_key_change(before.position, after) ^ state_key(before.position) ^
           state_key(after);
}

std::uint64_t Board::key() const { return key_ ? *key_ : zobrist_hash(position_); }

void Board::rehash() { key_ = zobrist_hash(position_); }

}  // namespace vorpane
