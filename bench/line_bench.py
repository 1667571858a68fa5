#!/usr/bin/python3
"""Host writes per screen and key echo time over the TCP line (COM1=listen:127.0.0.1:PORT).

Writes: a caller joins a fresh game and asks for the online documentation (a listing of
ZNTV2.DAT section 2, with its pause) while strace counts ZNTV2's send calls on the line.
Echo: on a fresh installed game a new caller's "Enter your pimp name:" is a line-input
prompt; the caller types a letter, then Backspace, and times each until its echo arrives
(no strace on this run).

  /usr/bin/python3 bench/line_bench.py [--bin build/ZNTV2] [--keys 50]
"""
import argparse
import os
import pty
import select
import re
import shutil
import signal
import socket
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import gamefiles  # noqa: E402

REQUEST = b"\x1b[6n"
ANSI_ANSWER = b"\x1b[1;1R"
PROMPT = b"1ST & QOR"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Line:
    """The caller's end of the TCP line."""

    def __init__(self, port, timeout=10):
        end = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() > end:
                    raise SystemExit(f"nothing listened on port {port}")
                time.sleep(0.05)
        self.got = b""

    def until(self, want, timeout=10):
        end = time.monotonic() + timeout
        while want not in self.got:
            left = end - time.monotonic()
            if left <= 0:
                raise SystemExit(f"timed out waiting for {want!r}; got {self.got[-300:]!r}")
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise SystemExit(f"line closed waiting for {want!r}; got {self.got[-300:]!r}")
            self.got += chunk
        at = self.got.index(want) + len(want)
        before, self.got = self.got[:at], self.got[at:]
        return before

    def send(self, data):
        self.sock.sendall(data)


def start(binary, folder, port, args, trace=None):
    argv = [binary] + args
    if trace:
        argv = ["strace", "-f", "-qq", "-ttt", "-e", "trace=sendto,sendmsg", "-o", trace] + argv
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["TERM"] = "ansi"
        os.environ["COM1"] = f"listen:127.0.0.1:{port}"
        os.execvp(argv[0], argv)
    return pid, fd


def stop(pid, fd):
    try:
        os.killpg(pid, signal.SIGTERM)  # strace and the door it traces both
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass
    os.close(fd)


def console_drain(fd):
    """Keeps the sysop's screen flowing so the door never blocks on it."""
    while select.select([fd], [], [], 0)[0]:
        try:
            if not os.read(fd, 65536):
                return
        except OSError:
            return


def listing_writes(binary):
    folder = tempfile.mkdtemp(prefix="zntv2-line-")
    trace = os.path.join(folder, "strace.log")
    shutil.copy(os.path.join(ROOT, "data", "ZNTV2.DAT"), folder)
    gamefiles.fresh_game(folder, seed=1)
    port = free_port()
    pid, fd = start(binary, folder, port, ["/L", "1", "1", "Bench"], trace)
    try:
        line = Line(port)
        line.until(REQUEST)
        line.send(ANSI_ANSWER)
        for want, answer in ((b"Do you wish to play?", b"Y"),
                             (b"Enter your pimp name: ", b"Lister\r"), (b"[-*-]", b" ")):
            line.until(want, 15)
            console_drain(fd)
            line.send(answer)
        line.until(PROMPT, 15)
        time.sleep(0.3)
        t0 = time.time()
        line.send(b"O")
        screens, sent = 1, 0
        # Read the listing screen by screen: a pause ends a screen, the prompt ends the page.
        while True:
            end = time.monotonic() + 15
            while b"[-*-]" not in line.got and PROMPT not in line.got:
                if time.monotonic() > end:
                    raise SystemExit(f"listing never ended; got {line.got[-300:]!r}")
                line.sock.settimeout(0.2)
                try:
                    chunk = line.sock.recv(65536)
                except socket.timeout:
                    continue
                if not chunk:
                    raise SystemExit("line closed during the listing")
                line.got += chunk
                console_drain(fd)
            if PROMPT in line.got.split(b"[-*-]")[0]:
                sent += len(line.until(PROMPT))
                break
            sent += len(line.until(b"[-*-]"))
            screens += 1
            line.send(b" ")
        t1 = time.time()
        time.sleep(0.3)
    finally:
        stop(pid, fd)
    calls = 0
    for row in open(trace):
        m = re.match(r"\d+\s+(\d+\.\d+)\s+(sendto|sendmsg)\(", row)
        if m and t0 <= float(m.group(1)) <= t1:
            calls += 1
    shutil.rmtree(folder, ignore_errors=True)
    return calls, screens, sent


def echo_times(binary, keys):
    folder = tempfile.mkdtemp(prefix="zntv2-line-")
    shutil.copy(os.path.join(ROOT, "data", "ZNTV2.DAT"), folder)
    gamefiles.fresh_game(folder, seed=1)  # installed first: the install asks on the local call
    port = free_port()
    pid, fd = start(binary, folder, port, ["/L", "1", "1", "Bench"])
    samples = []
    try:
        line = Line(port)
        line.until(REQUEST)
        line.send(ANSI_ANSWER)
        line.until(b"Do you wish to play?", 15)
        console_drain(fd)
        line.send(b"Y")
        line.until(b"Enter your pimp name: ", 15)
        for i in range(keys):
            # The name is typed in capitals: its echo is the capital letter.
            key, echo = (b"a", b"A") if i % 2 == 0 else (b"\b", b"\b \b")
            console_drain(fd)
            start_at = time.perf_counter()
            line.send(key)
            line.until(echo, 5)
            samples.append((time.perf_counter() - start_at) * 1000)
            time.sleep(0.02)  # the door goes back to sleep in its key wait
    finally:
        stop(pid, fd)
        shutil.rmtree(folder, ignore_errors=True)
    return sorted(samples)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "ZNTV2"))
    ap.add_argument("--keys", type=int, default=50)
    args = ap.parse_args()
    binary = os.path.abspath(args.bin)
    ok = True
    if shutil.which("strace"):
        calls, screens, sent = listing_writes(binary)
        print(f"listing: {sent} bytes in {screens} screens left in {calls} host writes "
              f"({calls / screens:.1f} per screen; one per byte would be {sent})")
        ok &= calls * 20 < sent
    else:
        print("listing: strace not found; host writes not counted")
    ms = echo_times(binary, args.keys)
    print(f"echo: median {statistics.median(ms):.2f} ms, worst {ms[-1]:.2f} ms "
          f"over {len(ms)} keys (target within 5 ms)")
    ok &= ms[-1] < 5.0
    print("PASS" if ok else "MISS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
