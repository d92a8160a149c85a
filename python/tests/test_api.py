"""jwfilter.identify, convert and events, against what jwconvert does with the same files."""

import errno
import io
import json
import os
import pathlib
import pickle
import subprocess
import sys
import threading
import time
import typing
import zipfile
from concurrent.futures import ThreadPoolExecutor

import pytest

import jwfilter
from conftest import BIN_DIR, SAMPLES, cli_message, package_message, run_jwconvert
from conftest import JWCONVERT

FORMATS = jwfilter.format_names()


def as_bytes(output):
    return output.encode("utf-8", "surrogateescape") if isinstance(output, str) else output


@pytest.fixture(scope="module")
def files(bad_files):
    """Samples and bad files by name."""
    return {**{p.name: p for p in SAMPLES}, **bad_files}


# --- identify ---------------------------------------------------------------------------------

@pytest.mark.parametrize("name", [p.name for p in SAMPLES]
                         + ["junk.jw", "empty.jw", "short.jw", "truncated.jw"])
def test_identify_gives_the_fields_of_jwconvert_identify_json(files, name):
    path = files[name]
    cli = run_jwconvert("--identify", "--json", path)
    expected = json.loads(cli.stdout)
    answer = jwfilter.identify(str(path))
    assert answer.pop("document") == (expected["status"] == "ok")
    assert answer == expected
    # The same verdict from the bytes, named in messages as the caller says.
    from_bytes = jwfilter.identify(path.read_bytes(), name=str(path))
    from_bytes.pop("document")
    assert from_bytes == expected


@pytest.mark.parametrize("name", [p.name for p in SAMPLES])
def test_info_gives_the_record_of_jwconvert_info_json(files, name):
    path = files[name]
    expected = json.loads(run_jwconvert("--info", "--json", path).stdout)
    assert jwfilter.info(str(path)) == expected
    # Bytes come from no file: they have no date.
    assert expected["modified"] is not None
    assert jwfilter.info(path.read_bytes(), name=str(path)) == dict(expected, modified=None)


def test_info_raises_for_what_is_not_a_document(files):
    with pytest.raises(jwfilter.NotThisFormat):
        jwfilter.info(files["junk.jw"])


def test_samples_are_documents_of_their_layout_versions():
    versions = {p.name: jwfilter.identify(p)["layoutVersion"] for p in SAMPLES}
    assert versions["notes-v0.jw"] == 0
    assert versions["memo-v8.jw"] == 8


# --- convert ----------------------------------------------------------------------------------

@pytest.mark.parametrize("to", FORMATS)
@pytest.mark.parametrize("sample", SAMPLES, ids=lambda p: p.name)
def test_convert_gives_jwconvert_output_byte_for_byte(sample, to):
    cli = run_jwconvert("-t", to, sample)
    assert cli.returncode == 0, cli.stderr
    output = jwfilter.convert(str(sample), to=to)
    assert isinstance(output, str) == (to in jwfilter.TEXT_FORMATS)
    assert as_bytes(output) == cli.stdout
    # Bytes have no file date, as standard input has none, and are converted alike (the name
    # gives the HTML title, which jwconvert calls standard input).
    piped = subprocess.run([str(JWCONVERT), "--quiet", "-t", to, "-"], stdin=sample.open("rb"),
                           capture_output=True, timeout=120)
    assert piped.returncode == 0, piped.stderr
    assert as_bytes(jwfilter.convert(sample.read_bytes(), to=to, name="document")) == piped.stdout


@pytest.mark.parametrize("codepage", jwfilter.codepage_names())
def test_convert_reads_the_text_in_the_code_page_given(make_document, codepage):
    doc = make_document("Bytes above 127: caf\u00e9 na\u00efve \u00bd \u2591\n", name="cp.jw")
    cli = run_jwconvert("--codepage", codepage, doc)
    assert cli.returncode == 0, cli.stderr
    assert as_bytes(jwfilter.convert(doc, codepage=codepage)) == cli.stdout


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview], ids=lambda w: w.__name__)
def test_any_buffer_converts_as_its_bytes(wrap):
    data = SAMPLES[0].read_bytes()
    assert jwfilter.convert(wrap(data), to="html") == jwfilter.convert(data, to="html")


def test_path_like_and_str_paths_convert_alike():
    sample = SAMPLES[0]
    assert jwfilter.convert(pathlib.Path(sample)) == jwfilter.convert(str(sample))


@pytest.mark.parametrize("alias, canonical", [("md", "markdown"), ("TXT", "text"), ("htm", "html")])
def test_format_aliases_are_accepted(alias, canonical):
    assert jwfilter.convert(SAMPLES[0], to=alias) == jwfilter.convert(SAMPLES[0], to=canonical)


@pytest.mark.parametrize("kwargs, names", [
    ({"to": "pdf"}, FORMATS),
    ({"codepage": "ebcdic"}, jwfilter.codepage_names()),
])
def test_unknown_format_or_code_page_is_a_value_error_listing_the_choices(kwargs, names):
    with pytest.raises(ValueError) as caught:
        jwfilter.convert(SAMPLES[0], **kwargs)
    assert ", ".join(names) in str(caught.value)


# --- convert's options, as jwconvert's ------------------------------------------------------

OPTION_DOCUMENT = """.font Helv code=0x10
.format tabs=L1440,R5040.,C7200
Dated {date}, page {pageno}
{tab}Name{tab}Price{tab}Note
A paragraph long enough to be wrapped at any width a test gives it, and then some more words.
.format align=centre
Centred {b}bold{/b} text
"""

# (convert()'s options, jwconvert's): each combination gives jwconvert's bytes.
CONVERT_OPTIONS = [
    ({"to": "text", "width": 30}, ["-t", "text", "--width", "30"]),
    ({"to": "text", "layout": True}, ["-t", "text", "--layout"]),
    ({"to": "txt", "layout": True, "width": 50, "fields": "text"},
     ["-t", "text", "--layout", "--width", "50", "--fields", "text"]),
    ({"to": "html", "date_format": "%A %d %B %Y"}, ["-t", "html", "--date-format", "%A %d %B %Y"]),
    ({"to": "rtf", "fields": "live", "paper": "a4"}, ["-t", "rtf", "--fields", "live", "--paper", "a4"]),
    ({"to": "docx", "paper": "A4", "date_format": "%d.%m.%Y"},
     ["-t", "docx", "--paper", "A4", "--date-format", "%d.%m.%Y"]),
    ({"to": "odt", "fields": "live", "codepage": "850"},
     ["-t", "odt", "--fields", "live", "--codepage", "850"]),
    ({"to": "markdown", "fields": "TEXT"}, ["-t", "markdown", "--fields", "TEXT"]),
    ({"to": "rtf", "fonts": "stored"}, ["-t", "rtf", "--fonts", "stored"]),
    ({"to": "docx", "compression": "small", "fonts": "stored"},
     ["-t", "docx", "--compression", "small", "--fonts", "stored"]),
]


@pytest.mark.parametrize("isolate", [True, False], ids=["isolated", "in-process"])
@pytest.mark.parametrize("options, cli_options", CONVERT_OPTIONS,
                         ids=lambda o: "-".join(f"{k}={v}" for k, v in o.items())
                         if isinstance(o, dict) else None)
def test_convert_takes_jwconvert_options_with_the_same_output(make_document, options, cli_options,
                                                              isolate):
    doc = make_document(OPTION_DOCUMENT, name="options.jw")
    written = 736511400  # 1993-05-04 10:30:00 UTC: a date field then shows a Tuesday
    os.utime(doc, (written, written))
    cli = run_jwconvert(*cli_options, doc)
    assert cli.returncode == 0, cli.stderr
    assert as_bytes(jwfilter.convert(doc, isolate=isolate, **options)) == cli.stdout


def test_each_option_changes_the_output(make_document):
    # The table above would pass if an option reached neither side: each must change something.
    doc = make_document(OPTION_DOCUMENT, name="options.jw")
    for options, _ in CONVERT_OPTIONS:
        plain = {k: v for k, v in options.items() if k in ("to", "codepage")}
        assert jwfilter.convert(doc, **options) != jwfilter.convert(doc, **plain), options


# (convert()'s options, jwconvert's, the argument named): a value jwconvert refuses is an
# ArgumentError saying what jwconvert says of it; a value of the wrong type, which a command line
# cannot give, is one naming what the argument takes.
OPTION_ERRORS = [
    ({"to": "pdf"}, ["-t", "pdf"], "to"),
    ({"codepage": "ebcdic"}, ["--codepage", "ebcdic"], "codepage"),
    ({"fields": "frozen"}, ["--fields", "frozen"], "fields"),
    ({"paper": "legal"}, ["--paper", "legal"], "paper"),
    ({"fonts": "original"}, ["--fonts", "original"], "fonts"),
    ({"compression": "best"}, ["--compression", "best"], "compression"),
    ({"date_format": ""}, ["--date-format", ""], "date_format"),
    ({"date_format": "%Y" * 60}, ["--date-format", "%Y" * 60], "date_format"),
    ({"width": 0}, ["--width", "0"], "width"),
    ({"width": 100001}, ["--width", "100001"], "width"),
]
TYPE_ERRORS = [
    ({"fields": None}, "fields: a name, not NoneType"),
    ({"paper": 4}, "paper: a name, not int"),
    ({"date_format": b"%Y"}, "date_format: a strftime format, not bytes"),
    ({"width": 2.5}, "width: a whole number of columns from 1 to 100000 or None, not float"),
    ({"width": True}, "width: a whole number of columns from 1 to 100000 or None, not bool"),
    ({"layout": "yes"}, "layout: True or False, not str"),
]


@pytest.mark.parametrize("options, cli_options, argument", OPTION_ERRORS,
                         ids=[f"{a}-{i}" for i, (_, _, a) in enumerate(OPTION_ERRORS)])
def test_a_value_jwconvert_refuses_is_an_argument_error_with_its_reason(options, cli_options,
                                                                         argument):
    cli = run_jwconvert(*cli_options, SAMPLES[0])
    assert cli.returncode == 2
    said = cli_message(cli)
    option = {"to": "--to", "date_format": "--date-format"}.get(argument, f"--{argument}")
    assert said.startswith(f"{option}: ") and said.endswith("; try --help"), said
    reason = said[len(option) + 2:-len("; try --help")]
    for isolate in (True, False):
        with pytest.raises(jwfilter.ArgumentError) as caught:
            jwfilter.convert(SAMPLES[0], isolate=isolate, **options)
        assert str(caught.value) == f"{argument}: {reason}"


@pytest.mark.parametrize("options, says", TYPE_ERRORS, ids=[m.split(":")[0] + "-" + str(i)
                                                            for i, (_, m) in enumerate(TYPE_ERRORS)])
def test_an_option_of_the_wrong_type_is_an_argument_error(options, says):
    with pytest.raises(jwfilter.ArgumentError) as caught:
        jwfilter.convert(SAMPLES[0], **options)
    assert str(caught.value) == says


@pytest.mark.parametrize("options, cli_options, option", [
    ({"to": "html", "layout": True}, ["-t", "html", "--layout"], "layout"),
    ({"to": "md", "width": 40}, ["-t", "md", "--width", "40"], "width"),
    ({"to": "docx", "width": 40, "layout": True}, ["-t", "docx", "--width", "40", "--layout"],
     "layout"),
], ids=["layout-html", "width-markdown", "both-docx"])
def test_text_only_options_with_another_format_are_an_argument_error(options, cli_options,
                                                                      option):
    cli = run_jwconvert(*cli_options, SAMPLES[0])
    assert cli.returncode == 2
    to = jwfilter._jwfilter.format_name(options["to"])
    assert cli_message(cli) == f"--{option} needs -t text, not {to}; try --help"
    with pytest.raises(jwfilter.ArgumentError) as caught:
        jwfilter.convert(SAMPLES[0], **options)
    assert str(caught.value) == f'{option} needs to="text", not {to}'


def test_the_odt_package_has_the_mime_type_of_the_format_table():
    odt = next(f for f in jwfilter.formats() if f["name"] == "odt")
    with zipfile.ZipFile(io.BytesIO(jwfilter.convert(SAMPLES[0], to="odt"))) as package:
        assert package.read("mimetype").decode() == odt["mime_type"]


def test_a_source_of_another_type_is_a_type_error():
    with pytest.raises(TypeError):
        jwfilter.convert(42)


@pytest.mark.parametrize("call", [jwfilter.convert, jwfilter.identify, jwfilter.events])
def test_a_file_open_in_text_mode_is_a_type_error_naming_the_fix(call):
    # Latin-1 text decodes every byte, UTF-8 text fails on the document's bytes: both refused.
    for encoding in ("utf-8", "latin-1"):
        with open(SAMPLES[0], encoding=encoding) as text_mode:
            with pytest.raises(TypeError, match=r"binary mode: open\(path, 'rb'\)"):
                call(text_mode)


# --- errors -----------------------------------------------------------------------------------

@pytest.mark.parametrize("name, error", [
    ("junk.jw", jwfilter.NotThisFormat),
    ("empty.jw", jwfilter.NotThisFormat),
    ("truncated.jw", jwfilter.DamagedDocument),
])
def test_document_errors_have_jwconvert_messages(files, name, error):
    path = files[name]
    cli = run_jwconvert(path)
    with pytest.raises(error) as caught:
        jwfilter.convert(str(path))
    assert str(caught.value) == package_message(cli)
    assert caught.value.path == str(path)
    assert caught.value.category == error.category
    assert isinstance(caught.value, jwfilter.Error)
    # From bytes, the message names the document as the caller does.
    with pytest.raises(error) as from_bytes:
        jwfilter.convert(path.read_bytes(), name="their name.jw")
    assert str(from_bytes.value) == package_message(cli).replace(str(path), "their name.jw")
    assert from_bytes.value.path == "their name.jw"


@pytest.mark.parametrize("salvage, status", [(False, "partial"), (True, "salvaged")])
def test_a_damaged_document_is_never_converted_but_keeps_its_output(files, tmp_path, salvage,
                                                                    status):
    # Cut inside its record block: the text opens and reads, but ends early.
    report = files["report.jw"].read_bytes()
    path = tmp_path / "cut.jw"
    path.write_bytes(report[:len(report) * 95 // 100])
    options = ["--salvage"] if salvage else []
    cli = run_jwconvert(*options, "-o", tmp_path / "cli.txt", path)
    assert cli.returncode == 4  # damaged
    with pytest.raises(jwfilter.DamagedDocument) as caught:
        jwfilter.convert(str(path), salvage=salvage)
    assert caught.value.status == status
    assert str(caught.value) == package_message(cli)
    assert caught.value.output.encode("utf-8", "surrogateescape") == \
        (tmp_path / "cli.txt").read_bytes()
    assert "Annual Survey" in caught.value.output


def test_output_over_the_limit_is_limit_exceeded_with_jwconvert_message():
    sample = SAMPLES[0]
    cli = run_jwconvert("--max-output", "100", sample)
    assert cli.returncode == 5
    with pytest.raises(jwfilter.LimitExceeded) as caught:
        jwfilter.convert(str(sample), max_output=100)
    assert str(caught.value) == cli_message(cli).replace("(--max-output)", "(max_output)")
    assert jwfilter.convert(str(sample), max_output=None) == jwfilter.convert(str(sample))


@pytest.mark.parametrize("make_path, builtin, code", [
    (lambda tmp: tmp / "missing.jw", FileNotFoundError, errno.ENOENT),
    (lambda tmp: tmp, IsADirectoryError, errno.EISDIR),
    (lambda tmp: tmp / "missing-folder" / "a.jw", FileNotFoundError, errno.ENOENT),
])
@pytest.mark.parametrize("call", [
    jwfilter.identify, jwfilter.convert, jwfilter.events,
], ids=["identify", "convert", "events"])
def test_file_system_errors_are_os_errors_with_errno(tmp_path, make_path, builtin, code, call):
    path = make_path(tmp_path)
    with pytest.raises(builtin) as caught:
        call(str(path))  # events() opens the file before its first event
    e = caught.value
    assert isinstance(e, jwfilter.IoError) and isinstance(e, OSError)
    assert e.errno == code
    assert e.filename == str(path)
    assert str(e) == f"{path}: {'cannot read' if code == errno.EISDIR else 'cannot open'}: " \
                     f"{os.strerror(code)}"


def test_missing_file_message_is_jwconvert_message(tmp_path):
    path = tmp_path / "missing.jw"
    cli = run_jwconvert(path)
    with pytest.raises(FileNotFoundError) as caught:
        jwfilter.convert(path)
    assert str(caught.value) == package_message(cli)


@pytest.mark.parametrize("make", [
    lambda: jwfilter.NotThisFormat("a.jw: not a JustWrite or Q&A Write document", "a.jw"),
    lambda: jwfilter._errors._rebuild("io-error", "a.jw: cannot open: No such file or directory",
                                      errno.ENOENT, "a.jw"),
    lambda: jwfilter._errors._rebuild("io-error", "cannot find the filter library", None, None),
])
def test_errors_survive_pickling(make):
    error = make()
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is type(error)
    assert (str(copy), copy.path, getattr(copy, "errno", None)) == \
           (str(error), error.path, getattr(error, "errno", None))


# --- events -----------------------------------------------------------------------------------

def trace_lines(path, prefix):
    cli = run_jwconvert("-t", "trace", path)
    return [line.split()[1:] for line in cli.stdout.decode("latin-1").splitlines()
            if line.split()[0] == prefix]


@pytest.mark.parametrize("sample", SAMPLES, ids=lambda p: p.name)
def test_events_carry_the_calls_the_trace_shows(sample):
    events = list(jwfilter.events(str(sample)))
    assert isinstance(events[0], jwfilter.SectionStart)
    assert events[-1] == jwfilter.Break("end_of_document")
    characters = [e.byte for e in events if isinstance(e, jwfilter.Character)]
    assert characters == [int(v[0]) for v in trace_lines(sample, "SOOutChar")]
    breaks = [e.kind for e in events if isinstance(e, jwfilter.Break)]
    kinds = {"1": "paragraph", "2": "end_of_document"}
    assert breaks == [kinds[v[0]] for v in trace_lines(sample, "SOOutBreak")]
    fonts = [(e.number, e.family) for e in events if isinstance(e, jwfilter.FontEntry)]
    assert fonts == [(int(v[0]), int(v[1])) for v in trace_lines(sample, "SOOutFontEntry")]
    assert list(jwfilter.events(sample.read_bytes())) == events


@pytest.mark.parametrize("isolate", [True, False], ids=["isolated", "in-process"])
@pytest.mark.parametrize("salvage, status", [(False, "partial"), (True, "salvaged")])
def test_a_damaged_documents_events_come_before_its_status(files, tmp_path, isolate, salvage,
                                                          status):
    # Cut inside its record block: the text opens and reads, but ends early. The events are the
    # ones the trace of jwconvert (--salvage) shows, and the error its message.
    report = files["report.jw"].read_bytes()
    path = tmp_path / "cut.jw"
    path.write_bytes(report[:len(report) * 95 // 100])
    options = ["--salvage"] if salvage else []
    cli = run_jwconvert(*options, "-t", "trace", path)
    seen = []
    with pytest.raises(jwfilter.DamagedDocument) as caught:
        for event in jwfilter.events(str(path), isolate=isolate, salvage=salvage):
            seen.append(event)
    assert caught.value.status == status
    assert str(caught.value) == package_message(cli)
    trace = [line.split() for line in cli.stdout.decode("latin-1").splitlines()]
    characters = [e.byte for e in seen if isinstance(e, jwfilter.Character)]
    assert characters == [int(line[1]) for line in trace if line[0] == "SOOutChar"]
    breaks = [e.kind for e in seen if isinstance(e, jwfilter.Break)]
    kinds = {"1": "paragraph", "2": "end_of_document"}
    assert breaks == [kinds[line[1]] for line in trace if line[0] == "SOOutBreak"]
    # What the filter read before the damage keeps its formatting.
    assert jwfilter.Attribute("bold", True) in seen


def test_events_decode_attributes_and_specials(make_document):
    doc = make_document("{b}Bold{/b} and{tab}{i}italic{/i}{br}next\n")
    events = list(jwfilter.events(doc))
    assert jwfilter.Attribute("bold", True) in events
    assert jwfilter.Attribute("italic", False) in events
    assert jwfilter.Special("tab") in events and jwfilter.Special("line_break") in events
    text = "".join(jwfilter.to_unicode(e.byte) for e in events
                   if isinstance(e, jwfilter.Character))
    assert text == "Bold anditalicnext"


def test_the_event_tuples_are_the_extensions_list_of_events():
    # _events.py is written by hand, and the extension builds each event's tuple from its own list
    # by position: a name, a field or an order out of step would misname what events() yields.
    from jwfilter import _events, _jwfilter
    assert [(t.__name__, t._fields) for t in _events.EVENT_TYPES] == list(_jwfilter.EVENT_FIELDS)
    assert set(typing.get_args(_events.Event)) == set(_events.EVENT_TYPES)
    assert all(getattr(jwfilter, t.__name__) is t for t in _events.EVENT_TYPES)


def test_events_hold_one_paragraph_at_a_time(make_document):
    many = make_document("\n\n".join(f"Paragraph {i} with a few words of text." for i in range(300)))
    events = list(jwfilter.events(many, max_pending=500))
    assert len(events) > 10 * 500  # far more than may wait at once
    assert events.count(jwfilter.Break("paragraph")) == 300


def test_a_paragraph_over_max_pending_is_limit_exceeded(make_document):
    long_paragraph = make_document("x" * 5000 + "\n", name="long.jw")
    with pytest.raises(jwfilter.LimitExceeded) as caught:
        list(jwfilter.events(str(long_paragraph), max_pending=1000))
    assert str(caught.value) == f"{long_paragraph}: conversion stopped: a paragraph produces " \
                                "more than 1000 events (max_pending)"


LONG_PARAGRAPH = ("lorem ipsum " * 400_000).rstrip() + "\n"


@pytest.fixture(scope="module")
def long_paragraph(tmp_path_factory):
    """A valid document whose one paragraph has more characters than max_pending's default."""
    folder = tmp_path_factory.mktemp("long")
    markup = folder / "long.jwm"
    markup.write_text(LONG_PARAGRAPH, encoding="ascii")
    path = folder / "long.jw"
    subprocess.run([str(BIN_DIR / "jwmake"), "--text-block-size", "65535", "-o", str(path),
                    str(markup)], check=True, capture_output=True, timeout=120)
    return path


# Runs `call` (an expression of jwfilter and path) in an interpreter of its own, since the
# events a paragraph may hold by default take hundreds of MB as Python objects, which this one
# would keep; prints the exception the call raised and whether the defaults then convert the
# document to the text of its markup.
APART = """
import sys
import jwfilter
path, call, markup = sys.argv[1:]
try:
    eval(call, {"jwfilter": jwfilter, "path": path})
    print("no exception")
except jwfilter.Error as e:
    print(type(e).__name__, e)
print(jwfilter.convert(path) == open(markup, encoding="ascii").read())
"""

# (call, whether it meets the memory bound, what the message says after the path): a valid
# document that needs more memory than its worker may have is over that limit, never a crash or
# a damaged document, and max_pending=0 is the default bound rather than none.
MEMORY_CASES = [
    ("sum(1 for _ in jwfilter.events(path, max_pending=0))", False,
     "conversion stopped: a paragraph produces more than 4194304 events (max_pending)"),
    ("sum(1 for _ in jwfilter.events(path, max_pending=None, max_memory=64 << 20))", True,
     "stopped: converting needs more than 67108864 bytes of memory (max_memory)"),
    ("jwfilter.convert(path, max_memory=4 << 20)", True,
     "stopped: converting needs more than 4194304 bytes of memory (max_memory)"),
    ("jwfilter.convert(path, to='html', max_memory=4 << 20)", True,
     "stopped: converting needs more than 4194304 bytes of memory (max_memory)"),
]


@pytest.mark.parametrize("call, bounds_memory, says", MEMORY_CASES,
                         ids=["pending-0-is-the-default", "events", "text", "html"])
def test_memory_is_a_limit_like_the_others(long_paragraph, call, bounds_memory, says):
    if bounds_memory and not jwfilter._jwfilter.MEMORY_BOUND_WORKS:
        pytest.skip("sanitizer builds run their workers without a memory bound")
    ran = subprocess.run([sys.executable, "-c", APART, str(long_paragraph), call,
                          str(long_paragraph.with_suffix(".jwm"))],
                         capture_output=True, text=True, timeout=300)
    # The worker that ran out is replaced, and the defaults convert the document whole.
    assert ran.stdout.splitlines() == [f"LimitExceeded {long_paragraph}: {says}", "True"], \
        ran.stdout + ran.stderr


def test_a_damaged_document_yields_its_events_before_the_error(bad_files):
    path = bad_files["truncated.jw"]
    cli = run_jwconvert(path)
    seen = []
    with pytest.raises(jwfilter.DamagedDocument) as caught:
        for event in jwfilter.events(str(path)):
            seen.append(event)
    assert str(caught.value) == package_message(cli)
    assert isinstance(seen[0], jwfilter.SectionStart)


# --- threads ----------------------------------------------------------------------------------

def test_threads_convert_in_parallel_with_the_same_results():
    work = [(sample, to) for sample in SAMPLES for to in FORMATS] * 4
    serial = [jwfilter.convert(sample, to=to) for sample, to in work]
    with ThreadPoolExecutor(max_workers=8) as pool:
        parallel = list(pool.map(lambda job: jwfilter.convert(job[0], to=job[1]), work))
    assert parallel == serial


def test_python_runs_while_a_conversion_is_in_the_filter(make_document):
    # Long enough (2 MB of text) that the conversion outlasts the time a loaded machine takes to
    # schedule this thread again once the lock is free.
    big = make_document("\n\n".join("Some words to make a long paragraph. " * 20
                                    for _ in range(3000)), name="big.jw")
    data = big.read_bytes()
    state = {"phase": "before"}

    def convert():
        state["phase"] = "converting"
        jwfilter.convert(data, to="html")
        state["phase"] = "done"

    # With a switch interval that never expires, a thread gives the interpreter lock up only when
    # it releases it itself; the main thread then sees "converting" only if the conversion let
    # the lock go. time.sleep(0) releases it on this side, so the other thread can finish.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        seen = set()
        thread = threading.Thread(target=convert)
        thread.start()
        while state["phase"] != "done":
            seen.add(state["phase"])
            time.sleep(0)
        thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert "converting" in seen


# --- loading the filter -----------------------------------------------------------------------

def test_the_filter_is_loaded_from_the_package_directory():
    assert pathlib.Path(jwfilter.filter_path()).parent == \
        pathlib.Path(jwfilter.__file__).resolve().parent


@pytest.mark.parametrize("library, expect", [
    (str(BIN_DIR / "libjwfilter.so"), "loaded"),
    ("/nonexistent/libjwfilter.so", "IoError"),
])
def test_jwfilter_library_names_the_filter(library, expect):
    probe = ("import jwfilter\n"
             "try:\n"
             "    print('loaded', jwfilter.filter_path())\n"
             "except jwfilter.IoError as e:\n"
             "    print('IoError', e)\n")
    env = dict(os.environ, JWFILTER_LIBRARY=library)
    out = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True, text=True,
                         timeout=60, check=True).stdout
    assert out.split()[0] == expect
    assert library in out


@pytest.mark.parametrize("to", FORMATS)
def test_extension_for_is_the_one_jwconvert_gives_a_converted_tree(tmp_path, to):
    (tmp_path / "in").mkdir()
    (tmp_path / "in" / "a.jw").write_bytes(SAMPLES[0].read_bytes())
    cli = run_jwconvert("-t", to, "-o", tmp_path / "out", tmp_path / "in")
    assert cli.returncode == 0, cli.stderr
    assert [p.name for p in (tmp_path / "out").iterdir()] == ["a" + jwfilter.extension_for(to)]


@pytest.mark.parametrize("isolate", [True, False], ids=["isolated", "in-process"])
def test_text_after_the_last_record_is_left_out_and_zeros_are_warned_of(make_document, tmp_path,
                                                                       isolate):
    # Text after the last record belongs to no record: never converted, whichever way it is read.
    trailing = make_document("Kept text.\n", options=["--trailing-text", "struck out"])
    assert jwfilter.convert(str(trailing), isolate=isolate) == "Kept text.\n"
    read = "".join(chr(e.byte) for e in jwfilter.events(str(trailing), isolate=isolate)
                   if isinstance(e, jwfilter.Character))
    assert read == "Kept text."
    assert jwfilter.info(str(trailing))["trailingTextBytes"] == len("struck out")

    # A zeroed sector inside the text: the document still converts, with a warning.
    data = bytearray(make_document("Before the gap " + "abcdefghij" * 30 + " after it.\n")
                     .read_bytes())
    at = data.index(b"abcdefghij" * 20)
    data[at:at + 128] = bytes(128)
    zeroed = tmp_path / "zeroed.jw"
    zeroed.write_bytes(bytes(data))
    # Without --quiet, which leaves warnings out too.
    cli = subprocess.run([str(JWCONVERT), zeroed], capture_output=True, timeout=120)
    assert cli.returncode == 0
    with pytest.warns(jwfilter.DocumentWarning) as converted:
        text = jwfilter.convert(str(zeroed), isolate=isolate)
    assert text.encode("utf-8", "surrogateescape") == cli.stdout
    with pytest.warns(jwfilter.DocumentWarning) as evented:
        list(jwfilter.events(str(zeroed), isolate=isolate))
    expected = cli.stderr.decode().strip().removeprefix("jwconvert: warning: ")
    assert [str(w.message) for w in converted] == [expected]
    assert [str(w.message) for w in evented] == [expected]


# --- the document's date ----------------------------------------------------------------------

def test_a_path_shows_its_files_date_and_bytes_have_none(make_document):
    doc = make_document("Dated {date}, page {pageno}\n", name="dated.jw")
    written = 736511400  # 1993-05-04 10:30:00 UTC
    os.utime(doc, (written, written))
    # In local time, as jwconvert shows it (and as ls -l does).
    shown = time.strftime("%Y-%m-%d", time.localtime(written))
    for isolate in (True, False):
        assert jwfilter.convert(doc, isolate=isolate) == f"Dated {shown}, page [page]\n"
        assert jwfilter.convert(doc.read_bytes(), isolate=isolate) == "Dated [date], page [page]\n"
        with open(doc, "rb") as source:
            assert jwfilter.convert(source, isolate=isolate) == "Dated [date], page [page]\n"
    stamp = "1993-05-04T10:30:00Z"
    assert f'<meta name="dcterms.modified" content="{stamp}">' in jwfilter.convert(doc, to="html")
    assert "dcterms.modified" not in jwfilter.convert(doc.read_bytes(), to="html")
    core = zipfile.ZipFile(io.BytesIO(jwfilter.convert(doc, to="docx"))).read("docProps/core.xml")
    assert f'<dcterms:modified xsi:type="dcterms:W3CDTF">{stamp}</dcterms:modified>'.encode() in core
    assert jwfilter.info(doc)["modified"] == stamp
    assert jwfilter.info(doc.read_bytes())["modified"] is None
