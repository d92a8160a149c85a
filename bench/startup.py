"""jwconvert's start-up in instructions, counted by callgrind over the whole process.

A worker is forked, so its count would include everything its parent did before the fork; the
parent's count is dumped at the fork and zeroed, and the sum of the dumps counts every
instruction once. The temporary directory is an empty one of this run's own: every run sweeps
it for the leftovers of killed runs, and a crowded /tmp would make the figure the machine's.
"""
import glob
import os
import shutil
import subprocess
import tempfile


def instructions(cmd, tmp):
    out = os.path.join(tmp, "callgrind")
    os.makedirs(out)
    scratch = os.path.join(tmp, "scratch")
    os.makedirs(scratch)
    subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                    "--collect-atstart=yes", "--dump-before=_Fork",
                    f"--callgrind-out-file={out}/cg.%p"] + cmd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   env=dict(os.environ, TMPDIR=scratch))
    total = 0
    for dump in glob.glob(os.path.join(out, "cg.*")):
        with open(dump) as f:
            total += next(int(line.split()[1]) for line in f if line.startswith("totals:"))
    return total


def print_startup(jwconvert):
    if not shutil.which("valgrind"):
        print("\njwconvert start-up: not measured (valgrind is not installed)")
        return
    letter = os.path.join("samples", "letter.jw")
    print("\njwconvert start-up, whole process with its worker (callgrind instructions)")
    with tempfile.TemporaryDirectory() as tmp:
        rows = (("--version", ["--version"]),
                ("one page to text", ["-t", "text", letter, "-o", os.devnull]),
                ("one page to DOCX", ["-t", "docx", letter, "-o",
                                      os.path.join(tmp, "letter.docx")]))
        for i, (label, args) in enumerate(rows):
            count = instructions([jwconvert] + args, os.path.join(tmp, str(i)))
            print(f"{label:>18} {count / 1e6:>8.2f} M")
