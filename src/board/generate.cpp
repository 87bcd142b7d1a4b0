// Pseudo-legal moves: every move that follows its piece's movement rule,
// without asking whether it leaves the own king attacked.

#include "board/generate.h"

#include "board/magic.h"

namespace vorpane {
namespace {

constexpr std::array<char32_t, 4> PROMOTIONS = {'q', 'r', 'n', 'b'};

// A pawn reaching its last rank becomes a queen, rook, knight or bishop.
void push_pawn_move(MoveList& out, Square from, Square to, bool white) {
    if (SQUARE_RANK_INDICES[to] == (white ? 8 : 1)) {
        for (char32_t letter : PROMOTIONS) out.push_back(from, to, letter);
    } else {
        out.push_back(from, to);
    }
}

// Each capture origin is computed and looked up before the file test, so a
// pawn on its own first rank faults when its origin falls off the board.
template <class Allowed>
void push_capture_from(MoveList& out, Bitboard pawns, Square origin, Square to, bool file_ok,
                       bool white, const Allowed& allowed) {
    Bitboard origin_mask = square_mask(origin);
    if (file_ok && (pawns & origin_mask) && allows(allowed, origin, to))
        push_pawn_move(out, origin, to, white);
}

void push_targets(MoveList& out, Square from, Bitboard targets) {
    while (targets) out.push_back(from, pop_msb(targets));
}

// A slider's targets come from one lookup and are listed direction by
// direction, each ray nearest square first; a capture ends its ray.
template <class Allowed, class Lookup, std::size_t N>
void slider_moves(const Position& p, Bitboard pieces, Lookup lookup,
                  const std::array<int, N>& dirs, MoveList& out, const Allowed& allowed) {
    const Bitboard own = p.own(), occupied = p.occupied();
    for (Bitboard from_set = pieces & own; from_set;) {
        Square from = pop_msb(from_set);
        const Bitboard targets = lookup(from, occupied) & ~own & allowed[from];
        if (!targets) continue;
        for (int d : dirs) {
            Bitboard line = targets & RAYS[d][from];
            if (ascending(d)) {
                for (; line; line &= line - 1) out.push_back(from, std::countr_zero(line));
            } else {
                push_targets(out, from, line);
            }
        }
    }
}

// The moves of the mover's pawns among `pawns` (all of them by default).
template <class Allowed>
void pawn_moves(const Position& p, MoveList& out, const Allowed& allowed,
                Bitboard among = ~Bitboard{0}) {
    const bool white = p.turn;
    const Bitboard pawns = p.pawns & p.own() & among;
    const Bitboard empty = ~p.occupied();
    const Bitboard opposing = p.opposing();

    // Origins sit behind the target: 8 squares for a push, 7 or 9 for a capture.
    const int forward = white ? 8 : -8;
    Bitboard singles = pawn_pushes(white, pawns) & empty;
    Bitboard doubles = pawn_pushes(white, singles) & empty & (white ? RANK_4 : RANK_5);
    Bitboard captures = pawn_captures(white, pawns) & opposing;

    while (singles) {
        Square to = pop_msb(singles);
        if (allows(allowed, to - forward, to)) push_pawn_move(out, to - forward, to, white);
    }
    while (doubles) {
        Square to = pop_msb(doubles);
        if (allows(allowed, to - 2 * forward, to)) out.push_back(to - 2 * forward, to);
    }
    // Two capturers of one target: the lower file first for white, the
    // higher file first for black.
    while (captures) {
        Square to = pop_msb(captures);
        Bitboard to_mask = BOARD_SQUARES[to];
        if (white) {
            push_capture_from(out, pawns, to - 9, to, to_mask & NOT_FILE_A, true, allowed);
            push_capture_from(out, pawns, to - 7, to, to_mask & NOT_FILE_H, true, allowed);
        } else {
            push_capture_from(out, pawns, to + 9, to, to_mask & NOT_FILE_H, false, allowed);
            push_capture_from(out, pawns, to + 7, to, to_mask & NOT_FILE_A, false, allowed);
        }
    }
    if (p.en_passant) {
        Square target = *p.en_passant;
        // The capturers stand where an opposing pawn on the target would capture.
        Bitboard origins =
            pawns & pawn_captures(!white, square_mask(target)) & (white ? RANK_5 : RANK_4);
        // Never narrowed: the legal list tests each of these on its own.
        while (origins) out.push_back(pop_msb(origins), target);
    }
}

template <class Allowed>
void knight_moves(const Position& p, MoveList& out, const Allowed& allowed) {
    const Bitboard own = p.own();
    for (Bitboard knights = p.knights & own; knights;) {
        Square from = pop_msb(knights);
        push_targets(out, from, KNIGHT_ATTACK_MASKS[from] & ~own & allowed[from]);
    }
}

// Only the king on the highest square moves. With no king, the square
// computed is -1, which as an unsigned 32-bit index lies past the table.
template <class Allowed>
void king_moves(const Position& p, MoveList& out, const Allowed& allowed) {
    const Bitboard own = p.own();
    Bitboard kings = p.kings & own;
    if (!kings) missing_king_fault();
    Square from = highest_square(kings);
    push_targets(out, from, KING_ATTACK_MASKS[from] & ~own & allowed[from]);
}

template <class Allowed>
void bishop_moves(const Position& p, MoveList& out, const Allowed& allowed) {
    slider_moves(p, p.bishops, diagonal_targets, DIAGONAL_DIRS, out, allowed);
}

template <class Allowed>
void rook_moves(const Position& p, MoveList& out, const Allowed& allowed) {
    slider_moves(p, p.rooks, straight_targets, STRAIGHT_DIRS, out, allowed);
}

// The queen walks its own eight directions; diagonal and straight lines interleave.
template <class Allowed>
void queen_moves(const Position& p, MoveList& out, const Allowed& allowed) {
    auto both = [](Square from, Bitboard occupied) {
        return diagonal_targets(from, occupied) | straight_targets(from, occupied);
    };
    slider_moves(p, p.queens, both, QUEEN_DIRS, out, allowed);
}

}  // namespace

void generate_pawn_moves(const Position& p, MoveList& out) { pawn_moves(p, out, AllTargets{}); }
void generate_knight_moves(const Position& p, MoveList& out) { knight_moves(p, out, AllTargets{}); }
void generate_king_moves(const Position& p, MoveList& out) { king_moves(p, out, AllTargets{}); }
void generate_bishop_moves(const Position& p, MoveList& out) { bishop_moves(p, out, AllTargets{}); }
void generate_rook_moves(const Position& p, MoveList& out) { rook_moves(p, out, AllTargets{}); }
void generate_queen_moves(const Position& p, MoveList& out) { queen_moves(p, out, AllTargets{}); }

template <class Allowed>
void generate_moves(const Position& p, MoveList& out, const Allowed& allowed) {
    pawn_moves(p, out, allowed);
    knight_moves(p, out, allowed);
    king_moves(p, out, allowed);
    bishop_moves(p, out, allowed);
    rook_moves(p, out, allowed);
    queen_moves(p, out, allowed);
}
template void generate_moves(const Position&, MoveList&, const AllTargets&);
template void generate_moves(const Position&, MoveList&, const MoveLimits&);

// A kind none of whose pieces reaches `to` would list nothing onto it, so
// its generator is skipped, and only the pawns that reach it are walked.
// An en-passant capture elsewhere is left out, as the caller would drop it.
void generate_moves_onto(const Position& p, MoveList& out, const MoveLimits& limits, Square to) {
    const Bitboard own = p.own(), occupied = p.occupied();
    const Bitboard diagonal = diagonal_targets(to, occupied) & own;
    const Bitboard straight = straight_targets(to, occupied) & own;
    // The squares a pawn steps, steps twice or captures from to reach `to`.
    const Bitboard target = BOARD_SQUARES[to], behind = pawn_pushes(!p.turn, target);
    const Bitboard pawns = (behind | pawn_pushes(!p.turn, behind) | pawn_captures(!p.turn, target)) &
                           p.pawns & own;
    if (pawns) pawn_moves(p, out, limits, pawns);
    if (KNIGHT_ATTACK_MASKS[to] & p.knights & own) knight_moves(p, out, limits);
    if (KING_ATTACK_MASKS[to] & p.kings & own) king_moves(p, out, limits);
    if (diagonal & p.bishops) bishop_moves(p, out, limits);
    if (straight & p.rooks) rook_moves(p, out, limits);
    if ((diagonal | straight) & p.queens) queen_moves(p, out, limits);
}

// The board's own generators: each a fresh list.
#define VORPANE_BOARD_GENERATOR(name)          \
    MoveList Board::name() const {             \
        MoveList moves;                        \
        generate_##name(position_, moves);         \
        return moves;                          \
    }
VORPANE_BOARD_GENERATOR(pawn_moves)
VORPANE_BOARD_GENERATOR(knight_moves)
VORPANE_BOARD_GENERATOR(king_moves)
VORPANE_BOARD_GENERATOR(bishop_moves)
VORPANE_BOARD_GENERATOR(rook_moves)
VORPANE_BOARD_GENERATOR(queen_moves)
VORPANE_BOARD_GENERATOR(pseudo_legal_moves)
#undef VORPANE_BOARD_GENERATOR

}  // namespace vorpane
