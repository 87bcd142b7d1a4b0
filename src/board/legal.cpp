// Legal moves and game end. A candidate is legal when, played on the board,
// it leaves the mover's king unattacked. Candidates that need the test are
// played on a copy of the position, so the board is never half-changed, also
// when a test faults. On a well-formed position checks and pins settle all
// but a few candidates without playing them: see destinations().

#include <bit>

#include "board/attacks.h"
#include "board/generate.h"
#include "board/make_move.h"
#include "board/magic.h"

namespace vorpane {
namespace {

// Played on a copy: is the mover's king unattacked afterwards? Faults as
// apply_move and the opponent's move generation would, e.g. when the move
// took its only king.
bool leaves_king_safe(const Position& p, const Move& move, bool holds_castling_right) {
    Position after = p;
    MoveFacts facts = examine(after, move);
    play(after, move, facts, king_steps_two(after, facts) && holds_castling_right);
    const bool opponent = after.turn;
    check_generation_faults(after, opponent);
    return !reaches(after, opponent, king_square(after, !opponent));
}

bool one_square(Bitboard b) { return b && !(b & (b - 1)); }

// The king's `steps` that no opposing piece attacks over `without_king`,
// the occupied squares less the king, as attackers() would tell square by
// square: first the squares the pawns, knights and king cover, all at once;
// then each slider whose line crosses a step still left takes away what it sees.
Bitboard safe_steps(const Position& p, Bitboard steps, Bitboard without_king) {
    const Bitboard opposing = p.opposing();
    Bitboard covered = pawn_captures(!p.turn, p.pawns & opposing) |
                       KING_ATTACK_MASKS[highest_square(p.kings & opposing)];
    for (Bitboard knights = p.knights & opposing; knights;)
        covered |= KNIGHT_ATTACK_MASKS[pop_msb(knights)];
    steps &= ~covered;
    for (Bitboard straight = (p.rooks | p.queens) & opposing; straight && steps;) {
        Square from = pop_msb(straight);
        if (STRAIGHT_LINES[from] & steps) steps &= ~straight_targets(from, without_king);
    }
    for (Bitboard diagonal = (p.bishops | p.queens) & opposing; diagonal && steps;) {
        Square from = pop_msb(diagonal);
        if (DIAGONAL_LINES[from] & steps) steps &= ~diagonal_targets(from, without_king);
    }
    return steps;
}

// Where each piece of the side to move may go on a well-formed position:
// the king where no opposing piece attacks once it has left its square (a
// slider's line runs on through it); any other piece, in check, onto the
// checker or between it and the king (nowhere in double check); a pinned
// piece only along the line of its pin.
// Only targets among `onto` are looked at for the king: a caller after the
// moves onto a few squares skips the attack tests of the others. Inlined
// into its two callers: the call cost a tenth of it.
[[gnu::always_inline]] inline MoveLimits destinations(const Position& p,
                                                      Bitboard onto = ~Bitboard{0}) {
    MoveLimits limits;
    const Square king = limits.king = highest_square(p.kings & p.own());  // the only one
    const Bitboard own = p.own(), opposing = p.opposing(), occupied = p.occupied();
    // The checkers as attackers() finds them. The opposing king is never
    // among them: ours would attack it too. A slider on a line of the king
    // checks with nothing between, and pins a piece alone between.
    Bitboard checkers = ((pawn_capture_squares(p.turn, king) & p.pawns) |
                         (KNIGHT_ATTACK_MASKS[king] & p.knights)) & opposing;
    Bitboard snipers = (STRAIGHT_LINES[king] & (p.rooks | p.queens) & opposing) |
                       (DIAGONAL_LINES[king] & (p.bishops | p.queens) & opposing);
    while (snipers) {
        const Square sniper = pop_msb(snipers);
        const Bitboard between = BETWEEN[king][sniper] & occupied;
        checkers |= BOARD_SQUARES[sniper] & -Bitboard{!between};
        if (one_square(between)) limits.pinned |= between & own;
    }
    limits.evasions = ~Bitboard{0};
    if (checkers)
        limits.evasions =
            one_square(checkers) ? BETWEEN[king][highest_square(checkers)] | checkers : 0;

    const Bitboard steps = KING_ATTACK_MASKS[king] & ~own & onto;
    if (steps) limits.king_targets = safe_steps(p, steps, occupied ^ BOARD_SQUARES[king]);
    return limits;
}

// The counting helpers are always inlined, so each build of
// limited_move_count below counts with its own instructions.

// Moves of a pawn reaching its last rank count four times, once per promotion.
[[gnu::always_inline]] inline int pawn_move_count(Bitboard targets, Bitboard last_rank) {
    return std::popcount(targets) + 3 * std::popcount(targets & last_rank);
}

// The pushes and ordinary captures of `pawns`, each kept only where `allowed` lets it go.
[[gnu::always_inline]] inline int pawn_count(const Position& p, Bitboard pawns,
                                             Bitboard allowed) {
    const bool white = p.turn;
    const Bitboard empty = ~p.occupied(), last_rank = white ? RANK_8 : RANK_1;
    const Bitboard singles = pawn_pushes(white, pawns) & empty;
    const Bitboard doubles = pawn_pushes(white, singles) & empty & (white ? RANK_4 : RANK_5);
    const Bitboard captures = pawn_captures(white, pawns) & p.opposing();
    // A square two pawns capture on counts for each of them.
    const Bitboard both = white ? ((pawns << 7) & NOT_FILE_H) & ((pawns << 9) & NOT_FILE_A)
                                : ((pawns >> 7) & NOT_FILE_A) & ((pawns >> 9) & NOT_FILE_H);
    return pawn_move_count(singles & allowed, last_rank) + std::popcount(doubles & allowed) +
           pawn_move_count(captures & allowed, last_rank) +
           pawn_move_count(both & p.opposing() & allowed, last_rank);
}

// The pawn moves of the side to move onto the en-passant square that pass
// the full test. The list plays every pawn move onto that square as an
// en-passant capture and tests it, a push or an ordinary capture as much as
// a diagonal step onto the empty square. Where only those steps reach it,
// as after any double push in a game, their origins are tested alone;
// otherwise every pawn move onto it is generated, whatever the limits say,
// as the list generates them, and tested.
std::size_t legal_en_passant_count(const Position& p, const MoveLimits& limits) {
    if (!p.en_passant) return 0;
    const Square target = *p.en_passant;
    const bool holds_castling_right = check_castling_rights(p);
    const Bitboard own_pawns = p.pawns & p.own();
    auto safe = [&](const Move& move) { return leaves_king_safe(p, move, holds_castling_right); };
    std::size_t count = 0;
    if (!pawn_count(p, own_pawns, BOARD_SQUARES[target])) {
        Bitboard origins = own_pawns & pawn_captures(!p.turn, BOARD_SQUARES[target]) &
                           (p.turn ? RANK_5 : RANK_4);
        while (origins) count += safe(Move{pop_msb(origins), target, std::nullopt});
        return count;
    }
    MoveLimits onto = limits;
    onto.king_targets &= BOARD_SQUARES[target];
    onto.evasions &= BOARD_SQUARES[target];
    onto.pawn_tested_apart = BOARD_SQUARES[target];
    MoveList moves;
    generate_moves_onto(p, moves, onto, target);
    for (const Move& move : moves)
        if ((BOARD_SQUARES[move.from_square] & p.pawns) && move.to_square == target)
            count += safe(move);
    return count;
}

// The length of the legal list of a well-formed position, castling moves
// and the pawn moves onto `pawn_skip` (the en-passant square) apart,
// counted from the same limits without listing a move. Built twice,
// for processors with and without the popcnt instruction (the oldest x86-64
// lacks it); the loader picks one once, by what the processor reports.
[[gnu::target_clones("popcnt", "default")]]
std::size_t limited_move_count(const Position& p, const MoveLimits& limits, Bitboard pawn_skip) {
    const Bitboard own = p.own(), occupied = p.occupied();
    const Bitboard free = own & ~limits.pinned;
    std::size_t count = std::popcount(limits.king_targets);
    if (!limits.evasions) return count;  // double check: the king alone moves

    count += pawn_count(p, p.pawns & free, limits.evasions & ~pawn_skip);
    for (Bitboard pinned = p.pawns & limits.pinned; pinned;) {
        Square from = pop_msb(pinned);
        count += pawn_count(p, BOARD_SQUARES[from], limits[from] & ~pawn_skip);
    }

    // A pinned knight never stays on its line.
    for (Bitboard knights = p.knights & free; knights;)
        count += std::popcount(KNIGHT_ATTACK_MASKS[pop_msb(knights)] & ~own & limits.evasions);
    for (Bitboard diagonal = (p.bishops | p.queens) & own; diagonal;) {
        Square from = pop_msb(diagonal);
        count += std::popcount(diagonal_targets(from, occupied) & ~own & limits[from]);
    }
    for (Bitboard straight = (p.rooks | p.queens) & own; straight;) {
        Square from = pop_msb(straight);
        count += std::popcount(straight_targets(from, occupied) & ~own & limits[from]);
    }
    return count;
}

}  // namespace

// A well-formed position: every occupied square in exactly one kind and one
// colour, one king a side, no pawn on a first or last rank, an en-passant
// square on the board, and the opponent's king out of reach. There no test
// of a candidate can fault, and the attack test on a square the mover holds
// comes down to the ordinary attackers.
bool well_formed(const Position& p) {
    Bitboard all = 0, overlap = 0;
    for (Bitboard kind : {p.pawns, p.rooks, p.knights, p.bishops, p.queens, p.kings}) {
        overlap |= all & kind;
        all |= kind;
    }
    return !overlap && all == p.occupied() && !(p.white & p.black) &&
           one_square(p.kings & p.white) && one_square(p.kings & p.black) &&
           !(p.pawns & (RANK_1 | RANK_8)) && (!p.en_passant || *p.en_passant < 64) &&
           !attackers(p, p.turn, king_square(p, !p.turn), p.occupied());
}

// Castling moves first, then the pseudo-legal moves that pass. On a
// well-formed position only moves to allowed targets are generated at all,
// except that a pawn move onto the en-passant square is played as a capture
// of the pawn behind it, which can open a line no pin shows or take a
// checker no evasion shows: those are all generated and then tested.
MoveList legal_moves(const Position& p) { return legal_moves_onto(p, ~Bitboard{0}); }

namespace {

// The moves of a well-formed position besides castling, those ending outside
// `onto` left out, appended to `moves` in the order of the legal list.
void append_limited_moves(const Position& p, MoveList& moves, Bitboard onto) {
    const std::size_t first = moves.size();
    MoveLimits limits = destinations(p, onto);
    limits.king_targets &= onto;
    limits.evasions &= onto;
    if (p.en_passant) limits.pawn_tested_apart = BOARD_SQUARES[*p.en_passant] & onto;
    if (one_square(onto))
        generate_moves_onto(p, moves, limits, highest_square(onto));
    else
        generate_moves(p, moves, limits);
    if (!p.en_passant) return;
    const Square target = *p.en_passant;
    const bool holds_castling_right = check_castling_rights(p);
    moves.filter_from(first, [&](const Move& move) {
        bool pawn = BOARD_SQUARES[move.from_square] & p.pawns;
        return !(pawn && move.to_square == target) ||
               ((onto & square_bb(target)) && leaves_king_safe(p, move, holds_castling_right));
    });
}

// Castling on a well-formed position: none at all without a letter.
MoveList castling_moves_when_held(const Position& p) {
    return p.castling_rights.text().empty() ? MoveList() : castling_moves_well_formed(p);
}

}  // namespace

// As legal_moves(), with every target outside `onto` left out before any
// test: castling only when a castling target is among them. Faults as the
// narrower generation and tests do.
MoveList legal_moves_onto(const Position& p, Bitboard onto) {
    constexpr Bitboard CASTLING_TARGETS =
        square_bb(C1) | square_bb(G1) | square_bb(C8) | square_bb(G8);
    const bool every_target = onto == ~Bitboard{0};
    const bool formed = well_formed(p);
    MoveList moves = !every_target && !(onto & CASTLING_TARGETS) ? MoveList()
                     : formed ? castling_moves_when_held(p)
                              : castling_moves(p);
    auto ends_within = [&](const Move& move) { return bool(onto & square_bb(move.to_square)); };
    if (!every_target) moves.filter_from(0, ends_within);
    if (formed) {
        append_limited_moves(p, moves, onto);
        return moves;
    }
    const std::size_t first = moves.size();
    const bool holds_castling_right = check_castling_rights(p);
    generate_pseudo_legal_moves(p, moves);
    moves.filter_from(first, [&](const Move& move) {
        return ends_within(move) && leaves_king_safe(p, move, holds_castling_right);
    });
    return moves;
}

MoveList legal_moves_well_formed(const Position& p) {
    MoveList moves = castling_moves_when_held(p);
    append_limited_moves(p, moves, ~Bitboard{0});
    return moves;
}

std::size_t count_legal_moves(const Position& p) {
    return well_formed(p) ? count_legal_moves_well_formed(p) : legal_moves(p).size();
}

std::size_t count_legal_moves_well_formed(const Position& p) {
    const MoveLimits limits = destinations(p);
    // Without a branch: whether a position has an en-passant square is hard to foresee.
    const Bitboard pawn_skip =
        BOARD_SQUARES[p.en_passant.value_or(0)] & -Bitboard{p.en_passant.has_value()};
    return castling_moves_when_held(p).size() + limited_move_count(p, limits, pawn_skip) +
           legal_en_passant_count(p, limits);
}

bool is_legal(const Position& p, const Move& move) {
    if (move.to_square >= 64) return false;
    for (const Move& m : legal_moves_onto(p, square_bb(move.to_square)))
        if (m == move) return true;
    return false;
}

bool is_checkmate(const Position& p) { return is_check(p) && legal_moves(p).empty(); }

bool is_stalemate(const Position& p) { return !is_check(p) && legal_moves(p).empty(); }

}  // namespace vorpane
