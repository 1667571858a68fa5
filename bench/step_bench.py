#!/usr/bin/python3
"""Step time on one game folder with 1, 2, 4, 8 and 16 nodes stepping at once: look steps
(Information) and steps that store (walking to Big Mo's and back), median and 99th
percentile, the flushes a step makes, a bare fsync of the same disk (back to back: the
median of 50 taken just before the steps and 50 just after; and 50 taken a step's median
time apart, the pace at which a node flushes), and the same runs with
one more caller sitting at a Y/N question the whole time.

  /usr/bin/python3 bench/step_bench.py [--bin build/ZNTV2] [--steps 100] [--threads]

Every node is a real ZNTV2 with a TCP caller on COM1, its own player at his street corner.
A step is the time from its key to the next location prompt, as its caller sees it: the
door's work, the loopback both ways and the caller's own send, receive and prompt search,
and any wait for a processor. Each caller is a process of its own (--threads drives them
all from threads of one process instead, to compare: they take turns on its interpreter
lock). With 16 nodes, 16 doors and 16 callers share the machine's cores, each pair taking
turns (the caller waits for its door's prompt, the door for its caller's key); the load
average before each run, the doors' own processor time per step and the cores the doors and
the callers kept busy on average are shown beside.
The flushes are counted by running one node under strace -c (every call that flushes:
fsync, fdatasync, syncfs, sync, sync_file_range, msync) for one step and for --steps steps
of each kind, less what its start and end make: the first step in a new folder apart (a
store's makes the journal that is kept for the later ones), the later ones on average.
--steps must be 2 or more."""
import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import gamefiles as gf  # noqa: E402
from nodes_bench import TODAY, Node, cpu_seconds, step_together  # noqa: E402

PROMPT = re.compile(rb"\x1b\[[0-9;]*m\]\x1b\[[0-9;]*m: ")
COUNTS = (1, 2, 4, 8, 16)
GOAL_LOOK_MS = 0.5


class StepNode(Node):
    """A node whose prompt is any location's."""

    PROMPT = PROMPT


def prepare(data, count):
    folder = tempfile.mkdtemp(prefix="zntv2-steps-")
    shutil.copy(data, os.path.join(folder, "ZNTV2.DAT"))
    players = [gf.new_player(f"Bench{n} Node", f"Bench{n}", last_played=TODAY,
                             minutes_left=30000, cash=10 ** 6) for n in range(1, count + 2)]
    gf.fresh_game(folder, players=players, seed=11)
    return folder


def bare_fsyncs_ms(folder, times=50, apart=0.0):
    """Each of times fsyncs of a file that grows by one player record before each, apart
    seconds after the one before (0: back to back)."""
    path = os.path.join(folder, "fsync.probe")
    ms = []
    with open(path, "wb") as f:
        for _ in range(times):
            if apart:
                time.sleep(apart)
            f.write(b"x" * 105)
            f.flush()
            start = time.perf_counter()
            os.fsync(f.fileno())
            ms.append((time.perf_counter() - start) * 1000)
    os.remove(path)
    return ms


SITTER_KEY, SITTER_ASKS = b"q", b"Do you want to exit?"  # the Quit step's Y/N
STEP_KEYS = {"look": lambda s: b"i", "store": lambda s: b"b" if s % 2 == 0 else b"r"}
FLUSHES = ("fsync", "fdatasync", "syncfs", "sync", "sync_file_range", "msync")


def run(binary, data, count, steps, kind, sitter, apart):
    folder = prepare(data, count)
    nodes, sitting = [], None
    try:
        nodes = [StepNode(binary, folder, n) for n in range(1, count + 1)]
        if sitter:  # one more caller, inside his Quit step at its Y/N, the whole run
            sitting = StepNode(binary, folder, count + 1)
            sitting.sock.sendall(SITTER_KEY)
            sitting.wait_for(SITTER_ASKS)
        load = os.getloadavg()[0]
        pids = [n.proc.pid for n in nodes]
        # The disk's flush, taken just before the steps and just after, as they find it.
        fsyncs = bare_fsyncs_ms(folder)
        cpu0 = sum(map(cpu_seconds, pids))
        times, wall, caller_cpu = step_together(nodes, steps, STEP_KEYS[kind], apart)
        door_cpu = sum(map(cpu_seconds, pids)) - cpu0
        fsync_ms = statistics.median(fsyncs + bare_fsyncs_ms(folder))
        # And at the stores' own pace: a flush after a pause costs more than one straight
        # after another, and a node's flushes come one step apart.
        pace = statistics.median(t for each in times for t in each)
        paced_ms = statistics.median(bare_fsyncs_ms(folder, 50, pace))
    finally:
        for n in nodes + ([sitting] if sitting else []):
            n.close()
        shutil.rmtree(folder, ignore_errors=True)
    ms = sorted(t * 1000 for each in times for t in each)
    p99 = ms[max(int(len(ms) * 0.99) - 1, 0)]
    return {"median": statistics.median(ms), "p99": p99, "rate": len(ms) / wall,
            "fsync": fsync_ms, "paced": paced_ms, "load": load, "door_cpu": door_cpu * 1000 / len(ms),
            "door_cores": door_cpu / wall,
            "caller_cores": caller_cpu / wall if caller_cpu is not None else None}


def flushes_per_step(binary, data, steps, kind):
    """The flushing calls of one node in a new folder: of its first step of this kind, and
    each of the later ones on average, less what its start and end make."""
    strace = shutil.which("strace")
    if not strace:
        return None
    counts = []
    for n_steps in (0, 1, steps):
        folder = prepare(data, 1)
        out = os.path.join(folder, "strace.out")
        wrapper = os.path.join(folder, "traced.sh")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec {strace} -f -qq -c -o {out} -e trace={','.join(FLUSHES)} "
                    f"{binary} \"$@\"\n")
        os.chmod(wrapper, 0o755)
        node = StepNode(wrapper, folder, 1)
        for s in range(n_steps):
            node.key_step(STEP_KEYS[kind](s))
        node.close()
        time.sleep(0.2)
        calls = 0
        with open(out) as f:
            for line in f:
                parts = line.split()
                if parts and parts[-1] in FLUSHES:
                    calls += int(parts[3])  # % time, seconds, usecs/call, calls
        counts.append(calls)
        shutil.rmtree(folder, ignore_errors=True)
    return counts[1] - counts[0], (counts[2] - counts[1]) / (steps - 1)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "ZNTV2"))
    ap.add_argument("--data", default=os.path.join(ROOT, "data", "ZNTV2.DAT"))
    ap.add_argument("--steps", type=int, default=100)
    ap.add_argument("--threads", action="store_true",
                    help="drive the callers from threads of this process, not processes")
    args = ap.parse_args()
    if args.steps < 2:
        ap.error("--steps must be 2 or more")
    binary = os.path.abspath(args.bin)
    print(f"{os.cpu_count()} processors; callers driven from "
          f"{'threads of one process' if args.threads else 'a process each'}", flush=True)
    ok = True
    look = {}
    for kind in ("look", "store"):
        for sitter in (False, True):
            for count in COUNTS:
                r = run(binary, args.data, count, args.steps, kind, sitter, not args.threads)
                cores = f"doors {r['door_cores']:.1f}"
                if r["caller_cores"] is not None:
                    cores += f", callers {r['caller_cores']:.1f}"
                line = (f"{kind} steps, {count:2d} node{'s' if count > 1 else ' '}"
                        f"{' + 1 sitting at a Y/N' if sitter else ''}: median {r['median']:.2f} ms, "
                        f"99th percentile {r['p99']:.2f} ms, {r['rate']:.0f} steps/s in all; "
                        f"doors' processor {r['door_cpu']:.3f} ms a step; busy cores: {cores}; "
                        f"bare fsync {r['fsync']:.2f} ms back to back, {r['paced']:.2f} ms a step "
                        f"apart; load before {r['load']:.1f}")
                if kind == "look":
                    look[count, sitter] = r["median"]
                    ok = ok and r["median"] < GOAL_LOOK_MS
                else:
                    # Stores take turns on the folder: the bound is held against one node's.
                    bound = look[count, sitter] + 2 * r["paced"]
                    tight = look[count, sitter] + 2 * r["fsync"]
                    line += (f"; a look plus two bare fsyncs a step apart {bound:.2f} ms "
                             f"(back to back {tight:.2f} ms)")
                    if count == 1:
                        line += " (goal: no longer than the first)"
                        ok = ok and r["median"] <= bound
                print(line, flush=True)
    for kind in ("look", "store"):
        flushes = flushes_per_step(binary, args.data, args.steps, kind)
        if flushes is not None:
            first, later = flushes
            print(f"flushes per {kind} step: {later:.2f} after the first, the first in a new "
                  f"folder {first} (goal {'none' if kind == 'look' else 'at most 2'})", flush=True)
            ok = ok and later <= (0 if kind == "look" else 2)
    print("PASS" if ok else "MISS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
