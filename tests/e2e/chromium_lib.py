"""A real headless Chromium (Debian's chromium) looking at a page as a person would: the page is
laid out at a window width, and what comes back is the rendered text, the page's widths, a
screenshot and every console message. Chromium is driven through its DevTools pipe (file
descriptors 3 and 4), so no network port is opened."""
import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars", "--remote-debugging-pipe"]


class Chromium:
    def __init__(self, timeout=60):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="zntv2-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # As root Chromium starts only without its sandbox; as anyone else it keeps it.
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
        # The pipes go to fds 3 and 4 of the child, where --remote-debugging-pipe looks.
        def to_fds():
            read, write = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(read, 3)
            os.dup2(write, 4)

        self.proc = subprocess.Popen(
            [CHROMIUM, *FLAGS, *sandbox, f"--user-data-dir={self.profile}", "about:blank"],
            pass_fds=(3, 4, to_browser_r, from_browser_w), preexec_fn=to_fds,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next = 0
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = [t for t in targets if t["type"] == "page"][0]
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]
        for domain in ("Runtime", "Log", "Page"):
            self.call(f"{domain}.enable", session=self.session)

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._from_browser], [], [], left)[0]:
                raise TimeoutError("chromium did not answer")
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium ended: " + self.proc.stderr.read().decode()[-2000:])
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self._next += 1
        ask = {"id": self._next, "method": method, "params": params}
        if session:
            ask["sessionId"] = session
        os.write(self._to_browser, json.dumps(ask).encode() + b"\0")
        deadline = time.monotonic() + self.timeout
        while True:
            message = self._read_message(deadline)
            if message.get("id") == self._next:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def wait_event(self, method):
        deadline = time.monotonic() + self.timeout
        for event in self.events:
            if event.get("method") == method:
                return event
        while True:
            message = self._read_message(deadline)
            self.events.append(message)
            if message.get("method") == method:
                return message

    def look(self, url, width, height=800):
        """The page at url in a window width pixels wide: its rendered text, the widths of the
        page and of the window, the rules' widths, how many elements reach past the window's
        right edge, the font size, and a PNG screenshot of the whole page."""
        s = self.session
        self.call("Emulation.setDeviceMetricsOverride", session=s, width=width, height=height,
                  deviceScaleFactor=1, mobile=False)
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.call("Page.navigate", session=s, url=url)
        self.wait_event("Page.loadEventFired")
        probe = ("JSON.stringify({text: document.body.innerText,"
                 " page: document.documentElement.scrollWidth,"
                 " window: document.documentElement.clientWidth,"
                 " rules: [...document.querySelectorAll('hr')].map(e => e.getBoundingClientRect().width),"
                 " cut: [...document.querySelectorAll('body *')].filter(e =>"
                 "   e.getBoundingClientRect().right > innerWidth + 0.5).length,"
                 " font: parseFloat(getComputedStyle(document.body).fontSize)})")
        seen = json.loads(self.call("Runtime.evaluate", session=s, expression=probe,
                                    returnByValue=True)["result"]["value"])
        # The whole page, not only the window: sideways overflow would widen it.
        size = self.call("Page.getLayoutMetrics", session=s)["cssContentSize"]
        shot = self.call("Page.captureScreenshot", session=s, format="png",
                         captureBeyondViewport=True,
                         clip={"x": 0, "y": 0, "width": size["width"], "height": size["height"],
                               "scale": 1})
        seen["png"] = base64.b64decode(shot["data"])
        return seen

    def console_errors(self):
        """Every error the page's console or the browser's log reported."""
        errors = []
        for e in self.events:
            params = e.get("params", {})
            if e.get("method") == "Runtime.consoleAPICalled" and params.get("type") == "error":
                errors.append(params)
            elif e.get("method") == "Runtime.exceptionThrown":
                errors.append(params)
            elif e.get("method") == "Log.entryAdded" and params["entry"]["level"] == "error":
                errors.append(params["entry"])
        return errors

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def png_size(png):
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "a PNG"
    return int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
