// The FEN reader, lenient and literal, and the FEN writer. The reader checks
// the number of fields and the placement letters; every other field is read
// with a fixed fallback.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where the first six blanks are: the text's end for those it lacks, and a
// slot past them that later blanks share.
struct Blanks {
    std::array<std::size_t, 7> at;
    std::size_t count = 0;

    explicit Blanks(std::size_t end) { at.fill(end); }
    void add(std::size_t i) { at[std::min(count++, at.size() - 1)] = i; }
};

// The fields between the blanks; only their count when they are too few.
// Built whole, so that the views are not cleared first.
Fields fields_between(std::string_view text, const Blanks& blanks) {
    if (blanks.count < 5) return {{}, blanks.count + 1};
    const auto& at = blanks.at;
    auto between = [&](std::size_t start, std::size_t end) {
        return std::string_view(text.data() + start, end - start);
    };
    return {{between(0, at[0]), between(at[0] + 1, at[1]), between(at[1] + 1, at[2]),
             between(at[2] + 1, at[3]), between(at[3] + 1, at[4]), between(at[4] + 1, at[5])},
            blanks.count + 1};
}

// Byte by byte: the definition the fast split is checked against.
Fields split_fields_plain(std::string_view text) {
    Blanks blanks(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ' ') blanks.add(i);
    return fields_between(text, blanks);
}

#if defined(__SSE2__)
// Sixteen bytes at a time, the blanks of each block found from its mask. The
// last block is the text's last sixteen bytes, the part already seen masked
// off; a text shorter than a block is read from a copy padded with NUL.
Fields split_fields(std::string_view text) {
    Blanks blanks(text.size());
    const __m128i blank = _mm_set1_epi8(' ');
    // The count is kept in a register: each blank's slot is a store, and
    // the count read back from memory after each would wait for it.
    std::size_t count = 0;
    auto take = [&](const char* block, std::size_t base, unsigned skip) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)));
        for (mask &= ~0u << skip; mask; mask &= mask - 1)
            blanks.at[std::min(count++, blanks.at.size() - 1)] =
                base + static_cast<std::size_t>(std::countr_zero(mask));
    };
    constexpr std::size_t BLOCK = 16;
    if (text.size() < BLOCK) {
        std::array<char, BLOCK> copy{};
        text.copy(copy.data(), text.size());
        take(copy.data(), 0, 0);
        blanks.count = count;
        return fields_between(text, blanks);
    }
    std::size_t i = 0;
    for (; i + BLOCK <= text.size(); i += BLOCK) take(text.data() + i, i, 0);
    if (i < text.size()) {
        const std::size_t last = text.size() - BLOCK;
        take(text.data() + last, last, static_cast<unsigned>(i - last));
    }
    blanks.count = count;
    return fields_between(text, blanks);
}
#else
Fields split_fields(std::string_view text) { return split_fields_plain(text); }
#endif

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

// The placement read without a branch per byte, into one byte per square
// (a cell): the bits of a piece letter's kind (P R N B Q K, the order of
// PIECE_KINDS) and of its colour (white 64, black 128), 0 on an empty square.
// Entry b of PLACEMENT_STEPS is what byte b adds to a running sum that holds
// the cursor in its upper half: a piece letter 1, the digit n n, "/" -16.
// Its low byte is what byte b leaves in the cursor's cell: a piece letter's
// bits, nothing for any other byte. The sum's lower half adds up the cells
// the piece letters leave, and 256 for each byte that is neither a piece
// letter, a digit nor "/".
//
// The cells of the board then hold the text's position exactly when they
// add up to the sum's lower half: every piece letter left its mark on a
// square of the board and no later byte wrote over it. Any other placement
// (one that wraps, overlaps, places a piece past h8 or holds another byte)
// is read again byte by byte, as is one longer than any placement of a
// position needs, whose cursor could leave the cells.
constexpr std::uint8_t WHITE_CELL = 64, BLACK_CELL = 128;
constexpr std::int64_t CURSOR_STEP = std::int64_t{1} << 32;
constexpr std::size_t LONGEST_FAST_PLACEMENT = 80;
// Cells for every square the cursor reaches in so many bytes, a1's at
// FIRST_CELL, aligned for block reads.
constexpr std::int64_t FIRST_CELL = 1232;
constexpr std::size_t CELLS = 2048;
static_assert(FIRST_CELL % 16 == 0 && FIRST_CELL >= 16 * LONGEST_FAST_PLACEMENT - 55 &&
              FIRST_CELL + 55 + 9 * LONGEST_FAST_PLACEMENT < CELLS);
constexpr auto PLACEMENT_STEPS = [] {
    std::array<std::int64_t, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b) {
        const std::uint8_t code = PLACEMENT_CODES[b];
        const std::int64_t colour = code < PIECE_KINDS.size() ? WHITE_CELL : BLACK_CELL;
        t[b] = code < DIGIT    ? CURSOR_STEP + ((1 << code % PIECE_KINDS.size()) | colour)
               : code < SLASH  ? (code - DIGIT) * CURSOR_STEP
               : code == SLASH ? -16 * CURSOR_STEP
                               : 256;
    }
    return t;
}();

// The squares whose cells have `bit` set.
#if defined(__SSE2__)
// Each block of sixteen cells shifted so that the bit is each byte's top
// bit, which the byte mask gathers.
template <unsigned Bit>
Bitboard cells_with(const __m128i (&blocks)[4]) {
    Bitboard squares = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i top = _mm_slli_epi64(blocks[k], 7 - Bit);
        squares |= Bitboard{static_cast<std::uint16_t>(_mm_movemask_epi8(top))} << (16 * k);
    }
    return squares;
}
#endif

// Whether the fast reading holds the placement; then the position has it.
bool read_placement_fast(Position& p, std::string_view field) {
    if (field.size() > LONGEST_FAST_PLACEMENT) return false;
    // Only the board's cells are cleared: the others are written, never read.
    alignas(16) std::array<std::uint8_t, CELLS> cells;
    std::uint8_t* const board = cells.data() + FIRST_CELL;
    std::fill_n(board, 64, 0);
    std::int64_t sum = 55 * CURSOR_STEP;
#pragma GCC unroll 4
    for (const char c : field) {
        const std::int64_t step = PLACEMENT_STEPS[static_cast<unsigned char>(c)];
        sum += step;
        board[sum >> 32] = static_cast<std::uint8_t>(step);
    }
    const auto marks = static_cast<std::uint32_t>(sum);
    std::array<Bitboard, PIECE_KINDS.size() + 1> planes;  // the kinds, then black
    std::uint32_t on_board = 0;
#if defined(__SSE2__)
    __m128i blocks[4];
    __m128i total = _mm_setzero_si128();
    for (std::size_t k = 0; k < 4; ++k) {
        blocks[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(board + 16 * k));
        total = _mm_add_epi64(total, _mm_sad_epu8(blocks[k], _mm_setzero_si128()));
    }
    on_board = static_cast<std::uint32_t>(_mm_cvtsi128_si32(total) +
                                          _mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
    [&]<std::size_t... Bit>(std::index_sequence<Bit...>) {
        ((planes[Bit] = cells_with<Bit < PIECE_KINDS.size() ? Bit : 7>(blocks)), ...);
    }(std::make_index_sequence<planes.size()>{});
#else
    planes = {};
    for (Square s = 0; s < 64; ++s) {
        on_board += board[s];
        for (std::size_t bit = 0; bit < PIECE_KINDS.size(); ++bit)
            if (board[s] >> bit & 1) planes[bit] |= square_bb(s);
        if (board[s] & BLACK_CELL) planes[PIECE_KINDS.size()] |= square_bb(s);
    }
#endif
    if (on_board != marks) return false;
    Bitboard occupied = 0;
    for (std::size_t kind = 0; kind < PIECE_KINDS.size(); ++kind) {
        p.*PIECE_KINDS[kind] |= planes[kind];
        occupied |= planes[kind];
    }
    p.black |= planes[PIECE_KINDS.size()];
    p.white |= occupied & ~planes[PIECE_KINDS.size()];
    return true;
}

// Byte by byte: a piece past h8 faults on its square, any other letter as
// add_pieces does, in the text's order. Squares are gathered per letter and
// placed once per letter at the end.
void read_placement(Position& p, std::string_view field) {
    std::array<Bitboard, PIECE_LETTERS.size()> squares{};
    walk_placement(field, [&](char32_t letter, std::uint8_t code, std::uint64_t cursor) {
        if (cursor > 63) index_fault(64, cursor);
        if (code < DIGIT) {
            squares[code] |= square_bb(static_cast<Square>(cursor));
        } else {
            add_pieces(p, letter, square_bb(static_cast<Square>(cursor)));
        }
    });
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

// The fast split and placement, or (Fast false) the plain ones they are
// checked against.
template <bool Fast>
void read_fields(Position& p, std::string_view text) {
    const auto [fields, count] = Fast ? split_fields(text) : split_fields_plain(text);
    if (count < fields.size())
        fault("Invalid starting fen; got " + std::string(text) + ", with " +
              std::to_string(count) + " parts");
    if (!Fast || !read_placement_fast(p, fields[0])) read_placement(p, fields[0]);
    p.turn = fields[1] == "w";
    if (fields[2] != "-") p.castling_rights.assign(fields[2]);
    if (fields[3] != "-") p.en_passant = read_en_passant(fields[3]);
    p.half_move_clock = read_counter(fields[4]);
    p.full_move_number = read_counter(fields[5]);
}

}  // namespace

void read_fen(Position& p, std::string_view text) { read_fields<true>(p, text); }

void read_fen_plain(Position& p, std::string_view text) { read_fields<false>(p, text); }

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
