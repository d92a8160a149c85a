"""Convert a tree of documents on a Dask cluster.

    python3 -m jwfilter.batch [--scheduler tcp://HOST:PORT] [-t FORMAT] INPUT_DIR OUTPUT_DIR

Every file under INPUT_DIR is converted by jwconvert with its --timeout and --max-output, in a
process of its own, so a document that runs too long, writes too much or crashes the filter costs
only itself. The tree is walked while the first tasks convert. A task holds up to --chunk
documents (default 256) that share an output directory, about the work still waiting (bytes of
input) over two a worker thread, so tasks grow smaller towards the end of the run. Each worker
thread keeps one jwconvert running for the run and hands it one task after another over a pipe
(``jwconvert --serve``), each document still under its own limits in a worker process of
jwconvert's: for many small documents, starting a process per task would be most of the work,
and jwconvert sweeps an output directory for what killed runs left there only the first time it
writes there. A jwconvert killed while it converts a document costs that document, reported as
jwconvert reports a crashed conversion; its temporaries are removed at once and the task's other
documents go to a jwconvert started anew.

jwconvert writes each document's report line to the run's journal (a hidden directory in
OUTPUT_DIR, removed at the end) as soon as the document ends, so that a task Dask runs again
after losing its worker converts only the documents of its chunk that the lost run did not
finish. The output tree mirrors the input tree with the format's extension, as ``jwconvert -o
OUTPUT_DIR INPUT_DIR`` names it; OUTPUT_DIR may be inside INPUT_DIR (it is left out of the walk)
unless it holds documents, which the run would leave out. jwconvert writes each output under a
temporary name and renames it into place when complete, so a task that Dask runs again (after
losing a worker) or a second run of the whole batch replaces a file with the same content and
never leaves half a file under the final name. Each jwconvert's temporaries live in a directory
of its own in the worker's temporary directory, removed when it ends; each one started removes
what killed ones left in the temporary directory.

Every entry of the tree is accounted for: a directory that cannot be listed, a link that leads
nowhere or in a loop and an entry that cannot be looked at each get a report line (io-error,
"PATH: cannot open: REASON"); a device, socket or FIFO is skipped, as jwconvert skips it.

The report (--report) has jwconvert's JSON lines, one per input, in the order jwconvert writes
them; a run stopped with Ctrl-C still records every document that was converted. The exit status
is jwconvert's: 0 all converted, 1 I/O error (or Dask's distributed package is missing), 2 usage,
3 not a document, 4 damaged, 5 over a limit; the most severe one met wins (1, then 5, 4, 3); 130
after Ctrl-C.

The workers must see INPUT_DIR and OUTPUT_DIR at the same paths as this process (one machine or
a shared file system) and must have this package installed. Without --scheduler a local cluster
is started for the run.
"""

from __future__ import annotations

import argparse
import collections
import errno
import importlib
import json
import os
import queue
import secrets
import select
import shutil
import signal
import stat
import string
import subprocess
import sys
import tempfile
import threading
import time
import uuid
from dataclasses import dataclass
from typing import Dict, Iterator, List, Optional, Sequence, Set, Tuple

from . import __version__, _jwfilter, identify
from ._jwfilter import (
    DEFAULT_MAX_OUTPUT, DEFAULT_TIMEOUT, EXIT_IO, EXIT_OK, EXIT_USAGE, MAX_TIMEOUT, exit_code,
    more_severe, parse_size,
)

PROGRAM = "jwfilter.batch"

# A jwconvert that is still running this long after its own --timeout is stopped from here.
_GRACE_SECONDS = 30
# Documents a task converts, at most: enough that the scheduler's cost of a task is a small part
# of it; a retried task redoes only what its lost run did not report.
DEFAULT_CHUNK = 256
# A task holds about the work waiting over this many a thread (see Chunks).
_TASKS_PER_JOB = 2
# Tasks a thread of the cluster has handed to the scheduler at once once the tree is walked, so
# that the next is at the worker before the one running ends: with two, workers waited for a
# task about a third of the time (20,000 small documents on 8 workers).
_TASKS_HELD_PER_THREAD = 8
# What converting a document costs beside reading its bytes, counted as so many bytes (a small
# document takes about as long as a 16 KB one would).
_DOCUMENT_BYTES = 16 << 10
# The work of a task, at least (but for the last documents): a task costs the scheduler and the
# worker a few milliseconds, as much as converting a few documents of 1 MB (400 of them on 8
# workers ran at about 800 documents/s with no least, 1,000 to 1,100 with 4 or 8 MB).
_LEAST_TASK_BYTES = 8 << 20


def format_seconds(seconds: float) -> str:
    """A number of seconds written the way jwconvert writes its --timeout."""
    return str(int(seconds)) if float(seconds).is_integer() else repr(float(seconds))


def failure(path: str, status: str, message: str, milliseconds: float = 0.0) -> dict:
    """The result of a document that was not converted: jwconvert's report line and its record."""
    line = _jwfilter.report_line(path, status, message, milliseconds)
    return {"record": json.loads(line), "line": line}


@dataclass
class Job:
    """One document: where it is (as the report names it), and where its output goes."""

    input: str
    output: Optional[str]
    refused: Optional[dict] = None  # the failure() when the document is not converted
    # The output keeps the input's whole name (LETTER.JW.txt), as another input of its directory
    # shares its stem.
    whole_name: bool = False
    size: int = 0  # bytes, for sizing tasks


def _inode(path: str) -> Optional[Tuple[int, int]]:
    try:
        st = os.stat(path)
    except OSError:
        return None
    return st.st_dev, st.st_ino


def _cannot_open(path: str, error: OSError) -> dict:
    return failure(path, "io-error", f"{path}: cannot open: {error.strerror}")


# What a file that is neither a regular file nor a directory is, in jwconvert's words.
_KINDS = [(stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
          (stat.S_ISSOCK, "a socket"), (stat.S_ISFIFO, "a FIFO")]


def _kind(mode: int) -> str:
    return next((name for test, name in _KINDS if test(mode)), "not a regular file")


class Walk:
    """The entries under `input_dir` one after another, in jwconvert's order, each as a Job with
    its output path, so that the first tasks can start while the rest of the tree is walked.

    Every entry is accounted for: a directory that cannot be listed, a link that leads nowhere
    or in a loop and an entry that cannot be looked at are each a Job refused with
    "PATH: cannot open: REASON"; a device, socket or FIFO is a Job skipped, as jwconvert skips
    it. Directories are not followed through links, and the output directory is not entered,
    so a second run does not convert the first run's output. Outputs are named as jwconvert
    names them: inputs of one directory that share a stem keep their whole names
    (LETTER.JW.txt, LETTER.BAK.txt).
    """

    def __init__(self, input_dir: str, output_dir: str, to: str) -> None:
        self.input_dir, self.output_dir, self.to = input_dir, output_dir, to
        self.excluded = _inode(output_dir)
        self.inputs: Set[Tuple[int, int]] = set()  # of the files walked so far
        self.claimed: Dict[str, str] = {}  # normalised output -> the input writing it
        self.root = os.path.realpath(input_dir)
        self.output_root = os.path.realpath(output_dir)

    def __iter__(self) -> Iterator[Job]:
        return self._directory(self.input_dir, "")

    def _directory(self, directory: str, relative: str) -> Iterator[Job]:
        try:
            with os.scandir(directory) as listing:
                entries = sorted(listing, key=lambda e: os.fsencode(e.name))
        except OSError as e:
            yield Job(directory, None, _cannot_open(directory, e))
            return
        # What each entry is, from the listing where it says (a system call only for links and
        # entries of a type it does not give), so that the outputs are named, and the first
        # jobs handed out, before anything else is asked of the files.
        found = []  # (entry, "directory", "file", "special" or "error", its stat or error)
        for entry in entries:
            try:
                if entry.is_dir(follow_symlinks=False):
                    found.append((entry, "directory", None))
                    continue
                if entry.is_file(follow_symlinks=False):
                    found.append((entry, "file", None))
                    continue
                st = entry.stat()  # follows a link: a dangling or looping one fails here
            except OSError as e:
                found.append((entry, "error", e))
                continue
            if not stat.S_ISDIR(st.st_mode):  # a link to a directory is not followed
                found.append((entry, "file" if stat.S_ISREG(st.st_mode) else "special", st))
        names = iter(_jwfilter.output_names(
            [os.path.join(relative, entry.name) for entry, kind, _ in found if kind == "file"],
            self.to))
        # The outputs there already, from one listing: asking for each output by name would
        # wait on the workers that are writing into the directory meanwhile.
        into = os.path.join(self.output_dir, relative)
        into_key = os.path.normpath(os.path.abspath(into))
        try:
            existing = set(os.listdir(into))
        except OSError:
            existing = set()
        for entry, kind, detail in found:
            path = os.path.join(directory, entry.name)
            below = os.path.join(relative, entry.name)
            if kind == "directory":
                if self.excluded is None or _inode(path) != self.excluded:
                    yield from self._directory(path, below)
                continue
            if kind == "error":
                yield Job(path, None, _cannot_open(path, detail))
                continue
            if kind == "special":
                yield Job(path, None, skipped(
                    path, f"it is {_kind(detail.st_mode)}, not a regular file"))
                continue
            name = next(names)
            try:
                st = detail or entry.stat()
            except OSError as e:
                yield Job(path, None, _cannot_open(path, e))
                continue
            self.inputs.add((st.st_dev, st.st_ino))
            job = Job(path, os.path.join(self.output_dir, name), size=st.st_size)
            job.whole_name = os.path.basename(name) != os.path.basename(
                _jwfilter.output_name(below, self.to))
            job.refused = self._refusal(job, os.path.join(into_key, os.path.basename(name)),
                                        os.path.basename(name) in existing)
            yield job

    def _refusal(self, job: Job, key: str, exists: bool) -> Optional[dict]:
        """Why `job` must not write its output (normalised: `key`, perhaps there when
        `exists`): it is an input, or another input's output."""
        if exists and self._is_input(job.output):
            return failure(job.input, "io-error",
                           f"{job.input}: refusing to write {job.output}: it is one of the inputs")
        if key in self.claimed:
            return failure(job.input, "io-error",
                           f"{job.input}: refusing to write {job.output}: {self.claimed[key]} is "
                           "written there already")
        self.claimed[key] = job.input
        return None

    def _is_input(self, output: str) -> bool:
        # An input walked later is one in the input tree outside the output directory.
        inode = _inode(output)
        if inode is None:
            return False
        if inode in self.inputs:
            return True
        real = os.path.realpath(output)
        return _inside(real, self.root) and not _inside(real, self.output_root)


def _inside(path: str, directory: str) -> bool:
    return path == directory or path.startswith(directory.rstrip(os.sep) + os.sep)


def plan(input_dir: str, output_dir: str, to: str) -> List[Job]:
    """Every entry under `input_dir`, in jwconvert's order, with its output path (see Walk)."""
    return list(Walk(input_dir, output_dir, to))


def output_problem(input_dir: str, output_dir: str) -> Optional[str]:
    """The usage error of an output directory where a run would lose inputs: the input itself,
    or a directory inside the input (which the walk does not enter) that holds documents. One
    that holds only earlier outputs is fine: they are not documents."""
    root, out = os.path.realpath(input_dir), os.path.realpath(output_dir)
    if out == root:
        return f"-o {output_dir}: the output directory cannot also be an input"
    if not _inside(out, root) or not os.path.isdir(out):
        return None
    for directory, subdirectories, names in os.walk(out):
        subdirectories.sort()
        for name in sorted(names):
            path = os.path.join(directory, name)
            try:
                document = os.path.isfile(path) and identify(path)["status"] != "not-this-format"
            except OSError:
                continue
            if document:
                shown = os.path.join(output_dir, os.path.relpath(path, output_dir))
                return (f"-o {output_dir}: the output directory is inside the input and holds "
                        f"documents to convert, such as {os.path.normpath(shown)}")
    return None


def up_to_date(job: Job) -> bool:
    """True when the job's output exists and is not older than its input, as jwconvert's
    --skip-existing decides: outputs only ever appear complete, so it need not be made again."""
    try:
        return os.stat(job.output).st_mtime_ns >= os.stat(job.input).st_mtime_ns
    except (OSError, TypeError):
        return False


def skipped(path: str, why: str) -> dict:
    """The report line of a document that was not converted because it need not be."""
    record = json.loads(_jwfilter.report_line(path, "ok", "", 0.0))
    record.update(status="skipped", error=why, layoutVersion=None)
    return {"record": record, "line": json.dumps(record, ensure_ascii=False, sort_keys=True,
                                                 separators=(",", ":"))}


def bundled_jwconvert() -> Optional[str]:
    """The jwconvert installed with this package, else the one on PATH."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "jwconvert")
    if os.access(here, os.X_OK):
        return here
    return shutil.which("jwconvert")


def convert_document(task: dict) -> dict:
    """Convert one document with jwconvert; runs on a worker. Never raises.

    `task` has: input, output, cwd, to, codepage, timeout, max_output, jwconvert (or None), and
    optionally salvage (jwconvert's --salvage).
    Returns {"record": the report record, "line": its report line}.
    """
    documents = [{"input": task["input"], "output": task["output"]}]
    return convert_documents(dict(task, documents=documents))[0]


def convert_documents(task: dict) -> List[dict]:
    """Convert a chunk of documents with jwconvert; runs on a worker. Never raises, but for a
    run that is being stopped.

    `task` has: documents (each with input and output; the outputs in one directory, each named
    as jwconvert names it there), cwd, to, codepage, timeout, max_output, jwconvert (or None),
    and optionally salvage (jwconvert's --salvage), keep_extension (its --keep-extension: the
    outputs keep their inputs' whole names), journal and run.
    jwconvert converts each document in a worker process of its own under the same limits as
    when it is given one, and reports each on a line of its own, in order. Returns one
    {"record", "line"} for each document, in order.

    With `run` (an id of the whole batch), the chunk goes to the jwconvert this thread of the
    worker keeps running for the run, which earlier chunks have found started, their output
    directories swept and the filter loaded; without, one is started for the chunk alone.

    A jwconvert that is killed while converting costs the document it was converting, which
    is reported as jwconvert reports a crashed worker; what it left in the output directory
    is removed at once, and the chunk's other documents go to a jwconvert started anew.

    `journal` is a directory (on a file system every worker sees) where jwconvert writes its
    report lines as the documents end. A task that Dask runs again after losing its worker
    converts only the documents that have no line there yet: none is lost, and none that the
    lost run reported is converted again.
    """
    documents = task["documents"]
    journal = task.get("journal")
    done: Dict[str, dict] = _journal_results(journal) if journal else {}
    lost = journal and _ran_before(journal)
    if lost:
        # A run of this task was lost with its worker, perhaps with a temporary in an output
        # directory that this run will not write into (its document may give no output): what
        # that run's jwconvert left is removed now that it has ended.
        _remove_temporaries_of(task, documents)
    rest = [d for d in documents if d["input"] not in done]
    while rest:
        done.update(_convert_with_jwconvert(task, rest, journal))
        rest = [d for d in rest if d["input"] not in done]
    if lost:
        # And again: the lost run's processes die with its worker one after another, and one
        # may have outlived the first sweep, which may have come within milliseconds.
        _remove_temporaries_of(task, documents)
    return [done[d["input"]] for d in documents]


def _remove_temporaries_of(task: dict, documents: List[dict]) -> None:
    for directory in {os.path.dirname(os.path.join(task["cwd"], d["output"])) or "."
                      for d in documents}:
        _jwfilter.remove_orphaned_temporaries(directory)


def _ran_before(journal: str) -> bool:
    try:
        return any(n.endswith(".inputs") for n in os.listdir(journal))
    except OSError:
        return False


def _journal_results(journal: str) -> Dict[str, dict]:
    """The report lines earlier runs of a task wrote to its journal, by input path. Each run
    left the inputs it was given (NAME.inputs) and jwconvert's report of them (NAME.jsonl), whose
    lines are in the same order."""
    results: Dict[str, dict] = {}
    try:
        names = sorted(n[:-len(".inputs")] for n in os.listdir(journal) if n.endswith(".inputs"))
    except OSError:
        return results
    for name in names:
        try:
            with open(os.path.join(journal, name + ".inputs"), encoding="utf-8",
                      errors="surrogateescape") as f:
                paths = json.load(f)
            with open(os.path.join(journal, name + ".jsonl"), "rb") as f:
                lines = _whole_lines(f.read())
        except (OSError, ValueError):
            continue
        for path, line in zip(paths, lines):
            record = _report_record(line)
            if record is not None:
                results[path] = {"record": record, "line": line}
    return results


def _journal_write(journal: str, paths: List[str], lines: Optional[List[str]] = None) -> str:
    """A new entry of the journal for `paths`: its name, without the suffixes. `lines`, when
    given, are their report lines, written before the inputs so that the entry is whole once
    it is seen."""
    run = os.path.join(journal, uuid.uuid4().hex)
    if lines is not None:
        with open(run + ".jsonl", "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write("".join(line + "\n" for line in lines))
    with open(run + ".inputs", "w", encoding="utf-8", errors="surrogateescape") as f:
        json.dump(paths, f)
    return run


def _whole_lines(data: bytes) -> List[str]:
    # A line is whole once its newline is written; a run killed midway may leave a part.
    return data.decode("utf-8", "surrogateescape").split("\n")[:-1]


def _report_record(line: str) -> Optional[dict]:
    try:
        record = json.loads(line)
    except ValueError:
        return None
    if not isinstance(record, dict) or "status" not in record or "path" not in record:
        return None
    return record


class _Stopped(Exception):
    """The run is being stopped: the chunk's jwconvert was ended from outside."""


class _Converter:
    """A `jwconvert --serve`, which converts one chunk after another (the protocol is in
    tools/jwconvert/serve.h). Its temporaries live in a directory of its own in the worker's
    temporary directory, removed when it ends; what killed ones left there is removed when one
    starts."""

    def __init__(self, task: dict, exe: str) -> None:
        self.key = _converter_key(task)
        self.run = task.get("run")
        self.stopping = False
        self.used = time.monotonic()
        _jwfilter.remove_orphaned_temporaries(tempfile.gettempdir())
        self.scratch = _scratch_directory()
        try:
            self.errors = open(os.path.join(self.scratch, "stderr"), "w+b")
            # Every value is attached to its option, and the inputs come on standard input, so
            # no file name can be taken for an option. The warnings are in the report; standard
            # error is left for what stopped jwconvert.
            argv = [exe, "--serve", "--quiet", "--no-warnings", "--jobs=1", f"--to={task['to']}",
                    f"--codepage={task['codepage']}",
                    f"--timeout={format_seconds(float(task['timeout']))}",
                    f"--max-output={int(task['max_output'])}"]
            if task.get("salvage"):
                argv.append("--salvage")
            argv += task.get("options", [])
            self.process = subprocess.Popen(
                _dying_with_this_process(argv, task["cwd"]), cwd=task["cwd"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors,
                start_new_session=True, env=dict(os.environ, TMPDIR=self.scratch))
        except BaseException:
            shutil.rmtree(self.scratch, ignore_errors=True)
            raise
        with _converters_lock:
            _live.add(self)

    def convert(self, output: str, report: str, inputs: List[str], keep_extension: bool,
                seconds: Optional[float]) -> Optional[int]:
        """The exit status jwconvert gives the chunk, or None when it ended without giving one
        (then it has ended) or has not given one in `seconds` (then it is ended here)."""
        fields = [b"1" if keep_extension else b"0", os.fsencode(output), os.fsencode(report),
                  *(os.fsencode(p) for p in inputs)]
        self.used = time.monotonic()
        try:
            self.process.stdin.write(b"".join(f + b"\0" for f in fields) + b"\0")
            self.process.stdin.flush()
        except OSError:
            self.end()
            return None
        deadline = None if seconds is None else time.monotonic() + seconds
        answer = b""
        fd = self.process.stdout.fileno()
        while not answer.endswith(b"\n"):
            wait = None if deadline is None else max(0.0, deadline - time.monotonic())
            if not select.select([fd], [], [], wait)[0]:
                self.end()
                return None
            data = os.read(fd, 64)
            if not data:
                self.end()
                return None
            answer += data
        self.used = time.monotonic()
        try:
            return int(answer)
        except ValueError:
            self.end()
            return None

    def ended_by_signal(self) -> Optional[int]:
        code = self.process.returncode
        return -code if code is not None and code < 0 else None

    def last_error(self) -> str:
        try:
            self.errors.seek(0)
            detail = self.errors.read().decode("utf-8", "replace").strip().splitlines()
        except (OSError, ValueError):
            return ""
        return f": {detail[-1]}" if detail else ""

    def alive(self) -> bool:
        return self.process.poll() is None

    def end(self) -> None:
        """Kills jwconvert and its workers and waits for them."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()

    def close(self) -> None:
        """Lets jwconvert end as its input ends, or kills it if it does not soon."""
        self.stopping = True
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=_GRACE_SECONDS)
        except subprocess.TimeoutExpired:
            self.end()
        self.release()

    def release(self) -> None:
        """What it held, once it has ended."""
        with _converters_lock:
            _live.discard(self)
        for stream in (self.process.stdout, self.errors):
            try:
                stream.close()
            except OSError:
                pass
        shutil.rmtree(self.scratch, ignore_errors=True)


def _converter_key(task: dict) -> tuple:
    return (task.get("run"), task.get("jwconvert"), task["cwd"], task["to"], task["codepage"],
            float(task["timeout"]), int(task["max_output"]), bool(task.get("salvage")),
            tuple(task.get("options", [])))


# The jwconvert each thread of this worker keeps for a run, by thread and settings. One per
# thread, used only by it: setpriv ties it to the thread that starts it, and a chunk never waits
# for another's. Ended when the run says so, and when left idle by a run that did not.
_converters: Dict[tuple, _Converter] = {}
_live: Set[_Converter] = set()  # every one running, idle or not
_converters_lock = threading.Lock()
_IDLE_SECONDS = 120


def _take_converter(task: dict, exe: str) -> _Converter:
    key = (threading.get_ident(), _converter_key(task))
    now = time.monotonic()
    with _converters_lock:
        converter = _converters.pop(key, None)
        # This thread's others (of another run or other settings), and any that a run which
        # ended without saying so left idle.
        stale = [k for k, c in _converters.items()
                 if k[0] == key[0] or now - c.used > _IDLE_SECONDS]
        old = [_converters.pop(k) for k in stale]
    for c in old:
        c.close()
    if converter is not None and converter.alive():
        return converter
    if converter is not None:
        converter.release()  # it ended between chunks, with nothing in hand
    return _Converter(task, exe)


def _keep_converter(converter: _Converter) -> None:
    if converter.run is None or not converter.alive() or converter.stopping:
        converter.close()
        return
    with _converters_lock:
        _converters[(threading.get_ident(), converter.key)] = converter


def close_converters(run: str, interrupted: bool = False) -> int:
    """Ends the jwconverts this worker keeps for `run`; runs on each worker as the run ends.
    `interrupted`: those still converting are stopped too, as Ctrl-C stops jwconvert (what they
    finished stays reported, their temporaries are removed). Returns how many there were."""
    with _converters_lock:
        ended = [_converters.pop(k) for k, c in list(_converters.items()) if c.run == run]
        busy = [c for c in _live if c.run == run and c not in ended] if interrupted else []
    for converter in busy:
        converter.stopping = True
        try:
            converter.process.send_signal(signal.SIGTERM)
        except OSError:
            pass
    for converter in ended:
        converter.close()
    return len(ended) + len(busy)


def _convert_with_jwconvert(task: dict, documents: List[dict],
                            journal: Optional[str]) -> Dict[str, dict]:
    """Results for `documents`, by input path, from the thread's jwconvert: each converted, or
    the first of them reported crashed when jwconvert is killed while converting it (the rest
    are left for another call). The report lines are also left in `journal` when there is
    one."""
    paths = [d["input"] for d in documents]
    started = time.monotonic()

    def all_failed(status: str, message) -> Dict[str, dict]:
        ms = (time.monotonic() - started) * 1000
        return {path: failure(path, status, message(path), ms) for path in paths}

    exe = task.get("jwconvert") or bundled_jwconvert()
    if not exe:
        return all_failed("io-error", lambda path: f"{path}: cannot convert: jwconvert is not "
                                                   "installed on this worker")
    timeout = float(task["timeout"])
    # With one document, -o names its output file; with several, the directory they are
    # written in.
    output = documents[0]["output"] if len(documents) == 1 else \
        os.path.dirname(documents[0]["output"]) or "."
    try:
        if len(documents) == 1 and os.path.dirname(output):
            # jwconvert makes the directory it is to write several documents into, never the one
            # of a file it is to write: that is the mirrored tree's, made here.
            where = os.path.dirname(output)
            try:
                os.makedirs(os.path.join(task["cwd"], where), exist_ok=True)
            except OSError as e:
                return all_failed("io-error", lambda path: f"{path}: cannot create directory "
                                                           f"{where}: {e.strerror}")
        converter = _take_converter(task, exe)
    except OSError as e:
        return all_failed("io-error", lambda path: f"{path}: cannot start jwconvert: {e.strerror}")
    try:
        try:
            if journal:
                os.makedirs(journal, exist_ok=True)
                run = _journal_write(journal, paths)
            else:
                run = os.path.join(converter.scratch, uuid.uuid4().hex)
        except OSError as e:
            return all_failed("io-error",
                              lambda path: f"{path}: cannot write the task's journal: {e.strerror}")
        report = os.path.join(task["cwd"], run + ".jsonl")
        limit = (timeout + _GRACE_SECONDS) * len(paths) if timeout > 0 else None
        status = converter.convert(output, report, paths, bool(task.get("keep_extension")), limit)
        try:
            with open(report, "rb") as f:
                lines = _whole_lines(f.read())
        except OSError:
            lines = []
        if status is None and converter.stopping:
            raise _Stopped()
    finally:
        _keep_converter(converter)
    results = {}
    for path, line in zip(paths, lines):
        record = _report_record(line)
        if record is None:
            break
        results[path] = {"record": record, "line": line}
    if len(results) == len(paths):
        return results
    ms = (time.monotonic() - started) * 1000
    signalled = converter.ended_by_signal()
    if status is None and signalled is not None:
        # Killed while converting the first document it has not reported: that one is lost
        # (or ran over its time), the others are converted by a jwconvert started anew.
        path = paths[len(results)]
        if signalled == signal.SIGKILL and limit is not None and \
                time.monotonic() - started >= limit:
            lost = failure(path, "limit-exceeded",
                           f"{path}: {_jwfilter.time_limit_message(timeout)}", ms)
        else:
            lost = failure(path, "damaged", f"{path}: crashed while converting (signal "
                                            f"{signalled}: {signal.strsignal(signalled)})", ms)
        _remove_temporaries_of(task, documents)
        if journal:
            try:
                _journal_write(journal, [path], [lost["line"]])
            except OSError:
                pass
        results[path] = lost
        return results
    why = converter.last_error()
    code = converter.process.returncode if status is None else status
    for path in paths[len(results):]:
        results[path] = failure(path, "io-error", f"{path}: jwconvert ended with status {code} "
                                                  f"and no report{why}", ms)
    return results


class Chunks:
    """The documents waiting for a task, cut into tasks as threads of the cluster can take
    them: neighbours with one output directory, and either all with outputs named for their
    stems or all keeping their whole names, up to `most` documents.

    A task holds about the waiting work (bytes of input, and a fixed cost a document) over two a
    thread: large while much waits, smaller towards the end of the run, so that no thread is
    left with a long task while the others have none; and while the tree is still being walked,
    small ones, so that every thread has one early.

    jwconvert names a chunk's outputs from the chunk alone: a chunk that held one of LETTER.JW and
    LETTER.BAK without the other would name its output LETTER.txt, not the LETTER.JW.txt of the
    whole tree, and a second chunk would write the other one there too. A chunk of whole names
    is converted with --keep-extension instead, and in a chunk of stem names no two share one.
    """

    def __init__(self, jobs: List[Job], most: int, threads: int) -> None:
        self.jobs, self.most, self.threads = jobs, most, max(1, threads)
        self.waiting: "collections.deque[int]" = collections.deque()
        self.weight = 0  # of the waiting documents

    def __len__(self) -> int:
        return len(self.waiting)

    def add(self, index: int) -> None:
        self.waiting.append(index)
        self.weight += self._weight(self.jobs[index])

    @staticmethod
    def _weight(job: Job) -> int:
        return job.size + _DOCUMENT_BYTES

    def cut(self) -> List[int]:
        """The next task's documents (none when none waits)."""
        target = max(self.weight // (self.threads * _TASKS_PER_JOB), _LEAST_TASK_BYTES)
        chunk: List[int] = []
        weight = 0
        while self.waiting and len(chunk) < self.most:
            job = self.jobs[self.waiting[0]]
            if chunk:
                first = self.jobs[chunk[0]]
                if weight + self._weight(job) > target or \
                        os.path.dirname(first.output) != os.path.dirname(job.output) or \
                        first.whole_name != job.whole_name:
                    break
            chunk.append(self.waiting.popleft())
            weight += self._weight(job)
        self.weight -= weight
        return chunk


def _dying_with_this_process(argv: List[str], cwd: str) -> List[str]:
    """`argv` run so that it is killed when the thread that starts it ends, as when the Dask
    worker is killed: jwconvert's own workers then end with it. util-linux's setpriv sets that up
    across the exec; a preexec_fn would not be safe in a worker's threads."""
    setpriv = shutil.which("setpriv")
    if setpriv is None or not os.access(os.path.join(cwd, argv[0]), os.X_OK):
        return argv  # a jwconvert that cannot run fails as before, with the system's reason
    return [setpriv, "--pdeathsig", "KILL", "--", *argv]


def _scratch_directory(where: Optional[str] = None, stem: str = "jwfilter-task") -> str:
    """A new directory in `where` (default: the temporary directory), named for this process."""
    pattern = _jwfilter.owned_temporary_pattern(stem)
    for _ in range(100):
        name = pattern.replace("XXXXXX", "".join(
            secrets.choice(string.ascii_letters + string.digits) for _ in range(6)))
        path = os.path.join(where or tempfile.gettempdir(), name)
        try:
            os.mkdir(path, 0o700)
            return path
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST))


class _Progress:
    """jwconvert's progress bar, on standard error when it is a terminal. Documents that a running
    task has finished (`running`) count before their task ends, so the bar moves from the first
    document on; the lock keeps its drawing apart from the messages written between updates.
    The total grows as the tree is walked; there is no bar for a single document."""

    def __init__(self, enabled: bool) -> None:
        self.total, self.done, self.running = 0, 0, 0
        self.enabled = enabled and sys.stderr.isatty()
        self.drawn = False
        self.name = ""
        self.lock = threading.RLock()

    def add(self, count: int) -> None:
        """From the walk alone; not under the lock, which the walk must not wait for."""
        self.total += count

    def advance(self, name: str) -> None:
        with self.lock:
            self.done += 1
            self.name = name
            self.draw()

    def set_running(self, finished: int) -> None:
        with self.lock:
            if finished != self.running:
                self.running = finished
                self.draw()

    def draw(self) -> None:
        with self.lock:
            if not self.enabled or self.total <= 1:
                return
            done = min(self.total, self.done + self.running)
            filled = done * 30 // self.total if self.total else 30
            name = self.name
            shown = name if len(name) <= 36 else "..." + name[-33:]
            sys.stderr.write(f"\r\033[K[{'#' * filled}{' ' * (30 - filled)}] "
                             f"{done}/{self.total} {shown}")
            sys.stderr.flush()
            self.drawn = True

    def clear(self) -> None:
        with self.lock:
            if self.drawn:
                sys.stderr.write("\r\033[K")
                sys.stderr.flush()
                self.drawn = False


class _JournalWatcher(threading.Thread):
    """Counts, twice a second, the documents the running tasks have reported in their journals
    (jwconvert writes each line as its document ends), for the progress bar."""

    _INTERVAL = 0.5

    def __init__(self, journal: str, progress: _Progress) -> None:
        super().__init__(name="jwfilter-batch-progress", daemon=True)
        self.journal, self.progress = journal, progress
        self.lock = threading.Lock()
        self.chunks: Dict[int, int] = {}  # running chunk: its first index -> its size
        self.counted: Dict[int, int] = {}  # running chunk -> its documents reported so far
        self.stopped = threading.Event()

    def started_chunk(self, first: int, size: int) -> None:
        with self.lock:
            self.chunks[first] = size

    def ended_chunk(self, first: int) -> None:
        """Before the chunk's documents are counted as done, so that none counts twice."""
        with self.lock:
            self.chunks.pop(first, None)
            self.counted.pop(first, None)
            self.progress.set_running(sum(self.counted.values()))

    def stop(self) -> None:
        self.stopped.set()

    def run(self) -> None:
        while not self.stopped.wait(self._INTERVAL):
            with self.lock:
                chunks = list(self.chunks.items())
            counts = {first: min(size, _reported_lines(os.path.join(self.journal, str(first))))
                      for first, size in chunks}
            with self.lock:
                # A chunk that ended meanwhile has been counted as done.
                self.counted = {first: n for first, n in counts.items() if first in self.chunks}
                self.progress.set_running(sum(self.counted.values()))


def _reported_lines(directory: str) -> int:
    """The whole report lines in a task's journal."""
    count = 0
    try:
        names = [n for n in os.listdir(directory) if n.endswith(".jsonl")]
    except OSError:
        return 0
    for name in names:
        try:
            with open(os.path.join(directory, name), "rb") as f:
                count += f.read().count(b"\n")
        except OSError:
            pass
    return count


def _error(message: str) -> None:
    print(f"{PROGRAM}: {message}", file=sys.stderr, flush=True)


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=f"python3 -m {PROGRAM}",
        description="Converts a tree of JustWrite and Q&A Write documents on a Dask cluster, "
                    "in tasks of a few documents, each converted by jwconvert in a process of "
                    "its own.",
        epilog=_jwfilter.exit_status_help())
    parser.add_argument("input_dir", metavar="INPUT_DIR", help="the tree of documents")
    parser.add_argument("output_dir", metavar="OUTPUT_DIR",
                        help="where the converted tree goes (created when missing)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the Dask scheduler, e.g. tcp://HOST:8786 (default: start a local "
                             "cluster for this run)")
    parser.add_argument("-t", "--to", default="text", metavar="FORMAT",
                        help="output format: " + ", ".join(_jwfilter.format_names())
                             + " (default text)")
    parser.add_argument("--codepage", default="437", metavar="CODEPAGE",
                        help="code page of the documents' text: "
                             + ", ".join(_jwfilter.codepage_names()) + " (default 437)")
    parser.add_argument("--fields", default="file", metavar="file|live|text",
                        help="date and page-number fields, as jwconvert's --fields (default file: "
                             "a date field shows the document file's modification date)")
    parser.add_argument("--date-format", default=_jwfilter.DEFAULT_DATE_FORMAT, metavar="FMT",
                        help="with --fields file: the strftime format of the date (default "
                             f"{_jwfilter.DEFAULT_DATE_FORMAT.replace('%', '%%')})")
    parser.add_argument("--paper", default="letter", metavar="letter|a4",
                        help="the page height of DOCX, ODT, RTF and HTML (default letter)")
    parser.add_argument("--fonts", default="modern", metavar="modern|stored",
                        help="font names in RTF, DOCX and ODT, as jwconvert's --fonts (default "
                             "modern)")
    parser.add_argument("--compression", default="fast", metavar="fast|small",
                        help="how DOCX and ODT are deflated (default fast)")
    parser.add_argument("--width", type=int, metavar="N",
                        help="with -t text: wrap paragraphs at N columns")
    parser.add_argument("--layout", action="store_true",
                        help="with -t text: lay the text out on a character grid")
    parser.add_argument("--timeout", default=format_seconds(DEFAULT_TIMEOUT), metavar="SECONDS",
                        help="seconds a document may take (default 60; 0: no limit)")
    parser.add_argument("--max-output", default=str(DEFAULT_MAX_OUTPUT), metavar="SIZE",
                        help="bytes of output a document may produce, e.g. 1GiB, 50MB, 4096 "
                             "(default 1 GiB; 0: no limit)")
    parser.add_argument("--max-memory", default=str(_jwfilter.DEFAULT_MAX_MEMORY), metavar="SIZE",
                        help="bytes a conversion may allocate (default 4 GiB; 0: no limit)")
    parser.add_argument("--report", metavar="FILE",
                        help="write one JSON line per document (jwconvert's --report) to FILE")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="with the local cluster: documents converted at once "
                             "(default: the cores)")
    parser.add_argument("--chunk", type=int, default=DEFAULT_CHUNK, metavar="N",
                        help="documents one task converts with one jwconvert, at most (default "
                             f"{DEFAULT_CHUNK})")
    parser.add_argument("--jwconvert", metavar="PATH",
                        help="the jwconvert the workers run (default: the one installed with "
                             "this package, else jwconvert on PATH)")
    parser.add_argument("--skip-existing", action="store_true",
                        help="convert only documents whose output is missing or older than the "
                             "document, so that an interrupted run goes on where it stopped")
    parser.add_argument("--salvage", action="store_true",
                        help="for a damaged document: recover the text its surviving blocks "
                             "hold (jwconvert's --salvage; its status stays damaged)")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress bar and no summary")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {__version__}")
    return parser


def _usage(args: argparse.Namespace) -> Optional[str]:
    """What is wrong with the command line, or None; normalises args in place."""
    try:
        args.to = _jwfilter.format_name(args.to)
        args.codepage = _jwfilter.codepage_name(args.codepage)
    except ValueError as e:
        return str(e)
    try:
        args.timeout = float(args.timeout)
    except ValueError:
        return f"--timeout {args.timeout}: not a number"
    if not 0 <= args.timeout <= MAX_TIMEOUT:
        return (f"--timeout {format_seconds(args.timeout)}: "
                f"not in 0 to {format_seconds(MAX_TIMEOUT)}")
    try:
        args.max_output = parse_size(args.max_output)
    except ValueError as e:
        return f"--max-output: {e}"
    try:
        args.max_memory = parse_size(args.max_memory)
    except ValueError as e:
        return f"--max-memory: {e}"
    for option in ("fields", "date_format", "paper", "fonts", "compression"):
        problem = _jwfilter.value_problem(option, getattr(args, option))
        if problem:
            return f"--{option.replace('_', '-')}: {problem}"
    if args.width is not None and not 1 <= args.width <= _jwfilter.MAX_WIDTH:
        return f"--width {args.width}: not {_jwfilter.WIDTH_MEANING}"
    misplaced = _jwfilter.misplaced_text_option(args.to, args.width or 0, args.layout)
    if misplaced:
        return f"--{misplaced} needs -t text, not {args.to}"
    if not 1 <= args.jobs <= 1024:
        return f"--jobs {args.jobs}: not in 1 to 1024"
    if not 1 <= args.chunk <= 4096:
        return f"--chunk {args.chunk}: not in 1 to 4096"
    if os.path.exists(args.input_dir) and not os.path.isdir(args.input_dir):
        return f"{args.input_dir}: INPUT_DIR must be a directory"
    if os.path.exists(args.output_dir) and not os.path.isdir(args.output_dir):
        return f"-o {args.output_dir}: with several documents or a directory, -o must name a " \
               "directory"
    return None


def _conversion_options(args: argparse.Namespace) -> List[str]:
    """The checked options that shape each output, as jwconvert takes them, each value attached
    to its option."""
    options = [f"--fields={args.fields}", f"--date-format={args.date_format}",
               f"--paper={args.paper}", f"--fonts={args.fonts}",
               f"--compression={args.compression}", f"--max-memory={args.max_memory}"]
    if args.width is not None:
        options.append(f"--width={args.width}")
    if args.layout:
        options.append("--layout")
    return options


def _connect(args: argparse.Namespace):
    from distributed import Client, LocalCluster

    if args.scheduler:
        return Client(args.scheduler), None
    # Each task waits on a jwconvert process, so threads of one worker are enough.
    # The scheduler's web server, which it starts with or without a dashboard, listens on a
    # port of the system's choosing: the dashboard's usual one may be another cluster's.
    cluster = LocalCluster(n_workers=1, threads_per_worker=args.jobs, processes=False,
                           dashboard_address=None,
                           scheduler_kwargs={"dashboard": False, "dashboard_address": ":0"})
    return Client(cluster), cluster


def run(args: argparse.Namespace) -> int:
    started = time.monotonic()
    if not os.path.isdir(args.input_dir):
        _error(f"{args.input_dir}: cannot open: {os.strerror(errno.ENOENT)}")
        return EXIT_IO
    problem = output_problem(args.input_dir, args.output_dir)
    if not problem and args.report and _walked(args.report, args.input_dir, args.output_dir):
        problem = f"--report {args.report}: refusing to overwrite an input"
    if problem:
        _error(problem)
        return EXIT_USAGE
    try:
        report = open(args.report, "w", encoding="utf-8", errors="surrogateescape") \
            if args.report else None
    except OSError as e:
        _error(f"{args.report}: cannot write the report: {e.strerror}")
        return EXIT_IO

    cwd = os.getcwd()
    common = {"cwd": cwd, "to": args.to, "codepage": args.codepage, "timeout": args.timeout,
              "max_output": args.max_output, "salvage": args.salvage,
              "options": _conversion_options(args),
              "jwconvert": os.path.abspath(args.jwconvert) if args.jwconvert else None}
    worst = EXIT_OK
    records: List[dict] = []
    skipped_count = 0
    jobs: List[Job] = []
    ended: Dict[int, dict] = {}
    next_to_record = 0
    progress = _Progress(not args.quiet)

    def record(done: dict) -> None:
        nonlocal worst, skipped_count
        record = done["record"]
        if record["status"] == "skipped":
            skipped_count += 1
        else:
            if record["status"] != "ok":
                _error(record["error"])
            worst = more_severe(worst, exit_code(record["status"]))
            records.append(record)
        if report:
            report.write(done["line"] + "\n")
            report.flush()

    def finish(index: int, result: dict) -> None:
        nonlocal next_to_record
        with progress.lock:
            ended[index] = result
            progress.clear()
            # Records are written in input order, whatever order the tasks end in.
            while next_to_record in ended:
                record(ended.pop(next_to_record))
                next_to_record += 1
            progress.advance(jobs[index].input)

    progress.draw()
    try:
        # record() raises `worst` as documents end; this adds a failure to reach the cluster.
        reached = _run_on_cluster(args, jobs, common, finish, progress)
        worst = more_severe(worst, reached)
    finally:
        progress.clear()
        # Interrupted: the documents that ended after one still running are recorded too, so
        # that the report holds every output written.
        with progress.lock:
            for index in sorted(ended):
                record(ended.pop(index))
        if report:
            try:
                report.close()
            except OSError as e:
                _error(f"{args.report}: cannot write the report: {e.strerror}")
                worst = more_severe(worst, EXIT_IO)
    if len(records) + skipped_count > 1 and not args.quiet:
        summary = _jwfilter.run_summary([r["status"] for r in records], time.monotonic() - started)
        if skipped_count:
            summary += f"; {skipped_count} skipped"
        _error(summary)
    return worst


def _walked(path: str, input_dir: str, output_dir: str) -> bool:
    """True when the walk of `input_dir` would take the file `path` for an input."""
    if not os.path.isfile(path):
        return False
    real = os.path.realpath(path)
    return _inside(real, os.path.realpath(input_dir)) and \
        not _inside(real, os.path.realpath(output_dir))


class _Planner(threading.Thread):
    """Walks the tree while the cluster converts: each entry becomes jobs[i] in walk order, and
    is put on `events` a few at a time: ("ended", [(index, result)]) for those refused or up to
    date, ("pending", indices) for the others; ("walked", None) follows the last, ("failed",
    exception) ends a walk that broke."""

    _BATCH = 64

    def __init__(self, args, jobs: List[Job], progress: "_Progress") -> None:
        super().__init__(name="jwfilter-batch-walk", daemon=True)
        self.args, self.jobs, self.progress = args, jobs, progress
        self.events: "queue.Queue[tuple]" = queue.Queue()
        self.stopped = threading.Event()

    def run(self) -> None:
        try:
            walked: List[Job] = []
            for job in Walk(self.args.input_dir, self.args.output_dir, self.args.to):
                if self.stopped.is_set():
                    return
                walked.append(job)
                if len(walked) == self._BATCH:
                    self._hand_out(walked)
                    walked = []
            self._hand_out(walked)
            self.events.put(("walked", None))
        except BaseException as e:  # reported where the run waits for the walk
            self.events.put(("failed", e))

    def _hand_out(self, walked: List[Job]) -> None:
        # A few at a time, and with no lock the thread that records the results holds: it
        # takes and leaves that lock so often that a walk waiting for it would hardly move.
        first = len(self.jobs)
        self.jobs.extend(walked)
        self.progress.add(len(walked))
        pending, ended = [], []
        for index, job in enumerate(walked, first):
            if job.refused:
                ended.append((index, job.refused))
            elif self.args.skip_existing and up_to_date(job):
                ended.append((index, skipped(job.input, "its output is up to date")))
            else:
                pending.append(index)
        if ended:
            self.events.put(("ended", ended))
        if pending:
            self.events.put(("pending", pending))

    def stop(self) -> None:
        self.stopped.set()


def _run_on_cluster(args, jobs: List[Job], common: dict, finish, progress: "_Progress") -> int:
    try:
        journal = _journal_directory(args.output_dir)
    except OSError as e:
        _error(f"{args.output_dir}: cannot create the run's journal: {e.strerror}")
        return EXIT_IO
    client = cluster = planner = watcher = None
    run_id = uuid.uuid4().hex[:12]
    # The workers' functions by the module's name, also when this one runs as __main__: they
    # are then sent by reference, and the jwconverts they keep are the module's.
    on_worker = importlib.import_module(f"{__package__}.batch")
    held: Dict[str, List[int]] = {}  # the tasks running, by key
    interrupted = False
    try:
        planner = _Planner(args, jobs, progress)
        planner.start()  # the walk need not wait for the cluster
        try:
            client, cluster = _connect(args)
        except (OSError, TimeoutError, ValueError) as e:
            _error(f"cannot reach the Dask scheduler {args.scheduler or '(local)'}: {e}")
            return EXIT_IO
        threads = sum(client.nthreads().values()) or args.jobs
        watcher = _JournalWatcher(journal, progress)
        watcher.start()
        events = planner.events
        waiting = Chunks(jobs, args.chunk, threads)
        walked = False
        ended: List[tuple] = []  # (future, its indices)

        def submit() -> None:
            batch = []
            # While the walk goes on, a thread is given one task beside the one it runs, so
            # that what it walks meanwhile goes into larger tasks; then more, which hide the
            # time a task takes to reach a worker.
            most = threads * (_TASKS_HELD_PER_THREAD if walked else _TASKS_PER_JOB)
            while waiting and len(held) + len(batch) < most:
                batch.append(waiting.cut())
            if not batch:
                return
            tasks = [dict(common, documents=[{"input": jobs[i].input, "output": jobs[i].output}
                                             for i in indices],
                          keep_extension=jobs[indices[0]].whole_name, run=run_id,
                          journal=os.path.join(journal, str(indices[0])))
                     for indices in batch]
            # One key per chunk and run: a retried task is the same task, never a second one.
            keys = [f"jwfilter-{run_id}-{indices[0]}" for indices in batch]
            for future, indices in zip(client.map(on_worker.convert_documents, tasks, key=keys,
                                                  pure=False), batch):
                held[future.key] = indices
                watcher.started_chunk(indices[0], len(indices))
                future.add_done_callback(lambda f: events.put(("done", f)))

        try:
            while not walked or waiting or held:
                try:
                    kind, value = events.get(timeout=0.5)
                except queue.Empty:
                    continue
                while True:
                    if kind == "pending":
                        for index in value:
                            waiting.add(index)
                    elif kind == "ended":
                        with progress.lock:
                            for index, result in value:
                                finish(index, result)
                    elif kind == "walked":
                        walked = True
                    elif kind == "failed":
                        raise value
                    else:
                        ended.append((value, held.pop(value.key)))
                    try:  # whatever else has come, so that it is handled in one message
                        kind, value = events.get_nowait()
                    except queue.Empty:
                        break
                submit()  # first, so that the threads that are free get work at once
                _ended(client, ended, jobs, watcher, finish, progress)
                ended = []
                progress.draw()
        except BaseException:
            interrupted = True
            raise
    finally:
        if planner:
            planner.stop()
        if watcher:
            watcher.stop()
        if client is not None:
            try:
                client.run(on_worker.close_converters, run_id, interrupted)
            except Exception:  # a worker that is gone has ended its own
                pass
            client.close()
        if cluster is not None:
            cluster.close()
        if interrupted:
            # What the unfinished tasks' jwconverts reported is in their journals, complete once
            # the cluster has ended.
            for indices in held.values():
                reported = _journal_results(os.path.join(journal, str(indices[0])))
                for index in indices:
                    if jobs[index].input in reported:
                        finish(index, reported[jobs[index].input])
        shutil.rmtree(journal, ignore_errors=True)
    return EXIT_OK


def _ended(client, ended: List[tuple], jobs: List[Job], watcher: "_JournalWatcher",
           finish, progress: "_Progress") -> None:
    """Records the documents of the tasks that `ended` ((future, indices)). Their results are
    fetched from the workers together: one at a time, waiting for each, would leave the cluster
    idle for a round trip per task."""
    finished = [future for future, _ in ended if future.status == "finished"]
    try:
        fetched = dict(zip([f.key for f in finished], client.gather(finished))) if finished \
            else {}
    except Exception:  # each is asked for alone below, to tell which failed
        fetched = {}
    for future, indices in ended:
        try:
            results = fetched[future.key] if future.key in fetched else future.result()
        except Exception as e:  # the cluster gave up on the task, e.g. KilledWorker
            results = [failure(jobs[i].input, "io-error",
                               f"{jobs[i].input}: the cluster could not run its task: "
                               f"{type(e).__name__}: {e}") for i in indices]
        future.release()
        watcher.ended_chunk(indices[0])
        with progress.lock:
            for index, result in zip(indices, results):
                finish(index, result)


def _journal_directory(output_dir: str) -> str:
    """Where the run's tasks leave their report lines: a hidden directory in OUTPUT_DIR, which
    every worker sees, named for this process so that a later run removes it should this one be
    killed. Removed when the run ends."""
    os.makedirs(output_dir, exist_ok=True)
    return os.path.abspath(_scratch_directory(output_dir, ".jwfilter-batch"))


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = _parser()
    args = parser.parse_args(argv)
    problem = _usage(args)
    if problem:
        _error(problem)
        return EXIT_USAGE
    try:
        import distributed  # noqa: F401
    except ImportError:
        _error(f"Dask's distributed package is not installed for {sys.executable}: install it "
               "with 'apt-get install python3-distributed' (Debian's python3) or "
               "'python3 -m pip install distributed'")
        return EXIT_IO
    try:
        return run(args)
    except KeyboardInterrupt:
        _error("interrupted")
        return 130


if __name__ == "__main__":
    sys.exit(main())
