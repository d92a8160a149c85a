#!/usr/bin/env python3
"""The browser page end to end: headless Chromium, driven over the DevTools protocol, loads the
page from 127.0.0.1 and is given files through its file input, as a person picking them would.

Checks that each sample's downloaded text, HTML and RTF are byte for byte jwconvert's, and so are
a document's in each code page, which the page lists as jwconvert does, and every part of its
DOCX and ODT packages, with the page's settings as with jwconvert's options; that only the
preview's HTML is converted before a download is asked for; that the settings are kept for the
next visit; that a hostile file shows jwconvert's message and the file after it still converts;
that a damaged document's Salvage gives jwconvert --salvage's output and report; that "download
all" holds the same bytes; that a run-length bomb is stopped by the output limit and by the time
limit, the page answering all along; that after one visit the page converts with the server
gone, and is an installable app; that axe-core finds nothing wrong and every control is reached
by the keyboard; and that the page asked nothing of any other origin.

Exits 77 (skipped) when the page was not built or Chromium is missing.
"""
import argparse
import fcntl
import functools
import http.server
import io
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

SKIPPED = 77
FORMATS = ("text", "html", "rtf")
PACKAGES = ("docx", "odt")
# The page's settings (control id: value) and the jwconvert options that say the same; the text
# layout is an option of text alone.
SETTING_OPTIONS = {"code-page": "--codepage", "fields": "--fields", "paper": "--paper"}
HOSTILE = ("eleven-bytes.jw", "truncated-at-block-5.jw", "version-9.jw")
# When the files given to the page were last written, 1993-05-04 10:30:00.75 UTC: a File's
# lastModified has milliseconds, and the page's dates must be jwconvert's to the second.
WRITTEN_NS = 736511400_750_000_000


class DevTools:
    """The DevTools protocol over --remote-debugging-pipe: JSON messages, each ended by a NUL."""

    def __init__(self, chromium, profile):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # Chromium reads commands from its descriptor 3 and writes answers to its descriptor 4.
        # The child's ends are first moved above both, so that neither dup2 overwrites the other.
        high_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
        high_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
        os.close(to_browser_r)
        os.close(from_browser_w)
        to_browser_r, from_browser_w = high_r, high_w

        def descriptors():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
        self.process = subprocess.Popen(
            # Chromium's sandbox refuses to run as root, and only then is it left out.
            [chromium, "--headless=new", "--remote-debugging-pipe",
             *(["--no-sandbox"] if os.geteuid() == 0 else []), "--disable-gpu", "--no-first-run", "--no-default-browser-check",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--disable-features=MediaRouter,OptimizationHints",
             f"--user-data-dir={profile}", "about:blank"],
            preexec_fn=descriptors, pass_fds=(3, 4),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._buffer = b""
        self.events = []

    def close(self):
        try:
            self.send("Browser.close")
        except (OSError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)

    def _read_message(self, seconds=180):
        deadline = time.monotonic() + seconds
        while b"\0" not in self._buffer:
            # A browser that stops answering fails the test with a message, not a silent wait.
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._from_browser], [], [], left)[0]:
                raise RuntimeError(f"Chromium sent nothing for {seconds} s")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed its DevTools pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, session=None, **params):
        self._next_id += 1
        command = {"id": self._next_id, "method": method, "params": params}
        if session:
            command["sessionId"] = session
        os.write(self._to_browser, json.dumps(command).encode() + b"\0")
        while True:
            message = self._read_message()
            if message.get("id") == self._next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._on_event(message)

    def _on_event(self, message):
        self.events.append(message)
        # Workers are attached paused-free; their network is watched like the page's.
        if message.get("method") == "Target.attachedToTarget":
            child = message["params"]["sessionId"]
            self._pending_children.append(child)

    _pending_children = []

    def enable_children(self):
        # Not waited for: a worker busy in its module, or one ending, answers late or never, and
        # its answers come back as events.
        while self._pending_children:
            child = self._pending_children.pop()
            for method in ("Network.enable", "Runtime.runIfWaitingForDebugger"):
                self._next_id += 1
                command = {"id": self._next_id, "method": method, "params": {},
                           "sessionId": child}
                os.write(self._to_browser, json.dumps(command).encode() + b"\0")

    def pump(self, seconds):
        """Reads events for a while, so downloads and attachments are seen."""
        self.send("Browser.getVersion")
        self.enable_children()
        time.sleep(seconds)


class Page:
    def __init__(self, devtools, url, downloads):
        self.dt = devtools
        target = devtools.send("Target.createTarget", url="about:blank")["targetId"]
        self.session = devtools.send("Target.attachToTarget", targetId=target,
                                     flatten=True)["sessionId"]
        devtools.send("Network.enable", self.session)
        devtools.send("Target.setAutoAttach", self.session, autoAttach=True,
                      waitForDebuggerOnStart=False, flatten=True)
        devtools.send("Browser.setDownloadBehavior", behavior="allowAndName",
                      downloadPath=downloads, eventsEnabled=True)
        devtools.send("Page.enable", self.session)
        devtools.send("Page.navigate", self.session, url=url)
        self.wait_for("document.body && document.body.dataset.ready === 'true'", 30)

    def evaluate(self, expression):
        result = self.dt.send("Runtime.evaluate", self.session, expression=expression,
                              returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.dt.enable_children()
            if self.evaluate(expression):
                return
            time.sleep(0.1)
        raise AssertionError(f"not within {seconds} s: {expression}")

    def pick(self, paths, picker="#file-input"):
        root = self.dt.send("DOM.getDocument", self.session)["root"]["nodeId"]
        node = self.dt.send("DOM.querySelector", self.session, nodeId=root,
                            selector=picker)["nodeId"]
        self.dt.send("DOM.setFileInputFiles", self.session, nodeId=node, files=paths)

    def set_settings(self, settings):
        """Sets the settings as a person would: each control changed, and its change event."""
        for control, value in settings.items():
            prop = "checked" if isinstance(value, bool) else "value"
            self.evaluate(f"""(() => {{ const c = document.getElementById({json.dumps(control)});
                c.{prop} = {json.dumps(value)};
                c.dispatchEvent(new Event('change', {{bubbles: true}})); }})()""")

    def rows(self):
        return self.evaluate("""[...document.querySelectorAll('#results li')].map(li => ({
            name: li.querySelector('h3').textContent, state: li.dataset.state,
            status: li.querySelector('.status').textContent,
            identity: li.querySelector('.identity').textContent,
            formats: [...li.querySelectorAll('.downloads button')].map(b => b.dataset.format),
            converted: li.dataset.converted || '',
            preview: !!li.querySelector('iframe[sandbox=""]')}))""")

    def download(self, row, fmt, folder, seconds=120):
        return self._download(f"""[...document.querySelectorAll('#results li')][{row}]
            .querySelector('button[data-format="{fmt}"]').click()""", folder, seconds)

    def download_all(self, folder):
        return self._download("document.getElementById('download-all').click()", folder, 180)

    def _download(self, click, folder, seconds):
        before = len(self.dt.events)
        self.evaluate(click)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.dt.pump(0.05)
            for event in self.dt.events[before:]:
                if (event.get("method") == "Browser.downloadProgress"
                        and event["params"]["state"] == "completed"):
                    with open(os.path.join(folder, event["params"]["guid"]), "rb") as f:
                        return f.read()
        raise AssertionError(f"no download after {click}")


def jwconvert(binary, path, fmt, options=()):
    result = subprocess.run([binary, "-q", *options, "-t", fmt, path], capture_output=True,
                            timeout=120)
    return result.returncode, result.stdout, result.stderr.decode()


def cli_options(settings, fmt):
    """jwconvert's options for the page's `settings` in `fmt`."""
    options = []
    for control, value in settings.items():
        if control == "text-layout":
            if value and fmt == "text":
                options.append("--layout")
        else:
            options += [SETTING_OPTIONS[control], value]
    return options


def package_parts(data):
    """A package's parts by name, in the archive's order; the archive must be sound."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        if z.testzip() is not None:
            raise AssertionError(f"a damaged part: {z.testzip()}")
        return [(name, z.read(name)) for name in z.namelist()]


def start_server(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class WebPageTest(unittest.TestCase):
    args = None
    other_origins = []  # the page's own, served by a test's own server

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="jw-web-test-")
        cls.downloads = os.path.join(cls.work, "downloads")
        os.mkdir(cls.downloads)
        cls.server, cls.origin = start_server(cls.args.site)
        cls.devtools = DevTools(cls.args.chromium, os.path.join(cls.work, "profile"))
        cls.bomb = os.path.join(cls.work, "bomb.jw")
        subprocess.run([cls.args.document_writer, cls.bomb], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.devtools.close()
        cls.server.shutdown()
        shutil.rmtree(cls.work, ignore_errors=True)

    def open_page(self, query=""):
        return Page(self.devtools, f"{self.origin}/{query}", self.downloads)

    def wait_done(self, page, count, seconds=120):
        page.wait_for(f"document.querySelectorAll('#results li').length === {count} && "
                      "document.getElementById('progress').dataset.done === 'true'", seconds)

    def test_samples_hostile_files_and_limits(self):
        samples = sorted(os.path.join(self.args.samples, name)
                         for name in os.listdir(self.args.samples) if name.endswith(".jw"))
        hostile = [os.path.join(self.args.corpus, name) for name in HOSTILE]
        # Each hostile file is followed by a sample, which must still convert. The page lists
        # files in name order, so numbered copies keep this order there.
        order = []
        for i, sample in enumerate(samples):
            if i < len(hostile):
                order.append(hostile[i])
            order.append(sample)
        given = []
        os.mkdir(os.path.join(self.work, "given"))
        for i, path in enumerate(order):
            given.append(os.path.join(self.work, "given", f"{i:02d}-{os.path.basename(path)}"))
            shutil.copyfile(path, given[-1])
            os.utime(given[-1], ns=(WRITTEN_NS, WRITTEN_NS))
        page = self.open_page("?max-output=16")
        page.pick(given)
        self.wait_done(page, len(given))
        rows = page.rows()
        self.assertEqual([row["name"] for row in rows], [os.path.basename(p) for p in given])
        for index, (path, row) in enumerate(zip(given, rows)):
            name = row["name"]
            code, _, message = jwconvert(self.args.jwconvert, path, "text")
            with self.subTest(file=name):
                if code != 0:
                    self.assertEqual(row["state"], "failed", row)
                    # jwconvert names the file by the path it was given; the page by its name.
                    cli = message.strip().removeprefix("jwconvert: ").replace(path, name)
                    # The page's own way to the salvage is its button.
                    cli = cli.replace("; --salvage recovers", "; the Salvage button below recovers")
                    self.assertEqual(row["status"], cli)
                    if code == 3:
                        self.assertEqual(row["identity"], "Not a document of this kind")
                    continue
                self.assertEqual(row["state"], "converted", row)
                self.assertIn("layout version", row["identity"])
                self.assertTrue(row["preview"], row)
                for fmt in FORMATS:
                    _, expected, _ = jwconvert(self.args.jwconvert, path, fmt)
                    self.assertEqual(page.download(index, fmt, self.downloads), expected,
                                     f"{name} as {fmt}")
                    # The dropped file's date, as jwconvert gives a file's.
                    if fmt == "html":
                        self.assertIn(b'<meta name="dcterms.modified" '
                                      b'content="1993-05-04T10:30:00Z">', expected)

        # "Download all": every converted file in every format, in one archive.
        archive = page.download_all(self.downloads)
        with zipfile.ZipFile(io.BytesIO(archive)) as z:
            self.assertIsNone(z.testzip())
            for path, row in zip(given, rows):
                if row["state"] != "converted":
                    continue
                stem = os.path.splitext(os.path.basename(path))[0]
                _, expected, _ = jwconvert(self.args.jwconvert, path, "rtf")
                self.assertEqual(z.read(stem + ".rtf"), expected)

        # The bomb, stopped by the output limit, then a sample converts in the fresh worker.
        page = self.open_page("?max-output=16")
        page.pick([self.bomb, samples[0]])
        self.wait_done(page, 2)
        bomb_row, after = page.rows()
        self.assertEqual(bomb_row["state"], "failed")
        self.assertIn("conversion stopped", bomb_row["status"])
        self.assertEqual(after["state"], "converted")

        # The same bomb against the time limit alone: its worker is ended and replaced.
        page = self.open_page("?timeout=2&max-output=0")
        page.pick([self.bomb, samples[0]])
        self.assertEqual(page.evaluate("1 + 1"), 2)  # answering while the bomb runs
        self.wait_done(page, 2, 60)
        bomb_row, after = page.rows()
        self.assertEqual(bomb_row["state"], "failed")
        self.assertIn("took longer than 2 s", bomb_row["status"])
        self.assertEqual(after["state"], "converted")

        self.devtools.pump(0.2)
        requested = {event["params"]["request"]["url"] for event in self.devtools.events
                     if event.get("method") == "Network.requestWillBeSent"}
        self.assertTrue(requested, "no request seen at all")
        own = tuple(origin + "/" for origin in [self.origin, *self.other_origins])
        foreign = [url for url in requested
                   if not url.startswith((*own, "blob:", "data:", "about:"))]
        self.assertEqual(foreign, [])

    def test_a_damaged_document_is_salvaged_at_a_click(self):
        with open(os.path.join(self.args.samples, "report.jw"), "rb") as f:
            report = f.read()
        cut = os.path.join(self.work, "cut.jw")
        with open(cut, "wb") as f:
            f.write(report[:len(report) * 95 // 100])
        page = self.open_page()
        page.pick([cut])
        self.wait_done(page, 1)
        row, = page.rows()
        self.assertEqual(row["state"], "failed")
        self.assertTrue(row["status"].endswith(
            "; the Salvage button below recovers what the file still holds"), row)
        page.evaluate("document.querySelector('#results li button.salvage').click()")
        page.wait_for("document.querySelector('#results li').dataset.state === 'converted' && "
                      "document.getElementById('progress').dataset.done === 'true'", 60)
        row, = page.rows()
        for fmt in FORMATS + PACKAGES:
            result = subprocess.run([self.args.jwconvert, "-q", "--salvage", "-t", fmt, cut],
                                    capture_output=True, timeout=120)
            self.assertEqual(result.returncode, 4)
            with self.subTest(format=fmt):
                got = page.download(0, fmt, self.downloads)
                if fmt in PACKAGES:
                    self.assertEqual(package_parts(got), package_parts(result.stdout))
                else:
                    self.assertEqual(got, result.stdout)
        message = result.stderr.decode().strip().removeprefix("jwconvert: ").replace(cut, "cut.jw")
        self.assertEqual(row["status"], message)
        self.assertTrue(row["preview"], row)

    def test_the_page_reads_every_code_page_jwconvert_reads_alike(self):
        # jwconvert's list is the one its usage error gives.
        usage = subprocess.run([self.args.jwconvert, "--codepage", "?", "x.jw"],
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(usage.returncode, 2)
        listed = usage.stderr.split("choose one of: ", 1)[1].split("; try --help")[0].split(", ")
        page = self.open_page()
        offered = page.evaluate("[...document.querySelectorAll('#code-page option')]"
                                ".map(o => o.value)")
        self.assertEqual(offered, listed)
        self.assertEqual(page.evaluate("document.getElementById('code-page').value"), "437")

        # Every byte above 127, in each code page: the module's tables were made at build time,
        # jwconvert's are read from iconv when it runs.
        markup = os.path.join(self.work, "upper-half.jwm")
        with open(markup, "wb") as f:
            f.write(b"Bytes " + bytes(range(0x80, 0x100)) + b"\n")
        document = os.path.join(self.work, "upper-half.jw")
        subprocess.run([self.args.jwmake, "--bytes", "-o", document, markup], check=True)
        os.mkdir(os.path.join(self.work, "code-pages"))
        for index, codepage in enumerate(listed):
            given = os.path.join(self.work, "code-pages", f"{index:02d}-{codepage}.jw")
            shutil.copyfile(document, given)
            page.evaluate(f"document.getElementById('code-page').value = '{codepage}'")
            page.pick([given])
            # The progress of the document before may still read done: wait for this one's row.
            page.wait_for("['converted', 'failed'].includes((document.querySelectorAll("
                          f"'#results li')[{index}] || {{dataset: {{}}}}).dataset.state)", 60)
            with self.subTest(codepage=codepage):
                self.assertEqual(page.rows()[index]["state"], "converted")
                for fmt in ("text", "rtf"):
                    expected = subprocess.run(
                        [self.args.jwconvert, "-q", "--codepage", codepage, "-t", fmt, given],
                        capture_output=True, check=True, timeout=120).stdout
                    self.assertEqual(page.download(index, fmt, self.downloads), expected,
                                     f"{codepage} as {fmt}")

    def given_samples(self, folder):
        """The samples, copied with one known date (their date fields show it)."""
        os.makedirs(os.path.join(self.work, folder))
        given = []
        for name in sorted(os.listdir(self.args.samples)):
            if name.endswith(".jw"):
                given.append(os.path.join(self.work, folder, name))
                shutil.copyfile(os.path.join(self.args.samples, name), given[-1])
                os.utime(given[-1], ns=(WRITTEN_NS, WRITTEN_NS))
        return given

    def test_each_format_is_jwconvert_s_with_the_same_settings_and_made_when_asked(self):
        cases = [
            {},
            {"fields": "text", "paper": "a4", "text-layout": True},
            {"fields": "live", "code-page": "850"},
        ]
        for number, settings in enumerate(cases):
            given = self.given_samples(f"settings-{number}")
            page = self.open_page()
            try:
                page.set_settings(settings)
                page.pick(given)
                self.wait_done(page, len(given))
                rows = page.rows()
                for index, (path, row) in enumerate(zip(given, rows)):
                    with self.subTest(settings=settings, file=row["name"]):
                        self.assertEqual(row["state"], "converted", row)
                        # DOCX first; only the preview's HTML is made before it is asked for.
                        self.assertEqual(row["formats"][:2], ["docx", "odt"], row)
                        self.assertEqual(row["converted"], "html", row)
                        for fmt in PACKAGES + ("html", "text"):
                            code, expected, message = jwconvert(
                                self.args.jwconvert, path, fmt, cli_options(settings, fmt))
                            self.assertEqual(code, 0, message)
                            got = page.download(index, fmt, self.downloads)
                            if fmt in PACKAGES:
                                self.assertEqual(package_parts(got), package_parts(expected),
                                                 fmt)
                            else:
                                self.assertEqual(got, expected, fmt)
                        self.assertEqual(page.rows()[index]["converted"], "html docx odt text")
            finally:
                page.evaluate("localStorage.clear()")

    def test_the_settings_are_kept_for_the_next_visit(self):
        kept = {"code-page": "850", "fields": "text", "paper": "a4", "text-layout": True,
                "time-limit": "7", "output-limit": "3"}
        page = self.open_page()
        try:
            page.set_settings(kept)
            again = self.open_page()
            for control, value in kept.items():
                prop = "checked" if isinstance(value, bool) else "value"
                self.assertEqual(again.evaluate(f"document.getElementById('{control}').{prop}"),
                                 value, control)
            # A stored entry that is not the page's own is no reason to refuse the page.
            again.evaluate("localStorage.setItem('jwfilter.settings', '{not json')")
            third = self.open_page()
            self.assertEqual(third.evaluate("document.getElementById('code-page').value"), "437")
        finally:
            page.evaluate("localStorage.clear()")

    def test_after_one_visit_the_page_converts_offline_and_installs_as_an_app(self):
        # A server of its own, stopped in the middle; the service worker is the origin's.
        server, origin = start_server(self.args.site)
        try:
            WebPageTest.other_origins.append(origin)
            page = Page(self.devtools, f"{origin}/", self.downloads)
            # The worker takes the page over once it has stored the site.
            page.wait_for("navigator.serviceWorker.controller !== null", 30)
            manifest = self.devtools.send("Page.getAppManifest", page.session)
            self.assertEqual(manifest.get("errors"), [], manifest)
            data = json.loads(manifest["data"])
            self.assertTrue(data["name"])
            self.assertEqual(data["display"], "standalone")
            self.assertEqual(data["start_url"], "./")
            icons = {icon["type"]: icon for icon in data["icons"]}
            self.assertIn("image/svg+xml", icons)
            self.assertIn("image/png", icons)
            installable = self.devtools.send("Page.getInstallabilityErrors", page.session)
            self.assertEqual(installable.get("installabilityErrors"), [], installable)
        finally:
            server.shutdown()
            server.server_close()
        # The network is gone: the page, its workers and the module come from the store. (A
        # reload that ignores the cache would pass the service worker by, as Shift+reload does.)
        self.devtools.send("Page.reload", page.session)
        page.wait_for("document.body && document.body.dataset.ready === 'true'", 30)
        sample = self.given_samples("offline")[0]
        page.pick([sample])
        self.wait_done(page, 1)
        row, = page.rows()
        self.assertEqual(row["state"], "converted", row)
        for fmt in ("text", "docx"):
            _, expected, _ = jwconvert(self.args.jwconvert, sample, fmt)
            got = page.download(0, fmt, self.downloads)
            self.assertEqual(package_parts(got) if fmt == "docx" else got,
                             package_parts(expected) if fmt == "docx" else expected)

    def test_every_control_is_named_and_reached_by_the_keyboard(self):
        with open(os.path.join(self.args.samples, "report.jw"), "rb") as f:
            report = f.read()
        damaged = os.path.join(self.work, "keyboard-damaged.jw")
        with open(damaged, "wb") as f:
            f.write(report[:len(report) * 95 // 100])
        page = self.open_page()
        page.pick([os.path.join(self.args.samples, "letter.jw"), damaged])
        self.wait_done(page, 2)
        # Every section open, so that each control is in the tab order.
        page.evaluate("document.querySelectorAll('details').forEach(d => d.open = true)")
        if self.args.axe:
            with open(self.args.axe, encoding="utf-8") as f:
                page.evaluate(f.read() + "\n;0")
            # The previews are converted documents, not the page; they are frames the page
            # titles.
            violations = page.evaluate(
                "axe.run(document, {iframes: false}).then(r => r.violations.map(v => "
                "({id: v.id, nodes: v.nodes.map(n => n.target.join(' '))})))")
            self.assertEqual(violations, [])
        else:
            print("axe-core not installed: its check is skipped", file=sys.stderr)
        controls = page.evaluate("""[...document.querySelectorAll(
            'button, select, input, summary, a[href]')].filter(e => e.checkVisibility
                ? e.checkVisibility() || e.classList.contains('visually-hidden') : true)
            .filter(e => !e.hidden && !e.disabled)
            .map(e => e.id || e.dataset.format && e.closest('li').querySelector('h3')
                .textContent + ' ' + e.dataset.format || e.textContent.trim())""")
        page.evaluate("document.activeElement.blur(); window.focus()")
        reached = set()
        for _ in range(4 * len(controls) + 20):
            for kind in ("keyDown", "keyUp"):
                self.devtools.send("Input.dispatchKeyEvent", page.session, type=kind, key="Tab",
                                   code="Tab", windowsVirtualKeyCode=9)
            reached.add(page.evaluate("""(e => e.id || e.dataset.format && e.closest('li')
                .querySelector('h3').textContent + ' ' + e.dataset.format
                || e.textContent.trim())(document.activeElement)"""))
        self.assertEqual(sorted(set(controls) - reached), [])

    def test_a_folder_keeps_its_tree_in_the_names_and_the_zip(self):
        tree = os.path.join(self.work, "archive")
        os.makedirs(os.path.join(tree, "1991"))
        shutil.copyfile(os.path.join(self.args.samples, "letter.jw"),
                        os.path.join(tree, "letter.jw"))
        shutil.copyfile(os.path.join(self.args.samples, "report.jw"),
                        os.path.join(tree, "1991", "report.jw"))
        page = self.open_page()
        page.pick([tree], "#folder-input")
        self.wait_done(page, 2)
        self.assertEqual([row["name"] for row in page.rows()],
                         ["archive/1991/report.jw", "archive/letter.jw"])
        with zipfile.ZipFile(io.BytesIO(page.download_all(self.downloads))) as z:
            self.assertIn("archive/1991/report.html", z.namelist())
            self.assertIn("archive/letter.txt", z.namelist())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--jwconvert", required=True)
    parser.add_argument("--document-writer", required=True)
    parser.add_argument("--jwmake", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "")
    parser.add_argument("--axe", default="",
                        help="axe-core's axe.min.js (the check is skipped without it)")
    args = parser.parse_args()
    # The browser reads picked files by absolute path.
    if args.axe and not os.path.isfile(args.axe):
        args.axe = ""
    for name in ("site", "jwconvert", "document_writer", "jwmake", "samples", "corpus"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.path.isfile(os.path.join(args.site, "jwfilter.wasm")):
        print(f"skipped: the page is not built ({args.site}); bash scripts/build-web.sh builds it")
        return SKIPPED
    if not args.chromium:
        print("skipped: chromium is not installed")
        return SKIPPED
    WebPageTest.args = args
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(WebPageTest)
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
