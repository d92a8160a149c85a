"""Read JustWrite 1.0/2.0 and Q&A Write 3.0 documents.

    import jwfilter
    jwfilter.identify("letter.jw")            # {"status": "ok", "layoutVersion": 3, ...}
    html = jwfilter.convert("letter.jw", to="html")
    for event in jwfilter.events("letter.jw"):
        ...

A document is given as a path (str or os.PathLike), as its bytes (bytes, bytearray,
memoryview) or as a file open for reading in binary mode (open(path, "rb"), io.BytesIO), which is
read whole. A source, format or limit of the wrong kind raises ArgumentError, both a ValueError
and a TypeError, saying which argument and what it takes. convert() and events() read the document
in a worker process, as jwconvert does, so that a
document that runs too long, writes too much or crashes the reader costs only that process: the
time limit (``timeout``, default 60 s) and the output limit hold wherever the reading is, Ctrl-C
takes effect within a second, and the worker's memory is capped. Workers are kept between calls
and replaced when a document ends one. ``isolate=False`` reads in this process instead, which
saves the round trip but is unbounded: a few hundred bytes can describe billions of characters,
and nothing can stop the reading between two paragraphs; use it for trusted input only. The
calls release the interpreter lock, so threads convert documents in parallel. Failures raise jwfilter.Error: NotThisFormat, DamagedDocument, LimitExceeded, or IoError
(also an OSError, e.g. FileNotFoundError, with ``errno``), with jwconvert's messages.

The filter library is libjwfilter.so next to this package's extension module, or the one
$JWFILTER_LIBRARY names.
"""

from __future__ import annotations

import io
import operator
import os
import warnings
from typing import Any, Iterator, Optional, Tuple, Union

from . import _jwfilter
from ._errors import (DamagedDocument, DocumentWarning, Error, IoError, LimitExceeded, NotThisFormat,
                      from_host)
from ._events import (
    Alignment, Attribute, BeginFontTable, BeginTabStops, Break, CharHeight, Character,
    EndFontTable, EndTabStops, Event, Font, FontEntry, Indents, OtherProperty, ParagraphSpacing,
    SectionStart, Special, TabStop,
)

__version__ = "0.1.0"

__all__ = [
    "identify", "info", "convert", "events", "Identification", "ArgumentError", "format_names", "formats", "codepage_names", "codepages",
    "to_unicode",
    "filter_path", "extension_for", "TEXT_FORMATS",
    "Error", "NotThisFormat", "DamagedDocument", "LimitExceeded", "IoError", "DocumentWarning",
    "Event", "SectionStart", "BeginFontTable", "FontEntry", "EndFontTable", "CharHeight", "Font",
    "Attribute", "Indents", "Alignment", "ParagraphSpacing", "BeginTabStops", "TabStop",
    "EndTabStops", "Character", "Special", "Break", "OtherProperty",
]

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, Any]


class ArgumentError(TypeError, ValueError):
    """An argument of the wrong kind: the message names it and says what it takes."""


class Identification(dict):
    """What identify() found: the fields of ``jwconvert --identify --json`` as a dict, and as
    attributes: ``status``, ``layout_version``, ``error``, ``document``, ``mime_type``,
    ``looks_like``."""

    __slots__ = ()

    @property
    def status(self) -> str:
        return self["status"]

    @property
    def layout_version(self) -> Optional[int]:
        return self["layoutVersion"]

    @property
    def error(self) -> Optional[str]:
        return self["error"]

    @property
    def document(self) -> bool:
        return self["document"]

    @property
    def mime_type(self) -> Optional[str]:
        return self.get("mimeType")

    @property
    def looks_like(self) -> Optional[str]:
        return self.get("looksLike")


_TEXT_MODE = "source: a file must be open in binary mode: open(path, 'rb')"


def _source(source: Any, name: Optional[str]) -> Tuple[Any, Optional[str]]:
    """The source as the extension takes it: a binary file is read whole, and named after its
    path when the caller gives no name."""
    if name is not None:
        _text_argument(name, "name")
    if isinstance(source, (str, os.PathLike, bytes, bytearray, memoryview)):
        return source, name
    read = getattr(source, "read", None)
    if callable(read):
        # A text-mode file would decode the document's bytes, and fail doing so, before its
        # result could be looked at.
        if isinstance(source, io.TextIOBase):
            raise ArgumentError(_TEXT_MODE)
        try:
            data = read()
        except UnicodeDecodeError:
            raise ArgumentError(_TEXT_MODE) from None
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise ArgumentError(_TEXT_MODE)
        file_name = getattr(source, "name", None)
        return data, name if name is not None else (file_name if isinstance(file_name, str)
                                                    else None)
    raise ArgumentError(f"source: a path, bytes or a binary file, not {type(source).__name__}")


def _text_argument(value: Any, what: str) -> str:
    if not isinstance(value, str):
        raise ArgumentError(f"{what}: a name, not {type(value).__name__}")
    return value


# The largest count the extension takes: its sizes and counts are 64-bit.
_MAX_COUNT = (1 << 64) - 1


def _count(value: Any, what: str, unit: str, zero: str) -> int:
    """A whole number from 0 to _MAX_COUNT, as an int: any integer type but bool. `unit` and
    `zero` say what it counts and what 0 and None mean, for the message."""
    meaning = f"a number of {unit} up to {_MAX_COUNT} ({zero})"
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise ArgumentError(f"{what}: {meaning}, not {type(value).__name__}")
    number = operator.index(value)
    if number < 0:
        raise ArgumentError(f"{what}: {number} is negative; it takes {meaning}")
    if number > _MAX_COUNT:
        raise ArgumentError(f"{what}: {number} is too large; it takes {meaning}")
    return number


def _limit(value: Any, what: str) -> int:
    """A limit in bytes as the extension takes it: 0 for none."""
    if value is None:
        return 0
    return _count(value, what, "bytes", "0 or None: no limit")


def _choice(value: Any, what: str) -> str:
    """A named value (format, code page, field style, paper, font naming, compression) jwconvert
    would take."""
    _text_argument(value, what)
    problem = _jwfilter.value_problem(what, value)
    if problem:
        raise ArgumentError(f"{what}: {problem}")
    return value

#: Formats whose output is text (UTF-8, or ASCII for RTF): convert() returns them as str. The
#: output of any other format is returned as bytes.
TEXT_FORMATS = frozenset(f["name"] for f in _jwfilter.formats() if not f["binary"])

#: The output limit jwconvert applies by default (--max-output 1GiB).
DEFAULT_MAX_OUTPUT = _jwfilter.DEFAULT_MAX_OUTPUT

#: The time limit jwconvert applies by default (--timeout 60), in seconds.
DEFAULT_TIMEOUT = _jwfilter.DEFAULT_TIMEOUT

#: The memory a worker may allocate by default, in bytes (jwconvert's --max-memory 4GiB).
DEFAULT_MAX_MEMORY = _jwfilter.DEFAULT_MAX_MEMORY

#: The events one paragraph may produce by default in events().
DEFAULT_MAX_PENDING = 1 << 22

#: The strftime format a date field shows its date in by default (jwconvert's --date-format).
DEFAULT_DATE_FORMAT = _jwfilter.DEFAULT_DATE_FORMAT


def identify(source: Source, *, name: Optional[str] = None) -> Identification:
    """Tell whether `source` is a JustWrite or Q&A Write document, and its layout version.

    Returns the fields of ``jwconvert --identify --json``, plus ``document``:
    ``{"path", "status", "format", "layoutVersion", "error", "document"}``, and where they apply
    ``mimeType`` ("application/x-justwrite; version=3"), ``looksLike`` (the format a file that is
    not a document recognisably is: "ole2", "zip", "pdf", "rtf", "elf", "pe") and ``pathBytes``
    (a name that is not UTF-8, in hex). ``status`` is "ok",
    "not-this-format" or "damaged"; ``layoutVersion`` (0 to 8) is None when the file has no
    byte 8 or is not a document. Only a file that cannot be read raises (IoError).
    `name` names bytes in the messages (default "<bytes>").
    """
    source, name = _source(source, name)
    try:
        record = _jwfilter.identify(source, name)
    except _jwfilter.HostError as e:
        raise from_host(e, name) from None
    # In the order the docstring gives, which callers printing the dict have always seen.
    ordered = {key: record[key] for key in ("path", "status", "format", "layoutVersion", "error")}
    # The keys jwconvert adds only when they apply: a document's media type, the format a file
    # that is not one looks like, the bytes of a name that is not UTF-8.
    ordered.update({key: record[key] for key in ("mimeType", "looksLike", "pathBytes")
                    if key in record})
    ordered["document"] = ordered["status"] == "ok"
    return Identification(ordered)


def info(source: Source, codepage: str = "437", *, name: Optional[str] = None,
         max_output: Optional[int] = DEFAULT_MAX_OUTPUT) -> dict:
    """What a document says about itself; the record of ``jwconvert --info --json``.

    ``{"path", "status", "error", "layoutVersion", "pageWidth", "leftMargin", "rightMargin",
    "defaultTabInterval", "fonts", "modified", "characters", "paragraphs", "pageBreaks",
    "trailingTextBytes", "warnings"}``: lengths in twips as the document stores them, font names
    decoded in `codepage`, when the file was last written ("1993-05-04T10:30:00Z", UTC; None for
    bytes and file objects, which come from no file) and the counts of a text conversion whose
    output is dropped (`max_output` bounds it as in convert()).
    Raises Error for a file that is not a readable document, as convert() does.
    """
    source, name = _source(source, name)
    codepage = _choice(codepage, "codepage")
    try:
        return _jwfilter.info(source, codepage, name, _limit(max_output, "max_output"))
    except _jwfilter.HostError as e:
        raise from_host(e, name) from None


def convert(source: Source, to: str = "text", codepage: str = "437", *,
            name: Optional[str] = None,
            fields: str = "file",
            date_format: str = DEFAULT_DATE_FORMAT,
            paper: str = "letter",
            width: Optional[int] = None,
            layout: bool = False,
            fonts: str = "modern",
            compression: str = "fast",
            max_output: Optional[int] = DEFAULT_MAX_OUTPUT,
            timeout: Optional[float] = DEFAULT_TIMEOUT,
            isolate: bool = True,
            salvage: bool = False,
            max_memory: Optional[int] = DEFAULT_MAX_MEMORY) -> Union[str, bytes]:
    """Convert a document; the same output as jwconvert with the same options:
    ``jwconvert -t TO --codepage CODEPAGE --fields FIELDS --date-format DATE_FORMAT --paper PAPER
    --fonts FONTS --compression COMPRESSION [--width WIDTH] [--layout] [--salvage]``.

    `to` is an output format (see format_names(); aliases such as "md" and "txt" are accepted),
    `codepage` the code page of the document's text (see codepage_names(): "437", "850",
    "852", "1250", "iso-8859-2", ...; aliases such as "cp852" and "latin2" are accepted).
    `fields` is how date and page-number fields are written: "file" (a date field shows the date
    a path's file was last written, in local time, in the strftime `date_format`; bytes and file
    objects have no date and show ``[date]``), "live" (fields the reading program fills in) or
    "text" (the placeholders ``[date]`` and ``[page]``). `paper` ("letter" or "a4") gives DOCX,
    ODT, RTF and HTML the page height the documents do not store. `width` wraps text at that
    many columns, and `layout` lays text out on a character grid; both need ``to="text"``.
    `fonts` is how RTF, DOCX and ODT name the fonts: "modern" (a modern face of each font's
    class where systems of today lack the document's, whose name the file keeps beside it) or
    "stored" (the document's names); `compression` is "fast" or "small" for DOCX and ODT.
    Text formats come back as str, decoded from UTF-8 with "surrogateescape", so
    ``result.encode("utf-8", "surrogateescape")`` gives jwconvert's bytes exactly; other formats
    come back as bytes. `max_output` bounds the output in bytes (None or 0: no limit) and raises
    LimitExceeded past it; so does `timeout`, in seconds (None or 0: no limit), and
    `max_memory`, the bytes the worker may allocate (default 4 GiB; None or 0: no limit). A
    document that crashes the reader raises DamagedDocument. `isolate=False` converts in this process, with no
    time limit and nothing to stop the reading between paragraphs: for trusted input only.
    `name` names bytes in messages and gives the HTML title; the outputs' metadata carry a
    path's file date.
    An option jwconvert would refuse raises ArgumentError (a ValueError and a TypeError) naming
    the argument and what it takes; the document raises Error. What a conversion warns of (a long
    run of zero bytes, where text may be missing; a page geometry replaced by the paper's) is
    issued as a DocumentWarning through the warnings module. The message of a damaged document
    read without `salvage` says that salvage=True recovers what the file still holds.

    A damaged document is never returned as converted. When its reading ends early, the
    DamagedDocument raised carries what was read: ``e.status`` is "partial" and ``e.output`` the
    output. With `salvage` (jwconvert's --salvage) the text its surviving blocks hold is
    recovered instead, and ``e.status`` is "salvaged"; ``e.message`` says what was recovered.
    """
    source, name = _source(source, name)
    canonical, options = _convert_options(to, codepage, fields, date_format, paper, fonts,
                                          compression, width, layout)
    isolate, salvage = _flag(isolate, "isolate"), _flag(salvage, "salvage")
    max_output, max_memory = _limit(max_output, "max_output"), _limit(max_memory, "max_memory")
    seconds = _seconds(timeout)
    try:
        output, _layout, _characters, _paragraphs, damage, warned = _jwfilter.convert(
            source, canonical, options["codepage"], name, max_output, seconds, isolate, salvage,
            options["fields"], options["date_format"], options["paper"], options["width"],
            options["layout"], max_memory, options["fonts"], options["compression"])
    except _jwfilter.HostError as e:
        raise from_host(e, name) from None
    for message in warned:
        warnings.warn(DocumentWarning(message), stacklevel=2)
    if canonical in TEXT_FORMATS:
        output = output.decode("utf-8", "surrogateescape")
    if damage is not None:
        status, message, path = damage
        raise DamagedDocument(message, path, status=status, output=output)
    return output


def _convert_options(to: Any, codepage: Any, fields: Any, date_format: Any, paper: Any,
                     fonts: Any, compression: Any, width: Any,
                     layout: Any) -> Tuple[str, dict]:
    """convert()'s options checked as jwconvert checks its command line: the canonical format,
    and the rest as the extension takes them. Raises ArgumentError with jwconvert's reason."""
    values = {"to": to, "codepage": codepage, "fields": fields, "date_format": date_format,
              "paper": paper, "fonts": fonts, "compression": compression}
    for what, value in values.items():
        if what == "date_format" and not isinstance(value, str):
            raise ArgumentError(f"date_format: a strftime format, not {type(value).__name__}")
        _choice(value, what)
    if width is None:
        columns = 0
    elif isinstance(width, bool) or not isinstance(width, int):
        raise ArgumentError(f"width: {_jwfilter.WIDTH_MEANING} or None, not "
                            f"{type(width).__name__}")
    elif not 1 <= width <= _jwfilter.MAX_WIDTH:
        raise ArgumentError(f"width: '{width}' is not {_jwfilter.WIDTH_MEANING}")
    else:
        columns = width
    layout = _flag(layout, "layout")
    canonical = _jwfilter.format_name(to)
    misplaced = _jwfilter.misplaced_text_option(canonical, columns, layout)
    if misplaced:
        raise ArgumentError(f"{misplaced} needs to=\"text\", not {canonical}")
    values.update(width=columns, layout=layout)
    return canonical, values


def _flag(value: Any, what: str) -> bool:
    if not isinstance(value, bool):
        raise ArgumentError(f"{what}: True or False, not {type(value).__name__}")
    return value


def events(source: Source, *, name: Optional[str] = None,
           max_pending: Optional[int] = DEFAULT_MAX_PENDING,
           timeout: Optional[float] = DEFAULT_TIMEOUT,
           isolate: bool = True,
           salvage: bool = False,
           max_memory: Optional[int] = DEFAULT_MAX_MEMORY) -> Iterator[Event]:
    """Iterate over a document's decoded events (see jwfilter._events for their order).

    The document is read one paragraph at a time as the iterator advances, so memory follows the
    longest paragraph, not the document; `max_pending` bounds the events of one paragraph
    (default DEFAULT_MAX_PENDING, which 0 also means; None: no bound but `max_memory`) and raises
    LimitExceeded past it. The file is opened here, so a missing file raises at once; a damaged
    document raises once the events before the damage were yielded. `timeout` bounds the time
    the reading takes, not counting the time between two steps (None or 0: no limit), and
    `max_memory` the bytes the worker may allocate (default 4 GiB; None or 0: no limit); both
    raise LimitExceeded. `isolate=False` reads in this process: unbounded, for trusted input
    only.

    A reading that ends before the end of the document raises DamagedDocument with ``e.status``
    "partial" after its events. With `salvage` (jwconvert's --salvage) the text after the damage,
    or the whole text of a document that cannot be opened, is recovered from the blocks that
    survive and yielded as plain paragraphs after the events read before the damage, which keep
    their formatting; then DamagedDocument is raised with ``e.status`` "salvaged", and
    ``e.message`` says what was recovered. The salvaged text comes as one step, bounded by
    `max_pending`.
    """
    source, name = _source(source, name)
    pending, seconds = _pending(max_pending), _seconds(timeout)
    isolate, salvage = _flag(isolate, "isolate"), _flag(salvage, "salvage")
    max_memory = _limit(max_memory, "max_memory")
    try:
        reader = _jwfilter._EventReader(source, name, pending, seconds, isolate, salvage,
                                        max_memory)
    except _jwfilter.HostError as e:
        raise from_host(e, name) from None
    return _iterate(reader, name)


def _pending(max_pending: Optional[int]) -> int:
    """The events bound as the extension takes it (0: none). No bound would let one paragraph
    take all the memory the worker may have, so 0 means the default; None asks for no bound."""
    if max_pending is None:
        return 0
    count = _count(max_pending, "max_pending", "events",
                   f"0: the default, {DEFAULT_MAX_PENDING}; None: no limit")
    return count if count != 0 else DEFAULT_MAX_PENDING


def _seconds(timeout: Optional[float]) -> float:
    """A time limit as the extension takes it: 0 for none."""
    if timeout is None:
        return 0.0
    meaning = f"a number of seconds from 0 (no limit) to {_jwfilter.MAX_TIMEOUT:g}"
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise ArgumentError(f"timeout: {meaning} or None, not {type(timeout).__name__}")
    # NaN fails both comparisons, so it is refused too. An int is compared as it is: one too large
    # for a float is out of range, not an OverflowError.
    if not 0 <= timeout <= _jwfilter.MAX_TIMEOUT:
        raise ArgumentError(f"timeout: {timeout!r} is not {meaning}")
    return float(timeout)


def _iterate(reader, name: Optional[str]) -> Iterator[Event]:
    while True:
        try:
            batch = reader.next_batch()
        except _jwfilter.HostError as e:
            raise from_host(e, name) from None
        if batch is None:
            for message in reader.warnings():
                warnings.warn(DocumentWarning(message), stacklevel=2)
            return
        yield from batch


def format_names() -> list:
    """The output formats, by their canonical names."""
    return _jwfilter.format_names()


def formats() -> list:
    """Each output format as a dict: name, aliases, extension, mime_type, binary."""
    return _jwfilter.formats()


def codepage_names() -> list:
    """The code pages the documents' text can be read in, by their canonical names."""
    return _jwfilter.codepage_names()


def codepages() -> list:
    """Each code page as a dict: name, aliases, number (as DOS and Windows number it; 28590 + n
    for ISO 8859-n), windows_page (the Windows code page of the same languages, which an RTF of
    the document declares), description."""
    return _jwfilter.codepages()


def to_unicode(byte: int, codepage: str = "437") -> str:
    """The character a byte of the document's code page stands for (U+FFFD when undefined).
    Raises IoError for a code page this system's iconv cannot read."""
    if isinstance(byte, bool) or not hasattr(type(byte), "__index__"):
        raise ArgumentError(f"byte: a whole number from 0 to 255, not {type(byte).__name__}")
    if not 0 <= operator.index(byte) <= 255:
        raise ArgumentError(f"byte: {operator.index(byte)} is not a whole number from 0 to 255")
    codepage = _choice(codepage, "codepage")
    try:
        return _jwfilter.to_unicode(operator.index(byte), codepage)
    except _jwfilter.HostError as e:
        raise from_host(e) from None


def extension_for(to: str) -> str:
    """The extension jwconvert gives a converted file of format `to` in a mirrored tree."""
    canonical = _jwfilter.format_name(_choice(to, "to"))
    return next(f["extension"] for f in _jwfilter.formats() if f["name"] == canonical)


def filter_path() -> str:
    """Load the filter library if it is not loaded yet; the path it was loaded from."""
    try:
        return _jwfilter.filter_path()
    except _jwfilter.HostError as e:
        raise from_host(e) from None
