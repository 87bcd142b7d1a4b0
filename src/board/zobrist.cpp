// Polyglot keys, as the format describes them: the exclusive or of one
// Random64 entry per piece, per castling right, for the en-passant file and
// for white to move.

#include "board/zobrist.h"

#include "board/attacks.h"
#include "board/polyglot_random.h"

namespace vorpane {
namespace {

constexpr std::size_t CASTLING_ENTRIES = 768, EN_PASSANT_ENTRIES = 772, WHITE_TO_MOVE = 780;

// The entries of the pieces on `squares` in the format's piece order: kind
// n (pawn, knight, bishop, rook, queen, king) is entry block 2n for black
// and 2n + 1 for white.
std::uint64_t pieces_on(const Position& p, Bitboard squares) {
    const std::array<Bitboard, 6> kinds = {p.pawns, p.knights, p.bishops,
                                           p.rooks, p.queens,  p.kings};
    std::uint64_t key = 0;
    for (std::size_t n = 0; n < kinds.size(); ++n) {
        const Bitboard on = kinds[n] & squares;
        for (Bitboard b = on & p.black; b;) key ^= POLYGLOT_RANDOM[128 * n + pop_msb(b)];
        for (Bitboard b = on & p.white; b;) key ^= POLYGLOT_RANDOM[128 * n + 64 + pop_msb(b)];
    }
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

std::uint64_t zobrist_hash(const Position& p) { return pieces_on(p, ~Bitboard{0}) ^ state_key(p); }

std::uint64_t piece_key_change(const Position& before, const Position& after) {
    const std::array<Bitboard, 6> kinds_before = {before.pawns, before.knights, before.bishops,
                                                  before.rooks, before.queens,  before.kings};
    const std::array<Bitboard, 6> kinds_after = {after.pawns, after.knights, after.bishops,
                                                 after.rooks, after.queens,  after.kings};
    const Bitboard recoloured = (before.white ^ after.white) | (before.black ^ after.black);
    std::uint64_t key = 0;
    for (std::size_t n = 0; n < kinds_before.size(); ++n) {
        const Bitboard was = kinds_before[n], is = kinds_after[n];
        // A kind whose squares and whose squares' colours stay adds nothing:
        // a move usually changes one kind or two.
        if (!((was ^ is) | ((was | is) & recoloured))) continue;
        for (Bitboard b = (was & before.black) ^ (is & after.black); b;)
            key ^= POLYGLOT_RANDOM[128 * n + pop_msb(b)];
        for (Bitboard b = (was & before.white) ^ (is & after.white); b;)
            key ^= POLYGLOT_RANDOM[128 * n + 64 + pop_msb(b)];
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
