#!/usr/bin/python3
"""CPU time of a key wait while nobody types, and how soon a typed key is taken.

Runs the real ZNTV2 locally in a pseudo-terminal on a game folder that holds only
ZNTV2.DAT, so the first-run question "Enter BBS name:" is the key wait. Nobody types for
--seconds; the process's utime+stime from /proc/PID/stat over that time is its idle load.
Then it types keys one by one (a letter, then Backspace, so the line never fills) and
times each until its echo arrives.

  /usr/bin/python3 bench/idle_wait.py [--bin build/ZNTV2] [--seconds 10] [--keys 40]
"""
import argparse
import os
import pty
import select
import shutil
import signal
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PROMPT = b"Enter BBS name"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    utime, stime = int(fields[11]), int(fields[12])  # fields 14 and 15 of the whole line
    return (utime + stime) / os.sysconf("SC_CLK_TCK")


def read_until(fd, want, timeout):
    """Bytes read until want appears; raises with what arrived when the time runs out."""
    got = b""
    end = time.monotonic() + timeout
    while want not in got:
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit(f"timed out waiting for {want!r}; got {got[-300:]!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise SystemExit(f"ZNTV2 ended while waiting for {want!r}; got {got[-300:]!r}")
            got += chunk
    return got


def drain(fd, quiet):
    """Reads until nothing has arrived for quiet seconds."""
    while select.select([fd], [], [], quiet)[0]:
        if not os.read(fd, 4096):
            return


def key_latency(fd, key, echo):
    start = time.perf_counter()
    os.write(fd, key)
    read_until(fd, echo, 5.0)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "ZNTV2"))
    ap.add_argument("--data", default=os.path.join(ROOT, "data", "ZNTV2.DAT"))
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--keys", type=int, default=40)
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    if args.seconds < 10:
        ap.error("the idle figure needs at least 10 seconds of waiting")

    folder = tempfile.mkdtemp(prefix="zntv2-bench-")
    shutil.copy(args.data, os.path.join(folder, "ZNTV2.DAT"))
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["TERM"] = "ansi"
        os.execv(args.bin, [args.bin, "/L", "0", "0", "Bench", "Mark"])
    try:
        read_until(fd, PROMPT, 10.0)
        drain(fd, 0.5)
        cpu0, wall0 = cpu_seconds(pid), time.monotonic()
        time.sleep(args.seconds)
        cpu1, wall1 = cpu_seconds(pid), time.monotonic()
        idle_share = (cpu1 - cpu0) / (wall1 - wall0)

        samples = []
        for i in range(args.keys):
            key, echo = (b"a", b"a") if i % 2 == 0 else (b"\x7f", b"\b \b")
            samples.append(key_latency(fd, key, echo))
            time.sleep(0.05)  # let the wait go idle again before the next key
    finally:
        os.kill(pid, signal.SIGTERM)
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
        os.close(fd)
        shutil.rmtree(folder, ignore_errors=True)

    ms = sorted(s * 1000 for s in samples)
    print(f"idle wait: {cpu1 - cpu0:.3f} s CPU over {wall1 - wall0:.1f} s "
          f"= {idle_share * 100:.2f}% of one core (target under 1%)")
    print(f"key taken: median {statistics.median(ms):.2f} ms, "
          f"worst {ms[-1]:.2f} ms over {len(ms)} keys (target within 10 ms)")
    ok = idle_share < 0.01 and ms[-1] < 10.0
    print("PASS" if ok else "MISS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
