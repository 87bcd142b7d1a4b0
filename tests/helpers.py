"""Shared test helpers: fault checks and snapshots of everything observable."""

import contextlib
import os
import sys

import pytest

import vorpane

# The six standard perft positions, their names and their published leaf
# counts by depth (entry d - 1 for depth d). native/standard_positions.h
# holds the same table for the native tools.
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
ENDGAME = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
PROMOTIONS = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
CHECKS = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"
QUIET = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"

NAMES = {START_FEN: "start", KIWIPETE: "kiwipete", ENDGAME: "endgame",
         PROMOTIONS: "promotions", CHECKS: "checks", QUIET: "quiet"}
STANDARD_POSITIONS = list(NAMES)
PERFT = {
    START_FEN: [20, 400, 8902, 197281, 4865609],
    KIWIPETE: [48, 2039, 97862, 4085603],
    ENDGAME: [14, 191, 2812, 43238, 674624, 11030083],
    PROMOTIONS: [6, 264, 9467, 422333],
    CHECKS: [44, 1486, 62379, 2103487],
    QUIET: [46, 2079, 89890, 3894594],
}

# Board's methods in table order: their parameters as the text signature
# writes them, and whether a call leaves the board as it was.
BOARD_METHODS = {
    "set_board": ((), False),
    "get_pieces": (("piece_type",), True),
    "set_pieces_or": (("piece_type", "bitboard"), False),
    "set_pieces_xor": (("piece_type", "bitboard"), False),
    "pawn_moves": ((), True),
    "knight_moves": ((), True),
    "king_moves": ((), True),
    "bishop_moves": ((), True),
    "rook_moves": ((), True),
    "queen_moves": ((), True),
    "pseudo_legal_moves": ((), True),
    "_is_attacked": (("square",), True),
    "is_check": ((), True),
    "_castling_moves": ((), True),
    "legal_moves": ((), True),
    "_reset_half_move_clock": (("from_mask", "to_mask"), True),
    "_check_castling_rights": ((), True),
    "_remove_castling_rights": (("id",), False),
    "apply_move": (("mov",), False),
    "is_checkmate": ((), True),
    "is_stalemate": ((), True),
    "is_game_over": ((), True),
    "_restore": (("board_state",), False),
    "pop": ((), False),
    "svg": (("size=400", "*", "flipped=False", "coordinates=True", "lastmove=None",
             "check=None"), True),
    "_repr_svg_": ((), True),
    "fen": ((), True),
    "piece_at": (("square",), True),
    "is_legal": (("move",), True),
    "san": (("move",), True),
    "parse_san": (("text",), True),
    "apply_san": (("text",), False),
    "parse_uci": (("text",), True),
    "apply_uci": (("text",), False),
    "perft": (("depth",), True),
    "zobrist_hash": ((), True),
    "is_insufficient_material": ((), True),
    "is_fifty_moves": ((), True),
    "is_seventyfive_moves": ((), True),
    "is_repetition": (("count=3",), True),
    "is_fivefold_repetition": ((), True),
    "can_claim_fifty_moves": ((), True),
    "can_claim_threefold_repetition": ((), True),
    "can_claim_draw": ((), True),
    "outcome": (("claim_draw=False",), True),
    "result": (("claim_draw=False",), True),
    "copy": ((), True),
    "__copy__": ((), True),
    "__deepcopy__": (("memo",), True),
    "__reduce__": ((), True),
}


def parameter_names(params):
    """The names of parameter texts: "count=3" gives "count"; "*" is no parameter."""
    return tuple(text.split("=")[0] for text in params if text != "*")
MISSING_VALUE = "missing value: an absent value was used"


def index_fault(length, index):
    return f"index out of bounds: the len is {length} but the index is {index}"


NO_KING = index_fault(64, 4294967295)


@contextlib.contextmanager
def quiet():
    """Standard output and error to /dev/null: hello_world and the fault
    reports write there on every call."""
    sys.stdout.flush()
    sys.stderr.flush()
    saved = [os.dup(1), os.dup(2)]
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(null, 1)
        os.dup2(null, 2)
        yield
    finally:
        os.dup2(saved[0], 1)
        os.dup2(saved[1], 2)
        for fd in saved + [null]:
            os.close(fd)


def sanitized():
    """True when this process runs under AddressSanitizer, where memory figures mean nothing."""
    with open("/proc/self/maps") as maps:
        return "libasan" in maps.read()


def is_fault(err):
    """True for vorpane's InternalFault: a BaseException, never an Exception."""
    return type(err).__name__ == "InternalFault" and not isinstance(err, Exception)


@contextlib.contextmanager
def raises_fault(message):
    """Expects an InternalFault (a BaseException, not an Exception) with `message`."""
    with pytest.raises(BaseException) as info:
        yield info
    assert is_fault(info.value)
    assert str(info.value) == message


def ucis(moves):
    return [m.uci() for m in moves]


def bitboards(board):
    """Every bitboard get_pieces reads: the six kinds, white, all."""
    return {letter: board.get_pieces(letter) for letter in "PRNBQKWA"}


def assert_history(board, moves):
    """Pops the whole history, newest first, expecting exactly `moves` in it."""
    for text in reversed(moves):
        assert board.pop().uci() == text
    with raises_fault(MISSING_VALUE):
        board.pop()


def numpy_like(name, **body):
    """A type that the flag conversion takes for a NumPy boolean by its name."""
    return type(name, (), {"__module__": "numpy", **body})()


def castles(board, white):
    """The castling moves of one side, leaving `turn` as it was."""
    turn = board.turn
    board.turn = white
    try:
        return ucis(board._castling_moves())
    finally:
        board.turn = turn


def snapshot(board: vorpane.Board):
    """Everything a query must leave alone and that Python can read directly."""
    return (
        bitboards(board),
        board.turn,
        str(board),
        board._check_castling_rights(),
    )
