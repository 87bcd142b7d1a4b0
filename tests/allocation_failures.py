"""Allocation failures: every entry point of the module, called again and
again while the k-th C++ allocation of the call fails, for k = 1, 2, ...
until the call gets through without a failure.

Run in an interpreter with failing_new.cpp preloaded:

    LD_PRELOAD=libfailing_new.so python tests/allocation_failures.py [ENTRY...]

Entry points are found in the module, not listed: every function, and for
every class its constructor, methods, properties (read and written) and
text slots, each called with good arguments, by keyword, without its
required arguments and with an unknown keyword. A call that met a failure
must raise MemoryError; a call that met none must end as it does without
the library. Either way the object stays usable and consistent: the
history holds as many moves as before (or as the call adds), popping it
brings back the starting position, and calls that record history (apply_*,
push*, pop) leave the board exactly as it was when they fail.

Prints one line per entry point (how many allocations it makes, each made
to fail in turn) and exits 1 if any broke a rule; a call that ends the
process shows as a crash of this script.
"""

import ctypes
import inspect
import itertools
import sys

import vorpane
from helpers import quiet
from vorpane import Board, Move

# Castling text longer than a position keeps inline, so copying it allocates.
RIGHTS = "KQkq" * 5
FEN = f"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w {RIGHTS} - 0 1"
# Played on every board before a call: sixteen moves, so that both history
# lists are full and the next move makes them grow.
HISTORY = ["g1f3", "g8f6", "f3g1", "f6g8"] * 4
MOST_ATTEMPTS = 10_000

# Arguments by parameter name; a name not listed tries the generic ones in
# turn and keeps the first the call accepts.
SAMPLES = {
    "starting_fen": FEN,
    "fen": FEN,
    "piece_type": "Q",
    "bitboard": 1 << 20,
    "square": 4,
    "from_mask": 1 << 12,
    "to_mask": 1 << 28,
    "id": "K",
    "mov": lambda: Move(12, 28),
    "move": lambda: Move(12, 28),
    "from_square": 12,
    "to_square": 28,
    "promotion": "q",
    "uci": "e2e4",
    "san": "e4",
}
GENERIC = ["e2e4", FEN, 12, lambda: Move(12, 28), True, "e4", None]
# A PGN game with tags, a comment, a variation and the FEN tag's start.
PGN = b'[Event "e"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"]\n\n1. e4 {c} (1. e3) Kd7 *\n'
SAMPLES["source"] = PGN


def fresh(value):
    return value() if callable(value) and not isinstance(value, type) else value


# ---------------------------------------------------------------------------
# The preloaded library

LIBRARY = ctypes.CDLL(None)
try:
    ARM, DISARM = LIBRARY.failing_new_arm, LIBRARY.failing_new_disarm
except AttributeError:
    sys.exit("allocation_failures.py: run with failing_new.cpp's library in LD_PRELOAD")
ARM.argtypes, DISARM.restype = [ctypes.c_long], ctypes.c_long


def outcome(call, *args, fail_at=0):
    """(what the call ended with, how many allocations failed)."""
    ARM(fail_at)
    try:
        call(*args)
        ended = "returned"
    except BaseException as err:
        ended = type(err).__name__
    finally:
        failed = DISARM()
    return ended, failed


# ---------------------------------------------------------------------------
# Objects to call on, and what can be seen of them

def new_board():
    board = Board(FEN)
    for uci in HISTORY:
        board.apply_move(next(m for m in board.legal_moves() if m.uci() == uci))
    return board


def receiver(cls):
    if cls is Board:
        return new_board()
    if cls is vorpane.Game:
        return next(vorpane.read_pgn(PGN, comments=True))
    return cls(*(fresh(SAMPLES.get(name, 12)) for name in required(cls)))


def observe(obj):
    """Everything readable without changing the object; a fault reads as its text."""
    def attempt(call):
        try:
            return call()
        except BaseException as err:
            return f"{type(err).__name__}: {err}"
    if isinstance(obj, Board):
        return ({p: attempt(lambda p=p: obj.get_pieces(p)) for p in "PRNBQKWA"}, obj.turn,
                attempt(lambda: str(obj)), attempt(obj._check_castling_rights),
                attempt(lambda: [m.uci() for m in obj.legal_moves()]))
    return attempt(lambda: str(obj))


def unwind(board):
    """Pops the whole history: each move popped with the board after it."""
    popped = []
    while True:
        try:
            move = board.pop()
        except BaseException:
            return popped
        popped.append((move.uci(), observe(board)))


# ---------------------------------------------------------------------------
# Entry points

def required(callable_):
    try:
        parameters = inspect.signature(callable_).parameters.values()
    except (TypeError, ValueError):
        return []
    return [p.name for p in parameters if p.default is p.empty and p.name != "self"
            and p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]


def parameters(callable_):
    try:
        return [p for p in inspect.signature(callable_).parameters.values() if p.name != "self"]
    except (TypeError, ValueError):
        return []


class Entry:
    """One way to call one entry point: `call(target)`, on a fresh receiver."""

    def __init__(self, name, cls, call, records=False):
        self.name, self.cls, self.call, self.records = name, cls, call, records


def arguments(call_with, params, cls):
    """Picks each argument: the sample of its name, or the first generic
    value the call accepts (no TypeError or ValueError)."""
    chosen = {}
    for p in params:
        if p.name in SAMPLES:
            chosen[p.name] = SAMPLES[p.name]
            continue
        chosen[p.name] = GENERIC[0]
        for value in GENERIC:
            chosen[p.name] = value
            trial = {name: fresh(v) for name, v in chosen.items()}
            ended, _ = outcome(lambda: call_with(receiver(cls) if cls else None, trial))
            if ended not in ("TypeError", "ValueError"):
                break
    return chosen


def call_shapes(name, cls, call_with, params, records=False):
    """Good arguments by position and by keyword, required ones left out, an
    unknown keyword."""
    chosen = arguments(call_with, params, cls)
    positional = [p.name for p in params if p.kind != p.KEYWORD_ONLY]
    keyword_only = [p.name for p in params if p.kind == p.KEYWORD_ONLY]

    def with_values(names_by_position, names_by_keyword, extra=None):
        def call(target):
            args = [fresh(chosen[n]) for n in names_by_position]
            kwargs = {n: fresh(chosen[n]) for n in names_by_keyword} | (extra or {})
            return call_with(target, args, kwargs)
        return call

    shapes = [(f"{name}(...)", with_values(positional, keyword_only))]
    if params:
        shapes.append((f"{name}(k=...)", with_values([], positional + keyword_only)))
        shapes.append((f"{name}()", with_values([], [])))
    shapes.append((f"{name}(unknown=1)", with_values([], [], {"no_such_parameter": 1})))
    return [Entry(label, cls, call, records) for label, call in shapes]


def entry_points():
    entries = []
    for export in vorpane.__all__:
        obj = getattr(vorpane, export)
        if isinstance(obj, type):
            entries += class_entries(obj)
        elif callable(obj):
            entries += call_shapes(export, None, lambda _, a, k, f=obj: f(*a, **k), parameters(obj))
    return entries


def class_entries(cls):
    name = cls.__name__
    entries = call_shapes(name, None, lambda _, a, k: cls(*a, **k), parameters(cls))
    entries.append(Entry(f"str({name})", cls, str))
    entries.append(Entry(f"repr({name})", cls, repr))
    for attribute, value in vars(cls).items():
        kind = type(value).__name__
        if kind == "method_descriptor":
            records = attribute.startswith(("apply_", "push")) or attribute == "pop"
            entries += call_shapes(
                f"{name}.{attribute}", cls,
                lambda t, a, k, attribute=attribute: getattr(t, attribute)(*a, **k),
                parameters(getattr(cls, attribute)), records)
        elif kind == "getset_descriptor":
            entries.append(Entry(f"{name}.{attribute}", cls,
                                 lambda t, attribute=attribute: getattr(t, attribute)))
            if value.__set__ is not None:
                entries.append(Entry(f"{name}.{attribute} = itself", cls,
                                     lambda t, attribute=attribute:
                                         setattr(t, attribute, getattr(t, attribute))))
                entries.append(Entry(f"{name}.{attribute} = object()", cls,
                                     lambda t, attribute=attribute:
                                         setattr(t, attribute, object())))
    return entries


# ---------------------------------------------------------------------------
# The rules

def check(entry):
    """Runs one entry with k = 1, 2, ...: (the broken rules found, how many
    allocations the call makes)."""
    def attempt(fail_at):
        target = receiver(entry.cls) if entry.cls else None
        before = observe(target) if target is not None else None
        ended, failed = outcome(entry.call, target, fail_at=fail_at)
        return target, before, ended, failed

    reference = unwind(new_board())
    target, _, normal, _ = attempt(0)
    normal_length = len(unwind(target)) if isinstance(target, Board) else None
    problems = []
    for k in itertools.count(1):
        if k > MOST_ATTEMPTS:
            return problems + [f"still failing after {MOST_ATTEMPTS} allocations"], k - 1
        target, before, ended, failed = attempt(k)
        if not failed:
            if ended != normal:
                problems.append(f"k={k}: no failure met, yet ended {ended}, not {normal}")
            return problems, k - 1
        if ended != "MemoryError":
            problems.append(f"k={k}: ended {ended}, not MemoryError")
        if target is None:
            continue
        after = observe(target)
        if entry.records and after != before:
            problems.append(f"k={k}: the board changed although recording failed")
        if isinstance(target, Board):
            popped = unwind(target)
            allowed = {len(HISTORY)} if entry.records else {len(HISTORY), normal_length}
            if len(popped) not in allowed:
                problems.append(f"k={k}: {len(popped)} moves in the history, not {allowed}")
            elif popped[len(popped) - len(HISTORY):] != reference:
                problems.append(f"k={k}: pop() does not take back the moves played: "
                                f"{[uci for uci, _ in popped]}")
        elif str(after).startswith(("MemoryError", "InternalFault")):
            problems.append(f"k={k}: the object is unusable: {after}")


def main(names):
    with quiet():
        every = entry_points()
    entries = [e for e in every if not names or e.name in names]
    if names and len(entries) < len(names):
        known = {e.name for e in every}
        sys.exit(f"allocation_failures.py: no entry point {sorted(set(names) - known)}")
    broken = 0
    for entry in entries:
        # the name first, so that a call ending the process shows which
        print(f"{entry.name}: ", end="", flush=True)
        with quiet():
            problems, allocations = check(entry)
        broken += bool(problems)
        print("; ".join(problems) if problems else f"ok, {allocations} allocations", flush=True)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
