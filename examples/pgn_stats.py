"""Results and the most common openings over PGN files, cut into byte ranges
that Dask reads in parallel: the same code runs on a laptop's cores or on a
cluster.

    python examples/pgn_stats.py FILE... [--shard-mb N] [--top N] [--json]
        [--workers N | --scheduler ADDRESS | --plain]

Each file is cut into ranges of --shard-mb megabytes; read_pgn(path,
start=a, stop=b) yields each game of a file in exactly one range, so the
counts over the ranges add up to those of the whole file. --workers N starts
a local Dask cluster of N worker processes (2 by default), --scheduler joins
a running one (every worker must see the files at the same paths), and
--plain reads the ranges one after another in this process with a progress
bar. Dask (dask[distributed]) and tqdm are needed only for those modes.
"""

import argparse
import collections
import json
import pathlib
from collections.abc import Iterable, Iterator
from dataclasses import dataclass, field

import vorpane

OPENING_PLIES = 4


@dataclass(frozen=True)
class Shard:
    path: str
    start: int
    stop: int


@dataclass
class Stats:
    games: int = 0
    results: collections.Counter[str] = field(default_factory=collections.Counter)
    openings: collections.Counter[str] = field(default_factory=collections.Counter)

    def __add__(self, other: "Stats") -> "Stats":
        return Stats(self.games + other.games, self.results + other.results,
                     self.openings + other.openings)


def opening(game: vorpane.Game) -> str:
    """The Opening tag, else the first plies in UCI text."""
    return game.headers.get("Opening") or " ".join(m.uci() for m in game.moves[:OPENING_PLIES])


def count(games: Iterable[vorpane.Game]) -> Stats:
    stats = Stats()
    for game in games:
        stats.games += 1
        stats.results[game.result] += 1
        stats.openings[opening(game)] += 1
    return stats


def shard_stats(shard: Shard) -> Stats:
    return count(vorpane.read_pgn(shard.path, start=shard.start, stop=shard.stop))


def shards(paths: Iterable[str], shard_bytes: int) -> Iterator[Shard]:
    for path in paths:
        size = pathlib.Path(path).stat().st_size
        for start in range(0, max(size, 1), shard_bytes):
            yield Shard(path, start, min(start + shard_bytes, size))


def with_dask(work: list[Shard], workers: int, scheduler: str | None) -> Stats:
    import dask.bag
    from dask.distributed import Client, LocalCluster

    # Dask's entry points carry no annotations: mypy --strict is told so.
    cluster = None if scheduler else LocalCluster(  # type: ignore[no-untyped-call]
        n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
    with Client(scheduler or cluster):  # type: ignore[no-untyped-call]
        bag = dask.bag.from_sequence(  # type: ignore[no-untyped-call]
            work, npartitions=len(work) or 1)
        total: Stats = bag.map(shard_stats).fold(lambda a, b: a + b, initial=Stats()).compute()
    if cluster is not None:
        cluster.close()
    return total


def with_progress_bar(work: list[Shard]) -> Stats:
    from tqdm import tqdm  # type: ignore[import-untyped]

    total = Stats()
    with tqdm(total=sum(s.stop - s.start for s in work), unit="B", unit_scale=True) as bar:
        for shard in work:
            total += shard_stats(shard)
            bar.update(shard.stop - shard.start)
    return total


def report(stats: Stats, top: int) -> None:
    print(f"{stats.games} games")
    for result, n in sorted(stats.results.items()):
        print(f"  {result:<8} {n:>10}  {n / max(stats.games, 1):6.1%}")
    print(f"most common openings ({OPENING_PLIES} plies, or the Opening tag):")
    for name, n in stats.openings.most_common(top):
        print(f"  {n:>10}  {name}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="+")
    parser.add_argument("--shard-mb", type=float, default=64.0)
    parser.add_argument("--top", type=int, default=10)
    parser.add_argument("--json", action="store_true", help="print the counts as JSON")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--workers", type=int, default=2)
    mode.add_argument("--scheduler")
    mode.add_argument("--plain", action="store_true")
    args = parser.parse_args()

    work = list(shards(args.files, max(1, int(args.shard_mb * 1e6))))
    stats = with_progress_bar(work) if args.plain else with_dask(work, args.workers,
                                                                  args.scheduler)
    if args.json:
        print(json.dumps({"games": stats.games, "results": stats.results,
                          "openings": stats.openings}, sort_keys=True))
    else:
        report(stats, args.top)


if __name__ == "__main__":
    main()
