#!/usr/bin/python3
"""Step time on one game folder with 1, 2, 4, 8 and 16 nodes stepping at once: look steps
(Information) and steps that store (walking to Big Mo's and back), median and 99th
percentile, the flushes a step makes, a bare fsync of the same disk, and the same runs with
one more caller sitting at a Y/N question the whole time.

  /usr/bin/python3 bench/step_bench.py [--bin build/ZNTV2] [--steps 100]

Every node is a real ZNTV2 with a TCP caller on COM1, its own player at his street corner.
A step is the time from its key to the next location prompt. The flushes are counted by
running one node under strace -c (fsync and fdatasync) for --steps storing steps."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import gamefiles as gf  # noqa: E402
from nodes_bench import Node, TODAY  # noqa: E402

PROMPT = re.compile(rb"\x1b\[[0-9;]*m\]\x1b\[[0-9;]*m: ")
COUNTS = (1, 2, 4, 8, 16)
GOAL_LOOK_MS = 0.5


class StepNode(Node):
    """A node whose prompt is any location's."""

    PROMPT = PROMPT

    def key_step(self, key):
        start = time.perf_counter()
        self.sock.sendall(key)
        self.next_prompt()
        return time.perf_counter() - start


def prepare(data, count):
    folder = tempfile.mkdtemp(prefix="zntv2-steps-")
    shutil.copy(data, os.path.join(folder, "ZNTV2.DAT"))
    players = [gf.new_player(f"Bench{n} Node", f"Bench{n}", last_played=TODAY,
                             minutes_left=30000, cash=10 ** 6) for n in range(1, count + 2)]
    gf.fresh_game(folder, players=players, seed=11)
    return folder


def bare_fsync_ms(folder, times=50):
    path = os.path.join(folder, "fsync.probe")
    ms = []
    with open(path, "wb") as f:
        for _ in range(times):
            f.write(b"x" * 105)
            f.flush()
            start = time.perf_counter()
            os.fsync(f.fileno())
            ms.append((time.perf_counter() - start) * 1000)
    os.remove(path)
    return statistics.median(ms)


def run(binary, data, count, steps, kind, sitter):
    folder = prepare(data, count)
    nodes = [StepNode(binary, folder, n) for n in range(1, count + 1)]
    sitting = None
    if sitter:  # one more caller, inside his Quit step at its Y/N, the whole run
        sitting = StepNode(binary, folder, count + 1)
        sitting.sock.sendall(b"q")
        sitting.wait_for(b"Do you want to exit?")
    times = [[] for _ in nodes]

    def play(i):
        for s in range(steps):
            key = b"i" if kind == "look" else (b"b" if s % 2 == 0 else b"r")
            times[i].append(nodes[i].key_step(key))

    try:
        threads = [threading.Thread(target=play, args=(i,)) for i in range(count)]
        start = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        wall = time.perf_counter() - start
        fsync_ms = bare_fsync_ms(folder)
    finally:
        for n in nodes + ([sitting] if sitting else []):
            n.close()
        shutil.rmtree(folder, ignore_errors=True)
    ms = sorted(t * 1000 for each in times for t in each)
    p99 = ms[max(int(len(ms) * 0.99) - 1, 0)]
    return statistics.median(ms), p99, len(ms) / wall, fsync_ms


def flushes_per_step(binary, data, steps):
    """fsync and fdatasync calls of one node over its storing steps, less its start's."""
    strace = shutil.which("strace")
    if not strace:
        return None
    counts = []
    for n_steps in (0, steps):
        folder = prepare(data, 1)
        out = os.path.join(folder, "strace.out")
        wrapper = os.path.join(folder, "traced.sh")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec {strace} -f -qq -c -o {out} -e trace=fsync,fdatasync "
                    f"{binary} \"$@\"\n")
        os.chmod(wrapper, 0o755)
        node = StepNode(wrapper, folder, 1)
        for s in range(n_steps):
            node.key_step(b"b" if s % 2 == 0 else b"r")
        node.close()
        time.sleep(0.2)
        calls = 0
        with open(out) as f:
            for line in f:
                parts = line.split()
                if parts and parts[-1] in ("fsync", "fdatasync"):
                    calls += int(parts[3])  # % time, seconds, usecs/call, calls
        counts.append(calls)
        shutil.rmtree(folder, ignore_errors=True)
    return (counts[1] - counts[0]) / steps


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "ZNTV2"))
    ap.add_argument("--data", default=os.path.join(ROOT, "data", "ZNTV2.DAT"))
    ap.add_argument("--steps", type=int, default=100)
    args = ap.parse_args()
    binary = os.path.abspath(args.bin)
    ok = True
    for kind in ("look", "store"):
        for sitter in (False, True):
            for count in COUNTS:
                median, p99, rate, fsync_ms = run(binary, args.data, count, args.steps, kind,
                                                  sitter)
                print(f"{kind} steps, {count:2d} node{'s' if count > 1 else ' '}"
                      f"{' + 1 sitting at a Y/N' if sitter else ''}: median {median:.2f} ms, "
                      f"99th percentile {p99:.2f} ms, {rate:.0f} steps/s in all; "
                      f"bare fsync {fsync_ms:.2f} ms", flush=True)
                if kind == "look" and median >= GOAL_LOOK_MS:
                    ok = False
    flushes = flushes_per_step(binary, args.data, args.steps)
    if flushes is not None:
        print(f"flushes per storing step: {flushes:.2f} (goal at most 2)")
        ok = ok and flushes <= 2
    print("PASS" if ok else "MISS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
