"""The browser page's throughput for bench/run.py: a document converted to text in headless
Chromium, timed by the page's worker around the module's conversion (as jwconvert's report times
its own), and the whole of it from picking the file to the page showing every format."""
import functools
import http.server
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from web_page_test import DevTools, Page, QuietHandler  # noqa: E402


def convert_in_page(site, document, chromium="chromium"):
    """(seconds the module took for text, seconds from pick to done) for `document`."""
    handler = functools.partial(QuietHandler, directory=os.path.abspath(site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with tempfile.TemporaryDirectory() as work:
        devtools = DevTools(chromium, os.path.join(work, "profile"))
        try:
            address = f"http://127.0.0.1:{server.server_address[1]}/?timeout=0&max-output=0"
            page = Page(devtools, address, work)
            start = time.perf_counter()
            page.pick([os.path.abspath(document)])
            page.wait_for("document.getElementById('progress').dataset.done === 'true'", 600)
            whole = time.perf_counter() - start
            text_ms = page.evaluate("Number(document.querySelector("
                                    "'button[data-format=\"text\"]').dataset.milliseconds)")
            return text_ms / 1000, whole
        finally:
            devtools.close()
            server.shutdown()
