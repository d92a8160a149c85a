"""Shared fixtures: the built tools, the samples, documents made with jwmake, and bad files.

CTest sets JW_BIN_DIR (jwconvert, jwmake) and JW_SAMPLES_DIR, and PYTHONPATH to the built package.
"""

import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BIN_DIR = pathlib.Path(os.environ.get("JW_BIN_DIR", ROOT / "build" / "bin")).resolve()
SAMPLES_DIR = pathlib.Path(os.environ.get("JW_SAMPLES_DIR", ROOT / "samples"))
SAMPLES = sorted(SAMPLES_DIR.glob("*.jw"))
JWCONVERT = BIN_DIR / "jwconvert"
JWMAKE = BIN_DIR / "jwmake"


def run_jwconvert(*args, cwd=None) -> subprocess.CompletedProcess:
    """jwconvert with `args`, quiet; stdout as bytes, stderr as text."""
    result = subprocess.run([str(JWCONVERT), "--quiet", *map(str, args)], cwd=cwd,
                            capture_output=True, timeout=120)
    result.stderr = result.stderr.decode("utf-8", "surrogateescape")
    return result


def cli_message(result: subprocess.CompletedProcess) -> str:
    """The one message jwconvert printed for a failed document, without its program prefix."""
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    assert lines[0].startswith("jwconvert: ")
    return lines[0][len("jwconvert: "):]


def package_message(result: subprocess.CompletedProcess) -> str:
    """cli_message() as the package words it: its hint names salvage=True, not --salvage."""
    return cli_message(result).replace("; --salvage recovers", "; salvage=True recovers")


@pytest.fixture(scope="session")
def make_document(tmp_path_factory):
    """Writes a document from jwmake markup; returns its path. Markup given as bytes is written
    as it is, for jwmake --bytes."""
    folder = tmp_path_factory.mktemp("made")
    count = 0

    def make(markup, layout: int = 3, name: str = None, options=()) -> pathlib.Path:
        nonlocal count
        count += 1
        source = folder / f"doc{count}.jwm"
        if isinstance(markup, bytes):
            source.write_bytes(markup)
        else:
            source.write_text(markup, encoding="utf-8")
        target = folder / (name or f"doc{count}.jw")
        subprocess.run([str(JWMAKE), "--layout", str(layout), *options, "-o", str(target),
                        str(source)], check=True, capture_output=True, timeout=120)
        return target

    return make


@pytest.fixture(scope="session")
def bad_files(tmp_path_factory):
    """Files that are not documents or are damaged ones, by what they are."""
    folder = tmp_path_factory.mktemp("bad")
    report = (SAMPLES_DIR / "report.jw").read_bytes()
    contents = {
        "junk.jw": bytes((i * 37 + 11) % 256 for i in range(2000)),
        "empty.jw": b"",
        "short.jw": report[:5],
        "truncated.jw": report[:700],
    }
    paths = {}
    for name, data in contents.items():
        paths[name] = folder / name
        paths[name].write_bytes(data)
    return paths
