// The binding of the PGN reader: games as Python values, and the sources
// read_pgn reads from (a path, bytes, a file object) cut into games chunk by
// chunk. Games are parsed in batches with the interpreter lock released and
// handed out one by one under it.
#pragma once

#include <Python.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/pgn.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/objects.h"

namespace vorpane::python {

struct GameReader;

template <>
struct PyClass<Game> {
    static constexpr const char* name = "Game";
    static PyTypeObject* type();
};
template <>
struct PyClass<GameReader> {
    static constexpr const char* name = "GameReader";
    static PyTypeObject* type();
};

// One strong reference, dropped on destruction (under the lock).
class OwnedRef {
public:
    OwnedRef() = default;
    explicit OwnedRef(PyObject* object) : object_(object) {}
    OwnedRef(OwnedRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    OwnedRef& operator=(OwnedRef&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~OwnedRef() { Py_XDECREF(object_); }
    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    PyObject* object_ = nullptr;
};

// ---------------------------------------------------------------------------
// Conversions of game values. Texts from files are decoded as UTF-8 with
// replacement characters, so no file can make a property raise.

inline PyObject* decoded(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

// A new reference to a str of `text` decoded as decoded() decodes it, shared
// when the text is short: such texts repeat from game to game (clock
// comments, "?", "1-0", a player's name), so the str made for one is kept
// among the recent texts and handed out again for the same bytes, sparing
// its decoding, its allocation and, later, its freeing. Under the lock only.
PyObject* shared_text(std::string_view text);

inline PyObject* decoded_list(const std::vector<std::string>& texts) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(texts.size()));
    for (std::size_t i = 0; list && i < texts.size(); ++i) {
        PyObject* text = shared_text(texts[i]);
        if (!text) Py_CLEAR(list);
        else PyList_SetItem(list, static_cast<Py_ssize_t>(i), text);
    }
    return list;
}

// The tag names most files use. Their str objects are made once, interned
// (as the names a program writes are) and kept, so a game's dict of headers
// decodes and hashes its values alone.
constexpr std::array<std::string_view, 25> COMMON_TAGS = {
    "Event", "Site", "Date", "Round", "White", "Black", "Result",  // the seven-tag roster
    "WhiteElo", "BlackElo", "WhiteTitle", "BlackTitle", "WhiteRatingDiff", "BlackRatingDiff",
    "TimeControl", "ECO", "Opening", "Variant", "FEN", "SetUp", "Termination",
    "UTCDate", "UTCTime", "EventDate", "PlyCount", "Annotator"};

// A new reference to the str of a tag name.
inline PyObject* tag_name(std::string_view name) {
    static std::array<PyObject*, COMMON_TAGS.size()> kept{};  // held for the process's life
    for (std::size_t i = 0; i < COMMON_TAGS.size(); ++i) {
        if (name != COMMON_TAGS[i]) continue;
        if (!kept[i] && (kept[i] = decoded(name))) PyUnicode_InternInPlace(&kept[i]);
        return kept[i] ? Py_NewRef(kept[i]) : nullptr;
    }
    return shared_text(name);
}

inline PyObject* headers_dict(const Headers& headers) {
    PyObject* dict = PyDict_New();
    for (const auto& [name, value] : headers) {
        if (!dict) break;
        OwnedRef key(tag_name(name)), text(shared_text(value));
        if (!key || !text || PyDict_SetItem(dict, key.get(), text.get()) < 0) Py_CLEAR(dict);
    }
    return dict;
}

inline PyObject* to_python(Game&& game) {
    PyTypeObject* type = PyClass<Game>::type();
    return type ? new_object(type, std::move(game)) : nullptr;
}

// A str as UTF-8; a lone surrogate fails as the encoder fails.
inline bool utf8_of(PyObject* object, std::string& out) { return load_text(object, out); }

// Tag pairs from a dict of str to str, in the dict's order.
template <>
struct Converter<Headers> : PlainConverter<Headers> {
    static bool load(PyObject* o, Headers& s) {
        if (!PyDict_Check(o)) return conversion_error(o, "PyDict");
        Py_ssize_t at = 0;
        PyObject *key, *value;
        while (PyDict_Next(o, &at, &key, &value)) {
            std::string name, text;
            if (!utf8_of(key, name) || !utf8_of(value, text)) return false;
            s.emplace_back(std::move(name), std::move(text));
        }
        return true;
    }
};

// A list of str, each as UTF-8.
template <>
struct Converter<std::vector<std::string>> : PlainConverter<std::vector<std::string>> {
    static bool load(PyObject* o, std::vector<std::string>& s) {
        if (!PyList_Check(o)) return conversion_error(o, "PyList");
        for (Py_ssize_t i = 0; i < PyList_Size(o); ++i) {
            std::string text;
            if (!utf8_of(PyList_GetItem(o, i), text)) return false;
            s.push_back(std::move(text));
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// The sources

// The reader whose thread last took the lock back to hand out its games, if
// it has not given the lock up since. Another thread, its batch parsed,
// parses on while a reader is marked rather than wait for the lock. A mark
// left by a reader whose caller stopped midway gives way to the next reader
// that takes the lock back.
class HandingOut {
public:
    HandingOut() = default;
    HandingOut(HandingOut&&) noexcept {}  // the new place is not marked
    HandingOut& operator=(HandingOut&&) = delete;
    ~HandingOut() { unmark(); }

    void mark() { marked_.store(this, std::memory_order_relaxed); }
    void unmark() {
        const HandingOut* self = this;
        marked_.compare_exchange_strong(self, nullptr, std::memory_order_relaxed);
    }
    // Whether a reader is marked; read without the lock.
    static bool any() { return marked_.load(std::memory_order_relaxed) != nullptr; }

private:
    static inline std::atomic<const HandingOut*> marked_{nullptr};
};

// read_pgn's iterator: where the bytes come from, the games cut so far, and
// the games parsed but not yet handed out. Each release of the lock parses a
// batch of games, up to BATCH bytes of their text and one game more, so that
// threads reading files of their own take the lock once per batch rather
// than once per game. 128 KiB is about 65 games of 2 kB: with half as much
// two threads waited on each other more, with twice as much one thread read
// slower, its parsed games out of the cache by the time they were handed out.
// The first batch is one game, so a caller who wants only the first game
// parses only that; each batch after holds four times as much, up to BATCH.
// A full batch goes on growing, up to LONGEST_BATCH, while another reader
// hands out games (and so most likely holds the lock): its thread parses
// on rather than wait for the lock, and takes it once the other is done.
// Memory stays within a chunk, the game being cut and a batch.
struct GameReader {
    enum class Kind { path, bytes, file };
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    static constexpr std::size_t CHUNK = std::size_t{1} << 20;
    static constexpr std::size_t BATCH = std::size_t{1} << 17;
    static constexpr std::size_t SECOND_BATCH = std::size_t{1} << 12;
    static constexpr std::size_t LONGEST_BATCH = 4 * BATCH;

    Kind kind;
    OwnedRef object;  // the bytes or the file object
    std::unique_ptr<std::FILE, Closer> file;
    std::string_view bytes;  // the bytes object's contents, read up to bytes_at
    std::size_t bytes_at = 0;
    GameSplitter splitter;
    ReadOptions options;
    std::vector<Game> parsed;  // handed out from parsed[handed] on
    std::size_t handed = 0;
    std::size_t batch = 1;  // the bytes of game text the next batch holds
    int read_error = 0;  // a path's read failed after the games in `parsed`
    HandingOut handing_out;  // marked from taking the lock back until giving it up
};

// read_pgn(source, *, start=0, stop=None, moves=True, comments=False)
PyObject* read_pgn(PyObject* source, std::optional<std::uint64_t> start,
                   std::optional<std::uint64_t> stop, std::optional<bool> moves,
                   std::optional<bool> comments);

// The reader's next game as a new Game, or null without an error at the end.
PyObject* next_game(GameReader& reader);

// ---------------------------------------------------------------------------
// Game's members

PyObject* game_headers(const Game& game);
PyObject* game_moves(const Game& game);
PyObject* game_comments(const Game& game);
PyObject* game_result(const Game& game);
PyObject* game_errors(const Game& game);
std::uint64_t game_offset(const Game& game);
PyObject* game_board(const Game& game);
PyObject* game_pgn(const Game& game);
PyObject* game_from_board_with(const Board& board, std::optional<Headers> headers);
PyObject* game_reduce(const Game& game);
PyObject* game_from_state(Headers headers, std::vector<std::string> moves,
                     std::vector<std::string> comments, std::string result,
                     std::vector<std::string> errors, std::uint64_t offset);

}  // namespace vorpane::python
