// Making a move and taking it back. apply_move does not test legality: moves
// are expected from the move lists, and anything else is played as given.

#include "board/make_move.h"

#include <new>
#include <type_traits>

#include "board/fault.h"
#include "board/generate.h"
#include "board/zobrist.h"

namespace vorpane {
namespace {

KindField promotion_kind(char32_t letter) {
    switch (letter) {
        case 'b': return &Position::bishops;
        case 'n': return &Position::knights;
        case 'q': return &Position::queens;
        case 'r': return &Position::rooks;
        default: return nullptr;
    }
}

// Room for one more entry, grown as push_back grows it; throws before
// anything changed when there is no memory for it.
template <class T>
void make_room(std::vector<T>& list) {
    if (list.size() == list.capacity()) list.reserve(list.empty() ? 16 : 2 * list.size());
}
static_assert(std::is_nothrow_move_constructible_v<BoardState>,
              "a snapshot moves into a list with room without throwing");

// Entry s is the standard letter's bit of the right tied to a rook's home
// corner s, 0 for any other square.
constexpr auto CORNER_RIGHTS = [] {
    std::array<std::uint8_t, 64> t{};
    t[A1] = CastlingRights::standard_bit('Q');
    t[H1] = CastlingRights::standard_bit('K');
    t[A8] = CastlingRights::standard_bit('q');
    t[H8] = CastlingRights::standard_bit('k');
    return t;
}();

// A king move gives up both rights of its side; a rook leaving its home
// corner, or any piece landing on a corner, gives up that corner's right.
[[gnu::always_inline]] inline void withdraw_castling_rights(Position& p, const Move& move,
                                                            Bitboard from, bool king_moved) {
    const unsigned side = CastlingRights::side_letters(p.turn);
    unsigned lost = CORNER_RIGHTS[move.to_square];
    if (king_moved) {
        lost |= side;
    } else if (from & p.rooks & p.own()) {
        lost |= CORNER_RIGHTS[move.from_square] & side;
    }
    if (lost) p.castling_rights.erase_standard(lost);
}

// examine() and play() are built inline here, so that play_move runs as one
// function with the facts in registers; the named ones wrap them.
[[gnu::always_inline]] inline MoveFacts examine_inline(const Position& p, const Move& move) {
    MoveFacts facts;
    facts.from = square_mask(move.from_square);
    facts.to = square_mask(move.to_square);
    facts.moving = kind_at(p, facts.from);
    if (!facts.moving) fault("Could not find the piece to move for " + move.uci());
    facts.captured = kind_at(p, facts.to);
    facts.distance = KING_DISTANCES[move.from_square][move.to_square];
    return facts;
}

[[gnu::always_inline]] inline void play_inline(Position& p, const Move& move,
                                               const MoveFacts& facts, bool castling) {
    const bool white = p.turn;
    Bitboard& own = white ? p.white : p.black;
    Bitboard& opposing = white ? p.black : p.white;
    const bool pawn_moves = facts.moving == &Position::pawns;

    if (resets_half_move_clock(p, facts.from, facts.to)) {
        p.half_move_clock = 0;
    } else {
        p.half_move_clock += 1;
    }
    if (!white) p.full_move_number += 1;

    // Decided before the double push below overwrites the square.
    const bool en_passant_capture =
        pawn_moves && p.en_passant && move.to_square == *p.en_passant;
    if (pawn_moves && facts.distance == 2) {
        p.en_passant = static_cast<std::uint8_t>(white ? move.to_square - 8 : move.to_square + 8);
    } else {
        p.en_passant.reset();
    }

    const Bitboard path = facts.from | facts.to;
    p.*facts.moving ^= path;
    own ^= path;

    if (!move.promotion) {
        if (castling) {
            // The king's two-square step says which rook: h-side beyond the
            // target, a-side two squares past it.
            bool king_side = move.to_square > move.from_square;
            Bitboard rook_from = square_mask(king_side ? move.to_square + 1 : move.to_square - 2);
            Bitboard rook_to = square_mask(king_side ? move.to_square - 1 : move.to_square + 1);
            p.rooks ^= rook_from | rook_to;
            own ^= rook_from | rook_to;
        } else if (en_passant_capture) {
            Bitboard taken = square_mask(white ? move.to_square - 8 : move.to_square + 8);
            p.pawns ^= taken;
            opposing ^= taken;
        }
        if (facts.captured) {
            // With the XOR above, a piece taking one of its own kind keeps the square.
            p.*facts.captured ^= facts.to;
            opposing ^= facts.to;
        }
    } else {
        p.pawns ^= facts.to;  // the pawn just placed leaves the board
        KindField promoted = promotion_kind(*move.promotion);
        if (!promoted) fault("Panic in the disco!!! (promotion issue) for " + move.uci());
        p.*promoted |= facts.to;
        if (facts.captured) {
            if (facts.captured != promoted) p.*facts.captured ^= facts.to;
            opposing ^= facts.to;
        }
    }
    p.turn = !white;
}

// play_examined() with play() built in, for play_move to build in too.
[[gnu::always_inline]] inline void play_examined_inline(Position& p, const Move& move,
                                                        const MoveFacts& facts) {
    const bool king_moved = facts.from & p.kings & p.own();
    const bool castling = king_steps_two(p, facts) && check_castling_rights(p);
    withdraw_castling_rights(p, move, facts.from, king_moved);
    play_inline(p, move, facts, castling);
}

}  // namespace

MoveFacts examine(const Position& p, const Move& move) { return examine_inline(p, move); }

void play(Position& p, const Move& move, const MoveFacts& facts, bool castling) {
    play_inline(p, move, facts, castling);
}

void play_move(Position& p, const Move& move) {
    play_examined_inline(p, move, examine_inline(p, move));
}

void play_examined(Position& p, const Move& move, const MoveFacts& facts) {
    play_examined_inline(p, move, facts);
}

void Board::apply_move(const Move& move) {
    // History first: whatever faults below, pop() brings the position back.
    // Recording it is all or nothing: both lists get room first, then the
    // snapshot is copied in place (a copy that throws leaves its list as it
    // was) and the move, which cannot throw, goes in, so running out of
    // memory here leaves the board and its history as they were.
    make_room(move_stack_);
    make_room(state_stack_);
    state_stack_.emplace_back(position_, pieces_key_);
    move_stack_.push_back(move);
    pieces_key_.reset();
    play_move(position_, move);
}

bool Board::reset_half_move_clock(Bitboard from_mask, Bitboard to_mask) const {
    return resets_half_move_clock(position_, from_mask, to_mask);
}

void Board::restore(const BoardState& state) {
    position_ = state.position;
    rehash();
}

Move Board::pop() {
    if (move_stack_.empty()) missing_value_fault();
    Move move = move_stack_.back();
    move_stack_.pop_back();
    if (state_stack_.empty()) missing_value_fault();
    // As restore() does, but moved: the snapshot goes next. Built anew in
    // place, which copies the position in wide blocks, where assigning it
    // copies field by field.
    BoardState& last = state_stack_.back();
    position_.~Position();
    new (&position_) Position(std::move(last.position));
    pieces_key_ = last.pieces_key;
    state_stack_.pop_back();
    return move;
}

}  // namespace vorpane
