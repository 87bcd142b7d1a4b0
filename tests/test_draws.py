"""Draw rules and the outcome of a game, beside python-chess along seeded games
(repetitions, long quiet stretches, bare material) and in tables of the
cases where the rules meet."""

import random

import chess
import pytest

import vorpane
from vorpane import Board

from helpers import START_FEN, assert_history, snapshot


def answers(board, termination):
    """Every draw rule and the outcome; `termination` names an outcome's ending."""
    def pair(outcome):
        return None if outcome is None else (termination(outcome), outcome.winner)
    return (
        board.is_insufficient_material(), board.is_fifty_moves(), board.is_seventyfive_moves(),
        board.is_repetition(2), board.is_repetition(), board.is_fivefold_repetition(),
        board.can_claim_fifty_moves(), board.can_claim_threefold_repetition(),
        board.can_claim_draw(), pair(board.outcome()), pair(board.outcome(claim_draw=True)),
        board.result(), board.result(claim_draw=True),
    )


def ours_now(board):
    """As vorpane answers them."""
    return answers(board, lambda outcome: outcome.termination)


def theirs_now(board):
    """The same answers from python-chess."""
    return answers(board, lambda outcome: outcome.termination.name.lower())


def play(board, text):
    board.apply_move(next(m for m in board.legal_moves() if m.uci() == text))


def play_both(ours, theirs, text):
    play(ours, text)
    theirs.push_uci(text)


# ---------------------------------------------------------------------------
# Seeded games beside python-chess.

def shuffling(rng, board, moves):
    """Mostly undoes the mover's last move (knights and kings shuffling back
    and forth), else plays a random move."""
    if len(board.move_stack) >= 2 and rng.random() < 0.8:
        last = board.move_stack[-2]
        back = f"{chess.square_name(last.to_square)}{chess.square_name(last.from_square)}"
        if back in moves:
            return back
    return rng.choice(moves)


def quiet(rng, board, moves):
    """Mostly a move that keeps the half-move clock running."""
    keep = [text for text in moves if not board.is_zeroing(chess.Move.from_uci(text))]
    return rng.choice(keep if keep and rng.random() < 0.95 else moves)


GAMES = [
    ("shuffle from the start", START_FEN, shuffling),
    ("shuffle, knights only", "1n2k1n1/8/8/8/8/8/8/1N2K1N1 w - - 0 1", shuffling),
    ("shuffle, en passant in reach", "4k3/8/8/8/3p4/8/4P3/R3K2R w KQ - 0 1", shuffling),
    ("quiet, clock at 90", "r3k3/8/8/2n5/8/3B4/8/4K2R w Kq - 90 60", quiet),
    ("quiet, clock at 140", "4k3/2r5/8/8/8/5N2/8/4K2R w K - 140 90", quiet),
    ("quiet, rook against bishop", "8/8/3k4/8/8/2b5/4K3/R7 b - - 96 70", quiet),
]


@pytest.mark.parametrize("seed", range(3))
@pytest.mark.parametrize("name, fen, choose", GAMES, ids=[g[0] for g in GAMES])
def test_draw_rules_along_seeded_games(name, fen, choose, seed):
    rng = random.Random(seed)
    ours, theirs = Board(fen), chess.Board(fen)
    for _ in range(70):
        assert ours_now(ours) == theirs_now(theirs), theirs.fen()
        moves = sorted(move.uci() for move in theirs.legal_moves)
        if not moves:
            break
        play_both(ours, theirs, choose(rng, theirs, moves))


def bare_material_fen(rng):
    """Two kings and up to three minor pieces (now and then a pawn) on random squares."""
    squares = rng.sample(range(64), 5)
    placement = {squares[0]: "K", squares[1]: "k"}
    for square in squares[2:2 + rng.randrange(4)]:
        placement[square] = rng.choice("NNBBBnnbbbPp" if rng.random() < 0.2 else "NNBBBnnbbb")
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for file in range(8):
            piece = placement.get(8 * rank + file)
            if piece:
                row += (str(empty) if empty else "") + piece
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + f" {rng.choice('wb')} - - 0 1"


def test_insufficient_material_on_bare_boards():
    rng = random.Random(7)
    for _ in range(3000):
        fen = bare_material_fen(rng)
        assert Board(fen).is_insufficient_material() == (
            chess.Board(fen).is_insufficient_material()), fen


# ---------------------------------------------------------------------------
# Where the rules meet.

@pytest.mark.parametrize("fen, termination, winner", [
    # mate and stalemate outrank both clocks
    ("7k/6Q1/6K1/8/8/8/8/8 b - - 150 100", "checkmate", True),
    ("7k/5Q2/6K1/8/8/8/8/8 b - - 150 100", "stalemate", None),
    # bare kings outrank the seventy-five-move rule, which holds all the same
    ("7k/8/6K1/8/8/8/8/8 b - - 150 100", "insufficient_material", None),
    ("7k/8/6K1/8/8/8/8/R7 b - - 150 100", "seventyfive_moves", None),
    ("7k/8/6K1/8/8/8/8/R7 b - - 149 100", None, None),
])
def test_outcome_order(fen, termination, winner):
    ours, theirs = Board(fen), chess.Board(fen)
    outcome = ours.outcome()
    assert (outcome and tuple(outcome)) == (termination and (termination, winner))
    assert ours_now(ours) == theirs_now(theirs)


@pytest.mark.parametrize("fen, can_claim", [
    ("7k/8/6K1/8/8/8/8/R7 b - - 99 100", True),     # a king move reaches a hundred
    ("7k/8/8/8/8/1q6/7P/K7 w - - 99 80", False),    # only pawn moves, which restart the clock
])
def test_a_fifty_move_claim_counts_a_move_that_reaches_it(fen, can_claim):
    board = Board(fen)
    assert not board.is_fifty_moves()
    assert board.can_claim_fifty_moves() == can_claim == chess.Board(fen).can_claim_fifty_moves()
    assert board.result(claim_draw=True) == ("1/2-1/2" if can_claim else "*")
    assert board.result() == "*"


KNIGHTS_OUT_AND_BACK = ["g1f3", "g8f6", "f3g1", "f6g8"]


def test_a_threefold_claim_counts_a_move_that_reaches_it():
    board = Board()
    for text in KNIGHTS_OUT_AND_BACK + KNIGHTS_OUT_AND_BACK[:3]:
        play(board, text)
    # the start position has occurred twice; f6g8 makes it three times
    assert not board.is_repetition()
    assert board.is_repetition(2)
    assert board.can_claim_threefold_repetition()
    assert board.outcome() is None
    assert tuple(board.outcome(claim_draw=True)) == ("threefold_repetition", None)
    play(board, "f6g8")
    assert board.is_repetition() and not board.is_repetition(4)
    assert board.can_claim_draw()


@pytest.mark.parametrize("fen, moves, counts_as_repeated", [
    # the e3 capture would leave the king on a4 to the rook: not a legal
    # capture, so the position after the king walk repeats the first one
    ("8/8/8/8/k2pP2R/8/8/4K3 b - e3 0 1", ["a4a5", "e1e2", "a5a4", "e2e1"], True),
    # here the capture is legal: the first position differs from the later one
    ("k7/8/8/8/3pP3/8/8/4K3 b - e3 0 1", ["a8a7", "e1e2", "a7a8", "e2e1"], False),
])
def test_an_en_passant_square_counts_only_while_the_capture_is_legal(fen, moves,
                                                                    counts_as_repeated):
    ours, theirs = Board(fen), chess.Board(fen)
    for text in moves:
        play_both(ours, theirs, text)
    assert ours.is_repetition(2) == counts_as_repeated == theirs.is_repetition(2)
    # the Polyglot key counts the file whenever a pawn stands beside
    assert ours.zobrist_hash() != Board(fen).zobrist_hash()


@pytest.mark.parametrize("count, expected", [(0, True), (1, True), (2, True), (3, False)])
def test_repetition_counts(count, expected):
    board = Board()
    for text in KNIGHTS_OUT_AND_BACK:
        play(board, text)
    assert board.is_repetition(count) == expected
    assert board.is_repetition(count=count) == expected


def test_only_positions_since_the_last_pawn_move_or_capture_are_looked_at():
    board = Board()
    for text in KNIGHTS_OUT_AND_BACK * 2 + ["e2e4", "e7e5"] + KNIGHTS_OUT_AND_BACK:
        play(board, text)
    assert board.is_repetition(2) and not board.is_repetition(3)


def test_draw_queries_change_nothing():
    board = Board()
    moves = KNIGHTS_OUT_AND_BACK * 2 + KNIGHTS_OUT_AND_BACK[:3]
    for text in moves:
        play(board, text)
    before = snapshot(board), board.zobrist_hash()
    ours_now(board)
    assert (snapshot(board), board.zobrist_hash()) == before
    assert_history(board, moves)


# ---------------------------------------------------------------------------
# The Python surface.

def test_outcome_is_a_named_pair_in_the_module():
    board = Board()
    for text in ["f2f3", "e7e5", "g2g4", "d8h4"]:
        play(board, text)
    outcome = board.outcome()
    assert type(outcome) is vorpane.Outcome
    assert outcome == vorpane.Outcome(termination="checkmate", winner=False)
    assert (outcome.termination, outcome.winner) == ("checkmate", False)
    assert vorpane.Outcome._fields == ("termination", "winner")
    assert vorpane.Outcome.__module__ == "vorpane"
    assert vorpane.__all__[:4] == ["Board", "Move", "hello_world", "Outcome"]
    assert board.result() == "0-1"


@pytest.mark.parametrize("call, error, message", [
    (lambda b: b.is_repetition("3"), TypeError, None),
    (lambda b: b.is_repetition(-1), OverflowError, None),
    (lambda b: b.outcome(claim_draw=1), TypeError, None),
    (lambda b: b.result(True, True), TypeError,
     "Board.result() takes from 0 to 1 positional arguments but 2 were given"),
])
def test_bad_arguments_are_refused(call, error, message):
    board = Board()
    with pytest.raises(error) as info:
        call(board)
    if message:
        assert str(info.value) == message
