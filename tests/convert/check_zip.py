"""Reads the zip archive named by its argument with Python's zipfile, a reader that is not the writer,
and prints one line per entry: name, method (stored/deflated), size, offset of its local header,
and a line `zip64-end` when the archive ends with ZIP64 records. Every entry is read whole, so a
wrong CRC or a damaged stream fails it (exit 1, the reason on standard error).
"""
import io
import sys
import zipfile

with open(sys.argv[1], "rb") as f:
    data = f.read()
try:
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        for info in archive.infolist():
            with archive.open(info) as entry:
                if len(entry.read()) != info.file_size:
                    raise zipfile.BadZipFile(f"{info.filename}: wrong size")
            method = "stored" if info.compress_type == zipfile.ZIP_STORED else "deflated"
            print(info.filename, method, info.file_size, info.header_offset)
except (zipfile.BadZipFile, zipfile.LargeZipFile) as e:
    print(e, file=sys.stderr)
    sys.exit(1)
end = data.rfind(b"PK\x05\x06")
if end >= 20 and data[end - 20:end - 16] == b"PK\x06\x07":
    print("zip64-end")
