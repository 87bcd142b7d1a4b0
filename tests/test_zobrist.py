"""Polyglot keys: the published test keys, python-chess along seeded games, and
the key kept right through every change of a board."""

import random

import chess
import chess.polyglot
import pytest

from vorpane import Board, Move

from helpers import START_FEN, raises_fault
from test_perft import NAMES

# The test keys published with the Polyglot book format.
PUBLISHED = [
    (START_FEN, 0x463B96181691FC9C),
    ("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823C9B50FD114196),
    ("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756B94461C50FB0),
    ("rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662FAFB965DB29D4),
    ("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22A48B5A8E47FF78),
    ("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652A607CA3F242C1),
    ("rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00FDD303C946BDD9),
    ("rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3C8123EA7B067637),
    ("rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5C3F9B829B279560),
]


@pytest.mark.parametrize("fen, key", PUBLISHED)
def test_published_keys(fen, key):
    assert Board(fen).zobrist_hash() == key == chess.polyglot.zobrist_hash(chess.Board(fen))


@pytest.mark.parametrize("fen", [
    # a pawn beside the one that advanced: the file counts
    "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
    # none beside: it does not
    "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1",
    # beside but pinned to its king: the file counts all the same
    "8/8/8/8/k2pP2R/8/8/4K3 b - e3 0 1",
    # beside but the double push gave check: the file counts all the same
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    # rights that outlive their king or rook do not count
    "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1",
    "r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1",
])
def test_en_passant_and_castling_count_as_python_chess_counts_them(fen):
    assert Board(fen).zobrist_hash() == chess.polyglot.zobrist_hash(chess.Board(fen))


@pytest.mark.parametrize("fen", [
    "4k3/8/8/8/8/8/8/4K3 w KQkqXY\u00e9 e9 0 1",   # letters past K Q k q, a square past h8
    "8/8/8/8/8/8/8/8 w - a1 0 1",                  # no pieces at all
    "KKKKKKKK/8/8/8/8/8/8/kkkkkkkk b kq - 0 1",
])
def test_any_board_the_reader_accepts_hashes_without_fault(fen):
    assert isinstance(Board(fen).zobrist_hash(), int)


def random_game(fen, seed, plies, take_back=0.1):
    """Plays a seeded random game beside python-chess, sometimes taking a
    move back; yields both boards after every step."""
    rng = random.Random(seed)
    ours, theirs = Board(fen), chess.Board(fen)
    yield ours, theirs
    for _ in range(plies):
        moves = sorted(move.uci() for move in theirs.legal_moves)
        if theirs.move_stack and (not moves or rng.random() < take_back):
            ours.pop()
            theirs.pop()
        else:
            text = rng.choice(moves)
            ours.apply_move(next(m for m in ours.legal_moves() if m.uci() == text))
            theirs.push_uci(text)
        yield ours, theirs


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("fen", [*NAMES, "8/P1k5/8/8/8/8/1K4p1/8 w - - 0 1"],
                         ids=[*NAMES.values(), "promotions both sides"])
def test_keys_along_random_games(fen, seed):
    for ours, theirs in random_game(fen, seed, 200):
        assert ours.zobrist_hash() == chess.polyglot.zobrist_hash(theirs), theirs.fen()


def test_popping_brings_every_earlier_key_back():
    board = Board()
    keys = [board.zobrist_hash()]
    for text in ["e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6", "g1f3", "c6b5", "e1g1"]:
        board.apply_move(next(m for m in board.legal_moves() if m.uci() == text))
        keys.append(board.zobrist_hash())
    while len(keys) > 1:
        keys.pop()
        board.pop()
        assert board.zobrist_hash() == keys[-1]


E2 = 1 << 12


@pytest.mark.parametrize("change, fen", [
    (lambda b: setattr(b, "turn", False),
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"),
    # the pawn's kind goes; the square stays in the white bitboard without a kind
    (lambda b: b.set_pieces_xor("P", E2),
     "rnbqkbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1"),
    (lambda b: b.set_pieces_or("n", 1 << 35),
     "rnbqkbnr/pppppppp/8/3n4/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
    (lambda b: b._remove_castling_rights("q"),
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq - 0 1"),
    (lambda b: b._remove_castling_rights("a"),
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"),
])
def test_every_change_of_a_board_keeps_its_key(change, fen):
    board = Board()
    change(board)
    assert board.zobrist_hash() == Board(fen).zobrist_hash()


def test_set_board_and_a_faulted_move_leave_the_key_right():
    board = Board()
    board.apply_move(Move(12, 28))
    board.set_board()
    assert board.zobrist_hash() == Board().zobrist_hash()
    # A promotion letter the core refuses faults half-way through the move.
    promoting = Board("8/P6k/8/8/8/8/8/K7 w - - 0 1")
    with raises_fault("Panic in the disco!!! (promotion issue) for a7a8x"):
        promoting.apply_move(Move(48, 56, "x"))
    assert promoting.pop().uci() == "a7a8x"
    assert promoting.zobrist_hash() == Board("8/P6k/8/8/8/8/8/K7 w - - 0 1").zobrist_hash()
