"""Runs the real ZNTV2 for end-to-end tests: a pseudo-terminal as the sysop's console, a TCP
client as the caller on the line, and a game folder per test.

Every wait has a timeout; a failed wait raises with the bytes and the rendered screen around it.
"""
import os
import re
import shutil
import socket
import subprocess
import termios
import time
from pathlib import Path

import pexpect
import pyte
import pytest

import gamefiles

BIN = os.environ["ZNTV2_BIN"]
DATA = os.environ["ZNTV2_DATA"]
SERLATCH = os.environ.get("SERLATCH_BIN", "")
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
ROWS, COLS = 25, 80
TAIL = 2000  # bytes shown around a failed wait


def _as_bytes(text):
    return text if isinstance(text, bytes) else text.encode("latin-1")


def _env(env=None, faketime=None):
    """The child's environment: ours plus env, with libfaketime preloaded when asked."""
    out = dict(os.environ)
    out.update(env or {})
    out.setdefault("TERM", "xterm")
    if faketime:
        out["LD_PRELOAD"] = FAKETIME_LIB
        out["FAKETIME"] = faketime
        out["FAKETIME_NO_CACHE"] = "1"
        # A sanitizer runtime wants to come first; the preload puts faketime before it.
        # Harmless in a build without one, so set it whatever ZNTV2_SANITIZE says.
        opts = out.get("ASAN_OPTIONS", "")
        out["ASAN_OPTIONS"] = (opts + ":" if opts else "") + "verify_asan_link_order=0"
    return out


def render(data):
    """The 80x25 screen a terminal shows after these bytes, as 25 strings."""
    screen = pyte.Screen(COLS, ROWS)
    stream = pyte.Stream(screen)
    stream.feed(data.decode("utf-8", errors="replace"))
    return list(screen.display)


def _report(what, data):
    tail = data[-TAIL:]
    screen = "\n".join("|" + line.rstrip() for line in render(data))
    return f"{what}\n--- last {len(tail)} bytes ---\n{tail!r}\n--- screen ---\n{screen}"


def game_dir(tmp_path, dat=True):
    """A fresh, empty game folder, with ZNTV2.DAT in it unless dat is False."""
    folder = Path(tmp_path) / "game"
    folder.mkdir(parents=True, exist_ok=True)
    if dat:
        source = Path(DATA) / "ZNTV2.DAT"
        if source.exists():
            shutil.copy(source, folder / "ZNTV2.DAT")
        else:
            gamefiles.write_tiny_dat(folder)
    return folder


class _Log:
    """pexpect's read log: keeps every byte the door wrote."""

    def __init__(self):
        self.data = bytearray()

    def write(self, b):
        self.data += b

    def flush(self):
        pass


class Door:
    """ZNTV2 on a pseudo-terminal of 80x25 standing in for the sysop's console."""

    def __init__(self, args, cwd, env=None, faketime=None, timeout=10, preexec_fn=None):
        self.timeout = timeout
        self._log = _Log()
        self.child = pexpect.spawn(BIN, [str(a) for a in args], cwd=str(cwd),
                                   env=_env(env, faketime), dimensions=(ROWS, COLS),
                                   timeout=timeout, encoding=None, preexec_fn=preexec_fn)
        self.child.logfile_read = self._log
        self.child.delaybeforesend = None  # pexpect's 50 ms pause before every send adds up
        self.code = None

    # --- input and output -------------------------------------------------------------
    def send(self, text):
        self.child.send(_as_bytes(text))

    @property
    def output(self):
        """Every byte the door wrote so far."""
        return bytes(self._log.data)

    def screen(self):
        return render(self.output)

    def screen_text(self):
        return "\n".join(self.screen())

    def expect(self, pattern, timeout=None):
        """Waits for literal text (str or bytes) or a compiled regex; returns the match."""
        timeout = self.timeout if timeout is None else timeout
        try:
            if isinstance(pattern, re.Pattern):
                if isinstance(pattern.pattern, str):
                    pattern = re.compile(_as_bytes(pattern.pattern), pattern.flags & ~re.UNICODE)
                self.child.expect(pattern, timeout=timeout)
                return self.child.match
            self.child.expect_exact(_as_bytes(pattern), timeout=timeout)
            return self.child.after
        except (pexpect.TIMEOUT, pexpect.EOF) as e:
            what = "timed out" if isinstance(e, pexpect.TIMEOUT) else "the door ended"
            raise AssertionError(_report(f"expected {pattern!r}: {what}", self.output)) from None

    def expect_screen(self, text, timeout=None):
        """Waits until text shows somewhere on the rendered screen (colours and line ends do
        not matter; text already on the screen counts). A later expect() still sees every
        byte that arrived meanwhile."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            if text in self.screen_text():
                return
            if time.monotonic() > deadline:
                raise AssertionError(_report(f"screen never showed {text!r}", self.output))
            try:
                # Kept for expect() too: what is read here has not been matched yet.
                self.child.buffer = self.child.buffer + self.child.read_nonblocking(4096, 0.05)
            except pexpect.TIMEOUT:
                pass
            except pexpect.EOF:
                if text in self.screen_text():
                    return
                raise AssertionError(_report(f"door ended before {text!r}", self.output))

    # --- the end ----------------------------------------------------------------------
    def wait(self, timeout=None):
        """The exit code (negative: the signal); fails the test and kills the door on timeout."""
        if self.code is not None:
            return self.code
        timeout = self.timeout if timeout is None else timeout
        try:
            self.child.expect(pexpect.EOF, timeout=timeout)
        except pexpect.TIMEOUT:
            self.close()
            pytest.fail(_report(f"door still running after {timeout}s", self.output))
        self.child.wait()
        status = self.child.exitstatus
        self.code = status if status is not None else -self.child.signalstatus
        return self.code

    def tty_modes(self):
        """The pseudo-terminal's modes as the door left them (iflag, oflag, lflag)."""
        attrs = termios.tcgetattr(self.child.child_fd)
        return attrs[0], attrs[1], attrs[3]

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
        self.child.close(force=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def tty_sane(door):
    """Asserts the door gave its terminal back cooked: echo, line editing, CR LF output."""
    iflag, oflag, lflag = door.tty_modes()
    missing = [name for name, flags, bit in (
        ("ECHO", lflag, termios.ECHO), ("ICANON", lflag, termios.ICANON),
        ("ISIG", lflag, termios.ISIG), ("ICRNL", iflag, termios.ICRNL),
        ("OPOST", oflag, termios.OPOST), ("ONLCR", oflag, termios.ONLCR)) if not flags & bit]
    assert not missing, _report(f"terminal left without {', '.join(missing)}", door.output)


class Caller:
    """The caller on the line: a TCP client of the door's listening port."""

    def __init__(self, sock):
        self.sock = sock
        self.received = b""
        self._seen = 0
        self._eof = False

    @classmethod
    def connect(cls, port, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            try:
                return cls(socket.create_connection(("127.0.0.1", port), timeout=1))
            except OSError:
                if time.monotonic() > deadline:
                    pytest.fail(f"nothing listened on port {port} within {timeout}s")
                time.sleep(0.05)

    def _pull(self, timeout):
        """Reads what arrives within timeout; False once the door closed the line."""
        if self._eof:
            return False
        self.sock.settimeout(max(timeout, 0.001))
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            return True
        except OSError:
            chunk = b""
        if not chunk:
            self._eof = True
            return False
        self.received += chunk
        return True

    def send(self, data):
        self.sock.sendall(_as_bytes(data))

    def expect(self, data, timeout=10):
        """Waits for these bytes after the last match; returns everything up to their end."""
        want = _as_bytes(data)
        deadline = time.monotonic() + timeout
        while True:
            at = self.received.find(want, self._seen)
            if at >= 0:
                start, self._seen = self._seen, at + len(want)
                return self.received[start:self._seen]
            left = deadline - time.monotonic()
            if left <= 0 or not self._pull(min(left, 0.2)) and self._eof:
                what = "timed out" if left <= 0 else "the door closed the line"
                raise AssertionError(_report(f"caller expected {want!r}: {what}", self.received))

    def answer_ansi(self):
        """A terminal's answer to the cursor-position request: row 1, column 1."""
        self.send(b"\x1b[1;1R")

    def closed(self, timeout=10):
        deadline = time.monotonic() + timeout
        while not self._eof and time.monotonic() < deadline:
            self._pull(min(0.2, max(deadline - time.monotonic(), 0.001)))
        return self._eof

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(args, cwd, env=None, faketime=None, timeout=10, stdin=b"", program=None,
        with_stderr=False):
    """Runs a program that only prints and exits (ZNTV2 unless program is given) with these
    arguments: (exit code, standard output bytes), and standard error's bytes after them
    with_stderr. Standard input is a pipe, not a terminal."""
    argv = [str(program or BIN)] + [str(a) for a in args]
    try:
        done = subprocess.run(argv, cwd=str(cwd), env=_env(env, faketime), input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        pytest.fail(_report(f"{argv} still running after {timeout}s", e.stdout or b""))
    if with_stderr:
        return done.returncode, done.stdout, done.stderr
    return done.returncode, done.stdout
