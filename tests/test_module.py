"""The module object, its types and their signatures, hello_world and InternalFault."""

import contextlib
import gc
import importlib
import io
import re
import sys
import weakref

import pytest

import vorpane
from vorpane import Board, Move, hello_world

from helpers import BOARD_METHODS

def text_signature(params):
    return "(" + ", ".join(("$self",) + params) + ")"


def kinds_of(cls, kind):
    return [name for name, value in vars(cls).items() if type(value).__name__ == kind]


def test_module_exports_its_classes_and_functions_only():
    assert vorpane.__all__ == ["Board", "Move", "hello_world", "Outcome", "Game", "read_pgn"]
    assert vorpane.__doc__ == ""
    assert not hasattr(vorpane, "BoardState")


def test_a_second_import_returns_the_same_module():
    del sys.modules["vorpane"]
    try:
        again = importlib.import_module("vorpane")
    finally:
        sys.modules["vorpane"] = vorpane
    assert again is vorpane
    assert again.__all__ == ["Board", "Move", "hello_world", "Outcome", "Game", "read_pgn"]


def test_a_sub_interpreter_cannot_import_the_module():
    interpreters = pytest.importorskip("_interpreters")
    interp = interpreters.create(interpreters.new_config("legacy"))
    try:
        failure = interpreters.run_string(interp, "import vorpane")
    finally:
        interpreters.destroy(interp)
    assert failure is not None
    assert failure.type.__name__ == "ImportError"


@pytest.mark.parametrize("cls, name, signature", [
    (Board, "Board", "(starting_fen=None)"),
    (Move, "Move", "(from_square, to_square, promotion=None)"),
])
def test_class_names_and_constructor_signature(cls, name, signature):
    assert (cls.__module__, cls.__name__, cls.__qualname__) == ("builtins", name, name)
    assert cls.__text_signature__ == signature
    assert cls.__doc__ is None


def test_board_methods_are_registered_in_table_order():
    assert kinds_of(Board, "method_descriptor") == list(BOARD_METHODS)
    assert kinds_of(Move, "method_descriptor") == ["uci", "__copy__", "__deepcopy__", "__reduce__"]


@pytest.mark.parametrize("method, signature", [
    *((getattr(Board, name), text_signature(params))
      for name, (params, _) in BOARD_METHODS.items()),
    (Move.uci, "($self)"),
], ids=[*BOARD_METHODS, "uci"])
def test_method_text_signatures(method, signature):
    assert method.__text_signature__ == signature
    assert method.__doc__ is None


def test_properties():
    assert kinds_of(Board, "getset_descriptor") == ["turn"]
    assert sorted(kinds_of(Move, "getset_descriptor")) == ["from_square", "promotion", "to_square"]


@pytest.mark.parametrize("cls, name", [(Board, "Board"), (Move, "Move")])
def test_types_are_final(cls, name):
    with pytest.raises(TypeError) as err:
        type("Sub", (cls,), {})
    assert str(err.value) == f"type 'builtins.{name}' is not an acceptable base type"


def board_state_type():
    """BoardState is never handed to Python: its type is built by the first
    _restore call and found among the interpreter's objects."""
    with pytest.raises(TypeError):
        Board()._restore(None)
    return next(t for t in gc.get_objects()
                if isinstance(t, type) and t.__qualname__ == "BoardState")


@pytest.mark.parametrize("get_type", [lambda: Board, lambda: Move, board_state_type],
                         ids=["Board", "Move", "BoardState"])
def test_types_are_immutable(get_type):
    cls = get_type()
    name = f"builtins.{cls.__name__}"

    def made_without_a_value(c, *args, **kwargs):
        return object.__new__(c)

    # a patched __new__ would make objects whose C++ value was never built
    for attribute, value in [("__new__", staticmethod(made_without_a_value)),
                             ("__init__", lambda self: None), ("colour", "white")]:
        with pytest.raises(TypeError) as err:
            setattr(cls, attribute, value)
        assert str(err.value) == f"cannot set '{attribute}' attribute of immutable type '{name}'"
    with pytest.raises(TypeError) as err:
        del cls.__new__
    assert str(err.value) == f"cannot set '__new__' attribute of immutable type '{name}'"
    assert cls.__doc__ is None
    assert Board().legal_moves()[0].uci() == "h2h3"


@pytest.mark.parametrize("make", [Board, lambda: Move(12, 28)], ids=["Board", "Move"])
def test_objects_have_no_dict_no_weakref_no_gc(make):
    obj = make()
    name = type(obj).__name__
    with pytest.raises(AttributeError):
        obj.__dict__
    with pytest.raises(AttributeError):
        obj.colour = "white"
    with pytest.raises(TypeError) as err:
        weakref.ref(obj)
    assert str(err.value) == f"cannot create weak reference to 'builtins.{name}' object"
    assert not gc.is_tracked(obj)


def test_objects_compare_and_hash_by_identity():
    a, b = Board(), Board()
    assert a != b and a == a
    assert hash(a) == object.__hash__(a)


def test_hello_world_writes_to_file_descriptor_1(capfd):
    assert hello_world.__text_signature__ == "()"
    assert hello_world.__module__ == "vorpane"
    redirected = io.StringIO()
    with contextlib.redirect_stdout(redirected):
        assert hello_world() is None
    assert redirected.getvalue() == ""
    assert capfd.readouterr() == ("Hello World!\n", "")


@pytest.mark.parametrize("args, kwargs, message", [
    ((1,), {}, "vorpane.hello_world() takes no arguments (1 given)"),
    ((), {"x": 1}, "vorpane.hello_world() takes no keyword arguments"),
])
def test_hello_world_takes_no_arguments(capfd, args, kwargs, message):
    with pytest.raises(TypeError) as err:
        hello_world(*args, **kwargs)
    assert str(err.value) == message
    assert capfd.readouterr().out == ""


def fault_of(call):
    with pytest.raises(BaseException) as info:
        call()
    return info.value


def test_internal_fault_derives_directly_from_base_exception():
    fault = fault_of(lambda: Board(""))
    fault_type = type(fault)
    assert fault_type.__name__ == "InternalFault"
    assert fault_type.__module__ != "vorpane"
    assert fault_type.__mro__ == (fault_type, BaseException, object)
    assert str(fault) == "Invalid starting fen; got , with 1 parts"
    # one type for every fault, kept for the life of the process
    assert type(fault_of(lambda: Board().get_pieces("x"))) is fault_type


REPORT = re.compile(r"vorpane fault in \S.* \((src/board/[a-z_]+\.(?:cpp|h)):\d+\): (.*)\n")


def report_of(capfd):
    """The fault report's message, after checking it is one line naming a source file."""
    err = capfd.readouterr().err
    match = REPORT.fullmatch(err)
    assert match, err
    return match[2]


@pytest.mark.parametrize("text, shown", [
    ("x\nFAKE LOG LINE\n", "x\\nFAKE LOG LINE\\n"),
    ("a\0b\r\n", "a\\x00b\\r\\n"),
    ("\x1b[2J\t\\", "\\x1b[2J\\t\\\\"),
    # C1 controls, line separators and direction marks; other letters pass
    ("\x85\x9b\u2028\u202eé\u265e", "\\u0085\\u009b\\u2028\\u202eé\u265e"),
])
def test_fault_report_is_one_line_with_control_characters_escaped(capfd, text, shown):
    err = fault_of(lambda: Board(text))
    parts = len(text.split(" "))
    # the exception keeps the exact text; only the report escapes it
    assert str(err) == f"Invalid starting fen; got {text}, with {parts} parts"
    assert report_of(capfd) == f"Invalid starting fen; got {shown}, with {parts} parts"


def test_fault_report_cuts_a_long_text_and_says_how_much_is_left_out(capfd):
    text = "x" * 5_000_000 + "\nFAKE LOG LINE\n"
    err = fault_of(lambda: Board(text))
    assert str(err) == f"Invalid starting fen; got {text}, with 3 parts"
    shown, left_out = re.fullmatch(r"(Invalid starting fen; got x+)\.\.\. \[(\d+) more bytes\]",
                                   report_of(capfd)).groups()
    assert 400 < len(shown) <= 500
    assert len(shown) + int(left_out) == len(str(err))


def test_fault_passes_an_exception_handler_and_the_board_stays_usable(capfd):
    board = Board()
    caught_as_exception = False
    with pytest.raises(BaseException) as info:
        try:
            board.get_pieces("x")
        except Exception:
            caught_as_exception = True
    assert not caught_as_exception
    assert str(info.value) == "Invalid piece type: x"
    assert "Invalid piece type: x" in capfd.readouterr().err
    # the hold was released: shared and exclusive calls both work again
    assert board.get_pieces("P") == 0x00FF00000000FF00
    board.set_pieces_or("Q", 1 << 28)
    assert board.get_pieces("Q") == 0x0800000010000008
