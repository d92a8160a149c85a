"""The code pages against Python's own codecs, which were written apart from iconv's tables:
every byte above 127 of every code page, and documents written in a few of them."""

import codecs
import re
import unicodedata

import pytest

import jwfilter
from conftest import ROOT, run_jwconvert
from jwfilter import _jwfilter

CODE_PAGES = jwfilter.codepages()
UPPER_HALF = bytes(range(0x80, 0x100))


def python_codec(page):
    """Python's codec of a code page: cp852, cp1250, iso8859_2, ..."""
    number = page["number"]
    name = f"iso8859_{number - 28590}" if number > 28590 else f"cp{number}"
    return codecs.lookup(name).name


def shown(text):
    """What the text formats show of decoded text: the C0 and C1 controls are dropped."""
    return "".join(c for c in text if unicodedata.category(c) != "Cc")


def test_the_list_is_the_names_with_their_aliases():
    assert [page["name"] for page in CODE_PAGES] == jwfilter.codepage_names()
    for page in CODE_PAGES:
        for alias in page["aliases"]:
            assert _jwfilter.codepage_name(alias) == page["name"]
            assert _jwfilter.codepage_name(alias.upper()) == page["name"]


def test_the_readme_lists_the_code_pages_jwconvert_knows():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    start = readme.index("### Code pages\n")
    section = readme[start:readme.index("\n#", start + 1)]
    rows = re.findall(r"^\| `([^`]+)`(?: \(default\))? \| ([^|]*) \| ([^|]*) \| ([0-9]+) \|$",
                      section, re.MULTILINE)
    listed = [(name, re.findall(r"`([^`]+)`", aliases), description, int(windows))
              for name, aliases, description, windows in rows]
    assert listed == [(p["name"], p["aliases"], p["description"], p["windows_page"])
                      for p in CODE_PAGES]


@pytest.mark.parametrize("page", CODE_PAGES, ids=lambda page: page["name"])
def test_every_byte_above_127_is_pythons_character(page):
    expected = UPPER_HALF.decode(python_codec(page), errors="replace")
    assert len(expected) == 128
    decoded = "".join(jwfilter.to_unicode(byte, page["name"]) for byte in UPPER_HALF)
    differing = [f"0x{byte:02X}: {ord(ours):04X} / {ord(theirs):04X}"
                 for byte, ours, theirs in zip(UPPER_HALF, decoded, expected) if ours != theirs]
    assert differing == []


@pytest.mark.parametrize("page", CODE_PAGES, ids=lambda page: page["name"])
def test_a_document_of_every_byte_converts_as_python_decodes_it(make_document, page):
    doc = make_document(b"<" + UPPER_HALF + b">\n", options=("--bytes",))
    expected = "<" + shown(UPPER_HALF.decode(python_codec(page), errors="replace")) + ">\n"
    assert jwfilter.convert(doc, codepage=page["name"], isolate=False) == expected


# Text in the languages of a few code pages, written in each as its bytes.
LETTERS = [
    ("852", "Dvořák napsal: Żółć, Łódź, Szeged, Ő és ű."),
    ("cp866", "Съешь же ещё этих мягких французских булок, да выпей чаю."),
    ("737", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία."),
    ("862", "דג סקרן שט בים מאוכזב"),
    ("windows-1250", "Příliš žluťoučký kůň úpěl ďábelské ódy."),
    ("1251", "Широкая электрификация южных губерний даст мощный толчок."),
    ("latin2", "Zażółć gęślą jaźń; Árvíztűrő tükörfúrógép."),
    ("iso-8859-7", "Τάχιστη αλώπηξ βαφής ψημένη γη, δρασκελίζει υπέρ νωθρού κυνός."),
    ("iso-8859-15", "Cœur, œuvre et 20 €: Ÿ, š, ž."),
]


@pytest.mark.parametrize("codepage, text", LETTERS, ids=[c for c, _ in LETTERS])
def test_documents_in_other_code_pages_convert_to_their_text(make_document, codepage, text):
    codec = python_codec(next(p for p in CODE_PAGES
                              if _jwfilter.codepage_name(codepage) == p["name"]))
    doc = make_document(text.encode(codec) + b"\n", options=("--bytes",))
    cli = run_jwconvert("--codepage", codepage, doc)
    assert cli.returncode == 0, cli.stderr
    assert cli.stdout.decode("utf-8") == text + "\n"
    assert jwfilter.convert(doc, codepage=codepage) == text + "\n"
