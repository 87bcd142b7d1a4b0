"""Random games played beside python-chess: both libraries must agree at every ply."""

import random

import chess
import pytest

from vorpane import Board

from helpers import NAMES, ucis

PLIES = 300
SEEDS = range(8)
TAKE_BACK = 0.1   # chance of taking the last move back instead of playing one


@pytest.mark.parametrize("seed", SEEDS)
@pytest.mark.parametrize("fen", NAMES, ids=NAMES.values())
def test_random_game(fen, seed):
    rng = random.Random(seed)
    ours, theirs = Board(fen), chess.Board(fen)
    for _ in range(PLIES):
        legal = ours.legal_moves()
        expected = sorted(move.uci() for move in theirs.legal_moves)
        where = theirs.fen()
        assert sorted(ucis(legal)) == expected, where
        assert (ours.is_check(), ours.is_checkmate(), ours.is_stalemate()) == (
            theirs.is_check(), theirs.is_checkmate(), theirs.is_stalemate()), where
        if theirs.move_stack and (not expected or rng.random() < TAKE_BACK):
            assert ours.pop().uci() == theirs.pop().uci()
            continue
        text = rng.choice(expected)
        ours.apply_move(next(move for move in legal if move.uci() == text))
        theirs.push_uci(text)


def is_pawn(board, move):
    return board.get_pieces("P") >> move.from_square & 1


def pick(rng, ours, theirs, legal, bias):
    """A random legal move; "promotions" pushes pawns (and promotes when it
    can), "quiet" keeps away from pawn moves and captures, so the fifty-move
    count runs long."""
    if bias == "promotions":
        pawn_moves = [m for m in legal if is_pawn(ours, m)]
        promotions = [m for m in pawn_moves if m.promotion]
        if promotions or (pawn_moves and rng.random() < 0.7):
            return rng.choice(promotions or pawn_moves)
    if bias == "quiet":
        quiet = [m for m in legal if not is_pawn(ours, m)
                 and not theirs.is_capture(chess.Move.from_uci(m.uci()))]
        if quiet and rng.random() < 0.9:
            return rng.choice(quiet)
    return rng.choice(legal)


@pytest.mark.parametrize("bias", ["random", "promotions", "quiet"])
@pytest.mark.parametrize("seed", range(2))
@pytest.mark.parametrize("fen", NAMES, ids=NAMES.values())
def test_notation_along_games(fen, seed, bias):
    """At every ply: the FEN; for every legal move its SAN, the SAN and long
    algebraic text read back, and its UCI text read as a legal move; and
    is_legal on every pseudo-legal move."""
    rng = random.Random(f"{seed}-{bias}")
    ours, theirs = Board(fen), chess.Board(fen)
    for _ in range(PLIES // 2):
        where = theirs.fen(en_passant="fen")
        assert ours.fen() == where
        legal = ours.legal_moves()
        if not legal:
            break
        for move in legal:
            text = move.uci()
            theirs_move = chess.Move.from_uci(text)
            san = theirs.san(theirs_move)
            assert ours.san(move) == san, where
            assert ours.parse_san(san).uci() == text, where
            assert ours.parse_san(theirs.lan(theirs_move)).uci() == text, where
            assert ours.parse_uci(text).uci() == text, where
        texts = set(ucis(legal))
        for move in ours.pseudo_legal_moves():
            assert ours.is_legal(move) == (move.uci() in texts), where
        move = pick(rng, ours, theirs, legal, bias)
        ours.apply_move(move)
        theirs.push(chess.Move.from_uci(move.uci()))
