// Cutting a byte stream into games by its lines (see pgn.h for the rule).

#include <algorithm>
#include <cstring>

#include "board/pgn.h"

namespace vorpane {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

enum class Line { blank, tag, other };

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// A line's kind from its first character that is not a blank. A byte-order
// mark counts as blank on the source's first line.
Line classify(std::string_view line, bool source_start) {
    if (source_start && line.starts_with(BYTE_ORDER_MARK)) line.remove_prefix(3);
    for (char c : line) {
        if (is_blank(c)) continue;
        return c == '[' ? Line::tag : Line::other;
    }
    return Line::blank;
}

// Bytes that hold no game: blank lines and escape lines only.
bool holds_no_game(std::string_view text, bool source_start) {
    while (!text.empty()) {
        std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (classify(line, source_start) != Line::blank && !line.starts_with('%')) return false;
        text.remove_prefix(std::min(end + 1, text.size()));
        source_start = false;
    }
    return true;
}

void advance(LineState& state, Line kind) {
    if (kind == Line::blank) return;
    state.seen_text = true;
    state.after_tag = kind == Line::tag;
}

}  // namespace

LineStart line_start_before(std::string_view text, std::uint64_t text_origin) {
    // text ends just before the point: the line holding it starts after
    // the last line feed, or at the source's start.
    std::size_t feed = text.rfind('\n');
    if (feed == std::string_view::npos)
        return {text_origin, text_origin == 0 ? std::optional(LineState{}) : std::nullopt};
    LineStart found{text_origin + feed + 1, std::nullopt};
    // Earlier lines, last first, until one is not blank.
    std::size_t end = feed;
    for (;;) {
        std::size_t previous = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        bool whole = previous != std::string_view::npos || text_origin == 0;
        if (!whole) return found;  // the line may start before text
        std::size_t begin = previous == std::string_view::npos ? 0 : previous + 1;
        Line kind = classify(text.substr(begin, end - begin), text_origin + begin == 0);
        if (kind != Line::blank) {
            found.state = LineState{true, kind == Line::tag};
            return found;
        }
        if (previous == std::string_view::npos) {
            found.state = LineState{};
            return found;
        }
        end = previous;
    }
}

GameSplitter::GameSplitter(std::uint64_t origin, LineState state, std::uint64_t start,
                           std::optional<std::uint64_t> stop)
    : base_(origin), state_(state), start_(start), stop_(stop) {
    if (origin == 0) game_ = 0;  // the source's first byte starts a game
    if (stop_ && *stop_ <= start_) closed_ = true;
}

void GameSplitter::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    commit(bytes.size());
}

char* GameSplitter::room(std::size_t n) {
    compact();
    if (capacity_ - size_ < n) {
        // Grown by doubling at least, as a string grows.
        const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    room_ = n;
    return buffer_.get() + size_;
}

void GameSplitter::commit(std::size_t n) {
    size_ += std::min(n, room_);
    room_ = 0;
}

void GameSplitter::finish() { finished_ = true; }

bool GameSplitter::done() const {
    return closed_ || (finished_ && !game_ && scanned_ == size_);
}

// Drops the bytes no game needs any more (the piece handed out last among
// them) before more come in. What stays is a game not yet whole, which
// then starts the buffer: each byte moves once at most.
void GameSplitter::compact() {
    std::size_t keep_from = game_ ? *game_ : scanned_;
    if (keep_from == 0) return;
    std::memmove(buffer_.get(), buffer_.get() + keep_from, size_ - keep_from);
    size_ -= keep_from;
    base_ += keep_from;
    scanned_ -= keep_from;
    if (game_) *game_ -= keep_from;
}

// Classifies the next whole lines; the start of the first line that begins
// a game, or nothing when the buffer holds no further whole line.
std::optional<std::size_t> GameSplitter::next_boundary() {
    while (scanned_ < size_) {
        const char* from = buffer_.get() + scanned_;
        const void* feed = std::memchr(from, '\n', size_ - scanned_);
        if (!feed && !finished_) return std::nullopt;
        std::size_t end = feed ? static_cast<const char*>(feed) - buffer_.get() : size_;
        std::size_t begin = scanned_;
        Line kind = classify(std::string_view(from, end - begin), base_ + begin == 0);
        bool starts_game = kind == Line::tag && state_.seen_text && !state_.after_tag;
        advance(state_, kind);
        scanned_ = feed ? end + 1 : end;
        if (starts_game) return begin;
    }
    return std::nullopt;
}

std::optional<GameSplitter::Piece> GameSplitter::next() {
    while (!closed_) {
        std::optional<std::size_t> boundary = next_boundary();
        if (!boundary && !finished_) return std::nullopt;
        std::optional<std::size_t> begin = game_;
        std::size_t end = boundary ? *boundary : size_;
        game_ = boundary;
        if (boundary && stop_ && base_ + *boundary >= *stop_) closed_ = true;
        if (!boundary && finished_) closed_ = true;
        if (!begin) continue;
        std::uint64_t offset = base_ + *begin;
        std::string_view text(buffer_.get() + *begin, end - *begin);
        if (offset < start_ || holds_no_game(text, offset == 0)) continue;
        return Piece{offset, text};
    }
    return std::nullopt;
}

}  // namespace vorpane
