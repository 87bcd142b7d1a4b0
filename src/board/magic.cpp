// The slider lookups' numbers and tables. For each square the loader
// enumerates every occupation of the square's mask, computes the answer by
// walking the rays, and checks that the square's number sends every
// occupation to a slot that is either empty or already holds the same
// answer, filling the table as it goes.
//
// The numbers are those a seeded search finds: sparse pseudo-random numbers
// from xorshift64* seeded with SEED, tried in turn until one fits, squares
// a1 to h8, bishops first and then rooks, each with the generator started
// afresh. That search takes a third of a second, too long for every import,
// so its results are kept below and only checked when the library loads; a
// number that did not fit would make the loader search again.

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

// What the search above finds, entry n for square n.
constexpr std::array<Bitboard, 64> BISHOP_FACTORS = {
    0x40106000a1160020, 0x0230106090808800, 0x4010210041000800, 0x02240400980c2000,
    0x1304030800402088, 0x140a0f1008000002, 0x0001043002088080, 0x0431240044102800,
    0x0000400222021200, 0x0040080880809206, 0x0420044104250001, 0x0008841046010a40,
    0x2000020210001000, 0x4000c20190080000, 0x0404020801041004, 0x0004004048241040,
    0x8008802002104a20, 0x08080802b0840080, 0x1008082a42040020, 0x2118010402142012,
    0x2002800400a08004, 0x2108080082012020, 0x2054038069080800, 0x0000400202020110,
    0x0230404825040481, 0x1030310108012102, 0x8808020a11140105, 0x0014040038020808,
    0x2084040018410040, 0x8409420001c11030, 0x000088904c020830, 0x00032a0401420080,
    0xa204824014602422, 0xc9021a1308e00824, 0x0404020100420400, 0x2800600800048820,
    0x00084a0020120080, 0x00041000800c1040, 0x2004081880004400, 0x0042040031250091,
    0xc20a082008004400, 0x1124010882122800, 0x8842010101002081, 0x4001044200808808,
    0x0000240102122400, 0x3082240806020221, 0x803010b218808040, 0x1034a40400400020,
    0x4081040120690000, 0x00420a12090c8500, 0x0808420124090940, 0x1110050042020001,
    0x0d60224099024000, 0x0100084218820081, 0x08882048088504a8, 0x2406088f01060390,
    0x000202010c829000, 0x0260010421010810, 0x0004200a004208a0, 0x0222000800208821,
    0x0083040004104421, 0x2011808810100224, 0x2102a02002208100, 0x0002420441020602,
};
constexpr std::array<Bitboard, 64> ROOK_FACTORS = {
    0x0a80004000801220, 0x10c0100040002000, 0x0100102000410009, 0x0b0021000c100008,
    0x4080080080040002, 0x0200019004080200, 0x0400080a10112684, 0x20800a4d00062080,
    0x2091800020804000, 0x0044401000200040, 0x1001002000401108, 0x1001800801100081,
    0x0001000500080010, 0x1000808002000400, 0x0404000482100108, 0x0003000182610002,
    0x0440848002c00420, 0x2010890040010021, 0x8800110020044300, 0x0208010100201000,
    0x1222020004102008, 0x0000808002000400, 0x20040400094a9008, 0x0000420000804401,
    0x0040002880004680, 0x0000200240100040, 0x0020008180201001, 0x01080080800c1000,
    0x0104040080800800, 0x4800020080040080, 0x0002000200840108, 0x00a1000100006082,
    0x8004400088800260, 0x0100804000802008, 0x0010008010802002, 0x000c801000800800,
    0x0c51800402800800, 0x0002800200800400, 0x0000820804000110, 0x4003808042000401,
    0x00208020c0018000, 0x4400402010004009, 0x22100400a800e000, 0x0e020021400a0013,
    0x10a0080100110005, 0x0004010002004040, 0x0024080102040010, 0x4154089108420014,
    0x0182400080002380, 0x0000400110802100, 0x0000100080200480, 0x100a000820401200,
    0x8081004020801002, 0x0002000408100200, 0x03223a1008010c00, 0x000000831c014200,
    0x4200208009001041, 0xc001004000881021, 0x1008200100100841, 0x0000082240920032,
    0x4002000804201102, 0xb821000804000201, 0x4080c208102100a4, 0x02020900418c0ca2,
};

// Whether `factor` sends every occupation to a slot of its own answer,
// filling `sets` with the answers; `tried_at` marks the slots this attempt wrote.
bool fits(Bitboard factor, unsigned shift, const std::vector<Bitboard>& occupations,
          const std::vector<Bitboard>& answers, Bitboard* sets, std::vector<unsigned>& tried_at,
          unsigned attempt) {
    for (std::size_t i = 0; i < occupations.size(); ++i) {
        std::size_t slot = (occupations[i] * factor) >> shift;
        if (tried_at[slot] != attempt) {
            tried_at[slot] = attempt;
            sets[slot] = answers[i];
        } else if (sets[slot] != answers[i]) {
            return false;
        }
    }
    return true;
}

// Fills `sets` (which must have room for every square's slice) and returns
// each square's entry, starting from the numbers found before.
std::array<Magic, 64> find_magics(const std::array<int, 4>& dirs, Bitboard* sets,
                                  const std::array<Bitboard, 64>& found) {
    std::array<Magic, 64> magics{};
    Random random(SEED);
    std::vector<Bitboard> occupations, answers;
    std::vector<unsigned> tried_at;
    for (Square from = 0; from < 64; ++from) {
        Magic& m = magics[from];
        m.mask = blocker_mask(from, dirs);
        m.shift = 64 - std::popcount(m.mask);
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
        m.factor = found[from];
        for (unsigned attempt = 1; !fits(m.factor, m.shift, occupations, answers, sets, tried_at,
                                         attempt);
             ++attempt) {
            do {
                m.factor = random.sparse();
            } while (std::popcount((m.mask * m.factor) >> 56) < 6);
        }
        sets += occupations.size();
    }
    return magics;
}

// Slices of 2^bits entries: 5,248 for the bishops, 102,400 for the rooks.
std::array<Bitboard, 5248> bishop_sets;
std::array<Bitboard, 102400> rook_sets;

}  // namespace

const std::array<Magic, 64> BISHOP_MAGICS = find_magics(DIAGONAL_DIRS, bishop_sets.data(), BISHOP_FACTORS);
const std::array<Magic, 64> ROOK_MAGICS = find_magics(STRAIGHT_DIRS, rook_sets.data(), ROOK_FACTORS);

}  // namespace vorpane
