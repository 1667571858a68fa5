#!/usr/bin/python3
"""Time from the door's start to the first byte of the title screen for a caller on a TCP line
(COM1=listen:127.0.0.1:PORT), for a terminal that answers the cursor-position request at once
and for one that never answers.

  /usr/bin/python3 bench/start_bench.py [--bin build/ZNTV2] [--answering 30] [--silent 5]

Each run starts ZNTV2 /L 1 1 Ann in a pseudo-terminal (the sysop's console, drained) on an
installed game whose player Ann played earlier today, so nothing but the ANSI detection stands
between the line opening and the title. The caller connects as soon as the port listens; an
answering caller sends ESC [ 1 ; 1 R the moment the request ESC [ 6 n arrives. The clock runs
from just before the fork to the title's form feed; the time from the connection is printed
beside it. A second set runs on COM1=...,utf8=auto, whose terminal also answers the
character-set probe at once (column 2: UTF-8). Goal: under 100 ms for each answering terminal.
"""
import argparse
import os
import pty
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

REQUEST = b"\x1b[6n"
ANSWER = b"\x1b[1;1R"
UTF8_ANSWER = b"\x1b[1;2R"  # where one UTF-8 character leaves a UTF-8 terminal's cursor
TODAY = gf.Date.of(*time.localtime()[:3])  # the same game day: no nightly report first
GOAL_MS = 100.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def game_folder():
    folder = tempfile.mkdtemp(prefix="zntv2-start-bench-")
    shutil.copy(os.path.join(ROOT, "data", "ZNTV2.DAT"), folder)
    ann = gf.new_player("Ann", "Ann", last_played=TODAY, minutes_left=800)
    gf.fresh_game(folder, players=[ann], seed=3)
    return folder


def drain(fd):
    try:
        while select.select([fd], [], [], 0)[0]:
            if not os.read(fd, 65536):
                return
    except OSError:
        pass


def one_start(bin_path, folder, answer, suffix=""):
    """(ms from the fork to the title's first byte, ms from the connection to it). With
    ,utf8=auto the door asks twice; an answering terminal reports column 2 the second time."""
    port = free_port()
    started = time.perf_counter()
    pid, console = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["COM1"] = f"listen:127.0.0.1:{port}{suffix}"
        os.environ["TERM"] = "ansi"
        os.execv(bin_path, [bin_path, "/L", "1", "1", "Ann"])
    try:
        deadline = time.monotonic() + 10
        while True:
            try:
                sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise SystemExit("the door never listened")
                drain(console)
                time.sleep(0.001)
        connected = time.perf_counter()
        got = b""
        answered = 0
        while True:
            ready, _, _ = select.select([sock, console], [], [], 10)
            if not ready:
                raise SystemExit(f"no title within 10 s; the line got {got[-200:]!r}")
            if console in ready:
                drain(console)
            if sock not in ready:
                continue
            chunk = sock.recv(65536)
            if not chunk:
                raise SystemExit(f"the line closed before the title: {got[-200:]!r}")
            got += chunk
            while answer and got.count(REQUEST) > answered:
                sock.sendall(ANSWER if answered == 0 else UTF8_ANSWER)
                answered += 1
            if REQUEST in got and b"\x0c" in got[got.index(REQUEST):]:
                now = time.perf_counter()
                sock.close()
                return (now - started) * 1000, (now - connected) * 1000
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(console)


def figures(times):
    ms = sorted(t[0] for t in times)
    from_connect = statistics.median(t[1] for t in times)
    return (f"median {statistics.median(ms):.1f} ms, best {ms[0]:.1f} ms, worst {ms[-1]:.1f} ms "
            f"over {len(ms)} runs (from the connection: median {from_connect:.1f} ms)")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "ZNTV2"))
    ap.add_argument("--answering", type=int, default=30)
    ap.add_argument("--silent", type=int, default=5)
    args = ap.parse_args()
    bin_path = os.path.abspath(args.bin)
    folder = game_folder()
    try:
        answering = [one_start(bin_path, folder, True) for _ in range(args.answering)]
        probed = [one_start(bin_path, folder, True, ",utf8=auto") for _ in range(args.answering)]
        silent = [one_start(bin_path, folder, False) for _ in range(args.silent)]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"start to title, terminal answers at once: {figures(answering)} "
          f"(goal under {GOAL_MS:.0f} ms)")
    print(f"start to title, ,utf8=auto, terminal answers both requests at once: "
          f"{figures(probed)} (goal under {GOAL_MS:.0f} ms)")
    print(f"start to title, terminal never answers: {figures(silent)}")
    ok = all(statistics.median(t[0] for t in runs) < GOAL_MS for runs in (answering, probed))
    print("PASS" if ok else "MISS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
