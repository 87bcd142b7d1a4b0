"""The module on the oldest x86-64 processors. The build targets the first
x86-64 and picks popcnt at load time only where the processor has it; under
qemu-user emulating a Core 2 (no popcnt, no BMI2, no AVX), which stops at the
first instruction that model lacks, the installed module imports and counts."""

import os
import platform
import shutil
import subprocess
import sys

import pytest

import vorpane

from helpers import KIWIPETE

QEMU = shutil.which("qemu-x86_64")


@pytest.mark.skipif(platform.machine() != "x86_64", reason="x86-64 processors only")
@pytest.mark.skipif(QEMU is None,
                    reason="qemu-user could not be installed (tools/install-optional)")
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer runtimes do not run under qemu-user")
def test_perft_on_a_processor_without_popcnt_or_bmi2():
    code = ("import vorpane; board = vorpane.Board(KIWIPETE); "
            "print(vorpane.__file__, board.perft(3), len(board.legal_moves()))")
    done = subprocess.run([QEMU, "-cpu", "core2duo", sys.executable, "-c",
                           code.replace("KIWIPETE", repr(KIWIPETE))],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == [vorpane.__file__, "97862", "48"]
