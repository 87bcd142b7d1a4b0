// The common SAN forms of game files, played by their few candidates: a
// piece letter or a pawn's file, the target square, at most a file, a rank
// and an x between. parse_san lists every legal move to find the one a text
// names; here the pieces that reach the target are the candidates, and each
// is tested by the attacks on its king with the move made. Any other text,
// and any text that does not name exactly one legal move, is left to
// parse_san, so the answers, and every message, are its own.

#include "board/attacks.h"
#include "board/magic.h"
#include "board/make_move.h"
#include "board/pgn.h"
#include "board/san.h"

namespace vorpane {
namespace {

struct CommonSan {
    KindField kind = &Position::pawns;
    int from_file = -1, from_rank = -1;  // -1: not given
    Square to = 0;
    char32_t promotion = 0;  // 0: none
};

bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }

// The text without what parse_san takes after a move: one annotation, and
// before it one + or #.
std::string_view without_suffix(std::string_view text) {
    const char last = text.empty() ? '\0' : text.back();
    if (last != '!' && last != '?' && last != '+' && last != '#') return text;
    for (std::string_view annotation : SAN_ANNOTATIONS)
        if (text.ends_with(annotation)) {
            text.remove_suffix(annotation.size());
            break;
        }
    if (text.ends_with('+') || text.ends_with('#')) text.remove_suffix(1);
    return text;
}

// The kind a SAN piece letter names: N B R Q K in upper case; a lower-case
// letter there is a pawn's file.
KindField piece_kind(char letter) {
    return letter >= 'A' && letter <= 'Z' && letter != 'P' ? kind_field(letter) : nullptr;
}

// Q R B N, either case.
bool is_promotion_letter(char c) {
    const char lower = static_cast<char>(c | 0x20);
    return lower == 'q' || lower == 'r' || lower == 'b' || lower == 'n';
}

// Nf3, Nbd7, R1e2, Qh4xe1, Nxe5; e4, exd5, ed5, e8=Q, exf8q. False for
// any other shape, castling and long algebraic pawn text included.
bool read_common(std::string_view text, CommonSan& san) {
    text = without_suffix(text);
    if (KindField kind = text.empty() ? nullptr : piece_kind(text[0])) {
        san.kind = kind;
        text.remove_prefix(1);
    } else if (text.size() >= 3 && is_promotion_letter(text.back())) {
        san.promotion = static_cast<char32_t>(text.back() | 0x20);
        text.remove_suffix(1);
        if (text.ends_with('=')) text.remove_suffix(1);
    }
    if (text.size() < 2 || !is_file(text[text.size() - 2]) || !is_rank(text.back())) return false;
    san.to = static_cast<Square>((text[text.size() - 2] - 'a') + 8 * (text.back() - '1'));
    text.remove_suffix(2);
    if (text.ends_with('x')) text.remove_suffix(1);
    if (!text.empty() && is_file(text[0])) {
        san.from_file = text[0] - 'a';
        text.remove_prefix(1);
    }
    if (!text.empty() && is_rank(text[0]) && san.kind != &Position::pawns) {
        san.from_rank = text[0] - '1';
        text.remove_prefix(1);
    }
    return text.empty();
}

// The squares from which a piece of `kind` (not a pawn) reaches `to` over
// `occupied`: those it would reach from `to`, its moves being symmetric.
Bitboard piece_origins(KindField kind, Square to, Bitboard occupied) {
    if (kind == &Position::knights) return KNIGHT_ATTACK_MASKS[to];
    if (kind == &Position::bishops) return diagonal_targets(to, occupied);
    if (kind == &Position::rooks) return straight_targets(to, occupied);
    if (kind == &Position::queens) return diagonal_targets(to, occupied) | straight_targets(to, occupied);
    return KING_ATTACK_MASKS[to];
}

// The squares a pawn of the side to move may come from to reach the
// target as the text says: a push from its own file, a capture from the
// file given.
Bitboard pawn_origins(const Position& p, const CommonSan& san) {
    const Bitboard target = square_bb(san.to), own_pawns = p.pawns & p.own();
    const int rank = static_cast<int>(san.to / 8), file = static_cast<int>(san.to % 8);
    const int back = p.turn ? -1 : 1;
    const int from_rank = rank + back;
    if (from_rank < 0 || from_rank > 7) return 0;
    if (san.from_file < 0 || san.from_file == file) {
        if (target & p.occupied()) return 0;
        Bitboard one = square_bb(static_cast<Square>(file + 8 * from_rank));
        if (one & own_pawns) return one;
        const bool double_step = rank == (p.turn ? 3 : 4);
        if (!double_step || (one & p.occupied())) return 0;
        return square_bb(static_cast<Square>(file + 8 * (from_rank + back))) & own_pawns;
    }
    const bool takes = (target & p.opposing()) || (p.en_passant && *p.en_passant == san.to);
    if (!takes || (san.from_file != file - 1 && san.from_file != file + 1)) return 0;
    return square_bb(static_cast<Square>(san.from_file + 8 * from_rank)) & own_pawns;
}

}  // namespace

std::optional<Move> play_common_san(Position& p, std::string_view text) {
    CommonSan san;
    if (!read_common(text, san)) return std::nullopt;
    const bool pawn = san.kind == &Position::pawns;
    const bool last_rank = san.to / 8 == (p.turn ? 7u : 0u);
    if (pawn && last_rank != (san.promotion != 0)) return std::nullopt;
    const Bitboard target = square_bb(san.to);
    const std::optional<char32_t> promotion =
        san.promotion ? std::optional(san.promotion) : std::nullopt;
    Bitboard origins = 0;
    if (pawn) {
        origins = pawn_origins(p, san);
    } else if (!(target & p.own())) {
        origins = piece_origins(san.kind, san.to, p.occupied()) & p.*san.kind & p.own();
    }
    if (san.from_file >= 0) origins &= FILE_A << san.from_file;
    if (san.from_rank >= 0) origins &= RANK_1 << (8 * san.from_rank);
    // The mover's king is safe when no opposing piece other than one just
    // taken reaches it over the board with the move made; a pawn move onto
    // the en-passant square also takes the pawn behind it (a FEN tag may put
    // a piece there too), so it is played on a copy.
    const Square king = king_square(p, p.turn);
    const bool en_passant = pawn && p.en_passant && *p.en_passant == san.to;
    constexpr Square NONE = 64;
    Square found = NONE;
    while (origins) {
        const Square from = pop_msb(origins);
        bool safe;
        if (en_passant) {
            Position after = p;
            play_move(after, Move{from, san.to, promotion});
            safe = !attackers(after, after.turn, king, after.occupied());
        } else {
            const Bitboard occupied = (p.occupied() & ~square_bb(from)) | target;
            const Square guarded = from == king ? san.to : king;
            safe = !(attackers(p, !p.turn, guarded, occupied) & ~target);
        }
        if (!safe) continue;
        if (found != NONE) return std::nullopt;  // ambiguous: parse_san says so
        found = from;
    }
    if (found == NONE) return std::nullopt;
    // What examine() finds: the kind read from the text is the one on the
    // origin, and only an opposing piece can stand on the target, as in
    // play every piece has one kind and one colour.
    const Move move{found, san.to, promotion};
    const KindField captured = target & p.opposing() ? kind_at(p, target) : nullptr;
    const MoveFacts facts{square_bb(found), target, san.kind, captured,
                          king_distance(found, san.to)};
    play_examined(p, move, facts);
    return move;
}

}  // namespace vorpane
