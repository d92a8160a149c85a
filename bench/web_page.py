"""The browser page's throughput for bench/run.py: a document in headless Chromium, from picking
the file to its preview shown (its HTML converted), to its DOCX saved (the DOCX button pressed at
once, converted in a second worker beside the preview's), and its text, timed by the page's
worker around the module's conversion as jwconvert's report times its own.

    python3 bench/web_page.py SITE DOCUMENT   prints the three figures
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from web_page_test import DevTools, Page, start_server  # noqa: E402


def convert_in_page(site, document, chromium="chromium"):
    """{'text': seconds the module took for text, 'preview': seconds from pick to the preview,
    'docx': seconds from pick to the DOCX saved, 'docx_bytes': its size} for `document`."""
    server, origin = start_server(os.path.abspath(site))
    with tempfile.TemporaryDirectory() as work:
        devtools = DevTools(chromium, os.path.join(work, "profile"))
        try:
            page = Page(devtools, f"{origin}/?timeout=0&max-output=0", work)
            start = time.perf_counter()
            page.pick([os.path.abspath(document)])
            docx = page.download(0, "docx", work, seconds=1200)
            docx_seconds = time.perf_counter() - start
            page.wait_for("document.getElementById('progress').dataset.done === 'true'", 1200)
            preview = time.perf_counter() - start
            page.download(0, "text", work, seconds=1200)
            text_ms = page.evaluate("Number(document.querySelector("
                                    "'button[data-format=\"text\"]').dataset.milliseconds)")
            state = page.rows()[0]["state"]
            if state != "converted":
                raise RuntimeError(f"{document}: the page did not convert it ({state})")
            return {"text": text_ms / 1000, "preview": preview, "docx": docx_seconds,
                    "docx_bytes": len(docx)}
        finally:
            devtools.close()
            server.shutdown()


if __name__ == "__main__":
    figures = convert_in_page(sys.argv[1], sys.argv[2])
    print(", ".join(f"{name} {value:.2f}" for name, value in figures.items()))
