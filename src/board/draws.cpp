// Draw rules and the outcome of a game. Every rule reads the board only:
// candidate moves are played on copies of the position.

#include "board/draws.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "board/make_move.h"
#include "board/zobrist.h"

namespace vorpane {
namespace {

// Square n is dark when its file and rank are both even or both odd: a1 is dark.
constexpr Bitboard DARK_SQUARES = [] {
    Bitboard b = 0;
    for (int n = 0; n < 64; ++n)
        if ((n / 8 + n % 8) % 2 == 0) b |= BOARD_SQUARES[n];
    return b;
}();

// Whether `side` cannot mate whatever the other side does. Pawns, rooks and
// queens always can. Knights can unless a single one is all the side has
// beside its king and the other side has nothing but a king and queens to
// block its own king with. Bishops can unless every bishop on the board
// stands on one colour of squares and there are no pawns or knights.
bool cannot_mate(const Position& p, bool side) {
    const Bitboard own = side ? p.white : p.black;
    const Bitboard other = side ? p.black : p.white;
    if (own & (p.pawns | p.rooks | p.queens)) return false;
    if (own & p.knights) return std::popcount(own) <= 2 && !(other & ~p.kings & ~p.queens);
    if (own & p.bishops) {
        const bool one_colour = !(p.bishops & DARK_SQUARES) || !(p.bishops & ~DARK_SQUARES);
        return one_colour && !p.pawns && !p.knights;
    }
    return true;
}

bool has_legal_move(const Position& p) { return !legal_moves(p).empty(); }

// Whether one of the legal moves takes en passant.
bool has_legal_en_passant(const Position& p) {
    for (const Move& move : legal_moves(p))
        if (move.to_square == *p.en_passant && (BOARD_SQUARES[move.from_square] & p.pawns) &&
            SQUARE_FILE_INDICES[move.from_square] != SQUARE_FILE_INDICES[move.to_square])
            return true;
    return false;
}

// The key repetitions compare: the Polyglot key `key` of `p`, without the
// en-passant file when no en-passant capture is legal. Only a position just
// after a double push can have a file to drop, so the legality test is rare.
std::uint64_t repetition_key(const Position& p, std::uint64_t key) {
    if (en_passant_beside(p) && !has_legal_en_passant(p)) key ^= en_passant_key(*p.en_passant);
    return key;
}

// A position a repetition can count, with its repetition key and its
// Polyglot key.
struct Seen {
    std::uint64_t key;
    std::uint64_t zobrist;
    const Position* position;
};

// The positions since the last pawn move or capture that the history holds,
// oldest first, then the current position last.
std::vector<Seen> recent_positions(const Board& board) {
    const std::vector<BoardState>& states = board.state_stack();
    const std::size_t window =
        std::min<std::uint64_t>(board.position().half_move_clock, states.size());
    const std::size_t first = states.size() - window;
    const std::vector<std::uint64_t> keys = board.keys_from(first);
    std::vector<Seen> seen;
    seen.reserve(keys.size());
    for (std::size_t i = first; i <= states.size(); ++i) {
        const Position& p = i < states.size() ? states[i].position : board.position();
        seen.push_back({repetition_key(p, keys[i - first]), keys[i - first], &p});
    }
    return seen;
}

// How often the current position (the last one) occurs among `seen`.
std::size_t occurrences(const std::vector<Seen>& seen) {
    return std::count_if(seen.begin(), seen.end(),
                         [&](const Seen& s) { return s.key == seen.back().key; });
}

// The fifty-move claim, given the legal moves: the clock has reached 100,
// or a move reaches it without mating.
bool fifty_moves_claimable(const Position& p, const MoveList& moves) {
    if (moves.empty() || p.half_move_clock < 99) return false;
    if (p.half_move_clock >= 100) return true;
    for (const Move& move : moves) {
        Position after = p;
        play_move(after, move);
        if (after.half_move_clock >= 100 && !is_checkmate(after)) return true;
    }
    return false;
}

// The threefold claim, given the legal moves and the recent positions.
bool threefold_claimable(const Board& board, const MoveList& moves,
                         const std::vector<Seen>& seen) {
    if (occurrences(seen) >= 3) return true;
    // A move brings about a third occurrence only of a position seen twice:
    // with none, no move needs trying.
    std::vector<Seen> sorted = seen;
    std::sort(sorted.begin(), sorted.end(),
              [](const Seen& a, const Seen& b) { return a.key < b.key; });
    std::vector<Seen> twice;
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].key == sorted[i - 1].key &&
            (twice.empty() || twice.back().key != sorted[i].key))
            twice.push_back(sorted[i]);
    if (twice.empty()) return false;

    const Position& p = board.position();
    const std::uint64_t pieces = seen.back().zobrist ^ state_key(p);
    for (const Move& move : moves) {
        const Bitboard from = square_bb(move.from_square), to = square_bb(move.to_square);
        // A pawn move or a capture makes a position unlike every one since
        // the last of them. Any other move but castling leaves the occupied
        // squares changed on its two squares only: unless that gives the
        // occupied squares of a position seen twice, no need to play it.
        if (resets_half_move_clock(p, from, to)) continue;
        const bool castles = (from & p.kings & p.own()) &&
                             king_distance(move.from_square, move.to_square) == 2;
        const Bitboard occupied = p.occupied() ^ from ^ to;
        if (!castles && std::none_of(twice.begin(), twice.end(), [&](const Seen& s) {
                return s.position->occupied() == occupied;
            }))
            continue;
        Position after = p;
        play_move(after, move);
        const std::uint64_t key =
            repetition_key(after, pieces ^ piece_key_change(p, after) ^ state_key(after));
        if (std::any_of(twice.begin(), twice.end(), [&](const Seen& s) { return s.key == key; }))
            return true;
    }
    return false;
}

bool clock_reached(const Position& p, std::uint64_t plies) {
    return p.half_move_clock >= plies && has_legal_move(p);
}

}  // namespace

bool is_insufficient_material(const Board& board) {
    const Position& p = board.position();
    return cannot_mate(p, true) && cannot_mate(p, false);
}

bool is_fifty_moves(const Board& board) { return clock_reached(board.position(), 100); }

bool is_seventyfive_moves(const Board& board) { return clock_reached(board.position(), 150); }

bool is_repetition(const Board& board, std::optional<std::uint32_t> count) {
    const std::uint32_t wanted = count.value_or(3);
    return wanted <= 1 || occurrences(recent_positions(board)) >= wanted;
}

bool is_fivefold_repetition(const Board& board) { return is_repetition(board, 5); }

bool can_claim_fifty_moves(const Board& board) {
    const Position& p = board.position();
    return p.half_move_clock >= 99 && fifty_moves_claimable(p, legal_moves(p));
}

bool can_claim_threefold_repetition(const Board& board) {
    return threefold_claimable(board, legal_moves(board.position()), recent_positions(board));
}

bool can_claim_draw(const Board& board) {
    return can_claim_fifty_moves(board) || can_claim_threefold_repetition(board);
}

std::optional<Outcome> outcome(const Board& board, std::optional<bool> claim_draw) {
    const Position& p = board.position();
    // One list of legal moves and one window of positions serve every rule;
    // check first, as is_checkmate() tests it.
    const bool check = is_check(p);
    const MoveList moves = legal_moves(p);
    if (check && moves.empty()) return Outcome{"checkmate", !p.turn};
    if (is_insufficient_material(board)) return Outcome{"insufficient_material", std::nullopt};
    if (moves.empty()) return Outcome{"stalemate", std::nullopt};
    if (p.half_move_clock >= 150) return Outcome{"seventyfive_moves", std::nullopt};
    const std::vector<Seen> seen = recent_positions(board);
    if (occurrences(seen) >= 5) return Outcome{"fivefold_repetition", std::nullopt};
    if (claim_draw.value_or(false)) {
        if (fifty_moves_claimable(p, moves)) return Outcome{"fifty_moves", std::nullopt};
        if (threefold_claimable(board, moves, seen))
            return Outcome{"threefold_repetition", std::nullopt};
    }
    return std::nullopt;
}

std::string result(const Board& board, std::optional<bool> claim_draw) {
    std::optional<Outcome> end = outcome(board, claim_draw);
    if (!end) return "*";
    if (!end->winner) return "1/2-1/2";
    return *end->winner ? "1-0" : "0-1";
}

}  // namespace vorpane
