#include "board/fault.h"

namespace vorpane {

void fault(std::string message, std::source_location where) {
    throw Fault{std::move(message), where};
}

void index_fault(std::uint64_t length, std::uint64_t index, std::source_location where) {
    fault("index out of bounds: the len is " + std::to_string(length) + " but the index is " +
              std::to_string(index),
          where);
}

void missing_value_fault(std::source_location where) {
    fault("missing value: an absent value was used", where);
}

void invalid_input(std::string message) { throw InvalidInput{std::move(message)}; }

std::string quoted(std::string_view text) {
    constexpr std::size_t SHOWN = 60;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "'";
    std::size_t i = 0;
    // The cut falls after a whole character: continuation bytes go with it.
    for (; i < text.size() && (i < SHOWN || (text[i] & 0xC0) == 0x80); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '\'';
    if (i < text.size()) out += "...";
    return out;
}

}  // namespace vorpane
