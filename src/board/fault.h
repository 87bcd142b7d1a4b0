// Faults: the chess core has no error codes. Inconsistent data stops the
// operation with a message; only the Python call frame catches it.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace vorpane {

struct Fault {
    std::string message;
    std::source_location where;
};

[[noreturn]] void fault(std::string message,
                        std::source_location where = std::source_location::current());

// Text from outside (a move, a SAN, a PGN game, pickled data) that cannot be
// read: a fault of the input, not of the core's data. The call frame raises
// it as ValueError with this message, and nothing has changed.
struct InvalidInput {
    std::string message;
};

[[noreturn]] void invalid_input(std::string message);

// Outside text as an error message shows it: in single quotes, control
// bytes written \xNN, and cut after 60 bytes with "..." so that a huge text
// gives a short message.
std::string quoted(std::string_view text);

// A table or list read beyond its end.
[[noreturn]] void index_fault(std::uint64_t length, std::uint64_t index,
                              std::source_location where = std::source_location::current());

// A square just below a1 (-1) as an unsigned 32-bit square: where a pawn
// capture from a first rank, or the missing king, would start.
constexpr std::uint64_t WRAPPED_BELOW_A1 = 0xFFFFFFFF;

// A side without a king: the square computed for it is the one below a1.
[[noreturn]] inline void missing_king_fault(
    std::source_location where = std::source_location::current()) {
    index_fault(64, WRAPPED_BELOW_A1, where);
}

// A value that must be present is absent (an empty history, no castling text).
[[noreturn]] void missing_value_fault(
    std::source_location where = std::source_location::current());

}  // namespace vorpane
