#!/usr/bin/env python3
"""Screenshots of the page with documents converted, in headless Chromium: the README's picture
(docs/web-page.png) and a look at the page at 200% zoom.

    python3 tests/web/screenshot.py OUT.png FILE... [--width 1000] [--height 1300] [--zoom 1]
        [--open]   (every collapsed section open: the settings, the developers' downloads)
"""
import argparse
import functools
import http.server
import os
import sys
import tempfile
import threading
import base64

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_page_test import DevTools, Page, QuietHandler  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--site", default=os.path.join(os.path.dirname(__file__),
                                                       "../../build/web/site"))
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--width", type=int, default=1000)
    parser.add_argument("--height", type=int, default=1300)
    parser.add_argument("--zoom", type=float, default=1)
    parser.add_argument("--open", action="store_true")
    args = parser.parse_args()
    handler = functools.partial(QuietHandler, directory=os.path.abspath(args.site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with tempfile.TemporaryDirectory() as work:
        devtools = DevTools(args.chromium, os.path.join(work, "profile"))
        try:
            page = Page(devtools, f"http://127.0.0.1:{server.server_address[1]}/", work)
            # A zoom of 2 is a window half as wide in CSS pixels, drawn twice as large.
            devtools.send("Emulation.setDeviceMetricsOverride", page.session,
                          width=int(args.width / args.zoom), height=int(args.height / args.zoom),
                          deviceScaleFactor=args.zoom, mobile=False)
            page.pick([os.path.abspath(f) for f in args.files])
            page.wait_for("document.getElementById('progress').dataset.done === 'true'", 60)
            if args.open:
                page.evaluate("document.querySelectorAll('details').forEach(d => d.open = true)")
            page.evaluate("new Promise(r => setTimeout(r, 300))")
            shot = devtools.send("Page.captureScreenshot", page.session, format="png")
            with open(args.output, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
        finally:
            devtools.close()
            server.shutdown()


if __name__ == "__main__":
    main()
