"""Convert a tree of documents on a Dask cluster.

    python3 -m jwfilter.batch [--scheduler tcp://HOST:PORT] [-t FORMAT] INPUT_DIR OUTPUT_DIR

Every file under INPUT_DIR is converted by jwconvert with its --timeout and --max-output, in a
process of its own, so a document that runs too long, writes too much or crashes the filter costs
only itself. A task holds up to --chunk documents (default 64) that share an output directory
(fewer when there are not enough to keep every worker busy), which one jwconvert converts, each
still under its own limits in a worker process of jwconvert's: for many small documents, starting
a process per document would be most of the work. jwconvert writes each document's report line
to the run's journal (a hidden directory in OUTPUT_DIR, removed at the end) as soon as the
document ends, so that a task Dask runs again after losing its worker converts only the documents
of its chunk that the lost run did not finish. The output tree mirrors the input
tree with the format's extension, as ``jwconvert -o OUTPUT_DIR INPUT_DIR`` names it. jwconvert
writes each output under a temporary name and renames it into place when complete, so a task that
Dask runs again (after losing a worker) or a second run of the whole batch replaces a file with
the same content and never leaves half a file under the final name. Each task's temporaries
live in a directory of its own in the worker's temporary directory, removed however jwconvert
ends; a task that stops jwconvert removes its hidden output temporary, and each task removes what
killed tasks and runs left in the temporary directory.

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
import errno
import itertools
import json
import os
import secrets
import shutil
import signal
import string
import subprocess
import sys
import tempfile
import threading
import time
import uuid
from dataclasses import dataclass
from typing import Dict, Iterable, List, Optional, Sequence

from . import __version__, _jwfilter
from ._jwfilter import (
    DEFAULT_MAX_OUTPUT, DEFAULT_TIMEOUT, EXIT_IO, EXIT_OK, EXIT_USAGE, MAX_TIMEOUT, exit_code,
    more_severe, parse_size,
)

PROGRAM = "jwfilter.batch"

# A jwconvert that is still running this long after its own --timeout is stopped from here.
_GRACE_SECONDS = 30
# Tasks handed to the scheduler at once; more are submitted as these end.
_WINDOW = 4096
# Documents a task converts, at most: enough that starting jwconvert is a small part of a task
# (measured in bench/run.py); a retried task redoes only what its lost run did not report.
DEFAULT_CHUNK = 64
# Tasks are made small enough that each worker thread gets two, so that one thread's slow
# documents hold up less of the run; more but smaller tasks start jwconvert more often, which
# costs more for large documents (bench/dask_batch.py: 48 documents of 1 MB on 8 workers ran at
# 169 documents/s with four tasks a thread, 266 with two).
_TASKS_PER_JOB = 2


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


def plan(input_dir: str, output_dir: str, to: str) -> List[Job]:
    """Every regular file under `input_dir`, in jwconvert's order, with its output path.

    Directories are not followed through links. An output directory inside the input tree is
    left out of the walk, so a second run does not convert the first run's output. Outputs are
    named as jwconvert names them: inputs of one directory that share a stem keep their whole
    names (LETTER.JW.txt, LETTER.BAK.txt).
    """
    skip = os.path.realpath(output_dir)
    found = []
    walk_errors = []

    def on_error(error: OSError) -> None:
        walk_errors.append(error)

    for root, dirs, files in os.walk(input_dir, onerror=on_error):
        dirs[:] = [d for d in dirs if os.path.realpath(os.path.join(root, d)) != skip]
        for name in files:
            path = os.path.join(root, name)
            if os.path.isfile(path):
                relative = os.path.relpath(path, input_dir)
                found.append((tuple(os.fsencode(p) for p in relative.split(os.sep)), path,
                              relative))
    found.sort()

    inputs = set()
    for _, path, _ in found:
        try:
            st = os.stat(path)
            inputs.add((st.st_dev, st.st_ino))
        except OSError:
            pass

    jobs = []
    claimed: Dict[str, str] = {}
    names = _jwfilter.output_names([relative for _, _, relative in found], to)
    for (_, path, relative), name in zip(found, names):
        output = os.path.join(output_dir, name)
        job = Job(path, output, whole_name=os.path.basename(name) != os.path.basename(
            _jwfilter.output_name(relative, to)))
        try:
            st = os.stat(output)
            is_input = (st.st_dev, st.st_ino) in inputs
        except OSError:
            is_input = False
        key = os.path.normpath(os.path.abspath(output))
        if is_input:
            job.refused = failure(
                path, "io-error", f"{path}: refusing to write {output}: it is one of the inputs")
        elif key in claimed:
            job.refused = failure(
                path, "io-error",
                f"{path}: refusing to write {output}: {claimed[key]} is written there already")
        else:
            claimed[key] = path
        jobs.append(job)
    for error in walk_errors:
        where = error.filename or input_dir
        jobs.append(Job(where, None, failure(
            where, "io-error", f"{where}: cannot open: {error.strerror}")))
    return jobs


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
    """Convert a chunk of documents with one jwconvert; runs on a worker. Never raises.

    `task` has: documents (each with input and output; the outputs in one directory, each named
    as jwconvert names it there), cwd, to, codepage, timeout, max_output, jwconvert (or None),
    and optionally salvage (jwconvert's --salvage), keep_extension (its --keep-extension: the
    outputs keep their inputs' whole names) and journal.
    jwconvert converts each document in a worker process of its own under the same limits as
    when it is given one, and reports each on a line of its own, in order. Returns one
    {"record", "line"} for each document, in order.

    `journal` is a directory (on a file system every worker sees) where jwconvert writes its
    report lines as the documents end. A task that Dask runs again after losing its worker
    converts only the documents that have no line there yet: none is lost, and none that the
    lost run reported is converted again.
    """
    documents = task["documents"]
    journal = task.get("journal")
    done: Dict[str, dict] = _journal_results(journal) if journal else {}
    if journal and _ran_before(journal):
        # A run of this task was lost with its worker, perhaps with a temporary in an output
        # directory that this run will not write into (its document may give no output): what
        # that run's jwconvert left is removed now that it has ended.
        for directory in {os.path.dirname(os.path.join(task["cwd"], d["output"])) or "."
                          for d in documents}:
            _jwfilter.remove_orphaned_temporaries(directory)
    rest = [d for d in documents if d["input"] not in done]
    if rest:
        done.update(_convert_with_jwconvert(task, rest, journal))
    return [done[d["input"]] for d in documents]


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
            with open(os.path.join(journal, name + ".inputs"), encoding="utf-8") as f:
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


def _convert_with_jwconvert(task: dict, documents: List[dict],
                            journal: Optional[str]) -> Dict[str, dict]:
    """`documents` converted by one jwconvert, by input path, its report lines also left in
    `journal` when there is one."""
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
    # The task's temporaries live in a directory of its own, removed however jwconvert ends;
    # what a killed task left is removed by the next task on the machine.
    _jwfilter.remove_orphaned_temporaries(tempfile.gettempdir())
    try:
        scratch = _scratch_directory()
        if journal:
            os.makedirs(journal, exist_ok=True)
    except OSError as e:
        return all_failed("io-error",
                          lambda path: f"{path}: cannot create a temporary directory: {e.strerror}")
    run = os.path.join(journal or scratch, uuid.uuid4().hex)
    report = run + ".jsonl"
    if journal:
        try:
            with open(run + ".inputs", "w", encoding="utf-8") as f:
                json.dump(paths, f)
        except OSError as e:
            shutil.rmtree(scratch, ignore_errors=True)
            return all_failed("io-error",
                              lambda path: f"{path}: cannot write the task's journal: {e.strerror}")
    # Every value is attached to its option and the inputs follow "--", so no file name can be
    # taken for an option. jwconvert writes each report line as soon as its document ends.
    # With one document, -o names its output file; with several, the directory they are
    # written in.
    output = documents[0]["output"] if len(documents) == 1 else \
        os.path.dirname(documents[0]["output"]) or "."
    if len(documents) == 1 and os.path.dirname(output):
        # jwconvert makes the directory it is to write several documents into, never the one
        # of a file it is to write: that is the mirrored tree's, made here.
        try:
            os.makedirs(os.path.join(task["cwd"], os.path.dirname(output)), exist_ok=True)
        except OSError as e:
            shutil.rmtree(scratch, ignore_errors=True)
            return all_failed("io-error", lambda path: f"{path}: cannot create directory "
                                                       f"{os.path.dirname(output)}: {e.strerror}")
    # The warnings are in the report; standard error is left for what stopped jwconvert.
    argv = [exe, "--quiet", "--no-warnings", "--jobs=1", f"--to={task['to']}",
            f"--codepage={task['codepage']}", f"--timeout={format_seconds(timeout)}",
            f"--max-output={int(task['max_output'])}", f"--output={output}", f"--report={report}"]
    if task.get("keep_extension"):
        argv.append("--keep-extension")
    if task.get("salvage"):
        argv.append("--salvage")
    argv += ["--"] + paths
    env = dict(os.environ, TMPDIR=scratch)
    try:
        try:
            process = subprocess.Popen(_dying_with_this_process(argv, task["cwd"]), cwd=task["cwd"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, start_new_session=True, env=env)
        except OSError as e:
            return all_failed("io-error",
                              lambda path: f"{path}: cannot start jwconvert: {e.strerror}")
        limit = (timeout + _GRACE_SECONDS) * len(paths) if timeout > 0 else None
        try:
            _, err = process.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            _kill_group(process, task)
            return all_failed("limit-exceeded",
                              lambda path: f"{path}: {_jwfilter.time_limit_message(timeout)}")
        except BaseException:
            _kill_group(process, task)
            raise
        try:
            with open(os.path.join(task["cwd"], report), "rb") as f:
                lines = _whole_lines(f.read())
        except OSError:
            lines = []
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    results = {}
    for index, path in enumerate(paths):
        record = _report_record(lines[index]) if index < len(lines) else None
        if record is None:
            detail = err.decode("utf-8", "replace").strip().splitlines()
            why = f": {detail[-1]}" if detail else ""
            results[path] = failure(path, "io-error",
                                    f"{path}: jwconvert ended with status {process.returncode} "
                                    f"and no report{why}", (time.monotonic() - started) * 1000)
            continue
        results[path] = {"record": record, "line": lines[index]}
    return results


def chunks(jobs: List[Job], pending: Iterable[int], most: int, workers: int) -> List[List[int]]:
    """The pending documents in tasks of up to `most`: neighbours with one output directory, and
    either all with outputs named for their stems or all keeping their whole names.

    jwconvert names a chunk's outputs from the chunk alone: a chunk that held one of LETTER.JW and
    LETTER.BAK without the other would name its output LETTER.txt, not the LETTER.JW.txt of the
    whole tree, and a second chunk would write the other one there too. A chunk of whole names
    is converted with --keep-extension instead, and in a chunk of stem names no two share one.
    """
    pending = list(pending)
    size = max(1, min(most, len(pending) // max(1, workers * _TASKS_PER_JOB)))
    tasks: List[List[int]] = []
    for index in pending:
        current = tasks[-1] if tasks else None
        first = jobs[current[0]] if current else None
        if current is not None and len(current) < size and \
                os.path.dirname(first.output) == os.path.dirname(jobs[index].output) and \
                first.whole_name == jobs[index].whole_name:
            current.append(index)
        else:
            tasks.append([index])
    return tasks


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


def _kill_group(process: subprocess.Popen, task: dict) -> None:
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    # The killed jwconvert's hidden output temporaries, now that their owner has ended.
    for directory in {os.path.dirname(os.path.join(task["cwd"], d["output"])) or "."
                      for d in task["documents"]}:
        _jwfilter.remove_orphaned_temporaries(directory)


class _Progress:
    """jwconvert's progress bar, on standard error when it is a terminal. Documents that a running
    task has finished (`running`) count before their task ends, so the bar moves from the first
    document on; the lock keeps its drawing apart from the messages written between updates."""

    def __init__(self, total: int, enabled: bool) -> None:
        self.total, self.done, self.running = total, 0, 0
        self.enabled = enabled and total > 1 and sys.stderr.isatty()
        self.drawn = False
        self.name = ""
        self.lock = threading.RLock()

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
            if not self.enabled:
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
    parser.add_argument("--timeout", default=format_seconds(DEFAULT_TIMEOUT), metavar="SECONDS",
                        help="seconds a document may take (default 60; 0: no limit)")
    parser.add_argument("--max-output", default=str(DEFAULT_MAX_OUTPUT), metavar="SIZE",
                        help="bytes of output a document may produce, e.g. 1GiB, 50MB, 4096 "
                             "(default 1 GiB; 0: no limit)")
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


def _connect(args: argparse.Namespace):
    from distributed import Client, LocalCluster

    if args.scheduler:
        return Client(args.scheduler), None
    # Each task waits on a jwconvert process, so threads of one worker are enough.
    cluster = LocalCluster(n_workers=1, threads_per_worker=args.jobs, processes=False,
                           dashboard_address=None)
    return Client(cluster), cluster


def run(args: argparse.Namespace) -> int:
    started = time.monotonic()
    if not os.path.isdir(args.input_dir):
        _error(f"{args.input_dir}: cannot open: {os.strerror(2)}")
        return EXIT_IO
    jobs = plan(args.input_dir, args.output_dir, args.to)
    if args.report:
        for job in jobs:
            if os.path.exists(args.report) and os.path.samefile(job.input, args.report):
                _error(f"--report {args.report}: refusing to overwrite an input")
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
              "jwconvert": os.path.abspath(args.jwconvert) if args.jwconvert else None}
    worst = EXIT_OK
    records: List[dict] = []
    skipped_count = 0
    ended: Dict[int, dict] = {}
    next_to_record = 0
    progress = _Progress(len(jobs), not args.quiet)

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

    pending = []
    for index, job in enumerate(jobs):
        if job.refused:
            finish(index, job.refused)
        elif args.skip_existing and up_to_date(job):
            finish(index, skipped(job.input, "its output is up to date"))
        else:
            pending.append(index)
    try:
        if pending:
            # finish() raises `worst` as documents end; this adds a failure to reach the cluster.
            reached = _run_on_cluster(args, jobs, pending, common, finish, progress)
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


def _run_on_cluster(args, jobs: List[Job], pending: Iterable[int], common: dict, finish,
                    progress: _Progress) -> int:
    from distributed import as_completed

    try:
        client, cluster = _connect(args)
    except (OSError, TimeoutError, ValueError) as e:
        _error(f"cannot reach the Dask scheduler {args.scheduler or '(local)'}: {e}")
        return EXIT_IO
    run_id = uuid.uuid4().hex[:12]
    journal = None
    watcher = None
    interrupted = False
    indices_of: Dict[str, List[int]] = {}
    try:
        try:
            journal = _journal_directory(args.output_dir)
        except OSError as e:
            _error(f"{args.output_dir}: cannot create the run's journal: {e.strerror}")
            return EXIT_IO
        watcher = _JournalWatcher(journal, progress)
        watcher.start()
        # The tasks are sized for the threads the cluster has, which a scheduler of one's own
        # knows better than --jobs.
        threads = sum(client.nthreads().values()) or args.jobs
        queue = iter(chunks(jobs, pending, args.chunk, threads))
        running = as_completed()

        def submit(count: int) -> None:
            """The next `count` chunks, in one message to the scheduler."""
            batch = list(itertools.islice(queue, count))
            if not batch:
                return
            tasks = [dict(common, documents=[{"input": jobs[i].input, "output": jobs[i].output}
                                             for i in indices],
                          keep_extension=jobs[indices[0]].whole_name,
                          journal=os.path.join(journal, str(indices[0])))
                     for indices in batch]
            # One key per chunk and run: a retried task is the same task, never a second one.
            keys = [f"jwfilter-{run_id}-{indices[0]}" for indices in batch]
            for future, indices in zip(client.map(convert_documents, tasks, key=keys, pure=False),
                                       batch):
                indices_of[future.key] = indices
                watcher.started_chunk(indices[0], len(indices))
                running.add(future)

        try:
            submit(_WINDOW)
            for future in running:
                indices = indices_of.pop(future.key)
                try:
                    results = future.result()
                except Exception as e:  # the cluster gave up on the task, e.g. KilledWorker
                    results = [failure(jobs[i].input, "io-error",
                                       f"{jobs[i].input}: the cluster could not run its task: "
                                       f"{type(e).__name__}: {e}") for i in indices]
                future.release()
                watcher.ended_chunk(indices[0])
                for index, result in zip(indices, results):
                    finish(index, result)
                submit(1)
        except BaseException:
            interrupted = True
            raise
    finally:
        if watcher:
            watcher.stop()
        client.close()
        if cluster is not None:
            cluster.close()
        if interrupted:
            # What the unfinished tasks' jwconverts reported is in their journals, complete once
            # the cluster has ended.
            for indices in indices_of.values():
                reported = _journal_results(os.path.join(journal, str(indices[0])))
                for index in indices:
                    if jobs[index].input in reported:
                        finish(index, reported[jobs[index].input])
        if journal:
            shutil.rmtree(journal, ignore_errors=True)
    return EXIT_OK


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
