"""Exits 1 with the parse errors when the HTML file given is not a valid HTML5 document."""
import sys

import html5lib

with open(sys.argv[1], "rb") as f:
    data = f.read()
try:
    data.decode("utf-8")
    html5lib.HTMLParser(strict=True).parse(data, transport_encoding="utf-8")
except Exception as error:  # html5lib raises ParseError; decoding raises UnicodeDecodeError
    print(f"invalid: {error!r}")
    sys.exit(1)
