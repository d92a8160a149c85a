"""convert() and events() in worker processes: the limits hold wherever the reading is, Ctrl-C
stops a call, a crash costs only the worker, nothing is left in the temporary directory, and
threads get the sequential results. Each case that needs a fresh interpreter runs in one."""

import concurrent.futures
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import jwfilter
from conftest import BIN_DIR, SAMPLES

WRITER = BIN_DIR / "write_test_document"
CRASHING_FILTER = BIN_DIR / "libcrashing_filter.so"


@pytest.fixture(scope="module")
def bomb(tmp_path_factory) -> pathlib.Path:
    """A valid document of a few hundred bytes whose one paragraph holds 2^31 characters."""
    if not WRITER.exists():
        pytest.skip(f"{WRITER} is not built")
    path = tmp_path_factory.mktemp("bomb") / "bomb.jw"
    subprocess.run([str(WRITER), "run-length-bomb", str(path)], check=True, timeout=60)
    return path


def python(script: str, *args, env=None, **kwargs) -> subprocess.Popen:
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(script), *map(str, args)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env={**os.environ, **(env or {})}, **kwargs)


# Converts the bomb with the given limits; prints the exception, the seconds it took and the
# interpreter's own peak memory (its workers not counted) in MB.
LIMITED = """
    import json, resource, sys, time
    import jwfilter
    limits = json.loads(sys.argv[2])
    started = time.monotonic()
    try:
        if limits.pop("events", False):
            for _ in jwfilter.events(sys.argv[1], **limits):
                pass
        else:
            jwfilter.convert(sys.argv[1], **limits)
        print("no exception")
    except jwfilter.Error as e:
        print(type(e).__name__, e)
    print(time.monotonic() - started)
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024)
"""


@pytest.mark.parametrize("limits, seconds, message", [
    ('{"timeout": 2, "max_output": null}', 2, "took longer than 2 s (timeout)"),
    # The limit is on bytes of output; the filter's calls are capped well above what that many
    # bytes take (8 per byte and 65536 more), against renderers that hold a paragraph back.
    ('{"timeout": 60}', 60, "exceeds 1073741824 bytes (max_output)"),
    ('{"max_output": 1000}', 60, "more than 73536 output calls (max_output)"),
    ('{"events": true, "timeout": 2, "max_pending": null}', 2, "took longer than 2 s (timeout)"),
], ids=["timeout", "default-max-output", "max-output", "events-timeout"])
def test_a_bomb_is_stopped_by_a_limit_and_the_caller_stays_small(bomb, limits, seconds, message):
    process = python(LIMITED, bomb, limits)
    out, err = process.communicate(timeout=seconds + 60)
    lines = out.splitlines()
    assert len(lines) == 3, out + err
    assert lines[0].startswith("LimitExceeded ") and message in lines[0], lines[0]
    assert float(lines[1]) < seconds + 1.5
    assert int(lines[2]) < 200, "the interpreter's peak memory in MB"


def test_ctrl_c_stops_a_call_within_a_second(bomb):
    process = python("""
        import sys, time
        import jwfilter
        print("started", flush=True)
        try:
            jwfilter.convert(sys.argv[1], timeout=None, max_output=None)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        print(jwfilter.convert(sys.argv[2])[:11])  # a fresh worker takes the next call
    """, bomb, SAMPLES[0], start_new_session=True)
    assert process.stdout.readline() == "started\n"
    time.sleep(1.0)
    os.killpg(process.pid, signal.SIGINT)  # as Ctrl-C at a terminal: the worker gets it too
    sent = time.monotonic()
    assert process.stdout.readline() == "interrupted\n", process.stderr.read()
    assert time.monotonic() - sent < 1.0
    # Read through the same buffered file as readline(): communicate() reads the pipe itself and
    # would miss a line that arrived together with "interrupted".
    out = process.stdout.read()
    err = process.stderr.read()
    assert process.wait(timeout=60) == 0, err
    assert out.strip() != ""


def test_a_crash_costs_only_the_worker(tmp_path):
    if not CRASHING_FILTER.exists():
        pytest.skip(f"{CRASHING_FILTER} is not built")
    crash = tmp_path / "crash.jw"
    crash.write_bytes(b"Crash here")
    process = python("""
        import sys
        import jwfilter
        for isolate in (True, True):
            try:
                jwfilter.convert(sys.argv[1])
            except jwfilter.DamagedDocument as e:
                print(e)
    """, crash, env={"JWFILTER_LIBRARY": str(CRASHING_FILTER)})
    out, err = process.communicate(timeout=60)
    assert process.returncode == 0, err
    assert out.splitlines() == [f"{crash}: crashed while converting (signal 11: Segmentation fault)"] * 2


def test_no_temporary_is_left_behind_also_by_a_killed_interpreter(tmp_path):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    script = """
        import sys
        import jwfilter
        for to in ("docx", "odt", "text"):
            jwfilter.convert(sys.argv[1], to)
        print("converted", flush=True)
        if len(sys.argv) > 2:
            sys.stdin.read()
    """
    killed = python(script, SAMPLES[0], "wait", env={"TMPDIR": str(temporary)},
                    stdin=subprocess.PIPE)
    assert killed.stdout.readline() == "converted\n", killed.stderr.read()
    assert list(temporary.iterdir()), "the idle workers' scratch directories"
    killed.kill()
    killed.communicate(timeout=60)
    time.sleep(0.2)  # the workers die with it
    clean = python(script, SAMPLES[0], env={"TMPDIR": str(temporary)})
    out, err = clean.communicate(timeout=60)
    assert clean.returncode == 0, err
    assert list(temporary.iterdir()) == []


def test_64_threads_at_once_give_the_sequential_results():
    work = [(sample, to) for sample in SAMPLES for to in ("text", "html", "rtf", "docx", "trace")]
    work = work * (64 * 2 // len(work) + 1)
    sequential = [jwfilter.convert(sample, to, isolate=False) for sample, to in work]
    with concurrent.futures.ThreadPoolExecutor(64) as pool:
        isolated = list(pool.map(lambda job: jwfilter.convert(*job), work))
        events = list(pool.map(lambda sample: list(jwfilter.events(sample)), SAMPLES * 16))
    assert isolated == sequential
    assert events == [list(jwfilter.events(s, isolate=False)) for s in SAMPLES * 16]



def test_events_stopped_by_max_pending_are_those_of_the_calling_process(bomb):
    def read(isolate):
        seen = []
        with pytest.raises(jwfilter.LimitExceeded) as raised:
            for event in jwfilter.events(bomb, max_pending=1000, isolate=isolate):
                seen.append(event)
        return seen, str(raised.value)

    started = time.monotonic()
    isolated = read(True)
    assert time.monotonic() - started < 5, "the worker ends; the filter would go on to 2^31"
    assert isolated == read(False)


def test_a_relative_path_is_read_from_the_callers_directory_of_the_moment(tmp_path, monkeypatch):
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "letter.jw").write_bytes(SAMPLES[0].read_bytes())
    jwfilter.convert(SAMPLES[0])  # a worker started in the directory the tests run from
    monkeypatch.chdir(tmp_path / "sub")
    assert jwfilter.convert("letter.jw") == jwfilter.convert("letter.jw", isolate=False)
