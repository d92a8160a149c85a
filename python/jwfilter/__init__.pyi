import os
from typing import FrozenSet, Iterator, List, Optional, Union

from ._errors import DamagedDocument as DamagedDocument, Error as Error, IoError as IoError
from ._errors import LimitExceeded as LimitExceeded, NotThisFormat as NotThisFormat
from ._events import (
    Alignment as Alignment, Attribute as Attribute, BeginFontTable as BeginFontTable,
    BeginTabStops as BeginTabStops, Break as Break, CharHeight as CharHeight,
    Character as Character, EndFontTable as EndFontTable, EndTabStops as EndTabStops,
    Event as Event, Font as Font, FontEntry as FontEntry, Indents as Indents,
    OtherProperty as OtherProperty, ParagraphSpacing as ParagraphSpacing,
    SectionStart as SectionStart, Special as Special, TabStop as TabStop,
)

__version__: str
Source = Union[str, os.PathLike, bytes, bytearray, memoryview]
TEXT_FORMATS: FrozenSet[str]
DEFAULT_MAX_OUTPUT: int

def identify(source: Source, *, name: Optional[str] = ...) -> dict: ...
def convert(source: Source, to: str = ..., codepage: str = ..., *, name: Optional[str] = ...,
            max_output: Optional[int] = ..., salvage: bool = ...) -> Union[str, bytes]: ...
def events(source: Source, *, name: Optional[str] = ...,
           max_pending: Optional[int] = ...) -> Iterator[Event]: ...
def format_names() -> List[str]: ...
def formats() -> List[dict]: ...
def codepage_names() -> List[str]: ...
def to_unicode(byte: int, codepage: str = ...) -> str: ...
def extension_for(to: str) -> str: ...
def filter_path() -> str: ...
