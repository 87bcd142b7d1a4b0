// read_pgn's sources and the Python surface of a game. The bytes of a path
// or of a bytes object are read, cut and parsed with the interpreter lock
// released; a file object's read() is called under it, chunk by chunk.

#include "python/pgn.h"

#include <algorithm>
#include <cstring>

#include "call_frame.h"

namespace vorpane::python {
namespace {

// Reads [at, at + size) of the source into `out`; false with the
// interpreter's error set.
bool read_file_range(std::FILE* file, std::uint64_t at, std::uint64_t size, std::string& out) {
    out.resize(size);
    if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) {
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    out.resize(std::fread(out.data(), 1, size, file));
    if (std::ferror(file)) {
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    return true;
}

// A file object's bytes: bytes as they are, str encoded as UTF-8 (a lone
// surrogate as its three bytes, which decode later as replacements).
bool chunk_bytes(PyObject* data, OwnedRef& holder, std::string_view& out) {
    if (PyUnicode_Check(data)) {
        holder = OwnedRef(PyUnicode_AsEncodedString(data, "utf-8", "surrogatepass"));
        if (!holder) return false;
        data = holder.get();
    }
    char* bytes = nullptr;
    Py_ssize_t size = 0;
    if (!PyBytes_Check(data) || PyBytes_AsStringAndSize(data, &bytes, &size) < 0) {
        if (!PyErr_Occurred()) conversion_error(data, "PyBytes");
        return false;
    }
    out = std::string_view(bytes, static_cast<std::size_t>(size));
    return true;
}

bool read_object_range(PyObject* file, std::uint64_t at, std::uint64_t size, std::string& out) {
    OwnedRef moved(PyObject_CallMethod(file, "seek", "K", static_cast<unsigned long long>(at)));
    if (!moved) return false;
    out.clear();
    while (out.size() < size) {
        OwnedRef data(PyObject_CallMethod(file, "read", "K",
                                          static_cast<unsigned long long>(size - out.size())));
        if (!data) return false;
        OwnedRef holder;
        std::string_view bytes;
        if (!chunk_bytes(data.get(), holder, bytes)) return false;
        if (bytes.empty()) break;
        out += bytes;
    }
    return true;
}

// Where reading must begin for games from `start` on: the start of the line
// holding it, and what the lines before say. Reads back from `start` in
// growing windows through `read_range`, until a non-blank line or the
// source's start settles it.
template <class ReadRange>
std::optional<LineStart> look_back(std::uint64_t start, ReadRange read_range) {
    std::string text;
    for (std::uint64_t window = std::uint64_t{1} << 16;; window *= 4) {
        std::uint64_t low = start > window ? start - window : 0;
        if (!read_range(low, start - low, text)) return std::nullopt;
        LineStart found = line_start_before(text, low);
        if (found.state) return found;
    }
}

PyObject* new_reader(GameReader&& reader) {
    PyTypeObject* type = PyClass<GameReader>::type();
    return type ? new_object(type, std::move(reader)) : nullptr;
}

GameReader make_reader(GameReader::Kind kind, LineStart from, std::uint64_t start,
                       std::optional<std::uint64_t> stop, const ReadOptions& options) {
    return GameReader{.kind = kind,
                      .object = {},
                      .file = nullptr,
                      .bytes = {},
                      .bytes_at = from.at,
                      .splitter = GameSplitter(from.at, *from.state, start, stop),
                      .options = options,
                      .parsed = {},
                      .handed = 0,
                      .batch = 1,
                      .read_error = 0,
                      .handing_out = {}};
}

PyObject* read_bytes(PyObject* source, std::uint64_t start, std::optional<std::uint64_t> stop,
                     const ReadOptions& options) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(source, &data, &size) < 0) return nullptr;
    std::string_view all(data, static_cast<std::size_t>(size));
    LineStart from = line_start_before(all.substr(0, std::min<std::uint64_t>(start, size)), 0);
    GameReader reader = make_reader(GameReader::Kind::bytes, from, start, stop, options);
    reader.object = OwnedRef(Py_NewRef(source));
    reader.bytes = all;
    return new_reader(std::move(reader));
}

PyObject* read_path(PyObject* source, PyObject* path, std::uint64_t start,
                    std::optional<std::uint64_t> stop, const ReadOptions& options) {
    OwnedRef encoded(PyUnicode_Check(path) ? PyUnicode_EncodeFSDefault(path) : Py_NewRef(path));
    if (!encoded) return nullptr;
    const char* name = PyBytes_AsString(encoded.get());
    if (!name) return nullptr;
    std::unique_ptr<std::FILE, GameReader::Closer> file(std::fopen(name, "rb"));
    if (!file) return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, source);
    LineStart from{0, LineState{}};
    if (start > 0) {
        if (fseeko(file.get(), 0, SEEK_END) != 0) return PyErr_SetFromErrno(PyExc_OSError);
        std::uint64_t size = static_cast<std::uint64_t>(ftello(file.get()));
        auto found = look_back(std::min(start, size), [&](auto at, auto n, std::string& out) {
            return read_file_range(file.get(), at, n, out);
        });
        if (!found) return nullptr;
        from = *found;
        if (fseeko(file.get(), static_cast<off_t>(from.at), SEEK_SET) != 0)
            return PyErr_SetFromErrno(PyExc_OSError);
    }
    GameReader reader = make_reader(GameReader::Kind::path, from, start, stop, options);
    reader.file = std::move(file);
    return new_reader(std::move(reader));
}

// A file object in binary mode that can seek is read from the line holding
// `start`; any other is read from where it stands, offsets counting from
// there, and the games before `start` are skipped.
PyObject* read_object(PyObject* source, std::uint64_t start, std::optional<std::uint64_t> stop,
                      const ReadOptions& options) {
    LineStart from{0, LineState{}};
    if (start > 0) {
        OwnedRef seekable(PyObject_HasAttrString(source, "seekable")
                              ? PyObject_CallMethod(source, "seekable", nullptr)
                              : boolean(false));
        if (!seekable) return nullptr;
        OwnedRef probe(PyObject_CallMethod(source, "read", "i", 0));
        if (!probe) return nullptr;
        if (PyObject_IsTrue(seekable.get()) == 1 && PyBytes_Check(probe.get())) {
            OwnedRef end(PyObject_CallMethod(source, "seek", "ii", 0, 2));
            if (!end) return nullptr;
            std::uint64_t size = PyLong_AsUnsignedLongLong(end.get());
            if (PyErr_Occurred()) return nullptr;
            auto found = look_back(std::min(start, size), [&](auto at, auto n, std::string& out) {
                return read_object_range(source, at, n, out);
            });
            if (!found) return nullptr;
            from = *found;
            OwnedRef moved(PyObject_CallMethod(source, "seek", "K",
                                               static_cast<unsigned long long>(from.at)));
            if (!moved) return nullptr;
        }
    }
    GameReader reader = make_reader(GameReader::Kind::file, from, start, stop, options);
    reader.object = OwnedRef(Py_NewRef(source));
    return new_reader(std::move(reader));
}

// Feeds the splitter the next chunk of a path or bytes; false with `errno`
// in reader.read_error when a path cannot be read.
bool feed_chunk(GameReader& reader) {
    if (reader.kind == GameReader::Kind::bytes) {
        std::string_view chunk =
            reader.bytes.substr(std::min(reader.bytes_at, reader.bytes.size()), GameReader::CHUNK);
        reader.bytes_at += chunk.size();
        if (chunk.empty()) reader.splitter.finish();
        else reader.splitter.feed(chunk);
        return true;
    }
    char chunk[1 << 16];
    std::size_t n = std::fread(chunk, 1, sizeof chunk, reader.file.get());
    if (n == 0 && std::ferror(reader.file.get())) {
        reader.read_error = errno;
        return false;
    }
    if (n == 0) reader.splitter.finish();
    else reader.splitter.feed(std::string_view(chunk, n));
    return true;
}

// Parses the next batch of games into reader.parsed (emptied first), reading
// chunks of a path or bytes as needed. Stops early when the range is done,
// a file object must be read or a path's read fails (the games before the
// failure stay in the batch). Runs without the lock.
void parse_batch(GameReader& reader) {
    reader.parsed.clear();
    reader.handed = 0;
    std::size_t text_size = 0;
    const std::size_t limit = reader.batch;
    const std::size_t longest = limit == GameReader::BATCH ? GameReader::LONGEST_BATCH : limit;
    reader.batch = std::min(GameReader::BATCH, std::max(limit * 4, GameReader::SECOND_BATCH));
    while (text_size < limit || (text_size < longest && HandingOut::any())) {
        if (auto piece = reader.splitter.next()) {
            text_size += piece->text.size();
            reader.parsed.push_back(read_game(piece->text, piece->offset, reader.options));
            continue;
        }
        if (reader.splitter.done() || reader.splitter.finished()) return;
        if (reader.kind == GameReader::Kind::file) return;
        if (!feed_chunk(reader)) return;
    }
}

bool feed_from_object(GameReader& reader) {
    OwnedRef data(PyObject_CallMethod(reader.object.get(), "read", "n",
                                      static_cast<Py_ssize_t>(GameReader::CHUNK)));
    if (!data) return false;
    OwnedRef holder;
    std::string_view bytes;
    if (!chunk_bytes(data.get(), holder, bytes)) return false;
    if (bytes.empty()) reader.splitter.finish();
    else reader.splitter.feed(bytes);
    return true;
}

PyObject* moves_list(const std::vector<Move>& moves) {
    PyTypeObject* type = PyClass<Move>::type();
    PyObject* list = type ? PyList_New(static_cast<Py_ssize_t>(moves.size())) : nullptr;
    for (std::size_t i = 0; list && i < moves.size(); ++i) {
        PyObject* move = new_object(type, Move(moves[i]));
        if (!move) Py_CLEAR(list);
        else PyList_SetItem(list, static_cast<Py_ssize_t>(i), move);
    }
    return list;
}

// The recent texts: SETS sets of two slots, a text's set chosen by its
// hash; a set's first slot holds the text found or made last. Texts up to
// LONGEST bytes are kept, the size that makes a slot one cache line.
//
// A look-up that misses costs more than decoding alone, so the table keeps
// a score of what it has been worth: a hit spares a decoding, an allocation
// and a freeing, about four times what a miss costs. While the score is
// below zero (texts rarely repeat, such as comments with evaluations) only
// one text in SAMPLE is looked up, enough to notice when they repeat again.
class RecentTexts {
public:
    PyObject* get(std::string_view text) {
        if (text.size() > LONGEST || (score_ < 0 && ++skipped_ % SAMPLE != 0))
            return decoded(text);
        const std::uint64_t h = hash(text);
        Slot* set = &slots_[h >> (64 - SET_BITS) << 1];
        if (set[0].holds(h, text)) return hit(set[0]);
        if (set[1].holds(h, text)) {
            std::swap(set[0], set[1]);
            return hit(set[0]);
        }
        score_ = std::max(score_ - MISS, -SCORE_LIMIT);
        PyObject* made = decoded(text);
        if (!made) return nullptr;
        Py_XDECREF(set[1].text);
        set[1] = set[0];
        set[0].text = Py_NewRef(made);
        set[0].hash = h;
        set[0].size = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), set[0].bytes.begin());
        return made;
    }

private:
    static constexpr int SET_BITS = 9;
    static constexpr std::size_t SETS = std::size_t{1} << SET_BITS, LONGEST = 47, SAMPLE = 32;
    static constexpr int HIT = 4, MISS = 1, SCORE_LIMIT = 256;

    struct Slot {
        PyObject* text = nullptr;  // a strong reference, or none
        std::uint64_t hash = 0;
        std::uint8_t size = 0;
        std::array<char, LONGEST> bytes;

        bool holds(std::uint64_t h, std::string_view other) const {
            return hash == h && text && size == other.size() &&
                   std::equal(other.begin(), other.end(), bytes.begin());
        }
    };

    PyObject* hit(const Slot& slot) {
        score_ = std::min(score_ + HIT, SCORE_LIMIT);
        return Py_NewRef(slot.text);
    }

    // Eight bytes at a time, the last eight overlapping the word before when
    // the size is not a multiple of eight; a shorter text as two overlapping
    // halves or three of its bytes. Each word is mixed in by a multiplication,
    // whose high bits depend on every bit below them: they choose the set.
    static std::uint64_t hash(std::string_view text) {
        constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15;
        const char* p = text.data();
        const std::size_t n = text.size();
        std::uint64_t h = n * MIX;
        if (n >= 8) {
            for (std::size_t at = 0; at + 8 < n; at += 8)
                h = (h ^ load<std::uint64_t>(p + at)) * MIX;
            h ^= load<std::uint64_t>(p + n - 8);
        } else if (n >= 4) {
            h ^= std::uint64_t{load<std::uint32_t>(p)} << 32 | load<std::uint32_t>(p + n - 4);
        } else if (n > 0) {
            h ^= std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
                 std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                 static_cast<unsigned char>(p[n - 1]);
        }
        return h * MIX;
    }

    template <class Word>
    static Word load(const char* at) {
        Word word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }

    std::array<Slot, SETS * 2> slots_{};
    int score_ = 0;
    std::size_t skipped_ = 0;
};

}  // namespace

PyObject* shared_text(std::string_view text) {
    static RecentTexts recent;  // held for the process's life
    return recent.get(text);
}

PyObject* read_pgn(PyObject* source, std::optional<std::uint64_t> start,
                   std::optional<std::uint64_t> stop, std::optional<bool> moves,
                   std::optional<bool> comments) {
    const ReadOptions options{moves.value_or(true), comments.value_or(false)};
    const std::uint64_t from = start.value_or(0);
    if (PyBytes_Check(source)) return read_bytes(source, from, stop, options);
    if (PyObject_HasAttrString(source, "read")) return read_object(source, from, stop, options);
    OwnedRef path(PyOS_FSPath(source));
    if (!path) {
        PyErr_Clear();
        PyObject* name = PyType_GetQualName(Py_TYPE(source));
        if (!name) return nullptr;
        PyErr_Format(PyExc_TypeError,
                     "read_pgn() argument 'source' must be a path, bytes or a file object "
                     "with read(), not '%U'",
                     name);
        Py_DECREF(name);
        return nullptr;
    }
    return read_path(source, path.get(), from, stop, options);
}

PyObject* next_game(GameReader& reader) {
    for (;;) {
        if (reader.handed < reader.parsed.size())
            return to_python(std::move(reader.parsed[reader.handed++]));
        reader.handing_out.unmark();
        if (reader.read_error) {
            errno = std::exchange(reader.read_error, 0);
            return PyErr_SetFromErrno(PyExc_OSError);
        }
        {
            LockReleased released;
            parse_batch(reader);
        }
        if (!reader.parsed.empty()) reader.handing_out.mark();
        if (!reader.parsed.empty() || reader.read_error) continue;
        if (reader.splitter.done() || reader.kind != GameReader::Kind::file) return nullptr;
        if (!feed_from_object(reader)) return nullptr;
    }
}

PyObject* game_headers(const Game& game) { return headers_dict(game.headers); }
PyObject* game_moves(const Game& game) { return moves_list(game.moves); }
PyObject* game_comments(const Game& game) { return decoded_list(game.comments); }
PyObject* game_result(const Game& game) { return shared_text(game.result); }
PyObject* game_errors(const Game& game) { return decoded_list(game.errors); }
std::uint64_t game_offset(const Game& game) { return game.offset; }

PyObject* game_board(const Game& game) {
    Board board(starting_fen(game));
    for (const Move& move : game.moves) board.apply_move(move);
    PyTypeObject* type = PyClass<Board>::type();
    return type ? new_object(type, std::move(board)) : nullptr;
}

PyObject* game_pgn(const Game& game) { return decoded(write_pgn(game)); }

PyObject* game_from_board_with(const Board& board, std::optional<Headers> headers) {
    return to_python(game_from_board(board, headers.value_or(Headers{})));
}

// Pickled as the arguments of Game._from_state: headers, moves as UCI
// texts, comments, result, errors, offset.
PyObject* game_reduce(const Game& game) {
    PyTypeObject* type = PyClass<Game>::type();
    if (!type) return nullptr;
    OwnedRef restore(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "_from_state"));
    std::vector<std::string> ucis;
    for (const Move& move : game.moves) ucis.push_back(move.uci());
    OwnedRef headers(headers_dict(game.headers)), moves(decoded_list(ucis)),
        comments(decoded_list(game.comments)), result(shared_text(game.result)),
        errors(decoded_list(game.errors)), offset(PyLong_FromUnsignedLongLong(game.offset));
    if (!restore || !headers || !moves || !comments || !result || !errors || !offset)
        return nullptr;
    return Py_BuildValue("O(OOOOOO)", restore.get(), headers.get(), moves.get(), comments.get(),
                         result.get(), errors.get(), offset.get());
}

PyObject* game_from_state(Headers headers, std::vector<std::string> moves,
                     std::vector<std::string> comments, std::string result,
                     std::vector<std::string> errors, std::uint64_t offset) {
    return to_python(restore_game(std::move(headers), moves, std::move(comments),
                                  std::move(result), std::move(errors), offset));
}

}  // namespace vorpane::python
