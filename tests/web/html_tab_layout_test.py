#!/usr/bin/env python3
"""Tab-aligned columns in jwconvert's HTML, as headless Chromium lays them out: in the samples'
tab-aligned rows each segment's text starts (left stop), ends (right stop) or has its decimal
point (decimal stop) at its own column's stop, within a pixel, and no segment runs into the next.

    html_tab_layout_test.py --jwconvert PATH --samples DIR [--chromium chromium] [--shots DIR]

Exits 77 (skipped) when Chromium is missing. With --shots, writes a screenshot of each page.
"""
import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_page_test import DevTools  # noqa: E402

SKIPPED = 77
PX_PER_TWIP = 96 / 1440

# For each sample, by the number of tab segments a row has: how many rows have that many, and
# the stop (type, twips from the left margin) each of their segments is at, in order. The
# letter's address, date and signature lines are indented with one tab to 3.5 in; its price
# table is indented 0.5 in, which its first stop clears.
TABLES = {
    "letter": {1: (7, [("left", 5040)]), 2: (4, [("left", 4320), ("right", 7200)])},
    "price-list": {2: (4, [("right", 5040), ("decimal", 7200)])},
    "report": {2: (4, [("left", 3600), ("right", 6840)])},
}

# For every positioned segment: its row (the paragraph and line), its column, the box of its
# text (leaders left out) and the left edge of its decimal point, if it has one; all from the
# left edge of the body, which is the page's left margin.
MEASURE = r"""(() => {
  const origin = document.body.getBoundingClientRect().left;
  const out = [];
  document.querySelectorAll('p.tabbed').forEach((p, pi) => {
    const lines = new Map();
    p.querySelectorAll(':scope > span.tab').forEach(anchor => {
      const walker = document.createTreeWalker(anchor, NodeFilter.SHOW_TEXT);
      let left = Infinity, right = -Infinity, top = null, dot = null;
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.parentElement.closest('.leader')) continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        const r = range.getBoundingClientRect();
        if (r.width === 0) continue;
        left = Math.min(left, r.left); right = Math.max(right, r.right);
        if (top === null) top = Math.round(r.top);
        const at = n.data.indexOf('.');
        if (dot === null && at >= 0) {
          range.setStart(n, at); range.setEnd(n, at + 1);
          dot = range.getBoundingClientRect().left - origin;
        }
      }
      if (top === null) return;
      const column = (lines.get(top) || 0) + 1;
      lines.set(top, column);
      out.push({row: pi + ':' + top, column, left: left - origin, right: right - origin, dot});
    });
  });
  return out;
})()"""


def wait_loaded(devtools, session):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        state = devtools.send("Runtime.evaluate", session, expression="document.readyState",
                              returnByValue=True)["result"].get("value")
        if state == "complete":
            return
        time.sleep(0.05)
    raise AssertionError("the page did not load")


def edge(segment, kind):
    if kind == "left":
        return segment["left"]
    if kind == "decimal" and segment["dot"] is not None:
        return segment["dot"]
    return segment["right"]


def check(name, segments, table):
    failures = []
    by_row = {}
    for s in segments:
        by_row.setdefault(s["row"], []).append(s)
    for count, (expected, _) in table.items():
        rows = sum(1 for r in by_row.values() if len(r) == count)
        if rows != expected:
            failures.append(f"{name}: {rows} rows of {count} tab segments, expected {expected}")
    for row, row_segments in by_row.items():
        if len(row_segments) not in table:
            failures.append(f"{name}: row {row} has {len(row_segments)} tab segments")
            continue
        for s, (kind, twips) in zip(row_segments, table[len(row_segments)][1]):
            if abs(edge(s, kind) - twips * PX_PER_TWIP) > 1:
                failures.append(f"{name}: row {row} column {s['column']} ({s['left']:.2f} to "
                                f"{s['right']:.2f} px) is not at its {kind} stop at {twips}")
        for before, after in zip(row_segments, row_segments[1:]):
            if after["left"] < before["right"] - 0.5:
                failures.append(f"{name}: row {row} columns {before['column']} and "
                                f"{after['column']} overlap")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jwconvert", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--shots")
    args = parser.parse_args()
    chromium = shutil.which(args.chromium)
    if not chromium:
        print("chromium is not installed")
        return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as work:
        devtools = DevTools(chromium, os.path.join(work, "profile"))
        try:
            for name, table in TABLES.items():
                html = os.path.join(work, name + ".html")
                subprocess.run([args.jwconvert, "-q", "-t", "html", "-o", html,
                                os.path.join(args.samples, name + ".jw")], check=True)
                target = devtools.send("Target.createTarget", url="about:blank")["targetId"]
                session = devtools.send("Target.attachToTarget", targetId=target,
                                        flatten=True)["sessionId"]
                devtools.send("Emulation.setDeviceMetricsOverride", session, width=900,
                              height=700, deviceScaleFactor=1, mobile=False)
                devtools.send("Page.navigate", session, url="file://" + html)
                wait_loaded(devtools, session)
                segments = devtools.send("Runtime.evaluate", session, expression=MEASURE,
                                         returnByValue=True)["result"]["value"]
                failures += check(name, segments, table)
                if args.shots:
                    shot = devtools.send("Page.captureScreenshot", session, format="png")
                    with open(os.path.join(args.shots, name + ".png"), "wb") as f:
                        f.write(base64.b64decode(shot["data"]))
                devtools.send("Target.closeTarget", targetId=target)
        finally:
            devtools.close()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
