"""The events jwfilter.events() yields: one named tuple per output call of the filter.

Order for a document: SectionStart; the font table (BeginFontTable, FontEntry..., EndFontTable)
when the document has one; then for every portion the character formatting in force (CharHeight,
Font, Attribute...), for every paragraph its format (Indents, Alignment, ParagraphSpacing,
BeginTabStops, TabStop..., EndTabStops), the content (Character, Special, Attribute, Font,
CharHeight) and Break("paragraph"); Break("end_of_document") last.

Units: indents, spacing and tab positions in twips (1/1440 inch); heights in half-points.
Characters are bytes of the document's code page (see jwfilter.to_unicode). A code the host does
not know is passed on as its number instead of a name.
"""

from __future__ import annotations

from typing import NamedTuple, Union


class SectionStart(NamedTuple):
    """The start of the document's one section, with the filter's three section values."""

    a: int
    b: int
    c: int


class BeginFontTable(NamedTuple):
    """The font table follows."""


class FontEntry(NamedTuple):
    """One font of the table: Font(number) refers to it."""

    number: int
    family: int  #: 0x1000 | the document's font code byte
    name: bytes  #: bytes of the document's code page


class EndFontTable(NamedTuple):
    """The font table is complete."""


class CharHeight(NamedTuple):
    """The character height from here on."""

    half_points: int


class Font(NamedTuple):
    """The font from here on, by its number in the font table."""

    number: int


class Attribute(NamedTuple):
    """A character attribute switched on or off."""

    #: "bold", "italic", "underline", "subscript", "superscript" or "strikethrough"
    name: Union[str, int]
    on: bool


class Indents(NamedTuple):
    """The paragraph's indents, in twips."""

    left: int
    right: int
    first_line: int


class Alignment(NamedTuple):
    """The paragraph's alignment: "left", "right", "centre" or "justified"."""

    name: Union[str, int]


class ParagraphSpacing(NamedTuple):
    """The paragraph's spacing, in twips; `leading` is the filter's leading code."""

    leading: int
    line_height: int
    before: int
    after: int


class BeginTabStops(NamedTuple):
    """The paragraph's tab stops follow."""


class TabStop(NamedTuple):
    """One tab stop of the paragraph."""

    type: Union[str, int]  #: "left", "right", "centre" or "decimal"
    align_char: int  #: for decimal stops
    leader: int  #: 0 none, ord(".") or ord("_")
    position: int  #: twips


class EndTabStops(NamedTuple):
    """The paragraph's tab stops are complete."""


class Character(NamedTuple):
    """One character of text, as a byte of the document's code page."""

    byte: int


class Special(NamedTuple):
    """A special character: "tab", "page_break", "line_break", "non_breaking_space",
    "optional_hyphen", "non_breaking_hyphen", "date_field" or "page_number_field"."""

    name: Union[str, int]


class Break(NamedTuple):
    """The end of a paragraph ("paragraph") or of the document ("end_of_document")."""

    kind: Union[str, int]


class OtherProperty(NamedTuple):
    """A property the host does not decode, passed on unchanged."""

    selector: int
    v1: int
    v2: int
    v3: int


Event = Union[
    SectionStart, BeginFontTable, FontEntry, EndFontTable, CharHeight, Font, Attribute,
    Indents, Alignment, ParagraphSpacing, BeginTabStops, TabStop, EndTabStops, Character,
    Special, Break, OtherProperty,
]

# In the order of the extension's event kinds; the extension builds its tuples from these.
EVENT_TYPES = (
    SectionStart, BeginFontTable, FontEntry, EndFontTable, CharHeight, Font, Attribute,
    Indents, Alignment, ParagraphSpacing, BeginTabStops, TabStop, EndTabStops, Character,
    Special, Break, OtherProperty,
)
