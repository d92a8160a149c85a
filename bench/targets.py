"""The table of targets: each figure measured in this run beside the target it is held to.

    bench/run.py --targets [BUILD_DIR]

- instructions per byte of text of each format on the 16 MB benchmark document, and of a
  one-page DOCX from start to end (callgrind over the whole process, workers included, as
  bench/startup.py counts);
- 2,000 small documents to HTML: documents per second at -j 1, 2, 4 and 8, each run in turn with
  bench's file_system_rate writing as many files of the same size with as many processes, the way
  jwconvert writes its outputs (a temporary created, written, renamed), so that the batch is set
  beside what the file system itself allows at that moment;
- 64 documents of 1 MB to HTML, -j 8 and -j 1 in turn: how many times faster -j 8 is;
- the Dask batch against jwconvert -j 8 on 20,000 small documents and on 400 documents of 1 MB,
  from bench/dask_batch.py.

Wall-clock rows are medians of pairs run in turn (A B A B ...), the ratio taken pair by pair, so
that a machine whose load changes during the run moves both sides of a ratio alike.
"""
import contextlib
import io
import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

import dask_batch
from startup import instructions

PAIRS = 7
SMALL_DOCUMENTS = 2000
LARGE_DOCUMENTS = 64
DASK_SMALL_DOCUMENTS = 20000
DASK_LARGE_DOCUMENTS = 400
DASK_JOBS = 8
PER_BYTE_MB = 16
# A short letter: about 640 bytes as a document, 1.6 KB as a page.
SMALL_MARKUP = """.font Courier code=0x11
Dear Mrs Hollis,

Thank you for your letter of the 14th. The {b}minutes{/b} of the last meeting are enclosed.

Yours sincerely,
"""
# Instructions per byte of text as the formats stood when the targets were set (counted so on
# 2 January 2027): a change may keep them, within a percent, or better them.
PER_BYTE_BEFORE = {"text": 38.8, "markdown": 53.6, "html": 52.5, "rtf": 46.4}
PER_BYTE_TARGET = {"docx": 95, "odt": 95}
STARTUP_TARGET_M = 5.0
SMALL_BATCH_TARGET = 0.5  # of the file system's rate, at -j 8
LARGE_BATCH_TARGET = 5.0  # -j 8 over -j 1
DASK_TARGETS = {"small": 0.8, "large": 0.95}  # of jwconvert -j N's documents per second


def scratch_directory():
    """tmpfs where there is one: the batch rows measure jwconvert, not a disk."""
    shm = "/dev/shm"
    return shm if os.path.isdir(shm) and os.access(shm, os.W_OK) else None


def wall(cmd):
    started = time.perf_counter()
    result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - started
    if result.returncode != 0:
        raise SystemExit(f"{cmd} failed: {result.stderr}")
    return elapsed


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    return path


def paired(measure_a, measure_b):
    """Medians of A, of B and of A/B over PAIRS pairs, A and B in turn."""
    a, b = [], []
    for _ in range(PAIRS):
        a.append(measure_a())
        b.append(measure_b())
    return (statistics.median(a), statistics.median(b),
            statistics.median(x / y for x, y in zip(a, b)))


def copies(folder, source, count):
    os.makedirs(folder)
    for i in range(count):
        shutil.copyfile(source, os.path.join(folder, f"{i:05d}.jw"))
    return folder


def characters(jwconvert, doc, tmp):
    report = os.path.join(tmp, "report.jsonl")
    subprocess.run([jwconvert, "-q", "--timeout", "0", "--max-output", "0", "-t", "text", doc,
                    "-o", os.devnull, "--report", report], check=True)
    with open(report) as f:
        return json.loads(f.readline())["characters"]


def verdict(ok):
    return "met" if ok else "NOT MET"


def row(label, now, target, ok):
    print(f"| {label} | {now} | {target} | {verdict(ok)} |")


def per_byte_rows(jwconvert, make_doc, tmp):
    if not shutil.which("valgrind"):
        print("| instructions per text byte | not measured: valgrind is not installed | | |")
        return
    doc = os.path.join(tmp, f"doc{PER_BYTE_MB}.jw")
    subprocess.run([make_doc, str(PER_BYTE_MB), doc], check=True)
    text_bytes = characters(jwconvert, doc, tmp)
    counts = {}
    for fmt in ("text", "markdown", "html", "rtf", "docx", "odt"):
        out = os.path.join(tmp, f"per-byte.{fmt}")
        counts[fmt] = instructions(
            [jwconvert, "-q", "--timeout", "0", "--max-output", "0", "-t", fmt, doc, "-o", out],
            os.path.join(tmp, f"callgrind-{fmt}")) / text_bytes
    before = " / ".join(str(v) for v in PER_BYTE_BEFORE.values())
    row(f"text / Markdown / HTML / RTF instructions per text byte ({PER_BYTE_MB} MB document)",
        " / ".join(f"{counts[f]:.1f}" for f in PER_BYTE_BEFORE),
        f"unchanged or better (were {before})",
        all(counts[f] <= v * 1.01 for f, v in PER_BYTE_BEFORE.items()))
    row(f"DOCX / ODT instructions per text byte ({PER_BYTE_MB} MB document)",
        f"{counts['docx']:.1f} / {counts['odt']:.1f}",
        " / ".join(f"≤ {v}" for v in PER_BYTE_TARGET.values()),
        all(counts[f] <= v for f, v in PER_BYTE_TARGET.items()))
    letter = os.path.join("samples", "letter.jw")
    startup = instructions([jwconvert, "-t", "docx", letter, "-o",
                            os.path.join(tmp, "letter.docx")],
                           os.path.join(tmp, "callgrind-letter")) / 1e6
    row("one-page DOCX (samples/letter.jw), start to end", f"{startup:.2f} M instructions",
        f"≤ {STARTUP_TARGET_M:g} M", startup <= STARTUP_TARGET_M)


def small_batch_row(bindir, jwconvert, jwmake, tmp):
    markup = os.path.join(tmp, "small.jwm")
    with open(markup, "w") as f:
        f.write(SMALL_MARKUP)
    doc = os.path.join(tmp, "small.jw")
    subprocess.run([jwmake, markup, "-o", doc], check=True)
    page = subprocess.run([jwconvert, "-q", "-t", "html", doc, "-o", "/dev/stdout"], check=True,
                          capture_output=True).stdout
    folder = copies(os.path.join(tmp, "small"), doc, SMALL_DOCUMENTS)
    out = os.path.join(tmp, "small-out")
    rate = os.path.join(bindir, "file_system_rate")
    figures = []
    for jobs in (1, 2, 4, 8):
        def batch():
            seconds = wall([jwconvert, "-q", "-j", str(jobs), "-t", "html", "-o", fresh(out),
                            folder])
            return SMALL_DOCUMENTS / seconds

        def file_system():
            files = subprocess.run([rate, fresh(out), str(SMALL_DOCUMENTS), str(len(page)),
                                    str(jobs)], check=True, capture_output=True, text=True)
            return float(files.stdout)

        figures.append((jobs, *paired(batch, file_system)))
    fresh(out)
    now = ", ".join(f"-j {j}: {docs:,.0f}/s ({share:.0%} of {files:,.0f})"
                    for j, docs, files, share in figures)
    share8 = figures[-1][3]
    row(f"{SMALL_DOCUMENTS:,} small documents ({os.path.getsize(doc)} bytes, {len(page)} of "
        "HTML) to HTML, documents per second (share of the file system's rate)", now,
        f"-j 8 ≥ {SMALL_BATCH_TARGET:.1f}× the file system's rate", share8 >= SMALL_BATCH_TARGET)


def large_batch_row(jwconvert, make_doc, tmp):
    doc = os.path.join(tmp, "doc1.jw")
    subprocess.run([make_doc, "1", doc], check=True)
    folder = copies(os.path.join(tmp, "large"), doc, LARGE_DOCUMENTS)
    out = os.path.join(tmp, "large-out")

    def run(jobs):
        return lambda: wall([jwconvert, "-q", "-j", str(jobs), "-t", "html", "-o", fresh(out),
                             folder])

    eight, one, ratio = paired(run(8), run(1))
    fresh(out)
    row(f"{LARGE_DOCUMENTS} × 1 MB to HTML, -j 8 over -j 1",
        f"{1 / ratio:.2f}× ({one:.3f} s and {eight:.3f} s)", f"≥ {LARGE_BATCH_TARGET:g}×",
        1 / ratio >= LARGE_BATCH_TARGET)
    return doc


# The rows dask_batch.print_rows prints: N, jwconvert, batch, ratio, batch run, ratio.
DASK_ROW = re.compile(r"^\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)%\s+(\d+)\s+(\d+)%\s*$")


def dask_row(build, jwconvert, label, folder, count, target):
    printed = io.StringIO()
    # Its outputs go where the documents are, not to a disk's /tmp.
    tempdir, tempfile.tempdir = tempfile.tempdir, os.path.dirname(folder)
    try:
        with contextlib.redirect_stdout(printed):
            dask_batch.print_rows(build, jwconvert, [(label, folder, count)], [DASK_JOBS], PAIRS)
    finally:
        tempfile.tempdir = tempdir
    found = [DASK_ROW.match(line) for line in printed.getvalue().splitlines()]
    found = [m for m in found if m]
    title = f"Dask, {count:,} {label}, cluster of {DASK_JOBS} up, against jwconvert -j {DASK_JOBS}"
    if not found:
        print(f"| {title} | not measured: {printed.getvalue().strip().splitlines()[-1]} | | |")
        return
    m = found[0]
    ours, whole, run = int(m.group(2)), int(m.group(3)), int(m.group(5))
    # The run after Dask's own start-up (imports, the version check), which is the same whatever
    # the batch holds; the whole command beside it.
    row(title, f"{run / ours:.2f}× ({run:,}/s against {ours:,}/s; the whole command "
        f"{whole / ours:.2f}×)", f"≥ {target:g}×", run / ours >= target)


def print_targets(build):
    bindir = os.path.join(build, "bin")
    jwconvert = os.path.join(bindir, "jwconvert")
    make_doc = os.path.join(bindir, "make_bench_document")
    jwmake = os.path.join(bindir, "jwmake")
    print(f"\ntargets (wall-clock rows: medians of {PAIRS} pairs run in turn, in this run)")
    print("| | now | target | |")
    print("|---|---|---|---|")
    with tempfile.TemporaryDirectory(dir=scratch_directory()) as tmp:
        per_byte_rows(jwconvert, make_doc, tmp)
        small_batch_row(bindir, jwconvert, jwmake, tmp)
        large = large_batch_row(jwconvert, make_doc, tmp)
        small = os.path.join(tmp, "small.jw")
        dask_row(build, jwconvert, "small documents",
                 copies(os.path.join(tmp, "dask-small"), small, DASK_SMALL_DOCUMENTS),
                 DASK_SMALL_DOCUMENTS, DASK_TARGETS["small"])
        dask_row(build, jwconvert, "documents of 1 MB",
                 copies(os.path.join(tmp, "dask-large"), large, DASK_LARGE_DOCUMENTS),
                 DASK_LARGE_DOCUMENTS, DASK_TARGETS["large"])
