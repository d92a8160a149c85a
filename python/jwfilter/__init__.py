"""Read JustWrite 1.0/2.0 and Q&A Write 3.0 documents.

    import jwfilter
    jwfilter.identify("letter.jw")            # {"status": "ok", "layoutVersion": 3, ...}
    html = jwfilter.convert("letter.jw", to="html")
    for event in jwfilter.events("letter.jw"):
        ...

A document is given as a path (str or os.PathLike) or as its bytes (bytes, bytearray,
memoryview). The filter runs with the interpreter lock released, so threads convert documents in
parallel. Failures raise jwfilter.Error: NotThisFormat, DamagedDocument, LimitExceeded, or IoError
(also an OSError, e.g. FileNotFoundError, with ``errno``), with jwconvert's messages.

The filter library is libjwfilter.so next to this package's extension module, or the one
$JWFILTER_LIBRARY names.
"""

from __future__ import annotations

import os
from typing import Iterator, Optional, Union

from . import _jwfilter
from ._errors import DamagedDocument, Error, IoError, LimitExceeded, NotThisFormat, from_host
from ._events import (
    Alignment, Attribute, BeginFontTable, BeginTabStops, Break, CharHeight, Character,
    EndFontTable, EndTabStops, Event, Font, FontEntry, Indents, OtherProperty, ParagraphSpacing,
    SectionStart, Special, TabStop,
)

__version__ = "0.1.0"

__all__ = [
    "identify", "convert", "events", "format_names", "formats", "codepage_names", "to_unicode",
    "filter_path", "extension_for", "TEXT_FORMATS",
    "Error", "NotThisFormat", "DamagedDocument", "LimitExceeded", "IoError",
    "Event", "SectionStart", "BeginFontTable", "FontEntry", "EndFontTable", "CharHeight", "Font",
    "Attribute", "Indents", "Alignment", "ParagraphSpacing", "BeginTabStops", "TabStop",
    "EndTabStops", "Character", "Special", "Break", "OtherProperty",
]

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]

#: Formats whose output is text (UTF-8, or ASCII for RTF): convert() returns them as str. The
#: output of any other format is returned as bytes.
TEXT_FORMATS = frozenset(f["name"] for f in _jwfilter.formats() if not f["binary"])

#: The output limit jwconvert applies by default (--max-output 1GiB).
DEFAULT_MAX_OUTPUT = _jwfilter.DEFAULT_MAX_OUTPUT


def identify(source: Source, *, name: Optional[str] = None) -> dict:
    """Tell whether `source` is a JustWrite or Q&A Write document, and its layout version.

    Returns the fields of ``jwconvert --identify --json``, plus ``document``:
    ``{"path", "status", "format", "layoutVersion", "error", "document"}``. ``status`` is "ok",
    "not-this-format" or "damaged"; ``layoutVersion`` (0 to 8) is None when the file has no
    byte 8 or is not a document. Only a file that cannot be read raises (IoError).
    `name` names bytes in the messages (default "<bytes>").
    """
    try:
        record = _jwfilter.identify(source, name)
    except _jwfilter.HostError as e:
        raise from_host(e) from None
    # In the order the docstring gives, which callers printing the dict have always seen.
    ordered = {key: record[key] for key in ("path", "status", "format", "layoutVersion", "error")}
    ordered["document"] = ordered["status"] == "ok"
    return ordered


def convert(source: Source, to: str = "text", codepage: str = "437", *,
            name: Optional[str] = None,
            max_output: Optional[int] = DEFAULT_MAX_OUTPUT,
            salvage: bool = False) -> Union[str, bytes]:
    """Convert a document; the same output as ``jwconvert -t TO --codepage CODEPAGE``.

    `to` is an output format (see format_names(); aliases such as "md" and "txt" are accepted),
    `codepage` the code page of the document's text ("437", "850", "1252", "latin1").
    Text formats come back as str, decoded from UTF-8 with "surrogateescape", so
    ``result.encode("utf-8", "surrogateescape")`` gives jwconvert's bytes exactly; other formats
    come back as bytes. `max_output` bounds the output in bytes (None or 0: no limit) and raises
    LimitExceeded past it. `name` names bytes in messages and gives the HTML title.
    Raises ValueError for an unknown format or code page, and Error for the document.

    A damaged document is never returned as converted. When its reading ends early, the
    DamagedDocument raised carries what was read: ``e.status`` is "partial" and ``e.output`` the
    output. With `salvage` (jwconvert's --salvage) the text its surviving blocks hold is
    recovered instead, and ``e.status`` is "salvaged"; ``e.message`` says what was recovered.
    """
    canonical = _jwfilter.format_name(to)
    try:
        output, _layout, _characters, _paragraphs, damage = _jwfilter.convert(
            source, canonical, codepage, name, max_output or 0, salvage)
    except _jwfilter.HostError as e:
        raise from_host(e) from None
    if canonical in TEXT_FORMATS:
        output = output.decode("utf-8", "surrogateescape")
    if damage is not None:
        status, message, path = damage
        raise DamagedDocument(message, path, status=status, output=output)
    return output


def events(source: Source, *, name: Optional[str] = None,
           max_pending: Optional[int] = 1 << 22) -> Iterator[Event]:
    """Iterate over a document's decoded events (see jwfilter._events for their order).

    The document is read one paragraph at a time as the iterator advances, so memory follows the
    longest paragraph, not the document; `max_pending` bounds the events of one paragraph (None
    or 0: no limit) and raises LimitExceeded past it. The file is opened here, so a missing file
    raises at once; a damaged document raises once the events before the damage were yielded.
    """
    try:
        reader = _jwfilter._EventReader(source, name, max_pending or 0)
    except _jwfilter.HostError as e:
        raise from_host(e) from None
    return _iterate(reader)


def _iterate(reader) -> Iterator[Event]:
    while True:
        try:
            batch = reader.next_batch()
        except _jwfilter.HostError as e:
            raise from_host(e) from None
        if batch is None:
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


def to_unicode(byte: int, codepage: str = "437") -> str:
    """The character a byte of the document's code page stands for (U+FFFD when undefined)."""
    return _jwfilter.to_unicode(byte, codepage)


def extension_for(to: str) -> str:
    """The extension jwconvert gives a converted file of format `to` in a mirrored tree."""
    canonical = _jwfilter.format_name(to)
    return next(f["extension"] for f in _jwfilter.formats() if f["name"] == canonical)


def filter_path() -> str:
    """Load the filter library if it is not loaded yet; the path it was loaded from."""
    try:
        return _jwfilter.filter_path()
    except _jwfilter.HostError as e:
        raise from_host(e) from None
