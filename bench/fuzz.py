"""Fuzz builds side by side, on one corpus.

    python bench/fuzz.py CORPUS... --build fast=PATH --build full=PATH
        [--build NAME=PATH ...] [--pair fast/full ...] [--rounds 3] [--seconds 60]

`fast` is build/fuzz/native/fuzz/fuzz_NAME (coverage counters alone), `full`
fuzz_NAME_full (ASan, UBSan and comparison tracing); any others (earlier
builds, say) may join. Every run starts from a fresh copy of the same corpus
with the same seed and the options `make fuzz` gives, for the same number of
seconds; the builds take turns, the order rotating each round, so a busy
neighbour slows all alike. Printed: the machine's load before and after;
each run's executions per second, as libFuzzer counts them (by the clock)
and per second of the CPU time the run took (which a busy neighbour
disturbs less), and the coverage it reached (cov and ft as libFuzzer prints
them); each build's medians and their ratio for every pair asked for
(fast/full unless told).
"""

import argparse
import re
import resource
import shutil
import statistics
import subprocess
import tempfile
from pathlib import Path


def load() -> str:
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def cpu_seconds() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(binary: str, corpus: list[Path], args: argparse.Namespace) -> tuple[int, float, int, int]:
    """One run from a copy of the corpus: (exec/s, exec per CPU second, cov, ft)."""
    with tempfile.TemporaryDirectory() as work:
        start = Path(work) / "corpus"
        start.mkdir()
        for directory in corpus:
            for n, file in enumerate(sorted(directory.iterdir())):
                shutil.copy(file, start / f"{directory.name}-{n}")
        cpu = cpu_seconds()
        log = subprocess.run(
            [binary, f"-max_len={args.max_len}", "-timeout=30", "-rss_limit_mb=4096",
             "-entropic=0", "-reload=0", "-print_final_stats=1", f"-seed={args.seed}",
             f"-max_total_time={args.seconds}", f"-artifact_prefix={work}/", str(start)],
            capture_output=True, text=True).stderr
        cpu = cpu_seconds() - cpu
    speed = re.search(r"stat::average_exec_per_sec:\s+(\d+)", log)
    runs = re.search(r"stat::number_of_executed_units:\s+(\d+)", log)
    reached = re.findall(r"cov: (\d+) ft: (\d+)", log)
    if not speed or not runs or not reached:
        raise SystemExit(f"{binary} gave no figures:\n{log[-3000:]}")
    return int(speed[1]), int(runs[1]) / cpu, int(reached[-1][0]), int(reached[-1][1])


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
    per_cpu: dict[str, list[float]] = {name: [] for name in builds}
    names = list(builds)
    for r in range(args.rounds):
        for name in names[r % len(names):] + names[:r % len(names)]:
            speed, cpu_speed, cov, ft = run(builds[name], args.corpus, args)
            speeds[name].append(speed)
            per_cpu[name].append(cpu_speed)
            print(f"round {r + 1} {name}: {speed} exec/s, {cpu_speed:.0f} per CPU second, "
                  f"cov {cov}, ft {ft}", flush=True)
    print("load after: ", load())
    for label, figures in (("exec/s", speeds), ("per CPU second", per_cpu)):
        median = {name: statistics.median(f) for name, f in figures.items()}
        print(f"median {label}:", ", ".join(f"{name} {m:.0f}" for name, m in median.items()))
        for pair in args.pair or ["fast/full"]:
            a, b = pair.split("/")
            print(f"  ratio {pair}: {median[a] / median[b]:.1f}x")


if __name__ == "__main__":
    main()
