// Polyglot keys, as the format describes them: the exclusive or of one
// Random64 entry per piece, per castling right, for the en-passant file and
// for white to move.

#include "board/zobrist.h"

#include "board/attacks.h"
#include "board/polyglot_random.h"

namespace vorpane {
namespace {

constexpr std::size_t CASTLING_ENTRIES = 768, EN_PASSANT_ENTRIES = 772, WHITE_TO_MOVE = 780;

// The kinds in the format's piece order: kind n is entry block 2n for its
// black pieces and 2n + 1 for its white ones.
constexpr std::array<KindField, 6> POLYGLOT_KINDS = {&Position::pawns,   &Position::knights,
                                                     &Position::bishops, &Position::rooks,
                                                     &Position::queens,  &Position::kings};

// The entries of block `block` for each of `squares`.
std::uint64_t squares_key(std::size_t block, Bitboard squares) {
    std::uint64_t key = 0;
    while (squares) key ^= POLYGLOT_RANDOM[64 * block + pop_msb(squares)];
    return key;
}

}  // namespace

unsigned castling_mask(const Position& p) {
    const unsigned letters = p.castling_rights.standard_letters();
    if (!letters) return 0;
    const Bitboard white_rooks = p.rooks & p.white, black_rooks = p.rooks & p.black;
    unsigned at_home = 0;
    if (p.kings & p.white & square_bb(E1))
        at_home |= (white_rooks >> H1 & 1) << 0 | (white_rooks >> A1 & 1) << 1;
    if (p.kings & p.black & square_bb(E8))
        at_home |= (black_rooks >> H8 & 1) << 2 | (black_rooks >> A8 & 1) << 3;
    return letters & at_home;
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
    std::uint64_t key = state_key(p);
    for (std::size_t n = 0; n < POLYGLOT_KINDS.size(); ++n) {
        const Bitboard kind = p.*POLYGLOT_KINDS[n];
        key ^= squares_key(2 * n, kind & p.black) ^ squares_key(2 * n + 1, kind & p.white);
    }
    return key;
}

std::uint64_t piece_key_change(const Position& before, const Position& after) {
    const Bitboard recoloured = (before.white ^ after.white) | (before.black ^ after.black);
    std::uint64_t key = 0;
    for (std::size_t n = 0; n < POLYGLOT_KINDS.size(); ++n) {
        const Bitboard was = before.*POLYGLOT_KINDS[n], is = after.*POLYGLOT_KINDS[n];
        // A kind whose squares and whose squares' colours stay adds nothing:
        // a move usually changes one kind or two.
        if (!((was ^ is) | ((was | is) & recoloured))) continue;
        key ^= squares_key(2 * n, (was & before.black) ^ (is & after.black)) ^
               squares_key(2 * n + 1, (was & before.white) ^ (is & after.white));
    }
    return key;
}

std::uint64_t next_key(const BoardState& before, const Position& after) {
    return before.key ^ piece_key_change(before.position, after) ^ state_key(before.position) ^
           state_key(after);
}

std::uint64_t Board::key() const {
    if (key_) return *key_;
    if (state_stack_.empty()) return zobrist_hash(position_);
    return next_key(state_stack_.back(), position_);
}

void Board::rehash() { key_ = zobrist_hash(position_); }

}  // namespace vorpane
