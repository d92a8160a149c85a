"""The conventions jwconvert keeps, kept by the package: open files as sources, clear argument
errors, identification as attributes, and the batch runner's --version and --skip-existing."""

import io
import json
import os
import subprocess
import sys

import pytest

import jwfilter
from conftest import SAMPLES, run_jwconvert


# An open file is named by its path, as the path itself would be; a BytesIO, like bytes, is not.
# Both are read as bytes, which have no file date.
@pytest.mark.parametrize("wrap, name", [
    (lambda path: open(path, "rb"), str),
    (lambda path: io.BytesIO(path.read_bytes()), lambda path: None),
], ids=["open-file", "bytesio"])
def test_a_binary_file_is_a_source(wrap, name):
    sample = SAMPLES[0]
    with wrap(sample) as source:
        assert jwfilter.convert(source, to="html") == jwfilter.convert(
            sample.read_bytes(), to="html", name=name(sample))
    with wrap(sample) as source:
        assert jwfilter.identify(source).layout_version == jwfilter.identify(sample)["layoutVersion"]
    with wrap(sample) as source:
        assert list(jwfilter.events(source)) == list(jwfilter.events(sample))


def test_an_open_file_is_named_after_its_path_in_messages(tmp_path):
    junk = tmp_path / "junk.bin"
    junk.write_bytes(b"\0" * 64)
    with open(junk, "rb") as source, pytest.raises(jwfilter.NotThisFormat) as caught:
        jwfilter.convert(source)
    assert str(caught.value).startswith(f"{junk}: not a JustWrite")


@pytest.mark.parametrize("call, says", [
    (lambda: jwfilter.convert(42), "source: a path, bytes or a binary file, not int"),
    (lambda: jwfilter.convert(io.StringIO("text")), "source: a file must be open in binary mode"),
    (lambda: jwfilter.convert(SAMPLES[0], to=5), "to: a name, not int"),
    (lambda: jwfilter.convert(SAMPLES[0], codepage=437), "codepage: a name, not int"),
    (lambda: jwfilter.convert(SAMPLES[0], max_output=-5), "max_output: -5 is negative"),
    (lambda: jwfilter.convert(SAMPLES[0], max_output="1MB"), "max_output: a number of bytes"),
    (lambda: jwfilter.identify(3.5), "source: a path, bytes or a binary file, not float"),
    (lambda: jwfilter.events(b"", name=7), "name: a name, not int"),
    # Sizes and counts: 64-bit, never a bool, never negative.
    (lambda: jwfilter.convert(SAMPLES[0], max_output=2**70),
     f"max_output: {2**70} is too large; it takes a number of bytes up to {2**64 - 1}"),
    (lambda: jwfilter.convert(SAMPLES[0], max_output=True), "max_output: a number of bytes"),
    (lambda: jwfilter.convert(SAMPLES[0], max_memory=-1), "max_memory: -1 is negative"),
    (lambda: jwfilter.convert(SAMPLES[0], max_memory=1.5), "max_memory: a number of bytes"),
    (lambda: jwfilter.events(SAMPLES[0], max_memory=2**64), f"max_memory: {2**64} is too large"),
    (lambda: jwfilter.events(SAMPLES[0], max_pending=-3), "max_pending: -3 is negative"),
    (lambda: jwfilter.events(SAMPLES[0], max_pending=2**64), f"max_pending: {2**64} is too large"),
    (lambda: jwfilter.events(SAMPLES[0], max_pending="many"), "max_pending: a number of events"),
    (lambda: jwfilter.info(SAMPLES[0], max_output=2**64), f"max_output: {2**64} is too large"),
    (lambda: jwfilter.convert(SAMPLES[0], width=2**70), f"width: '{2**70}' is not a whole number"),
    # Flags are True or False.
    (lambda: jwfilter.convert(SAMPLES[0], salvage="yes"), "salvage: True or False, not str"),
    (lambda: jwfilter.convert(SAMPLES[0], isolate=1), "isolate: True or False, not int"),
    (lambda: jwfilter.events(SAMPLES[0], salvage=None), "salvage: True or False, not NoneType"),
    (lambda: jwfilter.events(SAMPLES[0], isolate="no"), "isolate: True or False, not str"),
    # Seconds: 0 to the most jwconvert takes, NaN and huge ints included.
    (lambda: jwfilter.convert(SAMPLES[0], timeout=-1),
     "timeout: -1 is not a number of seconds from 0 (no limit) to 1e+06"),
    (lambda: jwfilter.convert(SAMPLES[0], timeout=float("nan")), "timeout: nan is not"),
    (lambda: jwfilter.events(SAMPLES[0], timeout=10**400), "timeout: 1000"),
    (lambda: jwfilter.events(SAMPLES[0], timeout=float("inf")), "timeout: inf is not"),
    (lambda: jwfilter.convert(SAMPLES[0], timeout="60"), "timeout: a number of seconds"),
    (lambda: jwfilter.events(SAMPLES[0], timeout=True), "timeout: a number of seconds"),
    # Names are checked as jwconvert checks them, wherever a function takes one.
    (lambda: jwfilter.info(SAMPLES[0], codepage="ebcdic"), "codepage: unknown code page"),
    (lambda: jwfilter.info(SAMPLES[0], codepage=850), "codepage: a name, not int"),
    (lambda: jwfilter.identify(SAMPLES[0], name=b"x"), "name: a name, not bytes"),
    (lambda: jwfilter.extension_for("pdf"), "to: unknown format 'pdf'"),
    (lambda: jwfilter.extension_for(None), "to: a name, not NoneType"),
    (lambda: jwfilter.to_unicode(256), "byte: 256 is not a whole number from 0 to 255"),
    (lambda: jwfilter.to_unicode(-1), "byte: -1 is not a whole number from 0 to 255"),
    (lambda: jwfilter.to_unicode(2**70), f"byte: {2**70} is not a whole number from 0 to 255"),
    (lambda: jwfilter.to_unicode(True), "byte: a whole number from 0 to 255, not bool"),
    (lambda: jwfilter.to_unicode("A"), "byte: a whole number from 0 to 255, not str"),
    (lambda: jwfilter.to_unicode(65, codepage="nope"), "codepage: unknown code page"),
], ids=["int-source", "text-file", "format", "codepage", "negative", "size-text", "identify",
        "name", "huge-size", "bool-size", "negative-memory", "float-memory", "huge-memory",
        "negative-pending", "huge-pending", "text-pending", "huge-info-size", "huge-width",
        "text-salvage", "int-isolate", "none-salvage", "text-isolate", "negative-timeout",
        "nan-timeout", "huge-timeout", "infinite-timeout", "text-timeout", "bool-timeout",
        "info-codepage", "info-codepage-type", "bytes-name", "extension-format",
        "extension-type", "byte-over", "byte-negative", "byte-huge", "byte-bool", "byte-text",
        "byte-codepage"])
def test_a_bad_argument_is_a_clear_value_error(call, says):
    with pytest.raises(jwfilter.ArgumentError) as caught:
        call()
    message = str(caught.value)
    assert message.startswith(says) if says.split(":")[0] in ("timeout",) else says in message
    assert "\n" not in message, "one line"
    assert "Invoked with" not in message, "no binding signature dump"


def test_the_extremes_of_each_range_are_taken():
    most = 2**64 - 1
    plain = jwfilter.convert(SAMPLES[0])
    assert jwfilter.convert(SAMPLES[0], max_output=most, max_memory=most, timeout=10**6) == plain
    assert jwfilter.convert(SAMPLES[0], max_output=0, max_memory=0, timeout=0) == plain
    assert list(jwfilter.events(SAMPLES[0], max_pending=most)) == list(jwfilter.events(SAMPLES[0]))
    assert jwfilter.to_unicode(0) == "\0" and jwfilter.to_unicode(255) == "\u00a0"


def test_identification_has_attributes_and_the_document_type(tmp_path):
    found = jwfilter.identify(SAMPLES[0])
    assert found.document and found.status == "ok"
    assert found.mime_type == f"application/x-justwrite; version={found.layout_version}"
    ole2 = tmp_path / "word97.doc"
    ole2.write_bytes(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 4088)
    other = jwfilter.identify(ole2)
    assert (other.status, other.looks_like, other.layout_version) == ("not-this-format", "ole2",
                                                                     None)
    assert other == json.loads(run_jwconvert("--identify", "--json", ole2).stdout) | {
        "document": False}


def test_output_over_500_bytes_is_not_counted_in_calls():
    sample = next(p for p in SAMPLES if len(jwfilter.convert(p).encode()) < 500)
    assert jwfilter.convert(sample, max_output=500) == jwfilter.convert(sample)


def batch(cwd, *args, timeout=300):
    return subprocess.run([sys.executable, "-m", "jwfilter.batch", *map(str, args)], cwd=cwd,
                          capture_output=True, text=True, timeout=timeout)


def test_batch_version():
    done = batch(".", "--version")
    assert done.returncode == 0
    assert done.stdout.strip() == f"jwfilter.batch {jwfilter.__version__}"


def test_batch_names_shared_stems_as_jwconvert_and_skips_up_to_date_outputs(tmp_path):
    pytest.importorskip("distributed")
    (tmp_path / "in").mkdir()
    for name in ("LETTER.JW", "LETTER.BAK", "memo.jw"):
        (tmp_path / "in" / name).write_bytes(SAMPLES[0].read_bytes())
    first = batch(tmp_path, "-q", "-j", "2", "in", "out")
    assert first.returncode == 0, first.stderr
    jw = run_jwconvert("in", "-o", "jw-out", cwd=tmp_path)
    assert jw.returncode == 0, jw.stderr
    assert sorted(os.listdir(tmp_path / "out")) == sorted(os.listdir(tmp_path / "jw-out")) == [
        "LETTER.BAK.txt", "LETTER.JW.txt", "memo.txt"]

    os.utime(tmp_path / "in" / "memo.jw", ns=(os.stat(tmp_path / "out" / "memo.txt").st_mtime_ns
                                              + 10**9,) * 2)
    again = batch(tmp_path, "-j", "2", "--skip-existing", "--report", "r.jsonl", "in", "out")
    assert again.returncode == 0, again.stderr
    assert "; 2 skipped" in again.stderr
    statuses = {os.path.basename(r["path"]): r["status"]
                for r in map(json.loads, (tmp_path / "r.jsonl").read_text().splitlines())}
    assert statuses == {"LETTER.BAK": "skipped", "LETTER.JW": "skipped", "memo.jw": "ok"}
    # A skipped document's line is jwconvert's: no output written, the input's size and date.
    os.utime(tmp_path / "in" / "memo.jw", ns=(os.stat(tmp_path / "out" / "memo.txt").st_mtime_ns
                                              - 10**9,) * 2)
    third = batch(tmp_path, "-j", "2", "--skip-existing", "--report", "b.jsonl", "in", "out")
    assert third.returncode == 0, third.stderr
    jw = run_jwconvert("--skip-existing", "--report", "jw.jsonl", "-o", "out", "in", cwd=tmp_path)
    assert jw.returncode == 0, jw.stderr
    lines = [[json.loads(line) for line in (tmp_path / name).read_text().splitlines()]
             for name in ("b.jsonl", "jw.jsonl")]
    assert lines[0] == lines[1]
    assert [(r["status"], r["output"], r["size"]) for r in lines[0]] == [
        ("skipped", None, SAMPLES[0].stat().st_size)] * 3
