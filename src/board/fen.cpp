// The FEN reader, lenient and literal, and the FEN writer. The reader checks
// the number of fields and the placement letters; every other field is read
// with a fixed fallback.

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "board/board.h"
#include "board/fault.h"

namespace vorpane {
namespace {

// The six fields the reader uses, and how many fields the text has in all.
// Splits at every blank (U+0020 only): two blanks in a row give an empty
// field. Fields past the sixth are counted, never stored, so a text of
// blanks costs no more than the text itself.
struct Fields {
    std::array<std::string_view, 6> first;
    std::size_t count = 0;
};

Fields split_fields(std::string_view text) {
    Fields fields;
    // The placement, the one long field, is found by a library search; the
    // short ones after it by one pass without a branch per byte: the index
    // of every byte is written to the slot of the blanks counted so far, so
    // slot k ends holding the k-th blank (fields past the sixth share the
    // last slot, overwritten).
    const std::size_t first_blank = std::min(text.find(' '), text.size());
    std::array<std::size_t, 8> blanks;  // read only where written
    blanks[0] = first_blank;
    std::size_t count = first_blank < text.size();
#pragma GCC unroll 4
    for (std::size_t i = first_blank + 1; i < text.size(); ++i) {
        blanks[std::min<std::size_t>(count, blanks.size() - 1)] = i;
        count += text[i] == ' ';
    }
    fields.count = count + 1;
    std::size_t start = 0;
    for (std::size_t k = 0; k < std::min(fields.count, fields.first.size()); ++k) {
        const std::size_t end = k < count ? blanks[k] : text.size();
        fields.first[k] = std::string_view(text.data() + start, end - start);
        start = end + 1;
    }
    return fields;
}

// What each byte of a placement does, read off one table: entry b is the
// index in PIECE_LETTERS of the piece letter b, DIGIT + n for the digit n,
// SLASH for "/", and OTHER for every other byte, ASCII or not, which goes
// the long way and is decoded first.
constexpr std::string_view PIECE_LETTERS = "PRNBQKprnbqk";
// The kind of each letter of PIECE_LETTERS, white's six then black's.
constexpr std::array<KindField, 6> PIECE_KINDS = {&Position::pawns,   &Position::rooks,
                                                  &Position::knights, &Position::bishops,
                                                  &Position::queens,  &Position::kings};
constexpr std::uint8_t DIGIT = 16, SLASH = 32, OTHER = 64;
constexpr auto PLACEMENT_CODES = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(OTHER);
    for (std::size_t i = 0; i < PIECE_LETTERS.size(); ++i) t[PIECE_LETTERS[i]] = i;
    for (int n = 0; n <= 9; ++n) t['0' + n] = DIGIT + n;
    t['/'] = SLASH;
    return t;
}();

// Walks the placement field and calls place(letter, code, cursor) for each
// piece letter, with the letter's entry in PLACEMENT_CODES (OTHER past
// ASCII). The cursor starts just before a8; digits skip squares, "/" goes
// back to just before the start of the rank below. Rank lengths are not
// checked, so the cursor is plain 64-bit arithmetic: a stray piece lands
// past h8.
template <class Place>
void walk_placement(std::string_view field, Place place) {
    std::uint64_t cursor = 55;
    for (std::size_t i = 0; i < field.size();) {
        const std::uint8_t code = PLACEMENT_CODES[static_cast<unsigned char>(field[i])];
        if (code < DIGIT) {
            place(static_cast<char32_t>(PIECE_LETTERS[code]), code, ++cursor);
            ++i;
            continue;
        }
        if (code != OTHER) {
            cursor = code == SLASH ? cursor - 16 : cursor + (code - DIGIT);
            ++i;
            continue;
        }
        // A malformed UTF-8 sequence may decode to a digit or "/". Decoded
        // through a copy of the index, which then stays in a register.
        std::size_t next = i;
        const char32_t c = decode_utf8(field, next);
        i = next;
        if (c >= '0' && c <= '9') {
            cursor += c - '0';
        } else if (c == '/') {
            cursor -= 16;
        } else {
            place(c, c < 0x80 ? PLACEMENT_CODES[c] : OTHER, ++cursor);
        }
    }
}

// What a placement byte does, for the placement read without a branch per
// byte: entry b moves the cursor by step (a piece letter by 1, the digit n
// by n, "/" back by 16) and marks the cursor's square in the bitboard
// numbered slot: the letter's index in PIECE_LETTERS, NO_PIECE for a digit
// or "/", LONG_WAY for any other byte, which walk_placement reads. A piece
// letter's check keeps the cursor's bits above h8 (-64, widened to 64 bits),
// so that a piece past h8 is seen too. Eight bytes, one indexed load each.
constexpr std::uint8_t NO_PIECE = PIECE_LETTERS.size(), LONG_WAY = NO_PIECE + 1;
struct PlacementStep {
    std::int8_t step;
    std::uint8_t slot;
    std::int32_t check;
};
constexpr auto PLACEMENT_STEPS = [] {
    std::array<PlacementStep, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b) {
        const std::uint8_t code = PLACEMENT_CODES[b];
        t[b] = code < DIGIT   ? PlacementStep{1, code, -64}
               : code < SLASH ? PlacementStep{static_cast<std::int8_t>(code - DIGIT), NO_PIECE, 0}
               : code == SLASH ? PlacementStep{-16, NO_PIECE, 0}
                               : PlacementStep{0, LONG_WAY, 0};
    }
    return t;
}();

// A piece past h8 faults on its square, any other letter as add_pieces
// does. Squares are gathered per letter and placed once per letter at the
// end. A placement of piece letters, digits and "/" with every piece on the
// board is read by the table above alone; any other one is read again by
// walk_placement, which meets the first fault in the text's order.
void read_placement(Position& p, std::string_view field) {
    std::array<Bitboard, 16> squares{};
    std::uint64_t cursor = 55, off_board = 0;
#pragma GCC unroll 4
    for (const char c : field) {
        const PlacementStep& entry = PLACEMENT_STEPS[static_cast<unsigned char>(c)];
        cursor += static_cast<std::uint64_t>(static_cast<std::int64_t>(entry.step));
        squares[entry.slot] |= square_bb(static_cast<Square>(cursor & 63));
        off_board |= cursor & static_cast<std::uint64_t>(std::int64_t{entry.check});
    }
    if (off_board | squares[LONG_WAY]) {
        squares = {};
        walk_placement(field, [&](char32_t letter, std::uint8_t code, std::uint64_t cursor) {
            if (cursor > 63) index_fault(64, cursor);
            if (code < DIGIT) {
                squares[code] |= square_bb(static_cast<Square>(cursor));
            } else {
                add_pieces(p, letter, square_bb(static_cast<Square>(cursor)));
            }
        });
    }
    // As add_pieces() places them, the kind and colour known from the index.
    for (std::size_t i = 0; i < PIECE_LETTERS.size(); ++i) {
        p.*PIECE_KINDS[i % PIECE_KINDS.size()] |= squares[i];
        (i < PIECE_KINDS.size() ? p.white : p.black) |= squares[i];
    }
}

// The first two characters of a field, and how many there were (up to two).
struct FirstTwo {
    char32_t first = 0, second = 0;
    std::size_t count = 0;
};

FirstTwo first_two(std::string_view field) {
    FirstTwo two;
    for (std::size_t i = 0; i < field.size() && two.count < 2;) {
        char32_t c = decode_utf8(field, i);
        (two.count++ == 0 ? two.first : two.second) = c;
    }
    return two;
}

// e3 is 20. A file other than a..h counts as a, a rank other than 0..9 as 0,
// and the square wraps at 256, so a rank of 0 or 9 stores a square past h8.
std::uint8_t read_en_passant(std::string_view field) {
    const auto [first, second, count] = first_two(field);
    if (count < 2) index_fault(count, 1);
    unsigned file = first >= 'a' && first <= 'h' ? first - 'a' : 0;
    unsigned rank = second >= '0' && second <= '9' ? second - '0' : 0;
    return static_cast<std::uint8_t>(file + 8 * (rank - 1));
}

// An optional "+" and one or more digits that fit in 64 bits; anything else is 0.
std::uint64_t read_counter(std::string_view field) {
    if (!field.empty() && field[0] == '+') field.remove_prefix(1);
    if (field.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return 0;
        std::uint64_t digit = c - '0';
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

void read_fen(Position& p, std::string_view text) {
    const auto [fields, count] = split_fields(text);
    if (count < fields.size())
        fault("Invalid starting fen; got " + std::string(text) + ", with " +
              std::to_string(count) + " parts");
    read_placement(p, fields[0]);
    p.turn = fields[1] == "w";
    if (fields[2] != "-") p.castling_rights.assign(fields[2]);
    if (fields[3] != "-") p.en_passant = read_en_passant(fields[3]);
    p.half_move_clock = read_counter(fields[4]);
    p.full_move_number = read_counter(fields[5]);
}

bool fen_readable(std::string_view text) {
    const auto [fields, count] = split_fields(text);
    if (count < fields.size()) return false;
    bool readable = true;
    walk_placement(fields[0], [&](char32_t letter, std::uint8_t, std::uint64_t cursor) {
        readable = readable && cursor <= 63 && kind_field(letter);
    });
    return readable && (fields[3] == "-" || first_two(fields[3]).count == 2);
}

// Written into fixed buffers, then into one string of the right size: the
// placement takes 71 characters at most, a counter 20 digits.
std::string fen(const Position& p) {
    const std::array<char, 64> cells = square_letters(p);
    std::array<char, 72> placement;
    std::size_t length = 0;
    for (int rank = 7; rank >= 0; --rank) {
        char empty = '0';
        for (int file = 0; file < 8; ++file) {
            const char letter = cells[rank * 8 + file];
            if (letter == '.') {
                ++empty;
                continue;
            }
            if (empty != '0') placement[length++] = empty;
            empty = '0';
            placement[length++] = letter;
        }
        if (empty != '0') placement[length++] = empty;
        if (rank > 0) placement[length++] = '/';
    }
    std::array<char, 64> counters;
    char* end = std::to_chars(counters.data(), counters.data() + 24, p.half_move_clock).ptr;
    *end++ = ' ';
    end = std::to_chars(end, counters.data() + counters.size(), p.full_move_number).ptr;

    const std::string_view rights = p.castling_rights.text();
    const bool en_passant = p.en_passant && *p.en_passant < 64;
    std::string text;
    text.reserve(length + rights.size() + (end - counters.data()) + 10);
    text.append(placement.data(), length);
    text += p.turn ? " w " : " b ";
    text += rights.empty() ? "-" : rights;
    text += ' ';
    if (en_passant) {
        text += BOARD_FILES[*p.en_passant % 8];
        text += static_cast<char>('1' + *p.en_passant / 8);
    } else {
        text += '-';
    }
    text += ' ';
    text.append(counters.data(), end);
    return text;
}

StartingFen::StartingFen(std::string_view text) : size_(text.size()) {
    if (size_ <= INLINE) {
        text.copy(inline_.data(), size_);
    } else {
        long_ = text;
    }
}

// The key's pieces part is left unknown: key() computes it when first asked.
Board::Board(std::string_view starting_fen) : starting_fen_(starting_fen) {
    read_fen(position_, starting_fen);
}

Board::Board(std::string_view starting_fen, const Position& position)
    : starting_fen_(starting_fen), position_(position) {
    rehash();
}

Board::Board(const Board& other)
    : starting_fen_(other.starting_fen_),
      position_(other.position_),
      move_stack_(other.move_stack_.begin(), other.move_stack_.end()),
      state_stack_(other.state_stack_.begin(), other.state_stack_.end()),
      pieces_key_(other.pieces_key_) {}

Board::Board(std::string_view starting_fen, const Position& position, std::vector<Move> moves,
             std::vector<BoardState> states)
    : starting_fen_(starting_fen),
      position_(position),
      move_stack_(std::move(moves)),
      state_stack_(std::move(states)) {
    if (move_stack_.size() != state_stack_.size())
        fault("A history needs one snapshot per move");
    rehash();
}

void Board::set_board() {
    // Reading into the current bitboards would merge two positions; the
    // board becomes exactly the text's position instead. History stays.
    Position read;
    read_fen(read, starting_fen_.text());
    position_ = std::move(read);
    rehash();
}

}  // namespace vorpane
