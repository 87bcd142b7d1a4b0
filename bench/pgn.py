"""PGN reading: vorpane's read_pgn beside python-chess, the native reader,
headers only, two threads, and resident memory over a 1 GB file.

    python bench/pgn.py PATH/TO/vorpane-pgn [--quick]

The files are generated under build/pgn (seeded random games written by
python-chess: clocks in every comment, and a second file with variations and
NAGs) and kept for later runs. Each figure is the median over interleaved
rounds; ratios are measured side by side in this one run.
"""

import argparse
import pathlib
import statistics
import subprocess
import sys
import threading
import time

import chess.pgn

import vorpane

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from pgn_files import pgn_text  # noqa: E402

FILES = pathlib.Path("build/pgn")
TARGETS = {"python-chess": 100, "native": 150_000, "headers only": 3, "two threads": 1.6}
# python-chess reads this many games per round; the rest of the file is vorpane's alone.
CHESS_GAMES = 150


def prepared(name, seed, annotated, distinct=300, copies=4):
    """A file of `distinct` seeded games written `copies` times over."""
    path = FILES / f"bench-{name}.pgn"
    if not path.exists():
        FILES.mkdir(parents=True, exist_ok=True)
        path.write_text(pgn_text(seed, distinct, annotated) * copies)
    return path


def read_all(path, **options):
    """Every game with its moves and comments made into Python objects."""
    count = 0
    for game in vorpane.read_pgn(path, **options):
        game.moves, game.comments, game.headers
        count += 1
    return count


def read_with_chess(path, limit):
    with open(path, encoding="utf-8") as stream:
        for _ in range(limit):
            game = chess.pgn.read_game(stream)
            list(game.mainline_moves())
    return limit


def timed(fn, *args, **kwargs):
    begin = time.perf_counter()
    result = fn(*args, **kwargs)
    return result, time.perf_counter() - begin


def median_rate(runs):
    """runs: (count, seconds) pairs; the median of count / seconds."""
    return statistics.median(count / seconds for count, seconds in runs)


def native_run(tool, path, *flags):
    """(games, games with errors, bytes, wall seconds, processor seconds)."""
    out = subprocess.run([tool, *flags, str(path)], check=True, capture_output=True, text=True)
    games, _, errors, size, wall, cpu = map(int, out.stdout.split())
    return games, errors, size, wall / 1e9, cpu / 1e9


def line(label, value, target=None, unit=""):
    verdict = "" if target is None else ("  ok" if value >= target else f"  BELOW {target}")
    print(f"  {label:<44} {value:>12,.1f}{unit}{verdict}")


def resident_kib():
    for text in pathlib.Path("/proc/self/status").read_text().splitlines():
        if text.startswith("VmRSS:"):
            return int(text.split()[1])
    return 0


def memory_run(path):
    """Resident memory (KiB) before and at its highest while reading `path`."""
    before = resident_kib()
    highest = before
    for n, game in enumerate(vorpane.read_pgn(path, comments=True)):
        game.moves
        if n % 1000 == 0:
            highest = max(highest, resident_kib())
    return before, highest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--memory-child", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.memory_child:
        before, highest = memory_run(args.memory_child)
        print(before, highest)
        return
    rounds = 3 if args.quick else 7
    plain = prepared("clocks", 1, False)
    annotated = prepared("annotated", 2, True)

    for path in [plain, annotated]:
        size = path.stat().st_size
        games = read_all(path)
        print(f"{path.name}: {games} games, {size / 1e6:.1f} MB")
        ours, theirs, headers = [], [], []
        for _ in range(rounds):
            theirs.append(timed(read_with_chess, path, CHESS_GAMES))
            ours.append(timed(read_all, path, comments=True))
            headers.append(timed(read_all, path, moves=False))
        ours_rate, theirs_rate = median_rate(ours), median_rate(theirs)
        header_rate = median_rate(headers)
        line("python-chess read_game + mainline_moves", theirs_rate, unit=" games/s")
        line("read_pgn, moves and comments", ours_rate, unit=" games/s")
        line("read_pgn, MB/s", ours_rate * size / games / 1e6, unit=" MB/s")
        line("ratio read_pgn / python-chess", ours_rate / theirs_rate, TARGETS["python-chess"], "x")
        line("read_pgn moves=False", header_rate, unit=" games/s")
        line("ratio moves=False / full read", header_rate / ours_rate, TARGETS["headers only"], "x")
        native = [native_run(args.tool, path) for _ in range(rounds)]
        assert all(errors == 0 for _, errors, _, _, _ in native)
        line("native reader, games per wall second", statistics.median(
            g / wall for g, _, _, wall, _ in native), unit=" games/s")
        line("native reader, games per processor second", statistics.median(
            g / cpu for g, _, _, _, cpu in native), TARGETS["native"], " games/s")
        line("native reader, MB per processor second", statistics.median(
            b / cpu / 1e6 for _, _, b, _, cpu in native), unit=" MB/s")

    # Two threads, one file each, against one thread reading both in turn.
    # The threads start reading together: each waits at a barrier for the
    # other, as the first to start would otherwise hold the interpreter lock
    # while the main thread waits for it to start the second. The processor
    # time the process used in each round, per second of it, says how much of
    # the machine each side had: on a shared machine the scheduler may give
    # two threads one core's worth between them, or one thread less than one.
    # A round is short (tens of milliseconds), so three times as many rounds
    # are taken as for the figures above.
    one, two, busy = [], [], {"one": [], "two": []}

    def timed_busy(side, fn):
        used = time.process_time()
        result = timed(fn)
        busy[side].append((time.process_time() - used) / result[1])
        return result

    for _ in range(3 * rounds):
        one.append(timed_busy("one", lambda: read_all(plain, comments=True)
                              + read_all(annotated, comments=True)))
        counts = [0, 0]
        together = threading.Barrier(2)

        def run(i, path):
            together.wait()
            counts[i] = read_all(path, comments=True)

        def both():
            threads = [threading.Thread(target=run, args=(i, p))
                       for i, p in enumerate([plain, annotated])]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            return sum(counts)

        two.append(timed_busy("two", both))
    print("threads:")
    line("two threads / one thread, games/s", median_rate(two) / median_rate(one),
         TARGETS["two threads"], "x")
    for side, label in [("one", "one thread"), ("two", "two threads")]:
        line(f"{label}, processor seconds per second", statistics.median(busy[side]))

    if args.quick:
        return
    # Resident memory over a 1 GB file, in a process of its own.
    big = FILES / "big.pgn"
    if not big.exists() or big.stat().st_size < 10**9:
        block = plain.read_bytes()
        with open(big, "wb") as out:
            for _ in range(10**9 // len(block) + 1):
                out.write(block)
    out = subprocess.run([sys.executable, __file__, args.tool, "--memory-child", str(big)],
                         check=True, capture_output=True, text=True)
    before, highest = map(int, out.stdout.split())
    print(f"{big.name}: {big.stat().st_size / 1e9:.2f} GB")
    line("resident memory at the start", before / 1024, unit=" MiB")
    line("resident memory growth while reading", (highest - before) / 1024, unit=" MiB")


if __name__ == "__main__":
    main()
