"""Instructions per call under callgrind: vorpane's calls beside the same
calls on the empty C extension type (bench/baseline.c).

Each workload runs twice under callgrind, as a loop of 1,000 and of 3,000
calls from a function's locals, with PYTHONHASHSEED=0; the difference of the
two totals divided by 2,000 is what one call costs, start-up and the loop's
set-up cancelling out. Both sides are measured in the same way.

    python bench/callgrind_calls.py BASELINE_DIR [WORKLOAD ...]

BASELINE_DIR is where `make bench` built the empty type (build/bench). The
installed module is measured, or the one PYTHONPATH names first (a build
directory, whose module keeps its symbols for callgrind_annotate).
"""

import os
import re
import subprocess
import sys
import tempfile

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
SHORT, LONG = 1000, 3000


def board_fen(n):
    from vorpane import Board
    fen = START_FEN
    for _ in range(n):
        Board(fen)


def empty_fen(n):
    from baseline import Empty
    fen = START_FEN
    for _ in range(n):
        Empty(fen)


def apply_pop(n, fen=START_FEN, uci="h2h3"):
    from vorpane import Board, Move
    b, m = Board(fen), Move.from_uci(uci)
    for _ in range(n):
        b.apply_move(m)
        b.pop()


def apply_pop_castling(n):
    apply_pop(n, KIWIPETE, "e1g1")


def take_give(n):
    from baseline import Empty
    from vorpane import Move
    e, m = Empty(), Move.from_uci("h2h3")
    for _ in range(n):
        e.take(m)
        e.give()


# Each workload: a label, vorpane's loop and the empty type's loop.
WORKLOADS = {
    "board": ("Board(fen), start position", board_fen, empty_fen),
    "apply_pop": ("apply_move(move) + pop(), start, h2h3", apply_pop, take_give),
    "castling": ("apply_move(move) + pop(), kiwipete, e1g1", apply_pop_castling, take_give),
}


def instructions(baseline, loop, n):
    """The total instructions of one run of `loop` with n calls."""
    path = [os.environ.get("PYTHONPATH"), baseline, os.path.dirname(__file__)]
    with tempfile.TemporaryDirectory() as out:
        env = dict(os.environ, PYTHONHASHSEED="0", PYTHONPATH=os.pathsep.join(filter(None, path)))
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}/c.out",
                        sys.executable, __file__, "--run", loop.__name__, str(n)],
                       env=env, check=True, capture_output=True)
        with open(f"{out}/c.out") as f:
            return int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))


def per_call(baseline, loop):
    return (instructions(baseline, loop, LONG) - instructions(baseline, loop, SHORT)) / (LONG - SHORT)


def main():
    if sys.argv[1] == "--run":
        globals()[sys.argv[2]](int(sys.argv[3]))
        return
    baseline, names = os.path.abspath(sys.argv[1]), sys.argv[2:] or list(WORKLOADS)
    print(f"{'call':<40} {'vorpane':>9} {'empty':>9} {'ratio':>7}")
    for name in names:
        label, ours, empty = WORKLOADS[name]
        ours_n, empty_n = per_call(baseline, ours), per_call(baseline, empty)
        print(f"{label:<40} {ours_n:9,.0f} {empty_n:9,.0f} {ours_n / empty_n:7.2f}")


if __name__ == "__main__":
    main()
