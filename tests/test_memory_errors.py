"""Running out of memory: entry points called while the k-th C++ allocation
of the call fails (allocation_failures.py, in an interpreter with
failing_new.cpp preloaded) raise MemoryError and leave their objects
usable, the history whole."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

from helpers import sanitized

HERE = pathlib.Path(__file__).parent

# The sanitizer's own operator new comes first in the process and would win.
pytestmark = pytest.mark.skipif(sanitized(), reason="AddressSanitizer replaces operator new")


@pytest.fixture(scope="module")
def failing_new(tmp_path_factory):
    library = tmp_path_factory.mktemp("failing_new") / "libfailing_new.so"
    subprocess.run([os.environ.get("CXX", "g++"), "-std=c++20", "-O2", "-shared", "-fPIC",
                    str(HERE / "failing_new.cpp"), "-o", str(library)], check=True)
    return library


def drive(library, *entries):
    """Runs the driver over `entries` (all when none): {entry: how many
    allocations it makes}, after checking that each passed."""
    done = subprocess.run([sys.executable, str(HERE / "allocation_failures.py"), *entries],
                          capture_output=True, text=True,
                          env=os.environ | {"LD_PRELOAD": str(library)})
    report = done.stdout.splitlines()
    assert done.returncode == 0, "\n".join([*report, done.stderr[-3000:]])
    passed = dict(re.fullmatch(r"(.+): ok, (\d+) allocations", line).groups() for line in report)
    return {entry: int(count) for entry, count in passed.items()}


def test_apply_move_records_all_or_nothing(failing_new):
    # the snapshot of a long castling text fails to copy, or one of the two
    # lists fails to grow: the move must not stay on the history without it
    counts = drive(failing_new, "Board.apply_move(...)", "Board.apply_move(k=...)")
    assert list(counts.values()) == [3, 3]


@pytest.mark.parametrize("call", ["Board.set_pieces_or()", "Board._reset_half_move_clock()",
                                  "Move()"])
def test_missing_arguments_text_out_of_memory_is_memory_error(failing_new, call):
    # listing two missing names builds a text: it used to end the process
    assert drive(failing_new, call)[call] >= 1


def test_every_entry_point_survives_allocation_failures(failing_new):
    counts = drive(failing_new)
    assert {"Board(...)", "Board.legal_moves(...)", "Board.turn = itself", "str(Move)",
            "hello_world(...)"} <= counts.keys()
    assert sum(counts.values()) > 20
