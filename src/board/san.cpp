// Placeholder SAN until the shared one lands.
#include "board/san.h"

#include "board/fault.h"
#include "board/make_move.h"

namespace vorpane {
namespace {

char piece_letter(const Position& p, Square s) {
    Bitboard b = BOARD_SQUARES[s];
    if (p.pawns & b) return 'P';
    if (p.knights & b) return 'N';
    if (p.bishops & b) return 'B';
    if (p.rooks & b) return 'R';
    if (p.queens & b) return 'Q';
    if (p.kings & b) return 'K';
    return 0;
}

bool is_castling(const Position& p, const Move& m) {
    return piece_letter(p, m.from_square) == 'K' && king_distance(m.from_square, m.to_square) == 2;
}

}  // namespace

std::string fen(const Position& p) {
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            Square s = rank * 8 + file;
            char c = piece_letter(p, s);
            if (!c) { ++empty; continue; }
            if (empty) out += char('0' + empty);
            empty = 0;
            out += (p.white & BOARD_SQUARES[s]) ? c : char(c - 'A' + 'a');
        }
        if (empty) out += char('0' + empty);
        if (rank) out += '/';
    }
    out += p.turn ? " w " : " b ";
    std::string_view rights = p.castling_rights.text();
    out += rights.empty() ? "-" : std::string(rights);
    out += ' ';
    out += p.en_passant ? square_text(*p.en_passant) : "-";
    out += ' ' + std::to_string(p.half_move_clock) + ' ' + std::to_string(p.full_move_number);
    return out;
}

std::string san(const Position& p, const Move& move) {
    std::string out;
    if (is_castling(p, move)) {
        out = move.to_square > move.from_square ? "O-O" : "O-O-O";
    } else {
        char piece = piece_letter(p, move.from_square);
        bool capture = (p.opposing() & BOARD_SQUARES[move.to_square]) ||
                       (piece == 'P' && p.en_passant && *p.en_passant == move.to_square);
        std::string from = square_text(move.from_square);
        if (piece == 'P') {
            if (capture) out += from[0];
        } else {
            out += piece;
            bool file_shared = false, rank_shared = false, other = false;
            for (const Move& m : legal_moves(p)) {
                if (m.to_square != move.to_square || m.from_square == move.from_square) continue;
                if (piece_letter(p, m.from_square) != piece) continue;
                other = true;
                file_shared |= m.from_square % 8 == move.from_square % 8;
                rank_shared |= m.from_square / 8 == move.from_square / 8;
            }
            if (other && !file_shared) out += from[0];
            else if (other && !rank_shared) out += from[1];
            else if (other) out += from;
        }
        if (capture) out += 'x';
        out += square_text(move.to_square);
        if (move.promotion) {
            out += '=';
            out += char(*move.promotion - 'a' + 'A');
        }
    }
    Position after = p;
    play_move(after, move);
    if (is_check(after)) out += legal_moves(after).empty() ? '#' : '+';
    return out;
}

Move parse_san(const Position& p, std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && (t.back() == '!' || t.back() == '?' || t.back() == '+' || t.back() == '#'))
        t.remove_suffix(1);
    auto fail = [&](const char* why) -> Move {
        invalid_input(std::string(why) + " move \"" + std::string(text) + "\" in " + fen(p));
    };
    MoveList legal = legal_moves(p);
    if (t == "O-O" || t == "0-0" || t == "O-O-O" || t == "0-0-0") {
        bool king_side = t.size() == 3;
        for (const Move& m : legal)
            if (is_castling(p, m) && (m.to_square > m.from_square) == king_side) return m;
        return fail("illegal");
    }
    char piece = 'P';
    if (!t.empty() && std::string_view("NBRQK").find(t[0]) != std::string_view::npos) {
        piece = t[0];
        t.remove_prefix(1);
    }
    std::optional<char32_t> promotion;
    if (!t.empty() && std::string_view("NBRQnbrq").find(t.back()) != std::string_view::npos) {
        promotion = std::tolower(t.back());
        t.remove_suffix(1);
        if (!t.empty() && t.back() == '=') t.remove_suffix(1);
    }
    if (t.size() < 2) return fail("unreadable");
    char tf = t[t.size() - 2], tr = t[t.size() - 1];
    if (tf < 'a' || tf > 'h' || tr < '1' || tr > '8') return fail("unreadable");
    Square to = (tf - 'a') + 8 * (tr - '1');
    t.remove_suffix(2);
    if (!t.empty() && (t.back() == 'x' || t.back() == '-')) t.remove_suffix(1);
    int file = -1, rank = -1;
    for (char c : t) {
        if (c >= 'a' && c <= 'h') file = c - 'a';
        else if (c >= '1' && c <= '8') rank = c - '1';
        else return fail("unreadable");
    }
    const Move* found = nullptr;
    for (const Move& m : legal) {
        if (m.to_square != to || piece_letter(p, m.from_square) != piece) continue;
        if (is_castling(p, m)) continue;
        if (file >= 0 && int(m.from_square % 8) != file) continue;
        if (rank >= 0 && int(m.from_square / 8) != rank) continue;
        if (m.promotion != promotion) continue;
        if (found) return fail("ambiguous");
        found = &m;
    }
    if (!found) return fail("illegal");
    return *found;
}

}  // namespace vorpane
