#!/usr/bin/python3
"""Figures of whole visits: CPU per step of a scripted day over the line, the visit's peak
memory, the start-up time of a local call, and the host writes of the longest screens.

  /usr/bin/python3 bench/visit_bench.py [--bin build/ZNTV2] [--steps 120] [--starts 30]

CPU per step: a caller on a TCP line (COM1=listen:...) plays a day of at least --steps steps
(menus, statistics, moves, ANSI toggles, expansions that rewrite ZNTV2.PRP); utime+stime from
/proc/PID/stat between its first and its last prompt, divided by the steps.
Peak memory: VmHWM from /proc/PID/status at the last prompt, just before the caller quits.
Start-up: a local call (/L 0 0) in a pseudo-terminal, from the fork to the title text, the
median of --starts runs; a local call has no ANSI wait, so none of the game's own waits count.
Host writes: write system calls (strace -f -y) of one visit that shows the screen, less those
of the same visit without it, on the line's socket and on the local screen (the pseudo-terminal,
whichever descriptor the door writes it through): Big Mo's price table
(two pauses) and the roster of a game of 40 players (one pause).
"""
import argparse
import os
import pty
import re
import select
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
import gamefiles as gf  # noqa: E402

ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
PROMPT = re.compile(rb"\[\d\d:\d\d [AP]M\]\[[^\]]+\]: ")
TODAY = gf.Date.of(*time.localtime()[:3])  # the same game day: no nightly report first
GOALS = {"step": 1.0, "memory": 8.0, "start": 20.0}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise SystemExit("no VmHWM in /proc status")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def game_folder(players=1):
    """An installed game: Ann with a building at 1ST & QOR and money, and more players."""
    folder = tempfile.mkdtemp(prefix="zntv2-visit-bench-")
    shutil.copy(os.path.join(ROOT, "data", "ZNTV2.DAT"), folder)
    ann = gf.new_player("Ann", "Ann", cash=5_000_000, last_played=TODAY, minutes_left=870,
                        property_count=1, properties=[4])
    others = [gf.new_player(f"Caller {n}", f"Player {chr(65 + n // 26)}{chr(65 + n % 26)}",
                            last_played=TODAY) for n in range(players - 1)]
    home = gf.Property(name="Bench House", owner=1, size=10, land_price=1000)
    gf.fresh_game(folder, players=[ann] + others, properties={4: home}, seed=2)
    return folder


class Line:
    """A caller on the door's TCP line; the door's console is a pseudo-terminal we drain."""

    def __init__(self, argv, folder, env=None):
        port = free_port()
        self.pid, self.console = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.environ.update(env or {})
            os.environ["COM1"] = f"listen:127.0.0.1:{port}"
            os.environ["TERM"] = "ansi"
            os.execv(argv[0], argv)
        deadline = time.monotonic() + 10
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise SystemExit("the door never listened")
                time.sleep(0.02)
        self.got = b""
        self.seen = 0
        self.expect(b"\x1b[6n", raw=True)
        self.sock.sendall(b"\x1b[1;1R")

    def expect(self, want, timeout=15, raw=False):
        end = time.monotonic() + timeout
        while True:
            text = self.got if raw else ESCAPE.sub(b"", self.got)
            if isinstance(want, re.Pattern):
                m = want.search(text, self.seen)
                found = m.end() if m else -1
            else:
                at = text.find(want, self.seen)
                found = at + len(want) if at >= 0 else -1
            if found >= 0:
                self.seen = found
                return
            left = end - time.monotonic()
            if left <= 0:
                raise SystemExit(f"waited for {want!r}; got {text[-400:]!r}")
            ready, _, _ = select.select([self.sock, self.console], [], [], min(left, 0.2))
            if self.console in ready:
                try:
                    os.read(self.console, 65536)
                except OSError:
                    pass
            if self.sock in ready:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise SystemExit(f"the line closed; waited for {want!r}: {text[-400:]!r}")
                self.got += chunk

    def send(self, data, settle=0.0):
        if settle:
            time.sleep(settle)  # line, number and pause inputs first empty the line's input
        self.sock.sendall(data)

    def step(self, keys, answers=()):
        """One step: a key, its answers, then the next prompt."""
        self.send(keys)
        for want, answer in answers:
            self.expect(want)
            self.send(answer, settle=0.03)
        self.expect(PROMPT)

    def finish(self):
        self.send(b"Q")
        self.expect(b"Do you want to exit?")
        self.send(b"Y")
        try:
            while self.sock.recv(65536):
                pass
        except OSError:
            pass
        self.sock.close()
        end = time.monotonic() + 10
        while time.monotonic() < end:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
            try:
                while select.select([self.console], [], [], 0.05)[0]:
                    if not os.read(self.console, 65536):
                        break
            except OSError:
                pass
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.console)


EXPAND = [(b"PROPERTY LIST]: ", b"1\r"), (b"MAX]: ", b"1\r")]


def scripted_day(bin_path, steps):
    """(CPU ms per step, steps, peak KiB)."""
    folder = game_folder()
    line = Line([bin_path, "/L", "1", "1", "Ann"], folder)
    line.expect(PROMPT)
    cpu0 = cpu_seconds(line.pid)
    done = 0
    while done < steps:
        # Street steps that cost no minutes (help, information, statistics, assets, the
        # champion), then a trip to Enreekay's for an expansion that rewrites ZNTV2.PRP.
        for _ in range(3):
            for keys in (b"?", b"I", b"Y", b"S", b"C"):
                line.step(keys)
        line.step(b"E")
        line.step(b"X", EXPAND)
        line.step(b"?")
        line.step(b"A")
        line.step(b"R")
        done += 20
    cpu1 = cpu_seconds(line.pid)
    peak = peak_kib(line.pid)
    line.finish()
    shutil.rmtree(folder, ignore_errors=True)
    return (cpu1 - cpu0) * 1000 / done, done, peak


def start_up(bin_path, runs):
    """Milliseconds from the fork to the title text, per run."""
    folder = game_folder()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(folder)
            os.environ["TERM"] = "ansi"
            os.execv(bin_path, [bin_path, "/L", "0", "0", "Ann"])
        got = b""
        while b"Zentravo II" not in ESCAPE.sub(b"", got):
            if not select.select([fd], [], [], 10)[0]:
                raise SystemExit(f"no title: {got[-300:]!r}")
            got += os.read(fd, 65536)
        times.append((time.perf_counter() - start) * 1000)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    shutil.rmtree(folder, ignore_errors=True)
    return times


def writes_of(bin_path, players, screen):
    """Write calls of a visit that shows screen (a list of steps) or none: {'line', 'local'}."""
    folder = game_folder(players)
    log = os.path.join(folder, "strace.log")
    strace = shutil.which("strace")
    line = Line([strace, "-f", "-qq", "-y", "-o", log, "-e", "trace=write,writev,sendto,sendmsg",
                 bin_path, "/L", "1", "1", "Ann"], folder)
    line.expect(PROMPT)
    for keys, answers in screen:
        line.step(keys, answers)
    line.finish()
    # Told apart by what each descriptor is (strace -y): the line is the TCP socket, the local
    # screen the pseudo-terminal, whichever descriptor writes it; the door's own wake-ups
    # (an eventfd between its threads) and its log are neither.
    counts = {"line": 0, "local": 0}
    with open(log) as f:
        for entry in f:
            m = re.match(r"\d+\s+(write|writev|sendto|sendmsg)\(\d+<([^>]*)>", entry)
            if m and m.group(2).startswith(("TCP", "socket:")):
                counts["line"] += 1
            elif m and m.group(2).startswith(("/dev/pts/", "/dev/tty")):
                counts["local"] += 1
    shutil.rmtree(folder, ignore_errors=True)
    return counts


def screen_writes(bin_path, players, screen, runs=3):
    """The least extra write calls the screen costs over runs, per side."""
    base = [writes_of(bin_path, players, []) for _ in range(runs)]
    shown = [writes_of(bin_path, players, screen) for _ in range(runs)]
    return {side: min(s[side] for s in shown) - min(b[side] for b in base)
            for side in ("line", "local")}


PAUSE = b"[-*-]"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "ZNTV2"))
    ap.add_argument("--steps", type=int, default=300)
    ap.add_argument("--starts", type=int, default=30)
    args = ap.parse_args()
    bin_path = os.path.abspath(args.bin)
    if args.steps < 100:
        ap.error("the step figure needs a day of at least 100 steps")

    per_step, steps, peak = scripted_day(bin_path, args.steps)
    starts = start_up(bin_path, args.starts)
    start_ms = statistics.median(starts)
    print(f"scripted day over the line: {per_step:.3f} ms CPU per step over {steps} steps "
          f"(goal under {GOALS['step']} ms)")
    print(f"peak memory of the visit: VmHWM {peak} KiB = {peak / 1024:.2f} MiB "
          f"(goal under {GOALS['memory']} MiB)")
    print(f"local start-up to the title: median {start_ms:.1f} ms, best {min(starts):.1f} ms, "
          f"worst {max(starts):.1f} ms over {len(starts)} runs (goal under {GOALS['start']} ms)")
    ok = per_step < GOALS["step"] and peak / 1024 < GOALS["memory"] and start_ms < GOALS["start"]
    if shutil.which("strace"):
        prices = screen_writes(bin_path, 1, [(b"B", []), (b"$", [(PAUSE, b"\r"),
                                                                    (PAUSE, b"\r")])])
        prices_base = screen_writes(bin_path, 1, [(b"B", [])])
        roster = screen_writes(bin_path, 40, [(b"W", [(b"PLAYER ROSTER]: ", b"*\r"),
                                                      (PAUSE, b"\r"),
                                                      (b"PLAYER ROSTER]: ", b"\r")])])
        roster_base = screen_writes(bin_path, 40, [(b"W", [(b"PLAYER ROSTER]: ", b"\r")])])
        prices = {k: prices[k] - prices_base[k] for k in prices}
        roster = {k: roster[k] - roster_base[k] for k in roster}
        print(f"host writes, Big Mo's price table (42 rows, 2 pauses): {prices['line']} on the "
              f"line, {prices['local']} on the local screen")
        print(f"host writes, roster of 40 players (20 rows, 1 pause): {roster['line']} on the "
              f"line, {roster['local']} on the local screen")
    else:
        print("host writes: strace is not installed (apt-get install strace)")
    print("PASS" if ok else "MISS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
