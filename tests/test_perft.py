"""Perft: leaf counts of the legal-move tree against the published tables."""

import pytest

from vorpane import Board

from helpers import NAMES, PERFT, snapshot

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
