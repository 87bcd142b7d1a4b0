"""Board.svg(): the text itself, its errors, and the picture a browser draws from it.

The browser tests render with headless Chromium (`make test` installs it) and
read every square back from the pixels: its colour, the colour of the piece on
it or the lack of one, and the last-move and check marks.
"""

import os
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest
from PIL import Image

from helpers import snapshot
from vorpane import Board, Move

SVG = "{http://www.w3.org/2000/svg}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"

# The picture's geometry in user units: squares of 50, a frame of 20 for the
# coordinates.
SQUARE, FRAME = 50, 20
LIGHT, DARK = (236, 218, 185), (174, 138, 104)
LIGHT_MOVED, DARK_MOVED = (242, 224, 124), (198, 169, 76)

FOOLS_MATE = ["f2f3", "e7e5", "g2g4", "d8h4"]


def play(board, *ucis):
    for uci in ucis:
        board.apply_move(next(m for m in board.legal_moves() if m.uci() == uci))
    return board


def diagram_letters(board):
    """The letter on each square 0..63, '.' for none, read from str(board)."""
    rows = str(board).split("\n")
    return [rows[7 - sq // 8].split()[sq % 8] for sq in range(64)]


def parse(text):
    return ET.fromstring(text)


# ---------------------------------------------------------------------------
# The text


def test_svg_is_one_self_contained_picture_of_the_asked_size():
    board = Board()
    root = parse(board.svg(size=123))
    assert root.tag == SVG + "svg"
    assert (root.get("width"), root.get("height")) == ("123", "123")
    assert root.get("viewBox") == "0 0 440 440"
    for element in root.iter():
        assert element.tag.removeprefix(SVG) not in {"image", "script", "foreignObject", "style"}
        assert element.get(XLINK_HREF, "#").startswith("#")
        assert all(value.startswith("url(#") for value in element.attrib.values()
                   if value.startswith("url("))
    assert parse(board.svg(coordinates=False)).get("viewBox") == "0 0 400 400"
    assert board._repr_svg_() == board.svg() == board.svg(400, flipped=False, coordinates=True)


def test_svg_draws_each_piece_by_kind_on_its_square():
    board = play(Board(), "e2e4", "d7d5", "e4d5", "g8f6")
    root = parse(board.svg(coordinates=False, flipped=True))
    kinds = {"#pawn": "p", "#rook": "r", "#knight": "n", "#bishop": "b", "#queen": "q",
             "#king": "k"}
    drawn = {}
    for group in root.findall(SVG + "g"):
        for use in group.findall(SVG + "use"):
            x, y = int(use.get("x")) // SQUARE, int(use.get("y")) // SQUARE
            letter = kinds[use.get(XLINK_HREF)]
            # white bodies are the light fill
            drawn[y * 8 + 7 - x] = letter.upper() if group.get("fill") == "#ffffff" else letter
    assert drawn == {sq: c for sq, c in enumerate(diagram_letters(board)) if c != "."}


def test_svg_marks_the_last_move_and_the_check_by_default_and_on_request():
    board = play(Board(), *FOOLS_MATE)
    default, explicit = board.svg(), board.svg(lastmove=Move(31, 5), check=4)
    assert default == board.svg(lastmove=Move(59, 31), check=4)  # d8h4, white king on e1
    assert explicit != default
    after_e4 = play(Board(), "e2e4")
    assert after_e4.svg() == after_e4.svg(lastmove=Move(12, 28)) != Board().svg()


def test_svg_of_a_side_without_a_king_draws_without_check():
    board = Board("8/8/8/8/8/8/8/7k w - - 0 1")
    assert board.svg() == board.svg(check=None)


@pytest.mark.parametrize("kwargs, error, message", [
    ({"size": 0}, ValueError, "size must be a positive number of pixels; got 0"),
    ({"size": -400}, ValueError, "size must be a positive number of pixels; got -400"),
    ({"size": 400.0}, TypeError,
     "argument 'size': 'float' object cannot be interpreted as an integer"),
    ({"size": "400"}, TypeError,
     "argument 'size': 'str' object cannot be interpreted as an integer"),
    ({"lastmove": "e2e4"}, TypeError,
     "argument 'lastmove': 'str' object cannot be converted to 'Move'"),
    ({"lastmove": Move(12, 64)}, ValueError, "lastmove names a square off the board: 64"),
    ({"lastmove": Move(300, 28)}, ValueError, "lastmove names a square off the board: 300"),
    ({"check": 64}, ValueError, "check names a square off the board: 64"),
    ({"check": -1}, ValueError, "check names a square off the board: -1"),
    ({"flipped": 1}, TypeError, "argument 'flipped': 'int' object cannot be converted to 'PyBool'"),
])
def test_svg_refuses_bad_arguments_and_changes_nothing(kwargs, error, message):
    board = play(Board(), "e2e4")
    before = snapshot(board)
    with pytest.raises(error) as err:
        board.svg(**kwargs)
    assert str(err.value) == message
    assert snapshot(board) == before
    assert board.pop().uci() == "e2e4"


# ---------------------------------------------------------------------------
# The picture in a browser


@pytest.fixture(scope="module")
def chromium():
    path = os.environ.get("CHROMIUM") or shutil.which("chromium-headless-shell")
    assert path, "no headless Chromium: `make test` installs it with tools/install-chromium"
    return path


@pytest.fixture
def render(chromium, tmp_path):
    """Draws an SVG text in the browser at `size` pixels; returns the RGB image."""
    def draw(text, size):
        page, shot = tmp_path / "board.svg", tmp_path / "board.png"
        page.write_text(text)
        # The sanitizer build preloads its runtimes into Python; not into the browser.
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        done = subprocess.run(
            [chromium, "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--force-device-scale-factor=1", f"--window-size={size},{size}",
             f"--screenshot={shot}", page.as_uri()],
            capture_output=True, text=True, timeout=120, env=env, cwd=tmp_path)
        assert done.returncode == 0 and shot.is_file(), done.stderr
        return Image.open(shot).convert("RGB")
    return draw


def square_box(square, flipped, coordinates, scale):
    """The square's (left, top) corner in pixels."""
    file, rank = square % 8, square // 8
    origin = FRAME if coordinates else 0
    x = origin + SQUARE * (7 - file if flipped else file)
    y = origin + SQUARE * (rank if flipped else 7 - rank)
    return x * scale, y * scale


def pixels(image, left, top, x0, y0, x1, y1, scale):
    """The pixels of a region given in user units inside the square at (left, top)."""
    return [image.getpixel((round(left + x * scale), round(top + y * scale)))
            for y in range(y0, y1) for x in range(x0, x1)]


def close(colour, expected, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def read_square(image, square, flipped, coordinates, scale):
    """(background, piece): the colour of the square's corner, and 'white',
    'black' or None for the body of what stands in its middle."""
    left, top = square_box(square, flipped, coordinates, scale)
    corner = pixels(image, left, top, 2, 2, 7, 7, scale)
    background = tuple(sorted(c[i] for c in corner)[len(corner) // 2] for i in range(3))
    middle = pixels(image, left, top, 12, 8, 38, 44, scale)
    white = sum(min(c) >= 245 for c in middle) / len(middle)
    dark = sum(max(c) <= 60 for c in middle) / len(middle)
    if white > 0.15 and white > dark:
        return background, "white"
    if dark > 0.15 and white < 0.01:
        return background, "black"
    assert white < 0.01 and dark < 0.01, (square, white, dark)
    return background, None


PICTURES = {
    "start": (Board, [], {}, 440),
    "flipped": (Board, ["e2e4", "c7c5", "g1f3"], {"flipped": True}, 800),
    "check": (Board, FOOLS_MATE, {"coordinates": False}, 400),
    "promotion": (lambda: Board("7k/P7/8/8/8/8/8/K7 w - - 0 1"), ["a7a8q"],
                  {"flipped": True, "coordinates": False}, 200),
}


@pytest.mark.parametrize("name", PICTURES)
def test_browser_shows_every_square_piece_and_mark(name, render):
    make, moves, kwargs, size = PICTURES[name]
    board = play(make(), *moves)
    flipped, coordinates = kwargs.get("flipped", False), kwargs.get("coordinates", True)
    image = render(board.svg(size, **kwargs), size)
    assert image.size == (size, size)
    scale = size / (8 * SQUARE + (2 * FRAME if coordinates else 0))

    letters = diagram_letters(board)
    moved = {moves[-1][:2], moves[-1][2:4]} if moves else set()
    king = None
    if board.is_check():
        king = next(sq for sq, c in enumerate(letters) if c == ("K" if board.turn else "k"))
    for square, letter in enumerate(letters):
        background, piece = read_square(image, square, flipped, coordinates, scale)
        square_name = "abcdefgh"[square % 8] + str(square // 8 + 1)
        light = (square % 8 + square // 8) % 2 == 1
        if square == king:
            red, green, _ = background
            assert red > 150 and green < 0.6 * red, (square_name, background)
        elif square_name in moved:
            assert close(background, LIGHT_MOVED if light else DARK_MOVED), (square_name, background)
        else:
            assert close(background, LIGHT if light else DARK), (square_name, background)
        expected = None if letter == "." else "white" if letter.isupper() else "black"
        assert piece == expected, (square_name, letter)
