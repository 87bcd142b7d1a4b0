"""What gets installed: the type stubs match the module, and the wheel is one abi3 wheel."""

import os
import re
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

import pytest

import vorpane

ROOT = Path(__file__).resolve().parent.parent
STUB = ROOT / "src" / "vorpane.pyi"


def run(args, cwd, timeout=300, env=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=timeout,
                          env=env)


def test_installed_stubs_are_the_source_stub():
    # Beside the module for editors, and as the stub-only package that mypy finds.
    site = Path(vorpane.__file__).parent
    assert (site / "vorpane.pyi").read_text() == STUB.read_text()
    assert (site / "vorpane-stubs" / "__init__.pyi").read_text() == STUB.read_text()
    assert (site / "vorpane-stubs" / "py.typed").is_file()


def test_stubtest_finds_the_stub_and_the_module_in_agreement(tmp_path):
    done = run([sys.executable, "-m", "mypy.stubtest", "vorpane"], cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.strip() == "Success: no issues found in 1 module"


def test_mypy_sees_the_precise_types(tmp_path):
    (tmp_path / "use.py").write_text(
        "from vorpane import Board, Move\n"
        "board = Board()\n"
        "reveal_type(board.legal_moves())\n"
        "reveal_type(board.pop().promotion)\n"
        "reveal_type(board.turn)\n"
        "board.apply_move('e2e4')\n"
        "Move(12, 28, promotion=5)\n")
    done = run([sys.executable, "-m", "mypy", "--strict", "use.py"], cwd=tmp_path)
    out = done.stdout.replace("builtins.", "")  # older mypy names builtins in full
    assert 'Revealed type is "list[vorpane.Move]"' in out
    assert 'Revealed type is "str | None"' in out
    assert 'Revealed type is "bool"' in out
    assert 'use.py:6: error: Argument 1 to "apply_move" of "Board" has incompatible type' in out
    assert 'use.py:7: error: Argument "promotion" to "Move" has incompatible type' in out
    assert done.returncode == 1


def without_preload():
    """The environment minus the sanitizer runtimes a sanitizer run preloads."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


@pytest.mark.slow  # relinks the module when the sources changed since the last install
def test_make_wheel_gives_a_manylinux_wheel_that_installs_into_a_new_venv(tmp_path):
    wheels = tmp_path / "wheels"
    done = run(["make", "--no-print-directory", "wheel", f"DIST={wheels}"], cwd=ROOT,
               timeout=900, env=without_preload())
    assert done.returncode == 0, done.stdout + done.stderr
    (wheel,) = wheels.glob("*.whl")
    assert re.fullmatch(r"vorpane-[0-9.]+-cp313-abi3-manylinux_2_24_x86_64\.whl", wheel.name), \
        wheel.name
    names = zipfile.ZipFile(wheel).namelist()
    for name in ("vorpane.abi3.so", "vorpane.pyi", "vorpane-stubs/__init__.pyi",
                 "vorpane-stubs/py.typed"):
        assert name in names
    # Nothing bundled: the module needs only what the tag lets it take from the system.
    assert not [name for name in names if ".libs/" in name]
    auditwheel = Path(sys.executable).parent / "auditwheel"
    shown = run([str(auditwheel), "show", str(wheel)], cwd=tmp_path)
    assert shown.returncode == 0, shown.stderr
    assert ('is consistent with the following platform tag: "manylinux_2_24_x86_64"'
            in " ".join(shown.stdout.split()))

    venv = tmp_path / "venv"
    python = venv / "bin" / "python"
    assert run([sys.executable, "-m", "venv", "--without-pip", str(venv)], cwd=tmp_path).returncode == 0
    done = run([sys.executable, "-m", "pip", "--python", str(python), "install", "-q",
                "--no-deps", "--no-index", str(wheel)], cwd=tmp_path, env=without_preload())
    assert done.returncode == 0, done.stderr
    done = run([str(python), "-c", SHORT_GAME], cwd=tmp_path, env=without_preload())
    assert done.returncode == 0, done.stderr
    module_file, *played, result = done.stdout.split()
    assert Path(module_file).is_relative_to(venv)
    assert played == ["f2f3", "e7e5", "g2g4", "d8h4"] and result == "checkmate"


# Fool's mate, each move found among the legal ones, then the picture drawn.
SHORT_GAME = """
import vorpane
print(vorpane.__file__)
board = vorpane.Board()
for text in ["f2f3", "e7e5", "g2g4", "d8h4"]:
    board.apply_move(next(m for m in board.legal_moves() if m.uci() == text))
    print(text)
assert board.svg().startswith("<svg")
print("checkmate" if board.is_checkmate() else "not over")
"""


@pytest.mark.slow  # `make sdist-check`, which CI runs, builds and tests from it too
def test_sdist_holds_sources_tests_and_metadata_but_no_build_products(tmp_path):
    done = run([sys.executable, "-m", "build", "--sdist", "--no-isolation", "-o", str(tmp_path),
                str(ROOT)], cwd=ROOT, env=without_preload())
    assert done.returncode == 0, done.stdout + done.stderr
    (sdist,) = tmp_path.glob("vorpane-*.tar.gz")
    with tarfile.open(sdist) as archive:
        names = archive.getnames()
        top = names[0].split("/")[0]
        info = archive.extractfile(f"{top}/PKG-INFO").read().decode()
    files = {name.removeprefix(top + "/") for name in names}
    for needed in ("LICENSE", "README.md", "pyproject.toml", "CMakeLists.txt", "Makefile",
                   "src/vorpane.cpp", "src/vorpane.pyi", "tests/helpers.py", "tools/find-python",
                   "examples/game.ipynb", "docs/board.svg"):
        assert needed in files
    built = [name for name in files if name.startswith((".venv/", "build/", "dist/"))
             or name.endswith((".so", ".o", ".a", ".whl", ".pyc"))]
    assert built == []
    fields = [line for line in info.splitlines() if line.startswith((
        "Name:", "License-Expression:", "License-File:", "Requires-Python:", "Provides-Extra:"))]
    assert fields == ["Name: vorpane", "License-Expression: MIT", "License-File: LICENSE",
                      "Requires-Python: >=3.13", "Provides-Extra: test", "Provides-Extra: dask"]
    assert "Summary: Chess rules for Python" in info
    assert "Classifier: Programming Language :: C++" in info
