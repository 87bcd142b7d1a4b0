// Fuzz target for moves and boards as text: SAN written and read, UCI text,
// the FEN writer, and the state texts that pickling writes and reads.
//
// Input layout: a first byte of 1 asks for a position text up to a line
// feed (UTF-8, as Python gives it); any other first byte, or a text that
// is not UTF-8, picks a standard position. The next byte is a
// number of plies, each picked by one byte from the legal moves. The rest,
// cut at line feeds, are texts given to every reader.
//
// Invalid input is the readers' answer to bad text, and a Fault the core's
// answer to a position it cannot play on; both are fine. Anything else is a
// finding: a sanitizer report, another exception, a crash, or a broken rule:
//   - every legal move's SAN reads back as that move, and so does its UCI;
//   - what a reader accepts is legal, and written out again reads back the same;
//   - the FEN written reads back into a position written the same way;
//   - the FEN reader's fast reading and its plain one agree on every text:
//     the same position, or the same fault;
//   - a board's and a move's state texts read back into the same state, and
//     any state text accepted reads back the same once written again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"
#include "board/fault.h"
#include "board/san.h"
#include "board/state.h"
#include "same_position.h"
#include "standard_positions.h"

namespace {

using namespace vorpane;

[[noreturn]] void broken(const char* rule, const std::string& detail) {
    std::fprintf(stderr, "fuzz_text: broken rule: %s\n%s\n", rule, detail.c_str());
    std::abort();
}

void check(bool rule, const char* what, const std::string& detail) {
    if (!rule) broken(what, detail);
}

// Runs `op`; false when it refused the text or faulted on the position.
template <class Op>
bool accepted(Op op) {
    try {
        op();
        return true;
    } catch (const InvalidInput&) {
        return false;
    } catch (const Fault&) {
        return false;
    }
}

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string line() {
        std::string text;
        while (at_ < size_ && data_[at_] != '\n') text += static_cast<char>(data_[at_++]);
        if (at_ < size_) ++at_;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Position texts come from Python as UTF-8, and the state texts rely on it:
// a text that is not is left for a standard position.
bool valid_utf8(std::string_view text) {
    std::string again;
    for (std::size_t i = 0; i < text.size();) append_utf8(again, decode_utf8(text, i));
    return again == text;
}

void check_legal_moves(const Position& p) {
    std::optional<MoveList> legal;
    if (!accepted([&] { legal.emplace(legal_moves(p)); })) return;
    for (const Move& move : *legal) {
        // The check suffix generates the opponent's moves, which may fault.
        std::string text;
        if (!accepted([&] { text = san(p, move); })) continue;
        check(parse_san(p, text) == move, "a SAN does not read back", text + " " + fen(p));
        check(parse_uci(p, move.uci()) == move, "a UCI text does not read back",
              move.uci() + " " + fen(p));
        check(is_legal(p, move), "a legal move is not legal", move.uci() + " " + fen(p));
    }
}

void check_fen(const Position& p) {
    const std::string written = fen(p);
    Position again;
    read_fen(again, written);
    check(fen(again) == written, "a FEN does not read back", written);
}

// A position read from `text`, or the fault the reader met.
struct Reading {
    Position position;
    std::optional<Fault> fault;
};

template <class Read>
Reading reading(Read read, std::string_view text) {
    Reading r;
    try {
        read(r.position, text);
    } catch (const Fault& fault) {
        r.fault = fault;
    }
    return r;
}

void check_fen_readers(std::string_view text) {
    const Reading fast = reading(read_fen, text), plain = reading(read_fen_plain, text);
    const bool same = fast.fault ? plain.fault && fast.fault->message == plain.fault->message &&
                                       fast.fault->where.line() == plain.fault->where.line()
                                 : !plain.fault && native::same_position(fast.position, plain.position);
    check(same, "the fast and the plain FEN reader differ", std::string(text));
}

void check_states(const Board& board) {
    const std::string state = board_state(board);
    check(board_state(board_from_state(state)) == state, "a board state does not read back",
          state);
    for (const Move& move : board.move_stack()) {
        const std::string text = move_state(move);
        check(move_state(move_from_state(text)) == text, "a move state does not read back", text);
    }
}

// Whatever a reader makes of a text must stand the checks of what it wrote.
void read_text(const Board& board, std::string_view text) {
    check_fen_readers(text);
    const Position& p = board.position();
    Move move;
    if (accepted([&] { move = parse_san(p, text); })) {
        check(is_legal(p, move), "parse_san gave an illegal move", std::string(text));
        std::string written;
        if (accepted([&] { written = san(p, move); }))
            check(parse_san(p, written) == move, "parse_san's move reads back otherwise",
                  std::string(text));
    }
    if (accepted([&] { move = parse_uci(p, text); }))
        check(move.uci() == text && is_legal(p, move), "parse_uci gave another move",
              std::string(text));
    if (accepted([&] { move = Move::from_uci(text); }))
        check(move.uci() == text, "from_uci gave another move", std::string(text));
    std::optional<Board> read;
    if (accepted([&] { read.emplace(board_from_state(text)); })) check_states(*read);
    if (accepted([&] { move = move_from_state(text); }))
        check(move_state(move_from_state(move_state(move))) == move_state(move),
              "a move state read does not read back", std::string(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    std::optional<Board> board;
    const std::uint8_t first = in.byte();
    if (first == 1) {
        std::string text = in.line();
        check_fen_readers(text);
        if (!valid_utf8(text) || !accepted([&] { board.emplace(text); })) board.reset();
    }
    if (!board) {
        const auto& standard = native::STANDARD_POSITIONS;
        board.emplace(standard[first % standard.size()].fen);
    }
    for (int plies = in.byte() % 64; plies > 0; --plies) {
        std::optional<MoveList> legal;
        if (!accepted([&] { legal.emplace(board->legal_moves()); }) || legal->empty()) break;
        board->apply_move((*legal)[in.byte() % legal->size()]);
    }
    const Position& p = board->position();
    check_legal_moves(p);
    check_fen(p);
    check_states(*board);
    for (int texts = 0; texts < 16 && !in.done(); ++texts) read_text(*board, in.line());
    return 0;
}
