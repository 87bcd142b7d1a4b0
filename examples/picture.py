"""Draw a position as an SVG picture: the start position, then the moves given.

    python examples/picture.py [--size N] [--flipped] [UCI ...] > board.svg

The last move is tinted and a king in check glows red, as Board.svg() draws
them by default; `make picture` writes the README's picture this way.
"""

import argparse

from vorpane import Board


def main() -> None:
    parser = argparse.ArgumentParser(prog="picture.py")
    parser.add_argument("moves", nargs="*", metavar="UCI", help="moves to play, e.g. e2e4")
    parser.add_argument("--size", type=int, default=400, help="width and height in pixels")
    parser.add_argument("--flipped", action="store_true", help="rank 1 at the top")
    args = parser.parse_args()
    board = Board()
    for text in args.moves:
        move = next((m for m in board.legal_moves() if m.uci() == text), None)
        if move is None:
            parser.error(f"{text} is not a legal move here")
        board.apply_move(move)
    print(board.svg(args.size, flipped=args.flipped))


if __name__ == "__main__":
    main()
