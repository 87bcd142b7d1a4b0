// Slider attack sets by table lookup ("magic bitboards"): the occupied
// squares that matter to a slider on a square, multiplied by a number found
// for that square, give an index into a table of precomputed attack sets.
//
// The numbers are those a seeded search finds (magic.cpp says which), kept
// as a table and checked when the library loads. Every entry is built from
// the ray walks in rays.h, so a lookup answers exactly what ray_targets
// answers for the four directions together. Only 64-bit
// multiplication and shifts are used: no PEXT, nothing past the oldest x86-64.
#pragma once

#include "board/rays.h"

namespace vorpane {

struct Magic {
    Bitboard mask;        // the squares whose occupation can change the answer
    Bitboard factor;      // the number found by the search
    const Bitboard* sets; // this square's slice of the attack table
    unsigned shift;       // 64 minus the number of squares in `mask`
};

// Entry n describes a bishop (rook) on square n. Filled before main() runs.
extern const std::array<Magic, 64> BISHOP_MAGICS;
extern const std::array<Magic, 64> ROOK_MAGICS;

inline Bitboard magic_lookup(const Magic& m, Bitboard occupied) {
    return m.sets[((occupied & m.mask) * m.factor) >> m.shift];
}

// The squares a bishop (rook) on `from` reaches over `occupied`: the empty
// squares of each line up to and including the first occupied one.
inline Bitboard diagonal_targets(Square from, Bitboard occupied) {
    return magic_lookup(BISHOP_MAGICS[from], occupied);
}
inline Bitboard straight_targets(Square from, Bitboard occupied) {
    return magic_lookup(ROOK_MAGICS[from], occupied);
}

}  // namespace vorpane
