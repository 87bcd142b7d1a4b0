"""The chess core alone (native/perft) beside Stockfish's `go perft` and chess-library.

Perft in nodes per second on the six standard positions; every program
counts the last ply without playing it. The portable build (the wheel's:
every x86-64, popcnt picked at load time) and, when given, a build for this
machine's processor alone run interleaved with Stockfish, round by round;
each figure is the median over the rounds. Stockfish (Debian's package, one
thread) is optional: without it only vorpane's figures are printed.
chess-library (bench/chess_library_perft.cpp on Disservin's header, built the
same two ways) is optional too; when given it runs in the same rounds, and
the ratio beside it is vorpane's nodes per second over chess-library's.

    python bench/native.py PATH/TO/vorpane-perft [--march-native PATH]
        [--chess-library PATH [--chess-library-march PATH]] [--quick]
"""

import argparse
import shutil
import statistics
import subprocess
import time

# At least Stockfish's nodes per second, in the portable build.
TARGET = 1.0


def find_stockfish():
    # Debian installs it under /usr/games, which is not always on PATH.
    return shutil.which("stockfish") or shutil.which("stockfish", path="/usr/games")


class Stockfish:
    """One Stockfish process on one thread, fed positions through its pipe."""

    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.send("uci")
        self.wait_for("uciok")
        self.send("setoption name Threads value 1")
        self.send("isready")
        self.wait_for("readyok")

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, prefix):
        for line in self.process.stdout:
            if line.startswith(prefix):
                return line
        raise RuntimeError(f"stockfish ended before printing {prefix!r}")

    def perft(self, fen, depth):
        """(nodes, seconds) from sending `go perft` to the node count."""
        self.send(f"position fen {fen}")
        self.send("isready")
        self.wait_for("readyok")
        started = time.perf_counter()
        self.send(f"go perft {depth}")
        line = self.wait_for("Nodes searched:")
        seconds = time.perf_counter() - started
        return int(line.split(":")[1]), seconds

    def close(self):
        self.send("quit")
        self.process.wait(timeout=10)


def tool_perft(tool, fen, depth):
    """(nodes, seconds) as a perft tool measures them, start-up excluded.

    vorpane-perft and our chess-library driver both take DEPTH FEN and print
    "nodes nanoseconds".
    """
    out = subprocess.run([tool, str(depth), fen], capture_output=True, text=True, check=True)
    nodes, nanoseconds = out.stdout.split()
    return int(nodes), float(nanoseconds) / 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tool", help="the vorpane-perft executable, portable build")
    parser.add_argument("--march-native", metavar="PATH",
                        help="the same tool built with -march=native, shown beside it")
    parser.add_argument("--chess-library", metavar="PATH",
                        help="chess-library's perft driver, portable build")
    parser.add_argument("--chess-library-march", metavar="PATH",
                        help="the same driver built with -march=native")
    parser.add_argument("--quick", action="store_true", help="one ply less, fewer rounds")
    args = parser.parse_args()
    rounds = 3 if args.quick else 7

    listing = subprocess.run([args.tool, "--list"] + (["--quick"] if args.quick else []),
                             capture_output=True, text=True, check=True).stdout
    positions = [line.split("\t") for line in listing.splitlines()]

    path = find_stockfish()
    stockfish = Stockfish(path) if path else None
    # The programs measured, by key; each runs once a round on each position.
    tools = {"ours": args.tool, "march": args.march_native, "cl": args.chess_library,
             "cl_march": args.chess_library_march if args.chess_library else None}
    tools = {key: tool for key, tool in tools.items() if tool}
    print(f"native perft, last ply counted, {rounds} rounds, medians; "
          + (f"Stockfish: {path}, 1 thread" if stockfish else "Stockfish not installed")
          + ("; chess-library: " + args.chess_library if "cl" in tools
             else "; chess-library not built"))
    print()
    header = f"{'position':<11} {'depth':>5} {'nodes':>11} {'vorpane n/s':>13}"
    if "march" in tools:
        header += f" {'-march=native':>14}"
    if stockfish:
        header += f" {'stockfish n/s':>14} {'ratio':>6}"
        header += f" {'native':>6}" if "march" in tools else ""
        header += "  target     "
    if "cl" in tools:
        header += f" {'chess-lib n/s':>14}"
        header += f" {'-march=native':>14}" if "cl_march" in tools else ""
        header += f" {'ratio':>6}"
        header += f" {'native':>6}" if {"march", "cl_march"} <= tools.keys() else ""
    print(header)
    wrong = missed = 0
    # Positions where vorpane is at least as fast as chess-library, by build.
    level = {"portable": 0, "native": 0}
    for name, depth, expected, fen in positions:
        depth, expected = int(depth), int(expected)
        runs = {key: (lambda tool=tool: tool_perft(tool, fen, depth))
                for key, tool in tools.items()}
        if stockfish:
            runs["stockfish"] = lambda: stockfish.perft(fen, depth)
        samples = {key: [] for key in runs}
        for r in range(rounds):
            order = list(runs) if r % 2 == 0 else list(reversed(runs))
            for key in order:
                nodes, seconds = runs[key]()
                if nodes != expected:
                    wrong += 1
                    print(f"{key} counted {nodes:,} nodes on {name} at depth {depth}")
                samples[key].append(seconds)
        nps = {key: expected / statistics.median(times) for key, times in samples.items()}
        line = f"{name:<11} {depth:>5} {expected:>11,} {nps['ours']:>13,.0f}"
        if "march" in tools:
            line += f" {nps['march']:>14,.0f}"
        if stockfish:
            ratio = nps["ours"] / nps["stockfish"]
            missed += ratio < TARGET
            line += f" {nps['stockfish']:>14,.0f} {ratio:>6.2f}"
            if "march" in tools:
                line += f" {nps['march'] / nps['stockfish']:>6.2f}"
            line += f"  >= {TARGET:.2f} {'ok    ' if ratio >= TARGET else 'MISSED'}"
        if "cl" in tools:
            ratio = nps["ours"] / nps["cl"]
            level["portable"] += ratio >= 1
            line += f" {nps['cl']:>14,.0f}"
            line += f" {nps['cl_march']:>14,.0f}" if "cl_march" in tools else ""
            line += f" {ratio:>6.2f}"
            if {"march", "cl_march"} <= tools.keys():
                native_ratio = nps["march"] / nps["cl_march"]
                level["native"] += native_ratio >= 1
                line += f" {native_ratio:>6.2f}"
        print(line)
    if stockfish:
        stockfish.close()
    print()
    if wrong:
        print(f"WRONG NODE COUNTS: {wrong} runs")
    elif stockfish:
        print("all targets met" if not missed else f"missed on {missed} positions")
    if "cl" in tools:
        print(f"vorpane at least as fast as chess-library on {level['portable']} of "
              f"{len(positions)} positions (portable builds)"
              + (f", {level['native']} of {len(positions)} (-march=native)"
                 if "cl_march" in tools and "march" in tools else ""))
    return 1 if wrong else 0

if __name__ == "__main__":
    raise SystemExit(main())
