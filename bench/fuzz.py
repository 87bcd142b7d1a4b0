"""Fuzz builds side by side, on one corpus.

    python bench/fuzz.py CORPUS... --build fast=PATH --build full=PATH
        [--build NAME=PATH ...] [--pair fast/full ...] [--rounds 3] [--seconds 60]

`fast` is build/fuzz/native/fuzz/fuzz_NAME (coverage counters alone), `full`
fuzz_NAME_full (ASan, UBSan and comparison tracing); any others (earlier
builds, say) may join. Every run starts from a fresh copy of the same corpus
with the same seed and the options `make fuzz` gives, for the same number of
seconds; the builds take turns, the order rotating each round, so a busy
neighbour slows all alike. Printed: the machine's load before and after,
each run's executions per second and the coverage it reached (cov and ft as
libFuzzer prints them), each build's median and the ratio of the medians of
every pair asked for (fast/full unless told).
"""

import argparse
import re
import shutil
import statistics
import subprocess
import tempfile
from pathlib import Path


def load() -> str:
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def run(binary: str, corpus: list[Path], args: argparse.Namespace) -> tuple[int, int, int]:
    """One run from a copy of the corpus: (exec/s, cov, ft)."""
    with tempfile.TemporaryDirectory() as work:
        start = Path(work) / "corpus"
        start.mkdir()
        for directory in corpus:
            for n, file in enumerate(sorted(directory.iterdir())):
                shutil.copy(file, start / f"{directory.name}-{n}")
        log = subprocess.run(
            [binary, f"-max_len={args.max_len}", "-timeout=30", "-rss_limit_mb=4096",
             "-entropic=0", "-reload=0", "-print_final_stats=1", f"-seed={args.seed}",
             f"-max_total_time={args.seconds}", f"-artifact_prefix={work}/", str(start)],
            capture_output=True, text=True).stderr
    speed = re.search(r"stat::average_exec_per_sec:\s+(\d+)", log)
    reached = re.findall(r"cov: (\d+) ft: (\d+)", log)
    if not speed or not reached:
        raise SystemExit(f"{binary} gave no figures:\n{log[-3000:]}")
    return int(speed[1]), int(reached[-1][0]), int(reached[-1][1])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpus", nargs="+", type=Path)
    parser.add_argument("--build", action="append", required=True, metavar="NAME=PATH")
    parser.add_argument("--pair", action="append", metavar="NAME/NAME")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--max-len", type=int, default=2048)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    builds = dict(b.split("=", 1) for b in args.build)
    print("load before:", load())
    speeds: dict[str, list[int]] = {name: [] for name in builds}
    names = list(builds)
    for r in range(args.rounds):
        for name in names[r % len(names):] + names[:r % len(names)]:
            speed, cov, ft = run(builds[name], args.corpus, args)
            speeds[name].append(speed)
            print(f"round {r + 1} {name}: {speed} exec/s, cov {cov}, ft {ft}", flush=True)
    print("load after: ", load())
    median = {name: statistics.median(s) for name, s in speeds.items()}
    print("median exec/s:", ", ".join(f"{name} {m:.0f}" for name, m in median.items()))
    for pair in args.pair or ["fast/full"]:
        a, b = pair.split("/")
        print(f"ratio {pair}: {median[a] / median[b]:.1f}x")


if __name__ == "__main__":
    main()
