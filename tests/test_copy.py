"""Copies and pickles of boards and moves, and unpickling what is not a pickle."""

import copy
import pickle

import pytest
from hypothesis import given, settings, strategies as st

import vorpane
from vorpane import Board, Move

from helpers import KIWIPETE, START_FEN, assert_history, bitboards, is_fault, ucis

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


def outcome(call):
    try:
        return call()
    except BaseException as err:
        assert is_fault(err), repr(err)
        return ("fault", str(err))


def everything(board):
    """All a board shows: position, castling, legal moves or their fault, and
    its history (popped from a copy made by pickling, so `board` stays)."""
    seen = [bitboards(board), board.turn, str(board), board.fen(),
            board._check_castling_rights(), outcome(lambda: ucis(board.legal_moves())),
            board.zobrist_hash(), outcome(lambda: board.is_repetition(2))]
    twin = pickle.loads(pickle.dumps(board))
    history = []
    while True:
        try:
            history.append(twin.pop().uci())
        except BaseException as err:
            assert is_fault(err)
            break
        history.append((bitboards(twin), twin.turn, twin.fen(), twin._check_castling_rights(),
                        twin.zobrist_hash()))
    return seen + history


def odd_board():
    """A board no FEN describes: overlapping and colourless pieces, castling
    letters past ASCII, an en-passant square off the board, a history with a
    move that faulted halfway and a move from any squares."""
    board = Board("r3k2r/8/8/8/8/8/8/R3K2R w \u00c9Kq\u01c5 e9 18446744073709551615 7")
    board.set_pieces_or("n", 1 << 4)
    board.set_pieces_xor("Q", 1 << 40)
    board.apply_move(Move(4, 6))
    try:
        board.apply_move(Move(40, 41, "x"))
    except BaseException as err:
        assert is_fault(err)
    board.turn = True
    board.apply_move(Move(6, 15))
    return board


def played(moves, fen=START_FEN):
    board = Board(fen)
    for text in moves:
        board.apply_san(text)
    return board


BOARDS = {
    "start": lambda: Board(),
    "repeated": lambda: played(["Nf3", "Nf6", "Ng1", "Ng8"] * 2),
    "game": lambda: played(["e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3", "a6"]),
    "kiwipete": lambda: played(["O-O", "O-O-O", "a3"], KIWIPETE),
    "odd": odd_board,
}


@pytest.mark.parametrize("make", BOARDS.values(), ids=BOARDS.keys())
@pytest.mark.parametrize("duplicate", [
    Board.copy, copy.copy, copy.deepcopy,
    *(lambda board, protocol=p: pickle.loads(pickle.dumps(board, protocol)) for p in PROTOCOLS),
], ids=["copy", "copy.copy", "copy.deepcopy", *(f"pickle-{p}" for p in PROTOCOLS)])
def test_a_duplicate_is_the_same_board_and_independent(make, duplicate):
    board = make()
    before = everything(board)
    twin = duplicate(board)
    assert twin is not board and type(twin) is Board
    assert everything(twin) == before
    twin.set_pieces_or("q", 1 << 27)
    twin.turn = not twin.turn
    outcome(twin.pop)
    assert everything(board) == before


def test_the_starting_text_comes_along():
    board = Board(KIWIPETE)
    board.apply_uci("e1g1")
    twin = pickle.loads(pickle.dumps(board))
    twin.set_board()
    assert twin.fen() == KIWIPETE
    assert_history(twin, ["e1g1"])


@pytest.mark.parametrize("move", [
    Move(12, 28), Move(52, 60, "q"), Move(0, 4294967295, "\u00e9"), Move(300, 300, "\x00"),
    Move(1, 2, "\U0010ffff"), Move(63, 0, "Q"),
])
@pytest.mark.parametrize("duplicate", [
    copy.copy, copy.deepcopy,
    *(lambda move, protocol=p: pickle.loads(pickle.dumps(move, protocol)) for p in PROTOCOLS),
])
def test_a_duplicate_move_is_equal_and_independent(move, duplicate):
    fields = (move.from_square, move.to_square, move.promotion)
    twin = duplicate(move)
    assert twin is not move and type(twin) is Move
    assert (twin.from_square, twin.to_square, twin.promotion) == fields
    twin.to_square, twin.promotion = 5, None
    assert (move.from_square, move.to_square, move.promotion) == fields


def test_moves_in_a_pickled_list_keep_their_identity_as_pickle_keeps_it():
    move = Move(12, 28)
    first, second = pickle.loads(pickle.dumps([move, move]))
    assert first is second and first.uci() == "e2e4"


# --- unpickling what no board or move wrote ---------------------------------------

START_STATE = Board().__reduce__()[1][0]
POSITION = START_STATE.split(" ", 3)[3].rsplit(" ", 1)[0]


def board_error(expected, at, state):
    shown = repr(state) if len(state.encode()) <= 60 else repr(state.encode()[:60].decode()) + "..."
    return f"invalid Board state: expected {expected} at byte {at} of {shown}"


@pytest.mark.parametrize("state, message", [
    ("", board_error("'board 1 '", 1, "")),
    ("board 2 " + START_STATE[8:], board_error("'board 1 '", 1, "board 2 " + START_STATE[8:])),
    ("board 1 ", board_error("a text: its length, ':' and its bytes", 9, "board 1 ")),
    ("board 1 99:abc", board_error("':' and a text of 99 bytes", 12, "board 1 99:abc")),
    # the starting FEN must be one the reader reads: six fields, pieces on
    # the board, an en-passant field of "-" or two characters
    *((f"board 1 {len(fen.encode())}:{fen} {POSITION} 0",
       f"invalid Board state: the starting FEN {fen!r} cannot be read")
      for fen in ["abc", "8/8 w - - 0", "9k/8 w - - 0 1", "8/8 w - e 0 1", "x7/8 w - - 0 1",
                  "8/8/8/8/8/8/8/8/k w - - 0 1"]),
    (START_STATE[:-1], board_error(f"a number from 0 to {len(START_STATE) - 1}",
                                   len(START_STATE), START_STATE[:-1])),
    (START_STATE + " ", board_error("the end", len(START_STATE) + 1, START_STATE + " ")),
    (START_STATE[:-1] + "1", board_error("' '", len(START_STATE) + 1, START_STATE[:-1] + "1")),
])
def test_unpickling_a_board_refuses_what_no_board_wrote(state, message):
    with pytest.raises(ValueError) as err:
        vorpane._unpickle_board(state)
    assert str(err.value) == message


@pytest.mark.parametrize("change", [
    lambda s: s.replace("00ff00001000ef00 ", "00ff00001000ef0 "),   # 15 hex digits
    lambda s: s.replace("8100000000000081", "810000000000008G"),
    lambda s: s.replace(" w 4:KQkq", " x 4:KQkq"),
    lambda s: s.replace(" 0 1 - w", " 0 1 256 w"),
    lambda s: s.replace(" 0 1 - w", " -1 1 - w"),
    lambda s: s.replace(" 0 1 - w", " 18446744073709551616 1 - w"),
    lambda s: s.replace("4:KQkq", "5:KQkq"),
    lambda s: s.replace("4:KQkq", "3:KQkq"),
    lambda s: s.replace(" 12 28 - ", " 12 4294967296 - "),
    lambda s: s.replace(" 12 28 - ", " 12 28 q "),
    lambda s: s.replace(" 12 28 - ", " 12 28 2:qq "),
    lambda s: s.replace(" 12 28 - ", " 12 28 0: "),
    lambda s: s.replace(" 12 28 - ", " 12 28 3:\u00e9 "),
    lambda s: s.replace(" 12 28 - ", " 12 28 1:\u00e9 "),
    lambda s: s.replace(" 12 28 - ", " 12 28 1:\x00\x00 "),
    lambda s: s.replace(" 1 12 28", " 2 12 28"),
    lambda s: s.replace(" 1 12 28", " 0 12 28"),
    lambda s: s + "\x00",
    lambda s: s.replace(" ", "  ", 1),
])
def test_unpickling_a_board_refuses_every_damaged_field(change):
    board = Board()
    board.apply_uci("e2e4")
    state = board.__reduce__()[1][0]
    damaged = change(state)
    assert damaged != state
    with pytest.raises(ValueError) as err:
        vorpane._unpickle_board(damaged)
    assert str(err.value).startswith("invalid Board state: ")


@pytest.mark.parametrize("state, message", [
    ("", "expected 'move 1 ' at byte 1 of ''"),
    ("move 1 12 28", "expected ' ' at byte 13 of 'move 1 12 28'"),
    ("move 1 12 28 -x", "expected the end at byte 15 of 'move 1 12 28 -x'"),
    ("move 1 -12 28 -", "expected a number from 0 to 4294967295 at byte 8 of 'move 1 -12 28 -'"),
    ("move 1 12 28 2:ab", "expected a promotion of one character at byte 14 of "
     "'move 1 12 28 2:ab'"),
    ("move 1 12 28 1:\u00e9", "expected a text cut between characters at byte 16 of "
     "'move 1 12 28 1:\u00e9'"),
    ("move 1 12 28 1:\x00x", "expected the end at byte 17 of 'move 1 12 28 1:\\x00x'"),
    ("move 1 12 28 " + "9" * 100_000, "expected a number from 0 to 18446744073709551615 at "
     "byte 14 of 'move 1 12 28 " + "9" * 47 + "'..."),
])
def test_unpickling_a_move_refuses_what_no_move_wrote(state, message):
    with pytest.raises(ValueError) as err:
        vorpane._unpickle_move(state)
    assert str(err.value) == "invalid Move state: " + message


@pytest.mark.parametrize("unpickle", [vorpane._unpickle_board, vorpane._unpickle_move])
def test_unpickling_refuses_what_is_no_text(unpickle):
    for value in (None, b"move 1 12 28 -", 5, ["board 1"]):
        with pytest.raises(TypeError):
            unpickle(value)
    with pytest.raises(UnicodeEncodeError):
        unpickle("move 1 12 28 1:\ud800")
    with pytest.raises(TypeError):
        unpickle()


def test_a_damaged_pickle_gives_a_value_error():
    board = Board()
    board.apply_san("e4")
    data = pickle.dumps(board).replace(b"4:KQkq", b"9:KQkq")
    with pytest.raises(ValueError):
        pickle.loads(data)


@settings(max_examples=300, deadline=None)
@given(at=st.integers(0, 2000), cut=st.integers(0, 8), insert=st.text(max_size=6))
def test_any_damage_to_a_state_is_refused_or_read_as_a_board_that_pickles_again(at, cut, insert):
    board = BOARDS["kiwipete"]()
    state = board.__reduce__()[1][0]
    at %= len(state) + 1
    damaged = state[:at] + insert + state[at + cut:]
    try:
        read = vorpane._unpickle_board(damaged)
    except ValueError as err:
        assert str(err).startswith("invalid Board state: ")
        return
    again = read.__reduce__()[1][0]
    assert vorpane._unpickle_board(again).__reduce__()[1][0] == again
