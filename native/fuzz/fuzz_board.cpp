// Fuzz target for the chess core. The bytes become a position text (most of
// them malformed) and a script of operations on the board read from it:
// moves from every list played and taken back, raw moves with any squares
// and promotion letters, bitboards set with any letters and masks, the side
// to move flipped, pop on an empty history, every generator and query.
//
// A Fault is the core's answer to bad data and is fine. Anything else is a
// finding: a sanitizer report, another exception, a crash, or a broken rule
// that must hold whatever the bitboards say:
//   - a query leaves the board exactly as it was, also when it faults;
//   - a move played and taken back leaves nothing behind, also when playing
//     it faulted halfway;
//   - the attack test, check, the legal-move filter and perft's counted last
//     ply give the answers and faults of their plain definitions (generate
//     everything, play and look), the slider tables those of the rays, and
//     castling from the rights' mask that of their letters;
//   - after every operation the board's Polyglot key is the key of its
//     position computed afresh.
//
// Input layout: a first byte of 1 asks for a text assembled field by field
// from fragments the reader treats specially; any other input starts with
// the text itself, byte for byte up to a line feed. The rest is the script.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/draws.h"
#include "board/fault.h"
#include "board/generate.h"
#include "board/magic.h"
#include "board/make_move.h"
#include "board/zobrist.h"
#include "same_position.h"
#include "standard_positions.h"

namespace {

using namespace vorpane;

// ---------------------------------------------------------------------------
// Reading the bytes: past the end every read is zero, so any input is a
// complete script.

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }
    std::uint8_t peek() const { return at_ < size_ ? data_[at_] : 0; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{byte()} << (8 * i);
        return v;
    }
    std::uint64_t u64() { return std::uint64_t{u32()} | std::uint64_t{u32()} << 32; }

    // The bytes up to the next line feed (consumed) or the end.
    std::string line() {
        std::string text;
        while (at_ < size_ && data_[at_] != '\n') text += static_cast<char>(data_[at_++]);
        if (at_ < size_) ++at_;
        return text;
    }

    template <std::size_t N>
    const char* pick(const char* const (&table)[N]) { return table[byte() % N]; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Squares as Python can pass them: mostly on the board, then just past it,
// then any 32-bit value.
Square square(Bytes& in) {
    std::uint8_t b = in.byte();
    if (b < 0xC0) return b % 64;
    if (b < 0xF0) return 64 + in.byte();
    return in.u32();
}

// Code points for letters: any ASCII byte, the piece letters most often,
// and a few that test case and width handling (U+01C4 is upper case, U+01C5
// title case, U+D800 a lone surrogate, the last two past Unicode).
char32_t letter(Bytes& in) {
    static constexpr char32_t SPECIAL[] = {0xE9,   0xC9,   0x1C4,    0x1C5,      0x1C6,
                                           0x130,  0xD800, 0x10FFFF, 0x110000,   0xFFFFFFFF};
    std::uint8_t b = in.byte();
    if (b < 0x80) return b;
    if (b < 0xF0) return std::string_view("PRNBQKprnbqkWwAa")[b % 16];
    return SPECIAL[b % std::size(SPECIAL)];
}

std::optional<char32_t> promotion(Bytes& in) {
    if (in.peek() < 0x40) {
        in.byte();
        return std::nullopt;
    }
    return letter(in);
}

// Bitboards: any 64 bits, single squares, whole ranks and files, all or none.
Bitboard mask(Bytes& in) {
    switch (in.byte() % 6) {
        case 0: return in.u64();
        case 1: return Bitboard{1} << (in.byte() % 64);
        case 2: return Bitboard{0xFF} << (8 * (in.byte() % 8));
        case 3: return Bitboard{0x0101010101010101} << (in.byte() % 8);
        case 4: return ~Bitboard{0};
        default: return Bitboard{in.byte()} << (in.byte() % 64);
    }
}

// ---------------------------------------------------------------------------
// Position texts assembled from fragments: every field in its normal shape,
// a near miss, or something else entirely; sometimes too few or too many
// fields, sometimes two blanks in a row.

constexpr const char* PLACEMENT[] = {
    "p", "n", "b", "r", "q", "k", "P", "N", "B", "R", "Q", "K", "1", "2", "3", "4",
    "5", "6", "7", "8", "0", "9", "/", "/", "/", "8/", " ", "x", "\xc3\xa9", "\xff",
    "\xe2\x82", "//",
};
constexpr const char* SIDE[] = {"w", "w", "b", "b", "W", "", "-", "ww", "\xc3", "B"};
constexpr const char* CASTLING[] = {
    "K", "Q", "k", "q", "K", "Q", "k", "q", "-", "", "\xc7\x84", "\xc7\x85", "\xc7\x86",
    "\xc3\x89", "\xc3\xa9", "\xff", "\xf0\x9f\x98", "a", "A", "\xed\xa0\x80",
};
constexpr const char* FILES[] = {"a", "b", "c", "d", "e", "f", "g", "h", "z", "A", "-", "\xc3\xa9"};
constexpr const char* RANKS[] = {"3", "6", "3", "6", "0", "9", "1", "8", "x", "", "\xc3\xa9"};
constexpr const char* COUNTERS[] = {
    "0", "1", "50", "+7", "-1", "18446744073709551615", "18446744073709551616",
    "99999999999999999999999", "", "x", "00012", "+", "1e3", "+-1",
};

std::string assembled_text(Bytes& in) {
    std::string text;
    for (int tokens = in.byte() % 64; tokens > 0; --tokens) text += in.pick(PLACEMENT);
    const int fields = in.peek() < 0xD0 ? (in.byte(), 6) : 1 + in.byte() % 9;
    for (int field = 1; field < fields; ++field) {
        text += in.peek() < 0xF8 ? " " : "  ";
        in.byte();
        switch (field) {
            case 1: text += in.pick(SIDE); break;
            case 2:
                for (int n = in.byte() % 6; n > 0; --n) text += in.pick(CASTLING);
                if (text.back() == ' ') text += '-';
                break;
            case 3:
                if (in.peek() < 0x80) {
                    in.byte();
                    text += '-';
                } else {
                    text += in.pick(FILES);
                    text += in.pick(RANKS);
                }
                break;
            case 4:
            case 5: text += in.pick(COUNTERS); break;
            default: text += static_cast<char>(in.byte());
        }
    }
    return text;
}

std::string position_text(Bytes& in) {
    if (in.peek() != 1) return in.line();
    in.byte();
    return assembled_text(in);
}


// ---------------------------------------------------------------------------
// Checks

[[noreturn]] void broken(const char* rule, const std::string& detail = "") {
    std::fprintf(stderr, "fuzz_board: broken rule: %s\n%s\n", rule, detail.c_str());
    std::abort();
}

bool same(const Move& a, const Move& b) {
    return a.from_square == b.from_square && a.to_square == b.to_square &&
           a.promotion == b.promotion;
}

bool same(const BoardState& a, const BoardState& b) {
    return native::same_position(a.position, b.position);
}

// Everything a query could touch: the position, the castling text, the
// text read at construction, and the history's length and top entries.
struct Snapshot {
    BoardState state;
    std::string fen;
    std::size_t moves, states;
    std::optional<Move> last_move;
    std::optional<BoardState> last_state;

    explicit Snapshot(const Board& b)
        : state{b.position(), std::nullopt},
          fen(b.starting_fen()),
          moves(b.move_stack().size()),
          states(b.state_stack().size()) {
        if (!b.move_stack().empty()) last_move = b.move_stack().back();
        if (!b.state_stack().empty()) last_state = b.state_stack().back();
    }

    bool operator==(const Snapshot& o) const {
        return same(state, o.state) && fen == o.fen && moves == o.moves && states == o.states &&
               last_move.has_value() == o.last_move.has_value() &&
               (!last_move || same(*last_move, *o.last_move)) &&
               last_state.has_value() == o.last_state.has_value() &&
               (!last_state || same(*last_state, *o.last_state));
    }
};

// What an operation gave: a text for its value, or the fault's message.
struct Outcome {
    bool faulted = false;
    std::string text;
    bool operator==(const Outcome&) const = default;
    std::string describe() const { return (faulted ? "fault: " : "value: ") + text; }
};

std::string text_of(bool value) { return value ? "true" : "false"; }
std::string text_of(Bitboard value) { return std::to_string(value); }
std::string text_of(const std::string& value) { return value; }
std::string text_of(const MoveList& moves) {
    std::string text;
    text.reserve(6 * moves.size());
    for (const Move& m : moves) {
        text += m.uci();
        text += ' ';
    }
    return text;
}

// A throw costs in proportion to the frames it crosses and to the size of
// each one's table of call sites, and most inputs fault often: so every
// catch lives in a small function of its own like these two, never in
// step() or the entry point, which the unwinding then never reaches.
template <class Op>
[[gnu::noinline]] Outcome attempt(Op op) {
    try {
        return {false, text_of(op())};
    } catch (const Fault& fault) {
        return {true, fault.message};
    }
}

// Runs an operation whose fault is a fine answer; tells whether it faulted.
template <class Op>
[[gnu::noinline]] bool faults(Op op) {
    try {
        op();
        return false;
    } catch (const Fault&) {
        return true;
    }
}

// Runs a query and checks that it left the board alone, whatever it gave.
template <class Op>
Outcome query(Board& board, Op op) {
    const Snapshot before(board);
    Outcome outcome = attempt(op);
    if (!(Snapshot(board) == before)) broken("a query changed the board", outcome.describe());
    return outcome;
}

void agree(const char* rule, const Outcome& fast, const Outcome& plain) {
    if (!(fast == plain)) broken(rule, "fast  " + fast.describe() + "\nplain " + plain.describe());
}

// ---------------------------------------------------------------------------
// The plain definitions, on a copy of the board's position: a square is
// attacked when some pseudo-legal move of the side not to move ends on it;
// a candidate is legal when, played on a copy as apply_move plays it and
// with the mover to move again, its king is not attacked. They work on the
// position value rather than a Board, whose every change of the side to
// move recomputes its key: that cost more than the definitions themselves.

class Plain {
public:
    explicit Plain(const Board& board) : position_(board.position()) {}
    explicit Plain(const Position& position) : position_(position) {}

    bool attacked(std::uint64_t square) const {
        Position other = position_;
        other.turn = !other.turn;
        MoveList moves;
        generate_pseudo_legal_moves(other, moves);
        for (const Move& m : moves)
            if (m.to_square == square) return true;
        return false;
    }

    bool is_check() const {
        Bitboard kings = position_.kings & position_.own();
        return attacked(kings ? 63 - std::countl_zero(kings) : 255);
    }

    MoveList legal_moves() const {
        MoveList moves = castling_moves(position_);
        MoveList candidates;
        generate_pseudo_legal_moves(position_, candidates);
        for (const Move& m : candidates) {
            Position played = position_;
            play_move(played, m);
            played.turn = !played.turn;
            if (!Plain(played).is_check()) moves.push_back(m);
        }
        return moves;
    }

    // Perft's counted last ply: the plain list's length.
    std::uint64_t count() const { return legal_moves().size(); }

private:
    Position position_;
};

// ---------------------------------------------------------------------------
// The script

// FUZZ_TRACE=1 in the environment prints every step and the board after it,
// to read a finding: FUZZ_TRACE=1 fuzz_board_sanitized crash-...
const bool TRACE = std::getenv("FUZZ_TRACE") != nullptr;

void trace(const Board& board, int op) {
    if (!TRACE) return;
    const Position& p = board.position();
    const CastlingRights& castling = p.castling_rights;
    std::string rights = "absent";
    if (castling.present()) rights = '"' + std::string(castling.text()) + '"';
    std::fprintf(stderr, "step %d -> %s to move, castling %s, en passant %s, history %zu\n%s\n",
                 op, p.turn ? "white" : "black", rights.c_str(),
                 p.en_passant ? std::to_string(*p.en_passant).c_str() : "none",
                 board.move_stack().size(), board.diagram().c_str());
    const Bitboard fields[] = {p.pawns,  p.rooks, p.knights, p.bishops,
                               p.queens, p.kings, p.white,   p.black};
    for (Bitboard b : fields) std::fprintf(stderr, "%016llx ", static_cast<unsigned long long>(b));
    std::fprintf(stderr, "(p r n b q k white black)\n");
}

MoveList generated(Board& board, std::uint8_t which) {
    switch (which % 9) {
        case 0: return board.pawn_moves();
        case 1: return board.knight_moves();
        case 2: return board.king_moves();
        case 3: return board.bishop_moves();
        case 4: return board.rook_moves();
        case 5: return board.queen_moves();
        case 6: return board.pseudo_legal_moves();
        case 7: return board.castling_moves();
        default: return board.legal_moves();
    }
}

// A move from one of the board's lists, or any move at all.
std::optional<Move> some_move(Board& board, Bytes& in) {
    const std::uint8_t which = in.byte();
    if (which >= 0xC0) return Move{square(in), square(in), promotion(in)};
    std::optional<MoveList> moves;
    if (faults([&] { moves.emplace(generated(board, which)); })) return std::nullopt;
    const std::uint8_t index = in.byte();
    if (moves->empty()) return std::nullopt;
    return (*moves)[index % moves->size()];
}

void apply(Board& board, const Move& move) {
    if (TRACE) std::fprintf(stderr, "apply %s\n", move.uci().c_str());
    const std::size_t depth = board.move_stack().size();
    faults([&] { board.apply_move(move); });
    // Pushed before anything can fault, so that pop() always undoes it.
    if (board.move_stack().size() != depth + 1 || board.state_stack().size() != depth + 1)
        broken("apply_move did not push exactly one history entry");
}

void play_and_take_back(Board& board, const Move& move) {
    const Snapshot before(board);
    apply(board, move);
    Move popped;
    try {
        popped = board.pop();
    } catch (const Fault& fault) {
        broken("pop faulted right after apply_move", fault.message);
    }
    if (!same(popped, move)) broken("pop returned another move", popped.uci() + " " + move.uci());
    if (!(Snapshot(board) == before)) broken("apply_move then pop changed the board", move.uci());
}

void step(Board& board, Bytes& in) {
    const int op = in.byte() % 29;
    struct Trace {
        const Board& board;
        int op;
        ~Trace() { trace(board, op); }
    } after{board, op};
    switch (op) {
        case 0:
        case 1:
            if (auto move = some_move(board, in)) apply(board, *move);
            break;
        case 2: {
            const bool empty = board.move_stack().empty();
            const bool faulted = faults([&] { board.pop(); });
            if (empty && !faulted) broken("pop on an empty history did not fault");
            if (!empty && faulted) broken("pop faulted with history left");
            break;
        }
        case 3:
        case 4:
            if (auto move = some_move(board, in)) play_and_take_back(board, *move);
            break;
        case 5:
        case 6: {
            const bool xor_it = in.byte() % 2;
            const char32_t piece = letter(in);
            const Bitboard bits = mask(in);
            faults([&] { xor_it ? board.set_pieces_xor(piece, bits) : board.set_pieces_or(piece, bits); });
            break;
        }
        case 7: board.set_turn(!board.turn()); break;
        case 8: faults([&] { board.set_board(); }); break;
        case 9: {
            const char32_t piece = letter(in);
            faults([&] { board.remove_castling_rights(piece); });
            break;
        }
        case 10: query(board, [&] { return board.check_castling_rights(); }); break;
        case 11:
        case 12: {
            const std::uint8_t which = in.byte();
            query(board, [&] { return generated(board, which); });
            break;
        }
        case 13:
        case 14: {
            Outcome fast = query(board, [&] { return board.legal_moves(); });
            Plain plain(board);
            agree("legal_moves differs from its definition", fast,
                  attempt([&] { return plain.legal_moves(); }));
            break;
        }
        case 15: {
            Outcome fast = query(board, [&] { return board.is_check(); });
            Plain plain(board);
            agree("is_check differs from its definition", fast,
                  attempt([&] { return plain.is_check(); }));
            break;
        }
        case 16:
        case 17: {
            const std::uint8_t target = in.byte();
            Outcome fast = query(board, [&] { return board.is_attacked(target); });
            Plain plain(board);
            agree("is_attacked differs from its definition", fast,
                  attempt([&] { return plain.attacked(target); }));
            break;
        }
        case 18: query(board, [&] { return board.is_checkmate(); }); break;
        case 19: query(board, [&] { return board.is_stalemate(); }); break;
        case 20: query(board, [&] { return board.is_game_over(); }); break;
        case 21: {
            const char32_t piece = letter(in);
            query(board, [&] { return board.get_pieces(piece); });
            break;
        }
        case 22: {
            Outcome text = query(board, [&] { return board.diagram(); });
            if (text.faulted || text.text.size() != 127) broken("a diagram is not 8 x 8 cells", text.text);
            // The picture of the same board, its marks from the history and the check test.
            const std::int64_t size = in.byte() + 1;
            const bool flipped = in.byte() % 2, coordinates = in.byte() % 2;
            Outcome picture = query(board, [&] {
                return board.svg(size, flipped, coordinates, std::nullopt, std::nullopt);
            });
            if (!picture.faulted && !picture.text.ends_with("</svg>"))
                broken("a picture is not one SVG element", picture.text);
            break;
        }
        case 24: {
            Outcome fast = query(board, [&] { return board.perft(1); });
            Plain plain(board);
            agree("perft differs from its definition", fast,
                  attempt([&] { return plain.count(); }));
            break;
        }
        case 25: {
            // Depth 2 counts the last ply of every position one legal move
            // away: the sum of the board's own lists there (checked against
            // the plain ones by other steps), and for one of them, chosen by
            // the input, the plain count itself. All of them plain at once
            // took four fifths of the target's time; other inputs choose the
            // others.
            const std::uint8_t pick = in.byte();
            std::optional<Position> chosen;
            Outcome fast = query(board, [&] { return board.perft(2); });
            // Perft skips the test below a well-formed position where that
            // position says its moves keep it.
            const bool formed = well_formed(board.position());
            agree("perft differs from its definition", fast, attempt([&] {
                      const MoveList moves = legal_moves(board.position());
                      std::uint64_t nodes = 0;
                      for (std::size_t i = 0; i < moves.size(); ++i) {
                          Position next = board.position();
                          play_move(next, moves[i]);
                          if (formed && keeps_well_formed(board.position(), moves[i]) &&
                              !well_formed(next))
                              broken("a legal move left a well-formed position malformed",
                                     moves[i].uci());
                          if (i == pick % moves.size()) chosen = next;
                          nodes += legal_moves(next).size();
                      }
                      return nodes;
                  }));
            if (chosen)
                agree("perft differs from its definition", attempt([&] { return perft(*chosen, 1); }),
                      attempt([&] { return Plain(*chosen).count(); }));
            break;
        }
        case 26: {
            // The slider tables against the ray walks they were built from.
            const Square from = in.byte() % 64;
            const Bitboard occupied = mask(in);
            agree("a diagonal lookup differs from the ray walk",
                  attempt([&] { return diagonal_targets(from, occupied); }),
                  attempt([&] { return walked_targets(from, occupied, DIAGONAL_DIRS); }));
            agree("a straight lookup differs from the ray walk",
                  attempt([&] { return straight_targets(from, occupied); }),
                  attempt([&] { return walked_targets(from, occupied, STRAIGHT_DIRS); }));
            break;
        }
        case 27: query(board, [&] { return result(board, in.byte() % 2 == 0); }); break;
        case 28: query(board, [&] { return is_repetition(board, in.byte() % 4); }); break;
        default: {
            const Bitboard from = mask(in), to = mask(in);
            query(board, [&] { return board.reset_half_move_clock(from, to); });
        }
    }
    if (board.key() != zobrist_hash(board.position()))
        broken("the board's key is not its position's", std::to_string(op));
}

// The mask kept beside the castling text says what the text says: it is
// what reading the text afresh gives, and castling from it agrees with the
// letter-by-letter reading, which a trailing "-" (a letter of no case, so
// no right) forces.
void check_castling_mask(const Board& board) {
    const CastlingRights& rights = board.position().castling_rights;
    CastlingRights fresh;
    if (rights.present()) fresh.assign(rights.text());
    if (!(fresh == rights)) broken("the castling mask does not follow its text", std::string(rights.text()));
    if (!rights.plain() || !rights.present()) return;
    Position lettered = board.position();
    lettered.castling_rights.assign(std::string(rights.text()) + "-");
    agree("castling from the mask differs from the letters",
          attempt([&] { return castling_moves(board.position()); }),
          attempt([&] { return castling_moves(lettered); }));
    agree("rights from the mask differ from the letters",
          attempt([&] { return check_castling_rights(board.position()); }),
          attempt([&] { return check_castling_rights(lettered); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    std::optional<Board> board;
    // When the text is refused, the script still runs on a standard position.
    if (faults([&] { board.emplace(position_text(in)); }))
        board.emplace(native::STANDARD_POSITIONS[in.byte() % native::STANDARD_POSITIONS.size()].fen);
    // The script's length is bounded so that one input stays quick.
    for (int steps = 0; steps < 400 && !in.done(); ++steps) {
        step(*board, in);
        check_castling_mask(*board);
    }
    // Every history entry comes off again, and then pop faults.
    while (!board->move_stack().empty()) board->pop();
    if (!faults([&] { board->pop(); })) broken("pop on an empty history did not fault");
    return 0;
}
