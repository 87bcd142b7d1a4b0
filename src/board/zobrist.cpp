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
inline std::uint64_t squares_key(std::size_t block, Bitboard squares) {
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

std::uint64_t pieces_key(const Position& p) {
    std::uint64_t key = 0;
    for (std::size_t n = 0; n < POLYGLOT_KINDS.size(); ++n) {
        const Bitboard kind = p.*POLYGLOT_KINDS[n];
        key ^= squares_key(2 * n, kind & p.black) ^ squares_key(2 * n + 1, kind & p.white);
    }
    return key;
}

std::uint64_t zobrist_hash(const Position& p) { return pieces_key(p) ^ state_key(p); }

std::uint64_t piece_key_change(const Position& before, const Position& after) {
    // A kind adds entries only where its squares changed or the colour of one
    // of its squares did; a move usually changes one kind or two.
    const Bitboard recoloured = (before.white ^ after.white) | (before.black ^ after.black);
    std::uint64_t key = 0;
    auto kind = [&](std::size_t n, Bitboard was, Bitboard is) {
        if (!((was ^ is) | ((was | is) & recoloured))) return;
        key ^= squares_key(2 * n, (was & before.black) ^ (is & after.black)) ^
               squares_key(2 * n + 1, (was & before.white) ^ (is & after.white));
    };
    kind(0, before.pawns, after.pawns);
    kind(1, before.knights, after.knights);
    kind(2, before.bishops, after.bishops);
    kind(3, before.rooks, after.rooks);
    kind(4, before.queens, after.queens);
    kind(5, before.kings, after.kings);
    return key;
}

const Position& Board::position_at(std::size_t i) const {
    return i < state_stack_.size() ? state_stack_[i].position : position_;
}

// Known here, or else the one before changed by what the move changed; a
// move faulted half-way is no exception.
std::uint64_t Board::next_pieces_key(std::size_t i, std::uint64_t previous) const {
    const std::optional<std::uint64_t>& known =
        i < state_stack_.size() ? state_stack_[i].pieces_key : pieces_key_;
    if (known) return *known;
    return previous ^ piece_key_change(position_at(i - 1), position_at(i));
}

// One step from a known part costs about half of computing it afresh, two
// steps about as much: farther back is not looked.
std::uint64_t Board::pieces_key_at(std::size_t i) const {
    if (i > 0) {
        const std::optional<std::uint64_t>& before = state_stack_[i - 1].pieces_key;
        if (before) return next_pieces_key(i, *before);
    }
    const std::optional<std::uint64_t>& known =
        i < state_stack_.size() ? state_stack_[i].pieces_key : pieces_key_;
    return known ? *known : vorpane::pieces_key(position_at(i));
}

std::uint64_t Board::key() const {
    return pieces_key_at(state_stack_.size()) ^ state_key(position_);
}

std::vector<std::uint64_t> Board::keys_from(std::size_t first) const {
    std::vector<std::uint64_t> keys;
    keys.reserve(state_stack_.size() - first + 1);
    std::uint64_t pieces = pieces_key_at(first);
    for (std::size_t i = first;; ++i) {
        keys.push_back(pieces ^ state_key(position_at(i)));
        if (i == state_stack_.size()) return keys;
        pieces = next_pieces_key(i + 1, pieces);
    }
}

void Board::rehash() { pieces_key_ = vorpane::pieces_key(position_); }

}  // namespace vorpane
