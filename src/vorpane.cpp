// The module root: the module object, its three types and hello_world, and
// the binding of every operation. The chess lives in board/; each entry here
// names its operation, its parameters and its hold, and the frame does the rest.

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "board/state.h"
#include "call_frame.h"
#include "python/pgn.h"

namespace vorpane::python {
namespace {

// The module once imported; pickling names its functions.
PyObject* module_object = nullptr;

// ---------------------------------------------------------------------------
// Operations that are not plain member functions of the records.

Board make_board(std::optional<std::string_view> starting_fen) {
    return starting_fen ? Board(*starting_fen) : Board();
}
Move make_move(Square from_square, Square to_square, std::optional<char32_t> promotion) {
    return Move{from_square, to_square, promotion};
}

std::string board_text(const Board& board) { return board.diagram(); }
std::string board_picture(const Board& board) { return board.svg({}, {}, {}, {}, {}); }
std::string move_text(const Move& move) { return move.uci(); }

// Copies are independent values: a board's history comes along; nothing is
// shared, so a deep copy is a copy and its memo has nothing to hold.
Board copy_board(const Board& board) { return board; }
Board deep_copy_board(const Board& board, PyObject*) { return board; }
Move copy_move(const Move& move) { return move; }
Move deep_copy_move(const Move& move, PyObject*) { return move; }

// Pickling: (rebuild, (state,)), where rebuild is one of the module's own
// functions below, found again by its module and name. The classes cannot
// be named that way: their module is builtins.
PyObject* reduce_to(const char* rebuild, const std::string& state) {
    if (!module_object) return PyErr_Format(PyExc_TypeError, "vorpane is not initialised");
    PyObject* function = PyObject_GetAttrString(module_object, rebuild);
    PyObject* text = function ? to_python(state) : nullptr;
    if (!text) {
        Py_XDECREF(function);
        return nullptr;
    }
    return Py_BuildValue("(N(N))", function, text);
}
PyObject* reduce_board(const Board& board) { return reduce_to("_unpickle_board", board_state(board)); }
PyObject* reduce_move(const Move& move) { return reduce_to("_unpickle_move", move_state(move)); }

bool get_turn(const Board& board) { return board.turn(); }
void set_turn(Board& board, bool turn) { board.set_turn(turn); }
Square get_from_square(const Move& move) { return move.from_square; }
void set_from_square(Move& move, Square square) { move.from_square = square; }
Square get_to_square(const Move& move) { return move.to_square; }
void set_to_square(Move& move, Square square) { move.to_square = square; }
std::optional<char32_t> get_promotion(const Move& move) { return move.promotion; }
void set_promotion(Move& move, std::optional<char32_t> promotion) { move.promotion = promotion; }

// ---------------------------------------------------------------------------
// Board

constexpr Hold SHARED = Hold::shared, EXCLUSIVE = Hold::exclusive;

// Each hold is part of the method's interface, not read off the core's
// const: the move lists and the attack, castling and legality queries change
// nothing, yet several hold exclusively and so fail while the board is held.

PyMethodDef BOARD_METHODS[] = {
    method<"Board", "set_board", &Board::set_board, EXCLUSIVE>(),
    method<"Board", "get_pieces", &Board::get_pieces, SHARED, "piece_type">(),
    method<"Board", "set_pieces_or", &Board::set_pieces_or, EXCLUSIVE, "piece_type", "bitboard">(),
    method<"Board", "set_pieces_xor", &Board::set_pieces_xor, EXCLUSIVE, "piece_type", "bitboard">(),
    method<"Board", "pawn_moves", &Board::pawn_moves, EXCLUSIVE>(),
    method<"Board", "knight_moves", &Board::knight_moves, SHARED>(),
    method<"Board", "king_moves", &Board::king_moves, SHARED>(),
    method<"Board", "bishop_moves", &Board::bishop_moves, SHARED>(),
    method<"Board", "rook_moves", &Board::rook_moves, SHARED>(),
    method<"Board", "queen_moves", &Board::queen_moves, SHARED>(),
    method<"Board", "pseudo_legal_moves", &Board::pseudo_legal_moves, EXCLUSIVE>(),
    method<"Board", "_is_attacked", &Board::is_attacked, EXCLUSIVE, "square">(),
    method<"Board", "is_check", &Board::is_check, EXCLUSIVE>(),
    method<"Board", "_castling_moves", &Board::castling_moves, EXCLUSIVE>(),
    method<"Board", "legal_moves", &Board::legal_moves, EXCLUSIVE>(),
    method<"Board", "_reset_half_move_clock", &Board::reset_half_move_clock, SHARED, "from_mask",
           "to_mask">(),
    method<"Board", "_check_castling_rights", &Board::check_castling_rights, SHARED>(),
    method<"Board", "_remove_castling_rights", &Board::remove_castling_rights, EXCLUSIVE, "id">(),
    method<"Board", "apply_move", &Board::apply_move, EXCLUSIVE, "mov">(),
    method<"Board", "is_checkmate", &Board::is_checkmate, EXCLUSIVE>(),
    method<"Board", "is_stalemate", &Board::is_stalemate, EXCLUSIVE>(),
    method<"Board", "is_game_over", &Board::is_game_over, EXCLUSIVE>(),
    method<"Board", "_restore", &Board::restore, EXCLUSIVE, "board_state">(),
    method<"Board", "pop", &Board::pop, EXCLUSIVE>(),
    method<"Board", "svg", &Board::svg, SHARED, "size=400", "*", "flipped=False",
           "coordinates=True", "lastmove=None", "check=None">(),
    method<"Board", "_repr_svg_", board_picture, SHARED>(),
    method<"Board", "fen", &Board::fen, SHARED>(),
    method<"Board", "piece_at", &Board::piece_at, SHARED, "square">(),
    method<"Board", "is_legal", &Board::is_legal, SHARED, "move">(),
    method<"Board", "san", &Board::san, SHARED, "move">(),
    method<"Board", "parse_san", &Board::parse_san, SHARED, "text">(),
    method<"Board", "apply_san", &Board::apply_san, EXCLUSIVE, "text">(),
    method<"Board", "parse_uci", &Board::parse_uci, SHARED, "text">(),
    method<"Board", "apply_uci", &Board::apply_uci, EXCLUSIVE, "text">(),
    method<"Board", "perft", without_lock<&Board::perft>, EXCLUSIVE, "depth">(),
    method<"Board", "zobrist_hash", &Board::key, SHARED>(),
    method<"Board", "is_insufficient_material", &is_insufficient_material, SHARED>(),
    method<"Board", "is_fifty_moves", &is_fifty_moves, SHARED>(),
    method<"Board", "is_seventyfive_moves", &is_seventyfive_moves, SHARED>(),
    method<"Board", "is_repetition", &is_repetition, SHARED, "count=3">(),
    method<"Board", "is_fivefold_repetition", &is_fivefold_repetition, SHARED>(),
    method<"Board", "can_claim_fifty_moves", &can_claim_fifty_moves, SHARED>(),
    method<"Board", "can_claim_threefold_repetition", &can_claim_threefold_repetition, SHARED>(),
    method<"Board", "can_claim_draw", &can_claim_draw, SHARED>(),
    method<"Board", "outcome", &outcome, SHARED, "claim_draw=False">(),
    method<"Board", "result", &result, SHARED, "claim_draw=False">(),
    method<"Board", "copy", copy_board, SHARED>(),
    method<"Board", "__copy__", copy_board, SHARED>(),
    method<"Board", "__deepcopy__", deep_copy_board, SHARED, "memo">(),
    method<"Board", "__reduce__", reduce_board, SHARED>(),
    {nullptr, nullptr, 0, nullptr},  // sentinel
};

PyGetSetDef BOARD_PROPERTIES[] = {
    property<"turn", get_turn, set_turn>(),
    {nullptr, nullptr, nullptr, nullptr, nullptr},  // sentinel
};

PyType_Slot BOARD_SLOTS[] = {
    {Py_tp_doc, const_cast<char*>("Board(starting_fen=None)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(constructor<"Board", make_board, "starting_fen">)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<Board>)},
    {Py_tp_str, reinterpret_cast<void*>(text_slot<board_text, SHARED>)},
    {Py_tp_repr, reinterpret_cast<void*>(text_slot<board_text, SHARED>)},
    {Py_tp_methods, BOARD_METHODS},
    {Py_tp_getset, BOARD_PROPERTIES},
    {0, nullptr},  // sentinel
};

// ---------------------------------------------------------------------------
// Move

PyMethodDef MOVE_METHODS[] = {
    method<"Move", "uci", &Move::uci, SHARED>(),
    class_method<"Move", "from_uci", &Move::from_uci, "text">(),
    method<"Move", "__copy__", copy_move, SHARED>(),
    method<"Move", "__deepcopy__", deep_copy_move, SHARED, "memo">(),
    method<"Move", "__reduce__", reduce_move, SHARED>(),
    {nullptr, nullptr, 0, nullptr},  // sentinel
};

PyGetSetDef MOVE_PROPERTIES[] = {
    property<"to_square", get_to_square, set_to_square>(),
    property<"from_square", get_from_square, set_from_square>(),
    property<"promotion", get_promotion, set_promotion>(),
    {nullptr, nullptr, nullptr, nullptr, nullptr},  // sentinel
};

PyType_Slot MOVE_SLOTS[] = {
    {Py_tp_doc, const_cast<char*>("Move(from_square, to_square, promotion=None)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(
                    constructor<"Move", make_move, "from_square", "to_square", "promotion">)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<Move>)},
    {Py_tp_str, reinterpret_cast<void*>(text_slot<move_text, SHARED>)},
    {Py_tp_repr, reinterpret_cast<void*>(text_slot<move_text, SHARED>)},
    {Py_tp_methods, MOVE_METHODS},
    {Py_tp_getset, MOVE_PROPERTIES},
    {0, nullptr},  // sentinel
};

// ---------------------------------------------------------------------------
// BoardState: only ever the expected type of _restore's argument.

// Types Python code cannot build: "No constructor defined for BoardState".
PyObject* refuse_construction(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    PyObject* name = PyType_GetName(type);
    if (name) {
        PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name);
        Py_DECREF(name);
    }
    return nullptr;
}

PyType_Slot BOARD_STATE_SLOTS[] = {
    {Py_tp_doc, const_cast<char*>("")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_construction)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<BoardState>)},
    {0, nullptr},  // sentinel
};

// ---------------------------------------------------------------------------
// Game: one game read from PGN or taken from a board's history. Read-only:
// each property gives a new value.

PyMethodDef GAME_METHODS[] = {
    method<"Game", "board", game_board, SHARED>(),
    method<"Game", "pgn", game_pgn, SHARED>(),
    class_method<"Game", "from_board", game_from_board_with, "board", "headers=None">(),
    method<"Game", "__reduce__", game_reduce, SHARED>(),
    class_method<"Game", "_from_state", game_from_state, "headers", "moves", "comments",
                 "result", "errors", "offset">(),
    {nullptr, nullptr, 0, nullptr},  // sentinel
};

PyGetSetDef GAME_PROPERTIES[] = {
    property<"headers", game_headers>(),
    property<"moves", game_moves>(),
    property<"comments", game_comments>(),
    property<"result", game_result>(),
    property<"errors", game_errors>(),
    property<"offset", game_offset>(),
    {nullptr, nullptr, nullptr, nullptr, nullptr},  // sentinel
};

PyType_Slot GAME_SLOTS[] = {
    {Py_tp_doc, const_cast<char*>("")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_construction)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<Game>)},
    {Py_tp_methods, GAME_METHODS},
    {Py_tp_getset, GAME_PROPERTIES},
    {0, nullptr},  // sentinel
};

// What read_pgn returns: an iterator of games, one reader at a time.
PyObject* reader_next(PyObject* self) noexcept {
    return no_arg_method<next_game, EXCLUSIVE>(self, nullptr);
}

PyType_Slot GAME_READER_SLOTS[] = {
    {Py_tp_doc, const_cast<char*>("")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_construction)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<GameReader>)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(reader_next)},
    {0, nullptr},  // sentinel
};

PyMethodDef READ_PGN = function<"read_pgn", read_pgn, "source", "*", "start=0", "stop=None",
                                "moves=True", "comments=False">();

// Final, immutable heap types: no subclassing, no attribute of the class set
// or deleted (a patched __new__ would make objects whose value was never
// built), no garbage collection, no __dict__, no weak references, identity
// comparison and hash.
template <class T>
PyType_Spec type_spec(const char* qualified_name, PyType_Slot* slots) {
    return PyType_Spec{
        .name = qualified_name,
        .basicsize = static_cast<int>(sizeof(Object<T>)),
        .itemsize = 0,
        .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
        .slots = slots,
    };
}

// The documentation text holds only the constructor's signature, so the
// class has no docstring of its own: __doc__ is None, not "". An immutable
// type refuses setattr, and the limited API has no accessor for a type's
// dict, so the entry goes in through the one referent of its read-only
// __dict__ view, before anyone has looked the type up.
bool clear_doc(PyObject* type) {
    PyObject* view = PyObject_GetAttrString(type, "__dict__");
    PyObject* gc = view ? PyImport_ImportModule("gc") : nullptr;
    PyObject* referents = gc ? PyObject_CallMethod(gc, "get_referents", "O", view) : nullptr;
    PyObject* dict = referents && PyList_Size(referents) == 1 ? PyList_GetItem(referents, 0)
                                                              : nullptr;
    bool ok = dict && PyDict_Check(dict) && PyDict_SetItemString(dict, "__doc__", none()) == 0;
    if (ok) PyType_Modified(reinterpret_cast<PyTypeObject*>(type));
    if (!ok && !PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "type without a dict");
    Py_XDECREF(referents);
    Py_XDECREF(gc);
    Py_XDECREF(view);
    return ok;
}

template <class T>
[[gnu::noinline]] PyTypeObject* build_type(PyTypeObject*& cache, const char* qualified_name,
                                           PyType_Slot* slots) {
    PyType_Spec spec = type_spec<T>(qualified_name, slots);
    PyObject* type = PyType_FromSpec(&spec);
    if (type && !clear_doc(type)) Py_CLEAR(type);
    cache = reinterpret_cast<PyTypeObject*>(type);
    return cache;
}

// Every call asks for its class (the type check of self, a Move argument or
// result): the built type is read inline, the building kept out of the way.
template <class T>
PyTypeObject* built_type(PyTypeObject*& cache, const char* qualified_name, PyType_Slot* slots) {
    if (cache) [[likely]] return cache;
    return build_type<T>(cache, qualified_name, slots);
}

}  // namespace

PyTypeObject* PyClass<Board>::type() {
    static PyTypeObject* cache = nullptr;
    return built_type<Board>(cache, "builtins.Board", BOARD_SLOTS);
}

PyTypeObject* PyClass<Move>::type() {
    static PyTypeObject* cache = nullptr;
    return built_type<Move>(cache, "builtins.Move", MOVE_SLOTS);
}

// Built during a call, on first need: the reason of a failure goes to
// standard error and the caller faults.
PyTypeObject* PyClass<BoardState>::type() {
    static PyTypeObject* cache = nullptr;
    if (!cache && !built_type<BoardState>(cache, "builtins.BoardState", BOARD_STATE_SLOTS))
        PyErr_Print();
    return cache;
}

PyTypeObject* PyClass<Game>::type() {
    static PyTypeObject* cache = nullptr;
    return built_type<Game>(cache, "vorpane.Game", GAME_SLOTS);
}

PyTypeObject* PyClass<GameReader>::type() {
    static PyTypeObject* cache = nullptr;
    if (!cache && !built_type<GameReader>(cache, "vorpane.GameReader", GAME_READER_SLOTS))
        PyErr_Print();
    return cache;
}

namespace {

// ---------------------------------------------------------------------------
// hello_world, on file descriptor 1 itself: redirecting sys.stdout does not
// capture it.

PyObject* hello_world(PyObject*, PyObject*) noexcept {
    return guarded(
        []() -> PyObject* {
            static constexpr std::string_view line = "Hello World!\n";
            for (std::size_t written = 0; written < line.size();) {
                ssize_t n = ::write(1, line.data() + written, line.size() - written);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) fault(std::string("failed printing to stdout: ") + std::strerror(errno));
                written += static_cast<std::size_t>(n);
            }
            return none();
        },
        nullptr);
}

PyMethodDef HELLO_WORLD = {"hello_world", hello_world, METH_NOARGS, "hello_world()\n--\n\n"};

// ---------------------------------------------------------------------------
// What pickle calls to rebuild a board or a move: module attributes, not in
// __all__. Each reads a state text and refuses anything else with ValueError.

PyMethodDef UNPICKLING[] = {
    function<"_unpickle_board", board_from_state, "state">(),
    function<"_unpickle_move", move_from_state, "state">(),
    {nullptr, nullptr, 0, nullptr},  // sentinel
};

// ---------------------------------------------------------------------------
// The module: single-phase initialisation, one interpreter, one module object.

PyModuleDef MODULE = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "vorpane",
    .m_doc = "",
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = nullptr,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

std::int64_t first_interpreter = -1;

// Sets module.<name> = value and lists the name in __all__.
bool export_name(PyObject* module, const char* name, PyObject* value) {
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        all = PyList_New(0);
        if (!all || PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_XDECREF(all);
            return false;
        }
    }
    PyObject* text = PyUnicode_FromString(name);
    bool ok = text && PyList_Append(all, text) == 0 && PyObject_SetAttr(module, text, value) == 0;
    Py_XDECREF(text);
    Py_DECREF(all);
    return ok;
}

// A class that cannot be built makes the import fail, naming the class.
bool export_class(PyObject* module, const char* name, PyTypeObject* type) {
    if (type && export_name(module, name, reinterpret_cast<PyObject*>(type))) return true;
    PyObject* cause = PyErr_GetRaisedException();
    PyErr_Format(PyExc_RuntimeError, "An error occurred while initializing class %s", name);
    PyObject* error = PyErr_GetRaisedException();
    PyException_SetCause(error, cause);
    PyErr_SetRaisedException(error);
    return false;
}

// Outcome, the named pair outcome() returns: collections.namedtuple's class,
// made once and kept for the life of the process, as the module object is.
// A game ends in one of a few ways, and the pairs cannot change: each is
// made on first need and then shared, which spares a call of the class's
// Python-level __new__ on every answer.
PyObject* outcome_type = nullptr;
struct MadeOutcome {
    Outcome outcome;
    PyObject* pair;
};
std::vector<MadeOutcome> made_outcomes;

bool export_outcome(PyObject* module) {
    PyObject* collections = PyImport_ImportModule("collections");
    if (!collections) return false;
    outcome_type = PyObject_CallMethod(collections, "namedtuple", "s(ss)", "Outcome",
                                       "termination", "winner");
    made_outcomes.reserve(16);  // room for every termination with every winner
    Py_DECREF(collections);
    if (!outcome_type) return false;
    PyObject* module_name = PyModule_GetNameObject(module);
    bool ok = module_name && PyObject_SetAttrString(outcome_type, "__module__", module_name) == 0;
    Py_XDECREF(module_name);
    return ok && export_name(module, "Outcome", outcome_type);
}

// A module-level function of one table row, its __module__ the module's name.
bool export_function(PyObject* module, PyMethodDef* row) {
    PyObject* module_name = PyModule_GetNameObject(module);
    if (!module_name) return false;
    PyObject* function = PyCFunction_NewEx(row, module, module_name);
    Py_DECREF(module_name);
    if (!function) return false;
    bool ok = export_name(module, row->ml_name, function);
    Py_DECREF(function);
    return ok;
}

bool module_body(PyObject* module) {
    return export_class(module, "Board", PyClass<Board>::type()) &&
           export_class(module, "Move", PyClass<Move>::type()) &&
           export_function(module, &HELLO_WORLD) && export_outcome(module) &&
           export_class(module, "Game", PyClass<Game>::type()) &&
           export_function(module, &READ_PGN) && PyModule_AddFunctions(module, UNPICKLING) == 0;
}

}  // namespace

PyObject* to_python(const std::optional<Outcome>& outcome) {
    if (!outcome) return none();
    for (const MadeOutcome& made : made_outcomes)
        if (made.outcome.termination == outcome->termination &&
            made.outcome.winner == outcome->winner)
            return Py_NewRef(made.pair);
    const std::string_view termination = outcome->termination;
    PyObject* text = PyUnicode_FromStringAndSize(termination.data(),
                                                 static_cast<Py_ssize_t>(termination.size()));
    if (!text) return nullptr;
    PyObject* winner = outcome->winner ? to_python(*outcome->winner) : none();
    PyObject* pair = PyObject_CallFunctionObjArgs(outcome_type, text, winner, nullptr);
    Py_DECREF(text);
    Py_DECREF(winner);
    if (pair && made_outcomes.size() < made_outcomes.capacity())
        made_outcomes.push_back({*outcome, Py_NewRef(pair)});
    return pair;
}

}  // namespace vorpane::python

PyMODINIT_FUNC PyInit_vorpane(void) {
    using namespace vorpane::python;
    std::int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (interpreter < 0) return nullptr;
    if (first_interpreter < 0) first_interpreter = interpreter;
    if (interpreter != first_interpreter) {
        PyErr_SetString(PyExc_ImportError,
                        "vorpane does not support sub-interpreters: it is already loaded in "
                        "another interpreter of this process");
        return nullptr;
    }
    if (module_object) return Py_NewRef(module_object);
    PyObject* module = PyModule_Create(&MODULE);
    if (!module) return nullptr;
    if (!module_body(module)) {
        Py_DECREF(module);
        return nullptr;
    }
    module_object = Py_NewRef(module);
    return module;
}
