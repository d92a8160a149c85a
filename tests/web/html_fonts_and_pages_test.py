#!/usr/bin/env python3
"""jwconvert's HTML in headless Chromium: each font's text is drawn in a face of the font's class
(fixed pitch, serif, sans) when the system lacks the face itself, a document without a font table
in a fixed-pitch one; a page break is a thin rule on screen, and in print it starts a new page and
shows nothing.

    html_fonts_and_pages_test.py --jwconvert PATH --jwmake PATH [--chromium chromium]
                                 [--shots DIR]

Exits 77 (skipped) when Chromium or pdfinfo is missing. With --shots, writes a screenshot of the
page and the PDF Chromium prints of it.
"""
import argparse
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from html_tab_layout_test import wait_loaded  # noqa: E402
from web_page_test import DevTools  # noqa: E402

SKIPPED = 77

# Each font's paragraph holds its name; a page break comes before the last one.
FONTS = {
    "Letter Gothic": "fixed", "Prestige Elite": "fixed", "Line Printer": "fixed",
    "Courier": "fixed", "CG Times": "serif", "Dutch": "serif", "Roman": "serif",
    "Times": "serif", "Swiss": "sans", "Helv": "sans", "Univers": "sans",
    # Nothing is known of it: a word processor's default face.
    "Quillwort": "serif",
}
MARKUP = "".join(f'.font "{name}" code={0x10 + i}\n' for i, name in enumerate(FONTS)) + \
    "".join(f"{{font {name}}}{name}\n\n" for name in FONTS) + "{page}After the break\n"
PLAIN = "No font table\n"

def face_class(family):
    if re.search("mono|courier", family, re.I):
        return "fixed"
    if re.search("sans|arial|helvetica", family, re.I):
        return "sans"
    if re.search("serif|times|roman", family, re.I):
        return "serif"
    return "unknown: " + family


def platform_fonts(devtools, session):
    """The face Chromium drew each paragraph's text in, by the paragraph's text."""
    devtools.send("DOM.enable", session)
    devtools.send("CSS.enable", session)
    root = devtools.send("DOM.getDocument", session, depth=-1)["root"]["nodeId"]
    faces = {}
    for node in devtools.send("DOM.querySelectorAll", session, nodeId=root,
                              selector="p")["nodeIds"]:
        html = devtools.send("DOM.getOuterHTML", session, nodeId=node)["outerHTML"]
        text = re.sub("<[^>]*>", "", html).strip()
        # The fonts of the paragraph's own text and of the span that holds it, if any.
        fonts = devtools.send("CSS.getPlatformFontsForNode", session, nodeId=node)["fonts"]
        for child in devtools.send("DOM.querySelectorAll", session, nodeId=node,
                                   selector="span")["nodeIds"]:
            fonts += devtools.send("CSS.getPlatformFontsForNode", session,
                                   nodeId=child)["fonts"]
        faces[text] = [f["familyName"] for f in fonts if f["glyphCount"] > 0]
    return faces


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jwconvert", required=True)
    parser.add_argument("--jwmake", required=True)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--shots")
    args = parser.parse_args()
    chromium = shutil.which(args.chromium)
    pdfinfo = shutil.which("pdfinfo")
    if not chromium or not pdfinfo:
        print("chromium or pdfinfo is not installed")
        return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as work:
        pages = {}
        for name, markup in (("faces", MARKUP), ("plain", PLAIN)):
            source = os.path.join(work, name + ".txt")
            with open(source, "w") as f:
                f.write(markup)
            subprocess.run([args.jwmake, "-o", os.path.join(work, name + ".jw"), source],
                           check=True)
            pages[name] = os.path.join(work, name + ".html")
            subprocess.run([args.jwconvert, "-q", "-t", "html", "-o", pages[name],
                            os.path.join(work, name + ".jw")], check=True)
        devtools = DevTools(chromium, os.path.join(work, "profile"))
        try:
            for name, html in pages.items():
                target = devtools.send("Target.createTarget", url="about:blank")["targetId"]
                session = devtools.send("Target.attachToTarget", targetId=target,
                                        flatten=True)["sessionId"]
                devtools.send("Emulation.setDeviceMetricsOverride", session, width=900,
                              height=700, deviceScaleFactor=1, mobile=False)
                devtools.send("Page.navigate", session, url="file://" + html)
                wait_loaded(devtools, session)
                faces = platform_fonts(devtools, session)
                expected = FONTS if name == "faces" else {"No font table": "fixed"}
                for text, cls in expected.items():
                    drawn = faces.get(text)
                    if not drawn:
                        failures.append(f"{name}: no paragraph {text!r} drawn ({faces})")
                    elif any(face_class(f) != cls for f in drawn):
                        failures.append(f"{name}: {text!r} is drawn in {drawn}, not {cls}")
                if name == "faces":
                    rule = devtools.send("Runtime.evaluate", session, returnByValue=True,
                                         expression="(() => { const hr = document.querySelector"
                                         "('hr.page-break'); return [getComputedStyle(hr)"
                                         ".borderTopWidth, hr.getBoundingClientRect().height]; })()"
                                         )["result"]["value"]
                    if rule[0] != "1px" or rule[1] <= 0:
                        failures.append(f"the page break on screen is {rule}, not a thin rule")
                    pdf = base64.b64decode(devtools.send("Page.printToPDF", session,
                                                         preferCSSPageSize=True)["data"])
                    path = os.path.join(work, "faces.pdf")
                    with open(path, "wb") as f:
                        f.write(pdf)
                    info = subprocess.run([pdfinfo, path], capture_output=True, text=True,
                                          check=True).stdout
                    count = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
                    if count != 2:
                        failures.append(f"the document with one page break prints {count} pages")
                    pdftotext = shutil.which("pdftotext")
                    second = pdftotext and subprocess.run(
                        [pdftotext, "-f", "2", "-l", "2", path, "-"], capture_output=True,
                        text=True, check=True).stdout.strip()
                    if pdftotext and second != "After the break":
                        failures.append(f"the second printed page holds {second!r}")
                    if args.shots:
                        shutil.copy(path, os.path.join(args.shots, "faces.pdf"))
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
