"""PGN files for the reader's tests and benchmarks, written by python-chess.

Seeded random games, exported as real databases hold them: a tag section,
clocks in the comments, and (in the annotated form) variations and NAGs.
"""

import io
import random

import chess
import chess.pgn

RESULTS = ["1-0", "0-1", "1/2-1/2", "*"]


def set_comment(node: chess.pgn.GameNode, text: str) -> None:
    """python-chess 2 keeps a node's comments as a list, 1.x as one text."""
    if isinstance(getattr(type(node), "comments", None), property):
        node.comments = [text]
    else:
        node.comment = text


def comment_of(node: chess.pgn.GameNode) -> str:
    """A node's comments as one text, several joined by a blank as vorpane
    joins them, whichever python-chess is installed."""
    if isinstance(getattr(type(node), "comments", None), property):
        return " ".join(node.comments)
    return node.comment


def random_game(rng: random.Random, annotated: bool, max_plies: int = 120) -> chess.pgn.Game:
    """A seeded random game; an annotated one has variations and NAGs."""
    game = chess.pgn.Game()
    game.headers["Event"] = f"Rated Blitz game {rng.randrange(10**6)}"
    game.headers["Site"] = f"https://example.org/{rng.randrange(16**8):08x}"
    game.headers["Date"] = f"2026.{rng.randint(1, 12):02}.{rng.randint(1, 28):02}"
    game.headers["White"] = f"player{rng.randrange(1000)}"
    game.headers["Black"] = f'player "{rng.randrange(1000)}" \\ x'
    game.headers["WhiteElo"] = str(rng.randint(800, 2800))
    game.headers["TimeControl"] = "180+0"
    if rng.random() < 0.1:
        board = chess.Board()
        for _ in range(rng.randint(1, 9)):
            moves = list(board.legal_moves)
            if not moves:
                break
            board.push(rng.choice(moves))
        if board.is_game_over():
            board = chess.Board()
        game.setup(board)
    node = game
    clock = 180
    for _ in range(rng.randint(0, max_plies)):
        board = node.board()
        moves = list(board.legal_moves)
        if not moves:
            break
        move = rng.choice(moves)
        if annotated and rng.random() < 0.15 and len(moves) > 1:
            side = node.add_variation(rng.choice([m for m in moves if m != move]))
            side.nags.add(rng.choice([1, 2, 5, 6]))
            if rng.random() < 0.5 and list(side.board().legal_moves):
                side.add_variation(rng.choice(list(side.board().legal_moves)))
        node = node.add_main_variation(move)
        clock = max(0, clock - rng.randint(0, 7))
        set_comment(node, f"[%clk 0:{clock // 60:02}:{clock % 60:02}]")
        if annotated and rng.random() < 0.1:
            node.nags.add(rng.choice([1, 2, 3, 4]))
    game.headers["Result"] = node.board().result() if node.board().is_game_over() else rng.choice(
        RESULTS
    )
    return game


def pgn_text(seed: int, count: int, annotated: bool = False) -> str:
    """`count` seeded games, one after another as a database holds them."""
    rng = random.Random(seed)
    out = io.StringIO()
    for _ in range(count):
        exporter = chess.pgn.FileExporter(out)
        random_game(rng, annotated).accept(exporter)
    return out.getvalue()
