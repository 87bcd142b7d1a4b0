"""Perft: leaf counts of the legal-move tree against the published tables,
driven from Python and counted by the native Board.perft()."""

import threading

import pytest

from vorpane import Board

from helpers import (KIWIPETE, NAMES, NO_KING, PERFT, assert_history, raises_fault,
                     snapshot)

SLOW_LEAVES = 400_000


def perft(board, depth):
    """Leaves of the legal-move tree; the last ply is counted, not played."""
    moves = board.legal_moves()
    if depth == 1:
        return len(moves)
    leaves = 0
    for move in moves:
        board.apply_move(move)
        leaves += perft(board, depth - 1)
        board.pop()
    return leaves


CASES = [
    pytest.param(fen, depth, leaves, id=f"{NAMES[fen]}-{depth}",
                 marks=[pytest.mark.slow] if leaves > SLOW_LEAVES else [])
    for fen, counts in PERFT.items()
    for depth, leaves in enumerate(counts, start=1)
]


@pytest.mark.parametrize("fen, depth, leaves", CASES)
def test_perft(fen, depth, leaves):
    board = Board(fen)
    before = snapshot(board)
    assert perft(board, depth) == leaves
    assert snapshot(board) == before


@pytest.mark.parametrize("fen, depth, leaves", [
    pytest.param(fen, depth, leaves, id=f"{NAMES[fen]}-{depth}")
    for fen, counts in PERFT.items()
    for depth, leaves in enumerate(counts, start=1)
])
def test_native_perft(fen, depth, leaves):
    board = Board(fen)
    before = snapshot(board)
    assert board.perft(depth) == leaves
    assert snapshot(board) == before


def test_native_perft_at_depth_zero_counts_the_position_and_keeps_the_history():
    board = Board()
    board.apply_move(next(m for m in board.legal_moves() if m.uci() == "e2e4"))
    assert board.perft(0) == 1
    assert board.perft(3) == 13160
    assert_history(board, ["e2e4"])


def test_native_perft_faults_as_the_move_list_does_and_leaves_the_board():
    board = Board("8/8/8/8/8/8/8/8 w - - 0 1")
    before = snapshot(board)
    with raises_fault(NO_KING):
        board.perft(2)
    assert snapshot(board) == before
    assert_history(board, [])


def test_native_perft_releases_the_interpreter_lock():
    """While one thread counts, this one runs Python and meets the count's
    exclusive hold on its board; another board stays free to use."""
    counting, other = Board(KIWIPETE), Board()
    seen = set()
    worker = threading.Thread(target=lambda: seen.add(counting.perft(4)))
    worker.start()
    met_hold = False
    while worker.is_alive():
        assert len(other.legal_moves()) == 20
        try:
            counting.get_pieces("K")
        except RuntimeError as err:
            assert str(err) == "Already mutably borrowed"
            met_hold = True
    worker.join()
    assert met_hold
    assert seen == {4085603}
