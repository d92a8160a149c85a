#!/usr/bin/env python3
"""jwconvert's pandoc JSON, read by Debian's pandoc: the samples and a fixture that holds what
an edition must keep. Each output validates against a schema of the nodes written (API 1.22);
pandoc's plain text has the words of jwconvert's own text, in order; pandoc writes HTML, DOCX,
EPUB (checked with epubcheck where it is installed), LaTeX, DocBook, ODT and Org from it, and
keeps alignment, page breaks and metadata where those formats have them. Run by CTest:

    pandoc_output_test.py --jwconvert PATH --jwmake PATH --samples DIR --fixture FILE.jwm --schema FILE
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import jsonschema

PANDOC = "/usr/bin/pandoc"
# Debian installs epubcheck as a jar, which runs as a program only where binfmt_misc is set up.
EPUBCHECK = "/usr/share/java/epubcheck.jar"
JAVA = "/usr/bin/java"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, check=False, **kwargs)


SUBSCRIPT_DIGITS = str.maketrans("₀₁₂₃₄₅₆₇₈₉⁰¹²³⁴⁵⁶⁷⁸⁹", "01234567890123456789")


def words_of_plain(plain):
    """The words of pandoc's plain text without its own marks: superscript ^(..), strike-through
    ~~..~~, digits it writes as Unicode sub- and superscripts, and the rules under table heads."""
    plain = re.sub(r"\^\(([^)]*)\)", r"\1", plain).replace("~~", "").translate(SUBSCRIPT_DIGITS)
    lines = [line for line in plain.splitlines() if not re.fullmatch(r"[ -]*-[ -]*", line)]
    return " ".join(lines).split()


def main():
    parser = argparse.ArgumentParser()
    for name in ("--jwconvert", "--jwmake", "--samples", "--fixture", "--schema"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    if not os.access(PANDOC, os.X_OK):
        print(f"skipped: {PANDOC} is not installed")
        return 0
    validator = jsonschema.Draft202012Validator(json.load(open(args.schema, encoding="utf-8")))
    work = tempfile.mkdtemp(prefix="jw-pandoc-")
    try:
        fixture = os.path.join(work, "edition.jw")
        made = run([args.jwmake, "-o", fixture, args.fixture])
        check(made.returncode == 0, f"jwmake {args.fixture}: {made.stderr.decode()}")
        documents = sorted(glob.glob(os.path.join(args.samples, "*.jw"))) + [fixture]
        for document in documents:
            convert_one(args.jwconvert, validator, document, work)
        check_edition(args.jwconvert, fixture, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed", file=sys.stderr)
        return 1
    return 0


def convert_one(jwconvert, validator, document, work):
    name = os.path.splitext(os.path.basename(document))[0]
    converted = run([jwconvert, "-t", "pandoc", document])
    check(converted.returncode == 0, f"{name}: jwconvert -t pandoc: {converted.stderr.decode()}")
    tree = json.loads(converted.stdout)
    for error in validator.iter_errors(tree):
        check(False, f"{name}: not a document of the schema at {list(error.absolute_path)}: "
                     f"{error.message[:200]}")
    source = os.path.join(work, name + ".json")
    with open(source, "wb") as out:
        out.write(converted.stdout)

    text = run([jwconvert, "-t", "text", document]).stdout.decode()
    plain = run([PANDOC, "-f", "json", "-t", "plain", "--wrap=none", source])
    check(plain.returncode == 0, f"{name}: pandoc -t plain: {plain.stderr.decode()}")
    check(words_of_plain(plain.stdout.decode()) == text.split(),
          f"{name}: pandoc's plain text has other words than -t text:\n"
          f"{plain.stdout.decode()}\n---\n{text}")

    for extension in ("html", "docx", "epub", "tex", "xml", "odt", "org"):
        output = os.path.join(work, f"{name}.{extension}")
        command = [PANDOC, "-f", "json", "-s", "-o", output, source]
        if extension == "xml":
            command[3:3] = ["-t", "docbook5"]
        written = run(command)
        check(written.returncode == 0 and os.path.getsize(output) > 0,
              f"{name}: pandoc to .{extension}: {written.stderr.decode()}")
        check(written.stderr == b"", f"{name}: pandoc to .{extension} warns: "
                                     f"{written.stderr.decode()}")
    if os.path.exists(EPUBCHECK) and os.access(JAVA, os.X_OK):
        epub = run([JAVA, "-jar", EPUBCHECK, os.path.join(work, name + ".epub")])
        check(epub.returncode == 0, f"{name}: epubcheck: {epub.stdout.decode()}"
                                    f"{epub.stderr.decode()}")
    else:
        print(f"epubcheck not run: {EPUBCHECK} is not installed")


def check_edition(jwconvert, fixture, work):
    """What pandoc's writers keep of the fixture: alignment, the page break, the table and the
    title and date."""
    html = open(os.path.join(work, "edition.html"), encoding="utf-8").read()
    check('<div class="paragraph" data-align="center" style="text-align: center">' in html,
          "HTML: no centred paragraph")
    check('<div class="paragraph" data-align="right" style="text-align: right">' in html,
          "HTML: no right-aligned paragraph")
    check('<div class="page-break">' in html, "HTML: no page break")
    check("<title>edition</title>" in html, "HTML: the title is not the file's name")
    check(re.search(r'<td style="text-align: right;">140</td>', html) is not None,
          "HTML: the table's right-aligned column")
    check('class="field-date"' in html and 'class="field-page">[page]' in html,
          "HTML: the fields' spans")
    with zipfile.ZipFile(os.path.join(work, "edition.docx")) as docx:
        body = docx.read("word/document.xml").decode()
    check('<w:br w:type="page"/>' in body, "DOCX: no page break")
    tex = open(os.path.join(work, "edition.tex"), encoding="utf-8").read()
    check("\\newpage" in tex, "LaTeX: no page break")
    check("\\title{edition}" in tex, "LaTeX: no title")
    with zipfile.ZipFile(os.path.join(work, "edition.epub")) as epub:
        opf = next(epub.read(n).decode() for n in epub.namelist() if n.endswith(".opf"))
    date = run([jwconvert, "--info", "--json", fixture]).stdout.decode()
    modified = json.loads(date)["modified"]
    check(modified is not None, "--info gives the fixture no date")
    if modified:
        check(re.search(r"<dc:date[^>]*>\d{4}-\d\d-\d\d</dc:date>", opf) is not None,
              f"EPUB: no date:\n{opf}")


if __name__ == "__main__":
    sys.exit(main())
