"""python3 -m jwfilter.batch on a real Dask cluster (a scheduler and two workers on 127.0.0.1),
against jwconvert converting the same tree: the same files, the same report, the same exit status,
also when a worker is killed midway."""

import json
import os
import pathlib
import pwd
import shutil
import signal
import subprocess
import sys
import time

import pytest

from conftest import JWCONVERT, SAMPLES, run_jwconvert

distributed = pytest.importorskip("distributed")

GOOD_COPIES = 60  # of each sample
SPECIAL_NAMES = ["-starts-with-a-dash.jw", "with space.jw", "\u00fcn\u00efcode.jw", "no-extension"]


def _stop(process: subprocess.Popen) -> None:
    """Stops a process started in a session of its own, and everything it started."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=15)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


class Cluster:
    def __init__(self, folder: pathlib.Path):
        self.folder = folder
        self.processes = []
        self.client = None
        self.address = None

    def start(self, *args) -> None:
        log = open(self.folder / f"process{len(self.processes)}.log", "wb")
        self.processes.append(subprocess.Popen([sys.executable, "-m", *args], stdout=log,
                                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                               start_new_session=True))
        log.close()

    def wait_for_workers(self, n: int = 2) -> None:
        self.client.wait_for_workers(n, timeout=120)

    def worker_pids(self):
        return list(self.client.run(os.getpid).values())

    def stop(self) -> None:
        if self.client is not None:
            self.client.close()
        for process in reversed(self.processes):
            _stop(process)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cluster")
    scheduler_file = folder / "scheduler.json"
    c = Cluster(folder)
    try:
        c.start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                "--no-dashboard", "--scheduler-file", str(scheduler_file))
        for _ in range(600):
            if scheduler_file.exists() and scheduler_file.stat().st_size > 0:
                break
            if c.processes[0].poll() is not None:
                pytest.fail("the scheduler did not start: "
                            + (folder / "process0.log").read_text(errors="replace"))
            time.sleep(0.1)
        c.address = json.loads(scheduler_file.read_text())["address"]
        c.start("distributed.cli.dask_worker", c.address, "--nworkers", "2", "--nthreads", "2",
                "--host", "127.0.0.1", "--no-dashboard",
                "--local-directory", str(folder / "workers"))
        c.client = distributed.Client(c.address, timeout=60)
        c.wait_for_workers(2)
        yield c
    finally:
        c.stop()


@pytest.fixture(scope="module")
def tree(tmp_path_factory, bad_files):
    """A few hundred files: copies of the samples under other names, and bad ones, in folders."""
    base = tmp_path_factory.mktemp("batch")
    root = base / "in"
    for i in range(GOOD_COPIES):
        folder = root / f"box{i % 6}" / ("inner" if i % 4 == 0 else "")
        folder.mkdir(parents=True, exist_ok=True)
        for sample in SAMPLES:
            shutil.copyfile(sample, folder / f"{sample.stem}-{i}.jw")
    for i in range(15):
        for name, path in bad_files.items():
            shutil.copyfile(path, root / f"box{i % 6}" / f"bad-{i}-{name}")
    for name in SPECIAL_NAMES:
        shutil.copyfile(SAMPLES[0], root / name)
    return base


def count_inputs(base: pathlib.Path) -> int:
    return sum(1 for p in (base / "in").rglob("*") if p.is_file())


def expected(base: pathlib.Path, options, input_dir="in", output_dir="out") -> tuple:
    """jwconvert's output tree, report lines without their times, and exit status for
    ``jwconvert -o OUTPUT_DIR INPUT_DIR``, run where the batch runs and into its OUTPUT_DIR, so
    that the report names each input and output as the batch's must. The tree is then moved
    aside, for the batch to write its own."""
    name = "ref-" + "-".join(o.strip("-") for o in options)
    out = base / output_dir
    for old in (out, base / name):
        shutil.rmtree(old, ignore_errors=True)
    cli = run_jwconvert(*options, "--report", f"{name}.jsonl", "-o", output_dir, input_dir,
                        cwd=base)
    out.rename(base / name)
    return tree_files(base / name), report_without_times(base / f"{name}.jsonl"), cli.returncode


def tree_files(root: pathlib.Path) -> dict:
    return {str(p.relative_to(root)): p.read_bytes() for p in sorted(root.rglob("*"))
            if p.is_file()}


def report_without_times(path: pathlib.Path) -> list:
    lines = []
    for line in path.read_text(encoding="utf-8").splitlines():
        record = json.loads(line)
        assert isinstance(record.pop("milliseconds"), float)
        lines.append(record)
    return lines


def batch(base: pathlib.Path, *args) -> subprocess.Popen:
    return subprocess.Popen([sys.executable, "-m", "jwfilter.batch", "--quiet", *map(str, args)],
                            cwd=base, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)


def finished(process: subprocess.Popen) -> int:
    try:
        process.communicate(timeout=300)
    finally:
        _stop(process)
    return process.returncode


@pytest.mark.parametrize("options, worst", [
    (["-t", "html"], 4),  # the truncated copies are damaged: the most severe failure met
    (["-t", "markdown", "--codepage", "850"], 4),
    (["-t", "text", "--max-output", "300"], 5),  # over a limit is more severe still
    (["-t", "html", "--salvage"], 4),  # salvaged documents are still damaged ones
    (["-t", "rtf", "--fields", "text", "--paper", "a4", "--fonts", "stored"], 4),
    (["-t", "text", "--layout", "--width", "60", "--date-format", "%d.%m.%Y"], 4),
], ids=["html", "markdown-850", "max-output", "salvage", "rtf-options", "text-options"])
def test_cluster_converts_the_tree_as_jwconvert_does(cluster, tree, options, worst):
    files, report, status = expected(tree, options)
    assert status == worst
    for run in ("first", "again"):  # a second run over the same output changes nothing
        code = finished(batch(tree, "--scheduler", cluster.address, *options,
                              "--report", "batch.jsonl", "in", "out"))
        assert code == status, run
        assert report_without_times(tree / "batch.jsonl") == report, run
        assert tree_files(tree / "out") == files, run
    assert len(report) == count_inputs(tree)
    shutil.rmtree(tree / "out")


@pytest.mark.parametrize("options", [["-t", "html"], ["-t", "text", "--max-output", "300"]],
                         ids=["html", "max-output"])
def test_chunks_of_documents_convert_the_tree_as_jwconvert_does(cluster, tree, options):
    # One jwconvert per chunk: each document still gets its own limits, outcome and report line.
    files, report, status = expected(tree, options, output_dir="out-chunked")
    code = finished(batch(tree, "--scheduler", cluster.address, "--chunk", "16", *options,
                          "--report", "chunked.jsonl", "in", "out-chunked"))
    assert code == status
    assert report_without_times(tree / "chunked.jsonl") == report
    assert tree_files(tree / "out-chunked") == files
    shutil.rmtree(tree / "out-chunked")


@pytest.fixture(scope="module")
def stems(tmp_path_factory, bad_files):
    """A directory whose documents share stems (A.JW, A.BAK) with others sorted between them,
    so that chunks of two divide each group, beside a file that is not a document."""
    base = tmp_path_factory.mktemp("stems")
    folder = base / "in" / "letters"
    folder.mkdir(parents=True)
    for name in ["A.BAK", "A.C.JW", "A.JW", "B.JW"] + [f"n{i:02}.jw" for i in range(16)]:
        shutil.copyfile(SAMPLES[0], folder / name)
    shutil.copyfile(bad_files["junk.jw"], base / "in" / "junk.jw")
    return base


@pytest.mark.parametrize("input_dir, output_dir", [
    ("in", "out"), ("in/", "out/"), ("./in", "converted/out"), ("ABS/in", "out"),
    ("in", "ABS/out"), ("ABS/in/", "ABS/out"),
], ids=["relative", "slashes", "dot-and-deeper", "absolute-input", "absolute-output", "absolute"])
def test_reports_name_inputs_and_outputs_as_jwconvert_does(cluster, stems, input_dir,
                                                           output_dir):
    # Paths as given, each the argument joined with the path under it; chunks that divide a
    # group of shared stems name its outputs as the whole tree does.
    input_dir = input_dir.replace("ABS", str(stems))
    output_dir = output_dir.replace("ABS", str(stems))
    files, report, status = expected(stems, ["-t", "text"], input_dir, output_dir)
    code = finished(batch(stems, "--scheduler", cluster.address, "--chunk", "2", "-t", "text",
                          "--report", "stems.jsonl", input_dir, output_dir))
    assert code == status == 3
    assert report_without_times(stems / "stems.jsonl") == report
    assert tree_files(stems / output_dir) == files
    shutil.rmtree(stems / output_dir)
    by_name = {os.path.basename(r["path"]): r for r in report}
    joined = os.path.join(output_dir, "letters", "A.JW.txt")
    assert by_name["A.JW"]["output"] == joined
    assert by_name["junk.jw"]["output"] is None
    for record in report:
        stat = os.stat(stems / record["path"])
        assert record["path"].startswith(input_dir.rstrip("/") + "/")
        assert record["size"] == stat.st_size
        assert record["modified"] == time.strftime("%Y-%m-%dT%H:%M:%SZ",
                                                   time.gmtime(stat.st_mtime))

# A jwconvert --serve that converts one document at a time, slowly, with the real one, so that a
# kill lands in the middle of a chunk. It logs the documents each chunk hands it, and each
# document once its report line is written, in the report file the batch reads as jwconvert's.
SLOW_JWCONVERT = """#!{python}
import ctypes, json, os, subprocess, sys, time
options = [a for a in sys.argv[1:] if a != "--serve"]
libc = ctypes.CDLL(None)

def field():
    text = bytearray()
    while (byte := sys.stdin.buffer.read(1)) != b"\\0":
        if not byte:
            sys.exit(0)
        text += byte
    return bytes(text)

while True:
    keep, fields = field(), []
    while (f := field()):
        fields.append(os.fsdecode(f))
    output, report, paths = fields[0], fields[1], fields[2:]
    if len(paths) > 1:  # -o names the chunk's directory
        output += "/"
    with open(os.path.join({log!r}, f"handed-{{os.getpid()}}-{{time.monotonic_ns()}}"), "w") as f:
        json.dump(paths, f)
    extra = ["--keep-extension"] if keep == b"1" else []
    with open(report, "wb") as out:
        for path in paths:
            time.sleep(0.02)
            line = subprocess.run([{jwconvert!r}, *options, *extra, "--output=" + output,
                                   "--report=/dev/stdout", "--", path], stdout=subprocess.PIPE,
                                  preexec_fn=lambda: libc.prctl(1, 9)).stdout
            out.write(line)
            out.flush()
            done = os.open(os.path.join({log!r}, "done"), os.O_WRONLY | os.O_APPEND | os.O_CREAT)
            os.write(done, (json.dumps(path) + "\\n").encode())
            os.close(done)
    sys.stdout.write("0\\n")
    sys.stdout.flush()
"""


def test_a_killed_worker_loses_no_document_and_converts_none_twice(cluster, tree, tmp_path):
    out = tree / "out-killed"
    files, report, status = expected(tree, ["-t", "rtf"], output_dir=out)
    slow = slow_jwconvert(tmp_path)
    log = tmp_path / "log"
    process = batch(tree, "--scheduler", cluster.address, "-t", "rtf", "--jwconvert", slow,
                    "--report", "killed.jsonl", "in", out)
    try:
        total = len(files)
        while process.poll() is None and len(list(out.rglob("*.rtf"))) < total // 4:
            time.sleep(0.05)
        assert process.poll() is None, "the batch ended before the kill"
        victim = cluster.worker_pids()[0]
        os.kill(victim, signal.SIGKILL)
        code = finished(process)
    finally:
        _stop(process)
    assert code == status
    # None lost: one line per input, each as jwconvert reports it, and every output complete.
    assert report_without_times(tree / "killed.jsonl") == report
    assert tree_files(out) == files
    assert not [p for p in out.rglob(".*")], "a temporary file was left behind"
    # None converted twice: every document was reported by one run only.
    converted = [json.loads(line) for line in (log / "done").read_text().splitlines()]
    assert sorted(converted) == sorted(set(converted))
    assert len(converted) == count_inputs(tree)
    # The chunks the killed worker held were run again for the documents it had not reported,
    # and only for those.
    runs = [json.loads(p.read_text()) for p in sorted(log.glob("handed-*"))]
    again = [r for r in runs if any(set(r) < set(earlier) for earlier in runs)]
    assert again, "no chunk was cut short by the kill"
    assert all(any(earlier[-len(r):] == r for earlier in runs if earlier != r) for r in again)
    cluster.wait_for_workers(2)  # the nanny replaced the worker
    assert victim not in cluster.worker_pids()


def _growing_temporary(folder: pathlib.Path) -> bool:
    """True when a hidden temporary of over 8 MB is being written in `folder`."""
    for path in folder.glob(".*") if folder.is_dir() else []:
        try:
            if path.stat().st_size > (8 << 20):
                return True
        except FileNotFoundError:
            pass  # renamed into place meanwhile
    return False


def _serving_jwconverts(cwd: pathlib.Path) -> dict:
    """The batch's jwconvert --serve processes converting in `cwd`: pid -> its children's pids."""
    table = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().split(b"\0")
            stat = (entry / "stat").read_text()
            here = os.readlink(entry / "cwd")
        except (OSError, ValueError):
            continue
        parent = int(stat.rpartition(")")[2].split()[1])
        table[int(entry.name)] = (parent, cmdline, here)
    serving = {pid for pid, (_, cmdline, here) in table.items()
               if os.path.basename(cmdline[0]) == b"jwconvert" and b"--serve" in cmdline
               and here == str(cwd)}
    return {pid: [child for child, (parent, _, _) in table.items() if parent == pid]
            for pid in serving}


@pytest.fixture(scope="module")
def bomb(tmp_path_factory) -> pathlib.Path:
    """A valid document of a few hundred bytes whose one paragraph holds 2^31 characters: its
    conversion writes for seconds, long enough to be killed while it does."""
    writer = JWCONVERT.parent / "write_test_document"
    if not writer.exists():
        pytest.skip(f"{writer} is not built")
    path = tmp_path_factory.mktemp("bomb") / "bomb.jw"
    subprocess.run([str(writer), "run-length-bomb", str(path)], check=True, timeout=60)
    return path


@pytest.mark.parametrize("victim", ["its worker", "jwconvert itself"])
def test_a_killed_conversion_costs_only_its_document(cluster, tmp_path, bomb, victim):
    # The bomb opens a directory of its own, so that its chunk holds documents after it.
    for i in range(40):
        folder = tmp_path / "in" / "a"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(SAMPLES[i % len(SAMPLES)], folder / f"{i:02}.jw")
    for i in range(30):
        folder = tmp_path / "in" / "z"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(SAMPLES[i % len(SAMPLES)], folder / f"d{i:02}.jw")
    options = ["-t", "text", "--max-output", "0", "--timeout", "120"]
    files, report, status = expected(tmp_path, options)
    assert status == 0
    shutil.copyfile(bomb, tmp_path / "in" / "z" / "0-bomb.jw")
    out = tmp_path / "out"
    process = batch(tmp_path, "--scheduler", cluster.address, *options, "--report", "k.jsonl",
                    "in", "out")
    try:
        deadline = time.monotonic() + 120
        while process.poll() is None and time.monotonic() < deadline:
            if _growing_temporary(out / "z"):
                break
            time.sleep(0.02)
        assert process.poll() is None, process.communicate()
        written = {p: p.stat().st_ino for p in out.rglob("*.txt")}
        [(converter, workers)] = [(pid, children) for pid, children in
                                  _serving_jwconverts(tmp_path).items() if children]
        os.kill(converter if victim == "jwconvert itself" else workers[0], signal.SIGKILL)
        code = finished(process)
    finally:
        _stop(process)
    assert code == 4  # the lost document counts as a crashed conversion
    lines = report_without_times(tmp_path / "k.jsonl")
    [lost] = [r for r in lines if r["path"] == "in/z/0-bomb.jw"]
    assert lost["status"] == "damaged"
    assert lost["error"] == "in/z/0-bomb.jw: crashed while converting (signal 9: Killed)"
    # Every other document converted, once: the outputs written before the kill are the same
    # files, and none of the bomb's temporaries is left.
    assert [r for r in lines if r is not lost] == report
    assert tree_files(out) == files
    assert not [p for p in out.rglob(".*")], "a temporary file was left behind"
    assert all(p.stat().st_ino == inode for p, inode in written.items())


def slow_jwconvert(tmp_path: pathlib.Path) -> pathlib.Path:
    log = tmp_path / "log"
    log.mkdir(exist_ok=True)
    slow = tmp_path / "slow-jwconvert"
    slow.write_text(SLOW_JWCONVERT.format(python=sys.executable, log=str(log),
                                          jwconvert=str(JWCONVERT)))
    slow.chmod(0o755)
    return slow


def test_ctrl_c_keeps_the_report_of_every_document_written(tmp_path):
    for i in range(150):
        folder = tmp_path / "in" / f"box{i % 3}"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(SAMPLES[i % len(SAMPLES)], folder / f"{i:03}.jw")
    out = tmp_path / "out"
    report = tmp_path / "interrupted.jsonl"
    process = batch(tmp_path, "-j", "2", "-t", "text", "--jwconvert", slow_jwconvert(tmp_path),
                    "--report", report, "in", out)
    try:
        # Tasks of 25 slow documents: the first ones are still running at the signal.
        while process.poll() is None and len(list(out.rglob("*.txt"))) < 40:
            time.sleep(0.05)
        assert process.poll() is None, process.communicate()
        os.kill(process.pid, signal.SIGINT)
        _, err = process.communicate(timeout=120)
    finally:
        _stop(process)
    assert process.returncode == 130, err
    written = {str(p.relative_to(out)) for p in out.rglob("*.txt")}
    reported = {}
    for line in report.read_text(encoding="utf-8").splitlines():
        record = json.loads(line)
        assert record["status"] == "ok", record
        reported[os.path.relpath(record["path"], "in")] = record
    assert {p.removesuffix(".txt") for p in written} >= {p.removesuffix(".jw")
                                                        for p in reported}
    # Each of the two running jwconverts may have written an output whose line was not yet
    # in its report when the signal came; every other output is reported.
    assert len(reported) >= len(written) - 2 >= 38


def test_progress_moves_from_the_first_document(tmp_path):
    import pty

    (tmp_path / "in").mkdir()
    for i in range(100):
        shutil.copyfile(SAMPLES[0], tmp_path / "in" / f"{i:03}.jw")
    controller, terminal = pty.openpty()
    # One thread takes chunks of 50 slow documents; the bar counts them before a chunk ends.
    process = subprocess.Popen(
        [sys.executable, "-m", "jwfilter.batch", "-j", "1", "-t", "text",
         "--jwconvert", str(slow_jwconvert(tmp_path)), "in", "out"],
        cwd=tmp_path, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=terminal,
        start_new_session=True)
    os.close(terminal)
    shown = b""
    try:
        while not any(f"] {n}/100 ".encode() in shown for n in range(1, 50)):
            data = os.read(controller, 4096)
            assert data, shown
            shown += data
        assert shown.startswith(b"\r\x1b[K[") and b"] 0/100 " in shown, "drawn at the start"
    finally:
        _stop(process)
        os.close(controller)


@pytest.fixture
def shared_folder():
    """A folder an ordinary user can reach (the tests' own folders are root's alone)."""
    import tempfile

    folder = pathlib.Path(tempfile.mkdtemp(prefix="jwfilter-batch-"))
    folder.chmod(0o755)
    try:
        yield folder
    finally:
        for path in [folder, *folder.rglob("*")]:
            if not path.is_symlink():
                path.chmod(0o755)
        shutil.rmtree(folder)


def as_ordinary_user() -> list:
    """The prefix that runs a command as an ordinary user, whom modes bind (they do not bind
    root)."""
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        pytest.skip("running as root, and setpriv (util-linux) is missing to drop privileges")
    prefix = [setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
    # A checkout in a directory only root may enter (mktemp -d makes one) hides the build from
    # the ordinary user: there is nothing to run as that user then.
    built = [str(JWCONVERT), str(JWCONVERT.parent / "libjwfilter.so"),
             *os.environ.get("PYTHONPATH", "").split(os.pathsep)]
    unreachable = [path for path in built if path and subprocess.run(
        prefix + ["test", "-r", path], capture_output=True).returncode != 0]
    if unreachable:
        pytest.skip(f"an ordinary user cannot reach the build here: {unreachable[0]}")
    return prefix


# Entries of a tree that are neither converted nor skipped: each is reported on its own.
UNOPENABLE = [
    # name, made by, the system's reason
    ("locked", lambda p: (p.mkdir(), shutil.copyfile(SAMPLES[0], p / "a.jw"), p.chmod(0)),
     "Permission denied"),
    ("unlisted", lambda p: (p.mkdir(), shutil.copyfile(SAMPLES[0], p / "a.jw"), p.chmod(0o311)),
     "Permission denied"),
    ("dangling.jw", lambda p: p.symlink_to("missing.jw"), "No such file or directory"),
    ("looping.jw", lambda p: p.symlink_to("looping.jw"), "Too many levels of symbolic links"),
]


def test_every_entry_of_the_tree_is_accounted_for(shared_folder):
    prefix = as_ordinary_user()
    (shared_folder / "in").mkdir()
    for sample in SAMPLES:
        shutil.copyfile(sample, shared_folder / "in" / sample.name)
    for name, make, _ in UNOPENABLE:
        make(shared_folder / "in" / name)
    (shared_folder / "out").mkdir()
    if prefix:
        os.chown(shared_folder / "out", pwd.getpwnam("nobody").pw_uid, -1)
    run = subprocess.run(
        [*prefix, sys.executable, "-m", "jwfilter.batch", "-j", "2", "--report", "out/r.jsonl",
         "in", "out"], cwd=shared_folder, capture_output=True, text=True, timeout=300,
        env=dict(os.environ, HOME=str(shared_folder / "out")))
    assert run.returncode == 1, run.stderr
    lines = {r["path"]: r for r in report_without_times(shared_folder / "out" / "r.jsonl")}
    for name, _, reason in UNOPENABLE:
        path = f"in/{name}"
        message = f"{path}: cannot open: {reason}"
        assert (lines[path]["status"], lines[path]["error"]) == ("io-error", message)
        assert f"jwfilter.batch: {message}\n" in run.stderr
    assert sorted(lines) == sorted([f"in/{s.name}" for s in SAMPLES]
                                   + [f"in/{name}" for name, _, _ in UNOPENABLE])
    total = len(SAMPLES) + len(UNOPENABLE)
    assert f"{len(SAMPLES)} of {total} documents converted" in run.stderr


def test_without_dask_it_says_what_to_install(tmp_path):
    (tmp_path / "in").mkdir()
    hide = tmp_path / "nodask"
    hide.mkdir()
    # A module finder that hides the distributed package from the batch.
    (hide / "sitecustomize.py").write_text(
        "import sys\n"
        "class Hide:\n"
        "    def find_spec(self, name, path=None, target=None):\n"
        "        if name == 'distributed' or name.startswith('distributed.'):\n"
        "            raise ModuleNotFoundError(name)\n"
        "sys.meta_path.insert(0, Hide())\n")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(hide), os.environ.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, "-m", "jwfilter.batch", "in", "out"], cwd=tmp_path,
                         env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 1
    assert "Traceback" not in run.stderr
    assert "install it with 'apt-get install python3-distributed'" in run.stderr
    assert not (tmp_path / "out").exists()


def test_without_a_scheduler_a_local_cluster_is_started(tmp_path):
    (tmp_path / "in").mkdir()
    for sample in SAMPLES:
        shutil.copyfile(sample, tmp_path / "in" / sample.name)
    (tmp_path / "in" / "junk.bin").write_bytes(b"\x00" * 64)
    files, report, status = expected(tmp_path, ["-t", "text"])
    code = finished(batch(tmp_path, "-j", "2", "--report", "local.jsonl", "in", "out"))
    assert code == status != 0
    assert report_without_times(tmp_path / "local.jsonl") == report
    assert tree_files(tmp_path / "out") == files


@pytest.mark.parametrize("args, code", [
    (["-t", "pdf", "in", "out"], 2),
    (["--codepage", "ebcdic", "in", "out"], 2),
    (["--max-output", "lots", "in", "out"], 2),
    (["--max-output", "0x10", "missing", "out"], 1),  # a size jwconvert reads is read alike
    (["--timeout", "-1", "in", "out"], 2),
    (["--fields", "frozen", "in", "out"], 2),
    (["--date-format", "", "in", "out"], 2),
    (["--compression", "best", "in", "out"], 2),
    (["-t", "html", "--layout", "in", "out"], 2),  # a text option for another format
    (["--width", "0", "in", "out"], 2),
    (["--max-memory", "-1", "in", "out"], 2),
    (["in/a.jw", "out"], 2),  # INPUT_DIR is a file
    (["in", "in/a.jw"], 2),  # OUTPUT_DIR is a file
    (["in", "out", "--report", "in/a.jw"], 2),  # the report would overwrite an input
    (["missing", "out"], 1),
    (["in"], 2),
])
def test_command_line_errors(tmp_path, args, code):
    (tmp_path / "in").mkdir()
    shutil.copyfile(SAMPLES[0], tmp_path / "in" / "a.jw")
    process = batch(tmp_path, "--scheduler", "tcp://127.0.0.1:1", *args)
    assert finished(process) == code
    assert (tmp_path / "in" / "a.jw").read_bytes() == SAMPLES[0].read_bytes()
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("output_dir, holds, message", [
    ("in/old", "letter.jw", "-o in/old: the output directory is inside the input and holds "
                            "documents to convert, such as in/old/letter.jw"),
    ("in/old/", "deeper/letter.jw", "-o in/old/: the output directory is inside the input and "
                                    "holds documents to convert, such as in/old/deeper/letter.jw"),
    ("in", None, "-o in: the output directory cannot also be an input"),
    ("./in/.", None, "-o ./in/.: the output directory cannot also be an input"),
], ids=["document", "deeper", "the input", "the input spelt otherwise"])
def test_an_output_inside_the_input_that_holds_documents_is_refused(tmp_path, output_dir, holds,
                                                                    message):
    (tmp_path / "in" / "old").mkdir(parents=True)
    shutil.copyfile(SAMPLES[0], tmp_path / "in" / "a.jw")
    (tmp_path / "in" / "old" / "earlier.txt").write_text("an earlier output\n")
    if holds:
        (tmp_path / "in" / "old" / holds).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(SAMPLES[1], tmp_path / "in" / "old" / holds)
    before = tree_files(tmp_path)
    process = batch(tmp_path, "-j", "1", "--report", "r.jsonl", "in", output_dir)
    _, err = process.communicate(timeout=300)
    assert process.returncode == 2
    assert err.decode() == f"jwfilter.batch: {message}\n"
    assert tree_files(tmp_path) == before


def test_an_output_inside_the_input_that_holds_earlier_outputs_is_left_out(tmp_path):
    (tmp_path / "in" / "box").mkdir(parents=True)
    for sample in SAMPLES:
        shutil.copyfile(sample, tmp_path / "in" / "box" / sample.name)
    runs = []
    for _ in ("first", "again"):
        code = finished(batch(tmp_path, "-j", "2", "--report", "r.jsonl", "in", "in/out"))
        runs.append((code, report_without_times(tmp_path / "r.jsonl"),
                     tree_files(tmp_path / "in" / "out")))
    assert runs[0] == runs[1]
    code, report, files = runs[0]
    assert code == 0
    assert sorted(r["path"] for r in report) == sorted(f"in/box/{s.name}" for s in SAMPLES)
    assert sorted(files) == sorted(f"box/{s.stem}.txt" for s in SAMPLES)


def test_a_task_leaves_no_temporary_and_removes_those_of_killed_tasks(tmp_path, monkeypatch):
    from jwfilter import _jwfilter
    from jwfilter.batch import convert_document

    scratch = tmp_path / "tmp"
    scratch.mkdir()
    monkeypatch.setattr("tempfile.tempdir", str(scratch))
    ended = subprocess.run([sys.executable, "-c", "import os; print(os.getpid())"],
                           capture_output=True, text=True, check=True).stdout.strip()
    head, _, tail = _jwfilter.owned_temporary_pattern("jwfilter-task").rpartition(
        f"-{os.getpid()}-")
    orphan = f"{head}-{ended}-{tail}"
    (scratch / orphan.replace("XXXXXX", "a1B2c3")).mkdir()
    (scratch / orphan.replace("XXXXXX", "a1B2c3") / "part").write_bytes(b"half")
    (scratch / "someone-elses.txt").write_bytes(b"kept")

    task = {"input": str(SAMPLES[0]), "output": str(tmp_path / "out" / "a.docx"),
            "cwd": str(tmp_path), "to": "docx", "codepage": "437", "timeout": 60,
            "max_output": 1 << 30, "jwconvert": str(JWCONVERT)}
    result = convert_document(task)
    assert result["record"]["status"] == "ok", result
    assert (tmp_path / "out" / "a.docx").stat().st_size > 0
    assert sorted(p.name for p in scratch.iterdir()) == ["someone-elses.txt"]
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == ["a.docx"]


@pytest.mark.parametrize("to", ["text", "docx", "odt"])
def test_the_bundled_jwconvert_writes_every_format(tmp_path, to):
    """The jwconvert a task runs when none is named: the package's own, whose DOCX and ODT
    renderers are in the module copied next to it."""
    from jwfilter.batch import bundled_jwconvert

    exe = pathlib.Path(bundled_jwconvert())
    assert exe.parent.name == "jwfilter", exe
    out = tmp_path / f"a.{to}"
    run = subprocess.run([str(exe), "-q", "-t", to, str(SAMPLES[0]), "-o", str(out)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert out.stat().st_size > 0
