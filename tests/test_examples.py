"""The example programs run, print what their readers are told, and type-check."""

import collections
import json
import subprocess
import sys
from pathlib import Path

import nbformat
import pytest
from nbclient import NotebookClient

import vorpane
from pgn_files import pgn_text
from vorpane import Board

ROOT = Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"


def run_example(*args):
    done = subprocess.run(
        [sys.executable, *args], cwd=ROOT, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done


def test_random_game_of_the_default_seed_ends_in_mate_after_39_plies():
    out = run_example("examples/random_game.py").stdout.splitlines()
    # 39 moves, each a numbered line, an eight-line diagram and a blank line.
    assert out[0] == "1. e2e3"
    assert out[10] == "1... b8a6"
    assert out[-2].startswith("seed 14, 39 plies: e2e3 b8a6 f1d3 ")
    assert out[-2].endswith(" d7e5 f5e6")
    assert out[-1] == "checkmate: white wins"
    assert len(out) == 39 * 10 + 2


def test_random_game_stops_at_the_ply_limit_without_a_result():
    out = run_example("examples/random_game.py", "--seed", "1", "--max-plies", "6",
                      "--quiet").stdout.splitlines()
    assert len(out) == 8 + 1 + 2
    assert out[-2].startswith("seed 1, 6 plies: ")
    assert len(out[-2].split(": ")[1].split()) == 6
    assert out[-1] == "no result yet (vorpane knows no fifty-move or repetition draw)"


@pytest.mark.parametrize("fen, depth, root_moves, total", [
    (None, 3, 20, 8902),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 48, 2039),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 1, 14, 14),
])
def test_perft_prints_one_line_per_root_move_and_the_total(fen, depth, root_moves, total):
    args = ["examples/perft.py", "--depth", str(depth)] + ([fen] if fen else [])
    out = run_example(*args).stdout.splitlines()
    counts = out[:root_moves]
    assert all(len(line.split(": ")[0]) in (4, 5) for line in counts)
    assert sum(int(line.split(": ")[1]) for line in counts) == total
    assert out[root_moves:root_moves + 2] == ["", f"total at depth {depth}: {total}"]
    assert out[-1].endswith(" positions per second")


def test_perft_refuses_a_depth_below_one():
    done = subprocess.run([sys.executable, "examples/perft.py", "--depth", "0"], cwd=ROOT,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 2
    assert done.stderr.splitlines()[-1] == "perft.py: error: --depth must be at least 1"


def test_report_names_mate_stalemate_check_and_the_fault_of_a_bad_fen():
    done = run_example("examples/report.py")
    statuses = [line for line in done.stdout.splitlines() if line.startswith("line ")]
    assert statuses == [
        "line 3: in play: white to move, 20 legal moves",
        "line 5: checkmate: black wins",
        "line 7: checkmate: white wins",
        "line 9: checkmate: white wins",
        "line 11: check: black to move, 4 legal moves",
        "line 13: stalemate: black to move has no legal move",
        "line 15: in play: white to move, 48 legal moves",
        "line 17: fault: Invalid starting fen; got e4 e5 Nf3, with 3 parts",
    ]


def test_report_reads_the_file_it_is_given(tmp_path):
    positions = tmp_path / "mine.txt"
    positions.write_text("\n# a comment\n8/8/8/8/8/8/8/K6k w - - 0 1\n")
    out = run_example("examples/report.py", str(positions)).stdout.splitlines()
    assert out == ["line 3: in play: white to move, 3 legal moves",
                   "    8/8/8/8/8/8/8/K6k w - - 0 1"]


def test_examples_pass_mypy_strict(tmp_path):
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path), str(EXAMPLES)],
        cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr


def readme_code_blocks():
    text = (ROOT / "README.md").read_text()
    return [block.split("\n", 1)[1] for block in text.split("```")[1::2]
            if block.startswith("python\n")]


def test_readme_code_runs_and_prints_what_its_comments_say(tmp_path):
    blocks = readme_code_blocks()
    assert len(blocks) == 4
    outputs = []
    for number, block in enumerate(blocks):
        script = tmp_path / f"block{number}.py"
        script.write_text(block)
        outputs.append(run_example(str(script)).stdout.splitlines())
    quick_start, database, fault, by_uci = outputs
    assert quick_start[8:] == [
        "20 ['h2h3', 'g2g3', 'f2f3', 'e2e3']", "True True True",
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
        "Outcome(termination='checkmate', winner=False)", "d8h4 False", "False",
        "e2e4 e7e8q"]
    assert fault == ["bad position: Invalid starting fen; got not a fen, with 3 parts"]
    assert by_uci == ["True e5"]
    assert database[:3] == ["player636 * 70", "player981 * 6", "player211 0-1 76"]
    assert len(database) == 12


def picture_moves():
    """The moves `make picture` plays for the README's picture, read from the Makefile."""
    line = next(line for line in (ROOT / "Makefile").read_text().splitlines()
                if line.startswith("PICTURE_MOVES"))
    return line.split(":=")[1].split()


def test_picture_draws_the_position_after_the_moves_and_the_readme_shows_it_current():
    moves = picture_moves()
    out = run_example("examples/picture.py", "--size", "360", *moves).stdout
    board = Board()
    for text in moves:
        board.apply_move(next(m for m in board.legal_moves() if m.uci() == text))
    assert board.is_checkmate()
    assert out == board.svg(360) + "\n"
    # `make picture` writes it; a change to the drawing shows here until it is rerun.
    assert (ROOT / "docs" / "board.svg").read_text() == out
    assert "![" in (ROOT / "README.md").read_text().split("docs/board.svg")[0][-200:]


def test_picture_refuses_a_move_that_is_not_legal():
    done = subprocess.run([sys.executable, "examples/picture.py", "e2e5"], cwd=ROOT,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 2
    assert done.stderr.splitlines()[-1] == "picture.py: error: e2e5 is not a legal move here"


def test_notebook_shows_the_game_move_by_move(tmp_path):
    notebook = nbformat.read(EXAMPLES / "game.ipynb", as_version=4)
    NotebookClient(notebook, timeout=300, kernel_name="python3",
                   resources={"metadata": {"path": str(tmp_path)}}).execute()
    outputs = [out for cell in notebook.cells if cell.cell_type == "code" for out in cell.outputs]
    assert not [out for out in outputs if out.output_type == "error"]
    printed = "".join(out.text for out in outputs if out.output_type == "stream")
    assert printed.splitlines() == ["1. e2e4", "1... e7e5", "2. f1c4", "2... b8c6", "3. d1h5",
                                    "3... g8f6", "4. h5f7", "checkmate: True"]
    pictures = [out.data["image/svg+xml"] for out in outputs if "image/svg+xml" in out.get("data", {})]
    # The start position as the board shows itself, then one picture per move, then the end
    # from black's side.
    assert len(pictures) == 1 + 7 + 1
    assert pictures[0] == Board().svg()
    assert all('width="240"' in picture for picture in pictures[1:-1])
    assert 'width="320"' in pictures[-1]


def test_pgn_stats_on_a_local_dask_cluster_adds_up_to_a_plain_loop(tmp_path):
    paths = [tmp_path / "a.pgn", tmp_path / "b.pgn"]
    paths[0].write_text(pgn_text(31, 30))
    paths[1].write_text(pgn_text(32, 30, annotated=True))
    games = [g for path in paths for g in vorpane.read_pgn(path)]
    expected = {
        "games": len(games),
        "results": dict(collections.Counter(g.result for g in games)),
        "openings": dict(collections.Counter(
            g.headers.get("Opening") or " ".join(m.uci() for m in g.moves[:4]) for g in games)),
    }
    for mode in [["--workers", "2"], ["--plain"]]:
        # shards of 10 kB: many games are cut across two of them
        done = run_example("examples/pgn_stats.py", *map(str, paths), "--shard-mb", "0.01",
                           "--json", *mode)
        assert json.loads(done.stdout) == expected, mode
