// The search behind the slider lookups. For each square it enumerates every
// occupation of the square's mask, computes the answer by walking the rays,
// and tries sparse pseudo-random numbers until one sends every occupation
// to a slot that is either empty or already holds the same answer. The
// generator's seed is fixed, so every run finds the same numbers; the search
// takes a few milliseconds.

#include "board/magic.h"

#include <vector>

namespace vorpane {
namespace {

// The squares of a slider's lines that a piece can block: each ray without
// its last square, since what stands there changes nothing.
Bitboard blocker_mask(Square from, const std::array<int, 4>& dirs) {
    Bitboard mask = 0;
    for (int d : dirs) {
        Bitboard ray = RAYS[d][from];
        if (!ray) continue;
        Square last = ascending(d) ? highest_square(ray) : std::countr_zero(ray);
        mask |= ray ^ BOARD_SQUARES[last];
    }
    return mask;
}

// xorshift64*: small, fast, and the same numbers on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ull;
    }
    // Numbers with few bits set make good candidates.
    std::uint64_t sparse() { return next() & next() & next(); }

private:
    std::uint64_t state_;
};

constexpr std::uint64_t SEED = 728;

// Fills `sets` (which must have room for every square's slice) and returns
// each square's entry.
std::array<Magic, 64> find_magics(const std::array<int, 4>& dirs, Bitboard* sets) {
    std::array<Magic, 64> magics{};
    Random random(SEED);
    std::vector<Bitboard> occupations, answers;
    std::vector<unsigned> tried_at;  // the attempt that last wrote each slot
    for (Square from = 0; from < 64; ++from) {
        Magic& m = magics[from];
        m.mask = blocker_mask(from, dirs);
        const int bits = std::popcount(m.mask);
        m.shift = 64 - bits;
        m.sets = sets;
        // Every subset of the mask, by the carry-rippler walk.
        occupations.clear();
        answers.clear();
        Bitboard subset = 0;
        do {
            occupations.push_back(subset);
            answers.push_back(walked_targets(from, subset, dirs));
            subset = (subset - m.mask) & m.mask;
        } while (subset);
        tried_at.assign(occupations.size(), 0);
        for (unsigned attempt = 1;; ++attempt) {
            m.factor = random.sparse();
            if (std::popcount((m.mask * m.factor) >> 56) < 6) continue;
            bool fits = true;
            for (std::size_t i = 0; fits && i < occupations.size(); ++i) {
                std::size_t slot = (occupations[i] * m.factor) >> m.shift;
                if (tried_at[slot] != attempt) {
                    tried_at[slot] = attempt;
                    sets[slot] = answers[i];
                } else {
                    fits = sets[slot] == answers[i];
                }
            }
            if (fits) break;
        }
        sets += occupations.size();
    }
    return magics;
}

// Slices of 2^bits entries: 5,248 for the bishops, 102,400 for the rooks.
std::array<Bitboard, 5248> bishop_sets;
std::array<Bitboard, 102400> rook_sets;

}  // namespace

const std::array<Magic, 64> BISHOP_MAGICS = find_magics(DIAGONAL_DIRS, bishop_sets.data());
const std::array<Magic, 64> ROOK_MAGICS = find_magics(STRAIGHT_DIRS, rook_sets.data());

}  // namespace vorpane
