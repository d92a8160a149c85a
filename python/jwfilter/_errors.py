"""The exceptions of jwfilter: one class per failure category of the host, all under Error.

The messages are jwconvert's: they start with the document's path (or the name given for bytes).
"""

from __future__ import annotations

import errno as _errno
from typing import Dict, Optional, Type


class Error(Exception):
    """A document could not be identified or converted.

    Attributes: ``message`` (what jwconvert would print), ``category`` (the status word of the
    jwconvert report: "not-this-format", "damaged", "limit-exceeded" or "io-error") and ``path``
    (the file's path, or None).
    """

    category = "io-error"

    def __init__(self, message: str, path: Optional[str] = None) -> None:
        super().__init__(message)
        self.message = message
        self.path = path

    def __str__(self) -> str:
        return self.message

    def __reduce__(self):
        return (_rebuild, (self.category, self.message, getattr(self, "errno", None), self.path))


class NotThisFormat(Error):
    """The file is readable but is not a JustWrite or Q&A Write document."""

    category = "not-this-format"


class DamagedDocument(Error):
    """A document of this kind whose structure cannot be read.

    When part of it could still be converted, ``status`` is "partial" (the reading ended early)
    or "salvaged" (``salvage=True`` recovered the text its surviving blocks hold) and, from
    convert(), ``output`` holds that conversion (events() has yielded its events before raising,
    so ``output`` is None there); otherwise ``status`` is "damaged" and ``output`` None.
    """

    category = "damaged"

    def __init__(self, message: str, path: Optional[str] = None, *, status: str = "damaged",
                 output=None) -> None:
        super().__init__(message, path)
        self.status = status
        self.output = output


class DocumentWarning(UserWarning):
    """What a conversion that succeeded warns of, as jwconvert prints it: a long run of zero bytes
    where text may be missing, a page geometry replaced. The message names the document."""


class LimitExceeded(Error):
    """The conversion was stopped by an output or memory limit."""

    category = "limit-exceeded"


class IoError(Error, OSError):
    """A file or the filter library could not be opened, read or written.

    It is an OSError too. When the system gave a reason, ``errno`` holds it and the exception is
    also the matching OSError subclass (FileNotFoundError, PermissionError, IsADirectoryError...),
    so ``except FileNotFoundError`` works as with open().
    """

    category = "io-error"

    def __init__(self, message: str, path: Optional[str] = None, err: Optional[int] = None) -> None:
        if err is None:
            OSError.__init__(self, message)
        else:
            OSError.__init__(self, err, message)
        self.message = message
        self.path = path
        self.filename = path

    def __str__(self) -> str:
        return self.message


_BY_CATEGORY: Dict[str, Type[Error]] = {
    cls.category: cls for cls in (NotThisFormat, DamagedDocument, LimitExceeded, IoError)
}
_IO_BY_ERRNO: Dict[type, Type[IoError]] = {}


def _io_class(err: Optional[int]) -> Type[IoError]:
    """IoError, combined with the OSError subclass Python picks for `err`."""
    if err is None:
        return IoError
    builtin = type(OSError(err, _errno.errorcode.get(err, "")))
    if builtin is OSError:
        return IoError
    cls = _IO_BY_ERRNO.get(builtin)
    if cls is None:
        cls = type(builtin.__name__, (IoError, builtin), {"__doc__": IoError.__doc__})
        cls.__module__ = __name__
        cls.__qualname__ = f"IoError.{builtin.__name__}"
        _IO_BY_ERRNO[builtin] = cls
    return cls


def _rebuild(category: str, message: str, err: Optional[int], path: Optional[str]) -> Error:
    if category == "io-error":
        return _io_class(err)(message, path, err)
    return _BY_CATEGORY.get(category, DamagedDocument)(message, path)


def from_host(error: BaseException, name: Optional[str] = None) -> Error:
    """The jwfilter exception for the extension's HostError(category, message, errno, path,
    status): status is "partial" or "salvaged" for a damaged document whose events were still
    delivered (events()), else None. Bytes have no path: there the exception's path is the
    `name` they were given under."""
    category, message, err, path, status = error.args
    if path is None:
        path = name
    rebuilt = _rebuild(category, message, err, path)
    if status is not None and isinstance(rebuilt, DamagedDocument):
        rebuilt.status = status
    return rebuilt
