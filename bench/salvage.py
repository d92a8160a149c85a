#!/usr/bin/env python3
"""Prints the salvage table: documents made by jwmake and by docwriter in every layout version,
damaged in the ways archives damage files, and what `jwconvert --salvage` recovers of them.

    bench/salvage.py [BUILD_DIR] [--check] [--layouts 0,3,8] [--seed N]

Each row gives the share of the original characters recovered, against the share that lies in
text blocks the damage left intact (their header and encoded data unchanged). Targets: at least
95% of the characters of intact text blocks in every row, and all of the text when only the
document header or only the text header is lost. In every row without byte flips the recovered
text must be a subsequence of the original text, in order; a flipped byte inside text data is
delivered as the file now has it (nothing tells it from text), so those rows count the recovered
characters that are out of order instead. The "format" column is the share of the original's
formatting events (attributes switched on, specials) that the salvaged document still has: the
text up to the damage keeps the formatting the filter reads, the rest is plain.
--check exits 1 when a row misses its target.
"""
import difflib
import json
import os
import random
import subprocess
import sys
import tempfile
import zlib

TRUNCATIONS = (10, 25, 50, 75, 90, 99)
FLIPS = (1, 10, 100)
SECTOR = 512
MAGIC = bytes((0x5A, 0xFE, 0xF0, 0x0D))
TARGET_INTACT = 0.95


def markup(layout):
    """A jwmake source long enough to fill several text blocks."""
    lines = [".font Times code=0x22", ".font Helvetica code=0x10", ""]
    for p in range(40):
        lines.append(".format align=justify first=0.5in after=6pt")
        lines.append(f"{{b}}Section {p + 1}{{/b}} of the layout {layout} table. Of the 42 stations "
                     "inspected this year, 39 were found in {i}good{/i} order, two needed "
                     "{u}minor repairs{/u} and one was{tab}closed. Fuel consumption fell for the "
                     "third year running, and the mean visibility range rose to 18.5 miles.")
        lines.append("")
    return "\n".join(lines) + "\n"


def make_documents(bindir, work, layouts):
    docs = []
    for layout in layouts:
        source = os.path.join(work, f"table-v{layout}.jwm")
        with open(source, "w") as f:
            f.write(markup(layout))
        made = os.path.join(work, f"jwmake-v{layout}.jw")
        subprocess.run([os.path.join(bindir, "jwmake"), "--layout", str(layout), "-o", made,
                        source], check=True)
        docs.append((f"jwmake v{layout}", made))
        written = os.path.join(work, f"docwriter-v{layout}.jw")
        subprocess.run([os.path.join(bindir, "salvage_blocks"), "make", str(layout), written],
                       check=True)
        docs.append((f"docwriter v{layout}", written))
    return docs


def damages(data, text_header, seed):
    """(name, damaged bytes, whether all of the text must come back, flips)."""
    rows = []
    for percent in TRUNCATIONS:
        rows.append((f"cut at {percent}%", data[:len(data) * percent // 100], False, 0))
    middle = (len(data) // 2) // SECTOR * SECTOR
    zeroed = bytearray(data)
    zeroed[middle:middle + SECTOR] = bytes(len(zeroed[middle:middle + SECTOR]))
    rows.append(("sector zeroed", bytes(zeroed), False, 0))
    first_block = data.find(MAGIC)
    header = bytearray(data)
    header[:first_block] = bytes((0xA5,)) * first_block
    rows.append(("header overwritten", bytes(header), True, 0))
    lost = bytearray(data)
    lost[text_header["start"]:text_header["end"]] = bytes(text_header["end"] - text_header["start"])
    rows.append(("text header lost", bytes(lost), True, 0))
    rng = random.Random(seed)
    for flips in FLIPS:
        flipped = bytearray(data)
        for _ in range(flips):
            at = rng.randrange(len(flipped))
            flipped[at] ^= 1 << rng.randrange(8)
        rows.append((f"{flips} byte flips", bytes(flipped), False, flips))
    return rows


def convert(bindir, path, work, salvage):
    out = os.path.join(work, "out.txt")
    report = os.path.join(work, "report.jsonl")
    for leftover in (out, report):
        if os.path.exists(leftover):
            os.remove(leftover)
    command = [os.path.join(bindir, "jwconvert"), "-q", "-j", "1", "--report", report, "-o", out]
    command += ["--salvage"] if salvage else []
    status = subprocess.run(command + [path], stderr=subprocess.DEVNULL).returncode
    with open(report) as f:
        record = json.loads(f.readline())
    text = ""
    if os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            text = f.read()
    return status, record, text


def formatting_events(bindir, path, salvage):
    """Attribute switches to on and specials in the document's trace."""
    command = [os.path.join(bindir, "jwconvert"), "-q", "-t", "trace"]
    command += ["--salvage"] if salvage else []
    trace = subprocess.run(command + [path], capture_output=True, text=True,
                           errors="replace").stdout
    return sum(1 for line in trace.splitlines()
               if line.startswith("SOOutSpecial ") or
               (line.startswith("SOOutProperty 8 ") and line.endswith(" 1 0")))


def is_subsequence(part, whole):
    it = iter(whole)
    return all(c in it for c in part)


def out_of_order(part, whole):
    matcher = difflib.SequenceMatcher(None, part, whole, autojunk=False)
    return len(part) - sum(block.size for block in matcher.get_matching_blocks())


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    layouts = range(9)
    if "--layouts" in args:
        i = args.index("--layouts")
        layouts = [int(v) for v in args[i + 1].split(",")]
        del args[i:i + 2]
    seed = 0
    if "--seed" in args:
        i = args.index("--seed")
        seed = int(args[i + 1])
        del args[i:i + 2]
    bindir = os.path.join(args[0] if args else "build/release", "bin")
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        print(f"{'document':<14} {'damage':<19} {'status':<9} {'recovered':>9} {'intact':>7} "
              f"{'of intact':>9} {'in order':>9} {'format':>7}  verdict")
        for name, path in make_documents(bindir, work, layouts):
            with open(path, "rb") as f:
                data = f.read()
            listed = subprocess.run([os.path.join(bindir, "salvage_blocks"), "list", path],
                                    check=True, capture_output=True, text=True).stdout
            entries = [json.loads(line) for line in listed.splitlines()]
            text_header = next(e for e in entries if e["textHeader"])
            blocks = [e for e in entries if not e["textHeader"]]
            status, original, original_text = convert(bindir, path, work, False)
            if status != 0:
                raise SystemExit(f"{path}: the undamaged document does not convert")
            total = original["characters"]
            formatting = formatting_events(bindir, path, False)
            for damage, damaged, whole, flips in damages(data, text_header, zlib.crc32(name.encode()) + seed):
                target = os.path.join(work, "damaged.jw")
                with open(target, "wb") as f:
                    f.write(damaged)
                status, record, text = convert(bindir, target, work, True)
                intact = sum(b["characters"] for b in blocks
                             if b["end"] <= len(damaged) and
                             damaged[b["start"]:b["end"]] == data[b["start"]:b["end"]])
                recovered = record["characters"] if record["status"] in ("ok", "salvaged") else 0
                misses = []
                if status == 0 and record["status"] != "ok":
                    misses.append("exit 0")
                if recovered < TARGET_INTACT * intact:
                    misses.append("below 95% of intact")
                if whole and recovered != total:
                    misses.append("not all of the text")
                if flips:
                    in_order = f"-{out_of_order(text, original_text)}"
                else:
                    ordered = is_subsequence(text, original_text)
                    in_order = "yes" if ordered else "NO"
                    if not ordered:
                        misses.append("out of order")
                failures += bool(misses)
                of_intact = f"{100 * recovered / intact:.0f}%" if intact else "-"
                kept = formatting_events(bindir, target, True) if recovered else 0
                format_share = f"{100 * min(kept, formatting) / formatting:.0f}%" if formatting else "-"
                print(f"{name:<14} {damage:<19} {record['status']:<9} "
                      f"{100 * recovered / total:>8.1f}% {100 * intact / total:>6.1f}% "
                      f"{of_intact:>9} {in_order:>9} {format_share:>7}  {', '.join(misses) or 'ok'}")
    print(f"{failures} rows missed their target")
    return 1 if check and failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
