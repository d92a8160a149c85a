import os
from typing import IO, Any, Dict, FrozenSet, Iterator, List, Literal, Optional, Union, overload

from ._errors import DamagedDocument as DamagedDocument, DocumentWarning as DocumentWarning, Error as Error, IoError as IoError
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
Source = Union[str, os.PathLike, bytes, bytearray, memoryview, IO[bytes]]
_BinaryFormat = Literal["docx", "odt"]
_TextFormat = Literal["text", "txt", "markdown", "md", "html", "htm", "rtf", "trace"]
_FieldStyle = Literal["file", "live", "text"]
_Paper = Literal["letter", "a4"]
_FontNaming = Literal["modern", "stored"]
_Compression = Literal["fast", "small"]

class ArgumentError(TypeError, ValueError): ...

class Identification(Dict[str, Any]):
    @property
    def status(self) -> str: ...
    @property
    def layout_version(self) -> Optional[int]: ...
    @property
    def error(self) -> Optional[str]: ...
    @property
    def document(self) -> bool: ...
    @property
    def mime_type(self) -> Optional[str]: ...
    @property
    def looks_like(self) -> Optional[str]: ...
TEXT_FORMATS: FrozenSet[str]
DEFAULT_MAX_OUTPUT: int
DEFAULT_TIMEOUT: float
DEFAULT_MAX_MEMORY: int
DEFAULT_MAX_PENDING: int
DEFAULT_DATE_FORMAT: str

def identify(source: Source, *, name: Optional[str] = ...) -> Identification: ...
def info(source: Source, codepage: str = ..., *, name: Optional[str] = ...,
         max_output: Optional[int] = ...) -> dict: ...
@overload
def convert(source: Source, to: _BinaryFormat, codepage: str = ..., *,
            name: Optional[str] = ..., fields: _FieldStyle = ...,
            date_format: str = ..., paper: _Paper = ..., width: Optional[int] = ...,
            layout: bool = ..., fonts: _FontNaming = ...,
            compression: _Compression = ..., max_output: Optional[int] = ...,
            timeout: Optional[float] = ..., isolate: bool = ...,
            salvage: bool = ..., max_memory: Optional[int] = ...) -> bytes: ...
@overload
def convert(source: Source, to: _TextFormat = ..., codepage: str = ..., *,
            name: Optional[str] = ..., fields: _FieldStyle = ...,
            date_format: str = ..., paper: _Paper = ..., width: Optional[int] = ...,
            layout: bool = ..., fonts: _FontNaming = ...,
            compression: _Compression = ..., max_output: Optional[int] = ...,
            timeout: Optional[float] = ..., isolate: bool = ...,
            salvage: bool = ..., max_memory: Optional[int] = ...) -> str: ...
@overload
def convert(source: Source, to: str = ..., codepage: str = ..., *,
            name: Optional[str] = ..., fields: _FieldStyle = ...,
            date_format: str = ..., paper: _Paper = ..., width: Optional[int] = ...,
            layout: bool = ..., fonts: _FontNaming = ...,
            compression: _Compression = ..., max_output: Optional[int] = ...,
            timeout: Optional[float] = ..., isolate: bool = ...,
            salvage: bool = ..., max_memory: Optional[int] = ...) -> Union[str, bytes]: ...
def events(source: Source, *, name: Optional[str] = ...,
           max_pending: Optional[int] = ..., timeout: Optional[float] = ...,
           isolate: bool = ..., salvage: bool = ...,
           max_memory: Optional[int] = ...) -> Iterator[Event]: ...
def format_names() -> List[str]: ...
def formats() -> List[dict]: ...
def codepage_names() -> List[str]: ...
def codepages() -> List[dict]: ...
def to_unicode(byte: int, codepage: str = ...) -> str: ...
def extension_for(to: str) -> str: ...
def filter_path() -> str: ...
