"""The Dask batch (python3 -m jwfilter.batch) against jwconvert -j N on the same documents: a
cluster of N single-threaded worker processes on this machine, started once for each N, and
jwconvert with N jobs, each the median of REPEATS runs.

The batch is timed twice: the whole command, and its run alone in a process that has already
imported Dask and run the version check of Dask's client, which imports NumPy and pandas when they
are installed: together about a second, the same whatever the batch holds.
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

# Debian's interpreter: its Dask is the one the package's tests use.
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else "python3"

TIMED_RUN = """
import sys, time
import distributed, distributed.versions, jwfilter.batch
distributed.versions.get_versions()
started = time.perf_counter()
code = jwfilter.batch.main(sys.argv[1:])
print(time.perf_counter() - started)
sys.exit(code)
"""

WAIT_FOR_WORKERS = """
import sys
from distributed import Client
with Client(sys.argv[1], timeout=60) as client:
    client.wait_for_workers(int(sys.argv[2]), timeout=120)
"""


def available(package_dir):
    if not os.path.isdir(os.path.join(package_dir, "jwfilter")):
        return False
    return subprocess.run([PYTHON, "-c", "import distributed"], capture_output=True).returncode == 0


class Cluster:
    """A scheduler and `workers` worker processes of one thread each, on 127.0.0.1."""

    def __init__(self, folder, workers, env):
        self.processes = []
        scheduler_file = os.path.join(folder, "scheduler.json")
        self._start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                     "--no-dashboard", "--scheduler-file", scheduler_file], env)
        for _ in range(600):
            if os.path.exists(scheduler_file) and os.path.getsize(scheduler_file) > 0:
                break
            time.sleep(0.1)
        with open(scheduler_file) as f:
            self.address = json.load(f)["address"]
        self._start(["distributed.cli.dask_worker", self.address, "--nworkers", str(workers),
                     "--nthreads", "1", "--host", "127.0.0.1", "--no-dashboard",
                     "--local-directory", os.path.join(folder, "workers")], env)
        subprocess.run([PYTHON, "-c", WAIT_FOR_WORKERS, self.address, str(workers)], env=env,
                       check=True)

    def _start(self, args, env):
        self.processes.append(subprocess.Popen([PYTHON, "-m", *args], env=env,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL,
                                               start_new_session=True))

    def stop(self):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=15)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()


def seconds_of(cmd, env, out, repeats, parse=None):
    """Median wall seconds of `cmd` (or of what it prints, with `parse`) over `repeats` runs,
    each into a fresh `out`."""
    runs = []
    for _ in range(repeats):
        shutil.rmtree(out, ignore_errors=True)
        started = time.perf_counter()
        result = subprocess.run(cmd, env=env, capture_output=True, text=True)
        elapsed = time.perf_counter() - started
        if result.returncode != 0:
            raise SystemExit(f"{cmd} failed: {result.stderr}")
        runs.append(parse(result.stdout) if parse else elapsed)
    return statistics.median(runs)


def print_rows(build, jwconvert, batches, jobs, repeats):
    """`batches`: (label, folder of documents, count). One table for each batch."""
    package = os.path.join(build, "python")
    if not available(package):
        print("\nthe Dask batch: not measured (needs the built Python package and Dask)")
        return
    env = dict(os.environ, PYTHONPATH=package, PYTHONDONTWRITEBYTECODE="1")
    rows = {label: [] for label, _, _ in batches}
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        for n in jobs:
            cluster = Cluster(tmp, n, env)
            try:
                for label, folder, count in batches:
                    batch = ["--scheduler", cluster.address, "-q", "-t", "html", folder, out]
                    ours = seconds_of([jwconvert, "-q", "-j", str(n), "-t", "html", "-o", out,
                                       folder], env, out, repeats)
                    whole = seconds_of([PYTHON, "-m", "jwfilter.batch", *batch], env, out,
                                       repeats)
                    run = seconds_of([PYTHON, "-c", TIMED_RUN, *batch], env, out, repeats,
                                     parse=lambda text: float(text.split()[-1]))
                    rows[label].append((n, count / ours, count / whole, count / run))
            finally:
                cluster.stop()
    for label, _, count in batches:
        print(f"\nthe Dask batch against jwconvert -j N, {count} {label} to HTML, "
              f"documents per second (median of {repeats}; a cluster of N one-thread workers)")
        print(f"{'N':>3} {'jwconvert':>10} {'batch':>8} {'ratio':>6} {'batch run':>10} {'ratio':>6}")
        for n, ours, whole, run in rows[label]:
            print(f"{n:>3} {ours:>10.0f} {whole:>8.0f} {whole / ours:>6.0%} {run:>10.0f} "
                  f"{run / ours:>6.0%}")
    print("  batch: the whole command; batch run: the run after Dask's start-up (import, version "
          "check)")


def main():
    """The two batches this module is usually run on, alone:

        bench/dask_batch.py [BUILD_DIR] [-j N ...] [--small COUNT] [--large COUNT] [--repeats R]

    COUNT copies of samples/report.jw, and COUNT documents of 1 MB (make_bench_document)."""
    import argparse

    parser = argparse.ArgumentParser(description=main.__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("-j", "--jobs", type=int, action="append")
    parser.add_argument("--small", type=int, default=20000)
    parser.add_argument("--large", type=int, default=400)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    bindir = os.path.join(args.build, "bin")
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as tmp:
        one_mb = os.path.join(tmp, "doc1.jw")
        subprocess.run([os.path.join(bindir, "make_bench_document"), "1", one_mb], check=True)
        batches = []
        for label, source, count in (
                ("small documents (samples/report.jw)",
                 os.path.join(here, "samples", "report.jw"), args.small),
                ("documents of 1 MB", one_mb, args.large)):
            if count <= 0:
                continue
            folder = os.path.join(tmp, f"batch-{count}")
            os.makedirs(folder)
            for i in range(count):
                shutil.copy(source, os.path.join(folder, f"{i:05d}.jw"))
            batches.append((label, folder, count))
        print_rows(args.build, os.path.join(bindir, "jwconvert"), batches,
                   args.jobs or [os.cpu_count() or 1], args.repeats)


if __name__ == "__main__":
    main()
