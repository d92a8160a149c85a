#!/usr/bin/env python3
"""The Recoll handler configuration (mimemap, mimeconf) in a RECOLL_CONFDIR of its own: Debian's
recollindex indexes a folder of documents made by jwmake through jwconvert's HTML, and recollq
finds each by a word of its text, with its title and date. Without the configuration the words
are not found, so it is the configuration that makes them searchable. Run by CTest:

    recoll_search_test.py --jwconvert PATH --jwmake PATH --config DIR
"""

import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile

RECOLLINDEX = "/usr/bin/recollindex"
RECOLLQ = "/usr/bin/recollq"

# name below the indexed folder, a word found only in it, its modification time
DOCUMENTS = [
    ("first letter.jw", "zanzibarquill", 736511400),           # 1993-05-04T10:30:00Z
    ("SHOUTED.JW", "marmaladefjord", 654321000),               # 1990-09-25
    ("sub dir/it's \"quoted\".jw", "obsidianwharf", 820454400),  # 1996-01-01
]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=False, **kwargs)


def make_documents(jwmake, folder, work):
    for name, word, mtime in DOCUMENTS:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        markup = os.path.join(work, "source.jwm")
        with open(markup, "w", encoding="utf-8") as out:
            out.write(f".format align=center\n{{b}}Minutes{{/b}}\n\nThe {word} was noted.\n")
        made = run([jwmake, "-o", path, markup])
        if made.returncode != 0:
            sys.exit(f"jwmake {path}: {made.stderr}")
        os.utime(path, (mtime, mtime))


def index_and_query(confdir, folder, env):
    with open(os.path.join(confdir, "recoll.conf"), "w", encoding="utf-8") as out:
        out.write(f"topdirs = {folder}\nnoaspell = 1\nloglevel = 2\n")
    indexed = run([RECOLLINDEX, "-c", confdir, "-z"], env=env)
    if indexed.returncode != 0:
        sys.exit(f"recollindex failed: {indexed.stderr}")
    results = {}
    for name, word, _ in DOCUMENTS:
        query = run([RECOLLQ, "-c", confdir, "-F", "url title mtime", word], env=env)
        # After the query's echo and count, one line per result: its fields in base64.
        rows = []
        for line in query.stdout.splitlines():
            fields = line.split(" ")
            if len(fields) >= 3 and line.strip():
                try:
                    url, title, mtime = (base64.b64decode(f).decode() for f in fields[:3])
                    rows.append([url, title, int(mtime)])  # mtime: seconds, zero-padded
                except ValueError:
                    continue
        results[name] = rows
    return results


def main():
    parser = argparse.ArgumentParser()
    for name in ("--jwconvert", "--jwmake", "--config"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    if not (os.access(RECOLLINDEX, os.X_OK) and os.access(RECOLLQ, os.X_OK)):
        print("skipped: recollcmd is not installed")
        return 0
    work = tempfile.mkdtemp(prefix="jw-recoll-")
    failures = []
    try:
        folder = os.path.join(work, "archive")
        make_documents(args.jwmake, folder, work)
        # jwconvert is found on the PATH, as it is when installed.
        env = {"HOME": work, "LANG": "C.UTF-8", "TZ": "UTC",
               "PATH": os.path.dirname(os.path.abspath(args.jwconvert)) + ":/usr/bin:/bin"}

        bare = os.path.join(work, "bare")
        os.makedirs(bare)
        for name, rows in index_and_query(bare, folder, env).items():
            if rows:
                failures.append(f"{name}: found without the configuration: {rows}")

        confdir = os.path.join(work, "recoll")
        os.makedirs(confdir)
        for part in ("mimemap", "mimeconf", "mimeview"):
            shutil.copy(os.path.join(args.config, part), confdir)
        results = index_and_query(confdir, folder, env)
        for name, word, mtime in DOCUMENTS:
            rows = results[name]
            path = os.path.join(folder, name)
            title = os.path.splitext(os.path.basename(name))[0]
            expected = [["file://" + path, title, mtime]]
            if rows != expected:
                failures.append(f"{name}: '{word}' finds {rows}, not {expected}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
