#!/usr/bin/env python3
"""Prints the benchmark table: the filter against its floors, jwconvert's throughput and memory
at 1, 8 and 64 MB, the same text converted by catdoc, antiword or wpd2text where they are
installed, the browser page against jwconvert at 16 MB (when the page is built), batch
throughput against the number of jobs, and the Dask batch against jwconvert -j N on the same
documents (bench/dask_batch.py).

Every timed row is the median of REPEATS runs; peak memory is that of the converting processes
(jwconvert and its workers, or the peer program), never of this script. Wall-clock figures on a
machine others are using are noisy: compare rows of one run, not runs.

It ends with the table of targets (bench/targets.py), which --targets prints alone, in minutes.

    bench/run.py [--targets] [BUILD_DIR]        (default build/release; builds nothing itself)
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import dask_batch
from startup import print_startup
from targets import print_targets

SIZES_MB = (1, 8, 64)
BATCH_DOCUMENTS = 48
SMALL_DOCUMENTS = 2000
REPEATS = 5
PEERS = ("catdoc", "antiword")  # read the .doc LibreOffice writes from the same text
WEB_MB = 16
WEB_LARGE_MB = 100
DASK_WORKERS = (1, 2, 4, 8)  # clusters of this many worker processes, against jwconvert -j N


def run_benchmarks(bindir, program="filter_bench"):
    out = subprocess.run(
        [os.path.join(bindir, program), "--benchmark_format=json",
         "--benchmark_min_time=0.5", "--benchmark_repetitions=5",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            results[b["run_name"]] = b["bytes_per_second"] / 1e6
    return results


# GNU time reports the peak of the process it starts and of that process's children: the
# converting processes alone. A process this script forks would count this script's own memory,
# since Linux carries the peak across exec.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def timed_once(cmd):
    """Wall seconds and peak resident memory (MiB) of cmd and the processes it waited for."""
    with tempfile.NamedTemporaryFile("r") as peak_file:
        argv = [GNU_TIME, "-f", "%M", "-o", peak_file.name] + cmd if GNU_TIME else cmd
        start = time.perf_counter()
        with open(os.devnull, "wb") as sink:
            proc = subprocess.Popen(argv, stdout=sink, stderr=subprocess.PIPE)
            _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"{cmd} failed: {proc.stderr.read().decode()}")
        if GNU_TIME:
            return elapsed, int(peak_file.read().split()[-1]) / 1024
    # Without GNU time the peak includes this script's memory at the fork: an upper bound.
    return elapsed, usage.ru_maxrss / 1024


def timed(cmd):
    """Median wall seconds of REPEATS runs, and the largest peak memory among them."""
    runs = [timed_once(cmd) for _ in range(REPEATS)]
    return statistics.median(r[0] for r in runs), max(r[1] for r in runs)


def peer_documents(tmp, jwconvert, doc, mb):
    """The benchmark document's text as a .doc, written by LibreOffice; None when it cannot."""
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        return None
    text = os.path.join(tmp, f"peer{mb}.txt")
    with open(text, "wb") as out:
        subprocess.run([jwconvert, "-q", "--timeout", "0", "--max-output", "0", doc],
                       stdout=out, check=True)
    profile = "file://" + os.path.join(tmp, "lo-profile")
    result = subprocess.run([soffice, f"-env:UserInstallation={profile}", "--headless",
                             "--convert-to", "doc:MS Word 97", "--outdir", tmp, text],
                            capture_output=True)
    converted = os.path.join(tmp, f"peer{mb}.doc")
    return converted if result.returncode == 0 and os.path.exists(converted) else None


def print_peers(tmp, jwconvert, doc, mb):
    installed = [p for p in PEERS if shutil.which(p)]
    missing = [p for p in PEERS + ("wpd2text",) if p not in installed]
    if missing:
        print(f"  not compared (not installed): {', '.join(missing)}")
    if "wpd2text" not in missing:
        print("  wpd2text: skipped, nothing here writes the same text as WP5")
    if not installed:
        return
    peer_doc = peer_documents(tmp, jwconvert, doc, mb)
    if peer_doc is None:
        print("  peers skipped: LibreOffice could not write the .doc")
        return
    ours, _ = timed([jwconvert, "-q", "--timeout", "0", "--max-output", "0", "-t", "text", doc])
    for peer in installed:
        seconds, peak = timed([peer, peer_doc])
        print(f"{mb:>4}MB {peer:>8} {seconds:>8.2f} s, peak {peak:.1f} MiB; "
              f"jwconvert -t text takes {ours / seconds:.2f}x its time")


def main():
    parser = argparse.ArgumentParser(description="Prints the benchmark table.")
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--targets", action="store_true",
                        help="only the table of targets, each figure beside its target")
    args = parser.parse_args()
    build = args.build
    if args.targets:
        print_targets(build)
        return
    bindir = os.path.join(build, "bin")
    jwconvert = os.path.join(bindir, "jwconvert")
    make_doc = os.path.join(bindir, "make_bench_document")
    bench = run_benchmarks(bindir)

    print("filter, MB of text per second (median of 5)")
    print(f"{'size':>6} {'null host':>10} {'floor':>8} {'floor in .so':>13} {'vs floor':>9} "
          f"{'vs .so floor':>13} {'ms per MB':>10}")
    for mb in SIZES_MB:
        f = bench[f"BM_FilterNullHost/{mb}"]
        floor = bench[f"BM_DecodeAndCallFloor/{mb}"]
        lib = bench[f"BM_DecodeAndCallFloorInLibrary/{mb}"]
        print(f"{mb:>4}MB {f:>10.0f} {floor:>8.0f} {lib:>13.0f} {f / floor:>8.0%} "
              f"{f / lib:>12.0%} {1000 / f * 1.048576:>10.2f}")
    print(f"without character calls (8 MB): {bench['BM_FilterWithoutCharCalls/8']:.0f} MB/s")
    small = [bench[f"BM_FilterNullHostSmallBlocks/{mb}"] for mb in (1, 4, 8)]
    print("with 4 KB blocks (1, 4, 8 MB): " + ", ".join(f"{v:.0f}" for v in small) + " MB/s")
    reader = run_benchmarks(bindir, "reader_bench")
    print(f"one 8 MB block through ReaderGetByte: {reader['BM_ReaderGetByte']:.0f} MB/s "
          f"(a plain loop over the decoded bytes: {reader['BM_PlainLoop']:.0f} MB/s)")

    with tempfile.TemporaryDirectory() as tmp:
        print(f"\njwconvert, one document (median of {REPEATS})")
        print(f"{'size':>6} {'format':>6} {'seconds':>8} {'MB/s':>7} {'ms per MB':>10} {'peak MiB':>9}")
        for mb in SIZES_MB:
            doc = os.path.join(tmp, f"doc{mb}.jw")
            subprocess.run([make_doc, str(mb), doc], check=True)
            for fmt in ("text", "html", "docx", "odt"):
                seconds, peak = timed([jwconvert, "-q", "--timeout", "0", "--max-output", "0",
                                       "-t", fmt, doc])
                print(f"{mb:>4}MB {fmt:>6} {seconds:>8.2f} {mb / seconds:>7.1f} "
                      f"{seconds * 1000 / mb:>10.1f} {peak:>9.1f}")

        print("\nthe same text, by other readers (median of each, paired in this run)")
        print_peers(tmp, jwconvert, os.path.join(tmp, "doc8.jw"), 8)
        web_site = os.path.join(os.path.dirname(os.path.abspath(build)), "web", "site")
        if os.path.isfile(os.path.join(web_site, "jwfilter.wasm")) and shutil.which("chromium"):
            from web_page import convert_in_page
            doc = os.path.join(tmp, f"doc{WEB_MB}.jw")
            subprocess.run([make_doc, str(WEB_MB), doc], check=True)
            native, _ = timed([jwconvert, "-q", "--timeout", "0", "--max-output", "0", doc])
            native_docx, _ = timed([jwconvert, "-q", "--timeout", "0", "--max-output", "0",
                                    "-t", "docx", doc])
            page = convert_in_page(web_site, doc)
            print(f"\nthe browser page (headless Chromium), one {WEB_MB} MB document")
            print(f"{'where':>30} {'seconds':>8} {'MB/s':>7} {'vs jwconvert':>13}")
            for label, seconds, reference in (
                    ("jwconvert -t text", native, native),
                    ("page, the module's text", page["text"], native),
                    ("page, pick to the preview", page["preview"], native),
                    ("jwconvert -t docx", native_docx, native_docx),
                    ("page, pick to the DOCX saved", page["docx"], native_docx)):
                print(f"{label:>30} {seconds:>8.2f} {WEB_MB / seconds:>7.1f} "
                      f"{reference / seconds:>12.0%}")
            # A long document: its output leaves the module in blocks, so the tab holds out.
            large = os.path.join(tmp, f"doc{WEB_LARGE_MB}.jw")
            subprocess.run([make_doc, str(WEB_LARGE_MB), large], check=True)
            page = convert_in_page(web_site, large)
            print(f"page, one {WEB_LARGE_MB} MB document: text {page['text']:.2f} s, preview "
                  f"{page['preview']:.2f} s, DOCX {page['docx']:.2f} s "
                  f"({page['docx_bytes'] / 1e6:.1f} MB)")
        else:
            print("\nthe browser page: not measured (bash scripts/build-web.sh; chromium)")

        cores = os.cpu_count() or 1
        dask_batches = []
        batches = (
            ("documents of 1 MB", os.path.join(tmp, "doc1.jw"), BATCH_DOCUMENTS),
            ("small documents (samples/report.jw)", os.path.join("samples", "report.jw"),
             SMALL_DOCUMENTS),
        )
        for label, source, count in batches:
            batch = os.path.join(tmp, "batch-" + str(count))
            os.makedirs(batch)
            for i in range(count):
                shutil.copy(source, os.path.join(batch, f"{i:04d}.jw"))
            print(f"\njwconvert -j N, {count} {label} to HTML (median of {REPEATS})")
            print(f"{'jobs':>5} {'seconds':>8} {'docs/s':>8}")
            for jobs in sorted({1, 2, 4, 8, cores}):
                out = os.path.join(tmp, f"out-{count}-{jobs}")
                seconds, _ = timed([jwconvert, "-q", "-j", str(jobs), "-t", "html", "-o", out,
                                    batch])
                print(f"{jobs:>5} {seconds:>8.2f} {count / seconds:>8.1f}")
            dask_batches.append((label, batch, count))
        dask_batch.print_rows(build, jwconvert, dask_batches, DASK_WORKERS, REPEATS)

    python_calls(build)
    print_startup(jwconvert)
    print_targets(build)


# What a call of the Python package costs on a small document, in a worker (the default; target
# under 2 ms) and in the calling process. Run with the build's package on the path.
PYTHON_CALLS = """
import sys, time
import jwfilter
document = sys.argv[1]
calls = 2000
for isolate in (True, False):
    for to in ("text", "docx"):
        jwfilter.convert(document, to, isolate=isolate)
        started = time.perf_counter()
        for _ in range(calls):
            jwfilter.convert(document, to, isolate=isolate)
        ms = (time.perf_counter() - started) / calls * 1000
        where = "in a worker" if isolate else "in process"
        print(f"{where:>12} {to:>6} {ms:>8.3f}")
"""


def python_calls(build):
    package = os.path.join(build, "python")
    if not os.path.isdir(os.path.join(package, "jwfilter")):
        return
    print("\nPython jwfilter.convert, samples/letter.jw, ms per call")
    print(f"{'where':>12} {'format':>6} {'ms':>8}")
    env = dict(os.environ, PYTHONPATH=package)
    subprocess.run(["/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable,
                    "-c", PYTHON_CALLS, os.path.join("samples", "letter.jw")], env=env,
                   check=True)


if __name__ == "__main__":
    main()
