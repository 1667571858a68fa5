#!/usr/bin/python3
"""Several nodes on one game folder: what visits waiting for a key cost together, and how
long a step takes when 1, 2, 4 and 8 nodes step as fast as their scripted callers can.

  /usr/bin/python3 bench/nodes_bench.py [--bin build/ZNTV2] [--seconds 60] [--steps 200]

Every node is a real ZNTV2 on the same game folder with a TCP caller on COM1
(COM1=listen:...), each caller its own player standing at his street corner prompt.
Idle: one visit, then eight at once, wait at their prompts; over --seconds, the processor time of all eight
(every thread, from /proc/PID/task/*/schedstat) as a share of one core, and the context
switches of every thread (voluntary and not, /proc/PID/task/*/status) per visit and
second: each switch is a wake-up. Step time: N callers each send the Information key and wait for the next prompt,
--steps times, each caller a process of its own; the time from the key to the prompt is one
step (a look: it reads the game files afresh under a shared hold of the folder and stores
nothing), reported as the median and 95th percentile over all callers, with the steps all
nodes together finished per second.
"""
import argparse
import multiprocessing
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import gamefiles as gf  # noqa: E402

PROMPT = re.compile(rb"1ST & QOR\x1b\[[0-9;]*m\]\x1b\[[0-9;]*m: ")
TODAY = gf.Date.of(*time.localtime()[:3])  # the same game day: no nightly report first
NODES = 8
GOALS = {"idle_share": 0.0005, "wakes": 2.0}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Node:
    """One door and its caller, at the location prompt."""

    PROMPT = PROMPT  # the prompt next_prompt waits for

    def __init__(self, binary, folder, n):
        port = free_port()
        env = dict(os.environ, COM1=f"listen:127.0.0.1:{port}", TERM="ansi")
        self.proc = subprocess.Popen([binary, "/L", "1", "1", f"Bench{n}", "Node"], cwd=folder,
                                     env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=1)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise SystemExit(f"node {n} never listened")
                time.sleep(0.02)
        self.got = b""
        self.wait_for(b"\x1b[6n")
        self.sock.sendall(b"\x1b[1;1R")
        self.prompts = 0
        self.next_prompt()

    def wait_for(self, want, timeout=15):
        deadline = time.monotonic() + timeout
        while want not in self.got:
            self.sock.settimeout(max(deadline - time.monotonic(), 0.001))
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit(f"a door ended while waiting for {want!r}")
            self.got += chunk

    def next_prompt(self, timeout=30):
        deadline = time.monotonic() + timeout
        while len(self.PROMPT.findall(self.got)) <= self.prompts:
            self.sock.settimeout(max(deadline - time.monotonic(), 0.001))
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit(f"a door ended; got {self.got[-300:]!r}")
            self.got += chunk
        self.got = self.got[-200:]
        self.prompts = len(self.PROMPT.findall(self.got))

    def key_step(self, key):
        """One step: the time from its key to the next prompt, in seconds."""
        start = time.perf_counter()
        self.sock.sendall(key)
        self.next_prompt()
        return time.perf_counter() - start

    def step(self):
        return self.key_step(b"i")

    def close(self):
        self.sock.close()
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def _drive(node, steps, key_of, ready, out):
    ready.wait()
    start, cpu = time.perf_counter(), time.process_time()
    times = [node.key_step(key_of(s)) for s in range(steps)]
    out.send((times, start, time.perf_counter(), time.process_time() - cpu))
    out.close()


def step_together(nodes, steps, key_of, apart=True):
    """Every node steps --steps times at once, the keys key_of(0), key_of(1)...; returns each
    node's step times in seconds, the wall time from the first start to the last end and the
    processor time the callers spent (None when driven from threads).
    Apart (the default), each node's caller is a process of its own, timing its own steps
    with perf_counter (the host's monotonic clock, one for every process): threads of one
    Python process take turns on its interpreter lock, so with many nodes the callers
    themselves would be the queue. apart=False drives them from threads, to compare."""
    if not apart:
        times = [[] for _ in nodes]
        ready = threading.Barrier(len(nodes) + 1)

        def play(i):
            ready.wait()
            times[i] = [nodes[i].key_step(key_of(s)) for s in range(steps)]

        threads = [threading.Thread(target=play, args=(i,)) for i in range(len(nodes))]
        for t in threads:
            t.start()
        ready.wait()
        start = time.perf_counter()
        for t in threads:
            t.join()
        return times, time.perf_counter() - start, None
    fork = multiprocessing.get_context("fork")  # each inherits its node's open connection
    ready = fork.Barrier(len(nodes))
    pipes = [fork.Pipe(duplex=False) for _ in nodes]
    workers = [fork.Process(target=_drive, args=(n, steps, key_of, ready, w))
               for n, (_, w) in zip(nodes, pipes)]
    for p in workers:
        p.start()
    got = [r.recv() for r, _ in pipes]
    for p in workers:
        p.join()
        if p.exitcode != 0:
            raise SystemExit(f"a caller process ended with {p.exitcode}")
    return ([g[0] for g in got], max(g[2] for g in got) - min(g[1] for g in got),
            sum(g[3] for g in got))


def cpu_seconds(pid):
    """Time on the processor of every thread, in nanoseconds from schedstat: clock ticks
    (10 ms) are far too coarse for what eight sleeping visits spend in a minute."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total / 1e9


def switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def prepare(data, count):
    folder = tempfile.mkdtemp(prefix="zntv2-nodes-")
    shutil.copy(data, os.path.join(folder, "ZNTV2.DAT"))
    players = [gf.new_player(f"Bench{n} Node", f"Bench{n}", last_played=TODAY,
                             minutes_left=30000) for n in range(1, count + 1)]
    gf.fresh_game(folder, players=players, seed=11)
    return folder


def measure_idle(binary, data, seconds, count):
    folder = prepare(data, count)
    nodes = [Node(binary, folder, n) for n in range(1, count + 1)]
    try:
        time.sleep(1.0)
        pids = [n.proc.pid for n in nodes]
        cpu0, sw0, t0 = sum(map(cpu_seconds, pids)), [switches(p) for p in pids], time.monotonic()
        time.sleep(seconds)
        cpu1, sw1, t1 = sum(map(cpu_seconds, pids)), [switches(p) for p in pids], time.monotonic()
    finally:
        for n in nodes:
            n.close()
        shutil.rmtree(folder, ignore_errors=True)
    wall = t1 - t0
    wakes = [(b - a) / wall for a, b in zip(sw0, sw1)]
    return (cpu1 - cpu0) / wall, max(wakes), statistics.mean(wakes), wall


def measure_steps(binary, data, count, steps):
    folder = prepare(data, count)
    nodes = [Node(binary, folder, n) for n in range(1, count + 1)]
    try:
        times, wall, _ = step_together(nodes, steps, lambda s: b"i")
    finally:
        for n in nodes:
            n.close()
        shutil.rmtree(folder, ignore_errors=True)
    ms = sorted(t * 1000 for each in times for t in each)
    return statistics.median(ms), ms[int(len(ms) * 0.95) - 1], len(ms) / wall


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "ZNTV2"))
    ap.add_argument("--data", default=os.path.join(ROOT, "data", "ZNTV2.DAT"))
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--steps", type=int, default=200)
    args = ap.parse_args()
    binary = os.path.abspath(args.bin)

    for count in (1, 2, 4, 8):
        median, p95, rate = measure_steps(binary, args.data, count, args.steps)
        print(f"step time, {count} node{'s' if count > 1 else ' '} stepping at once: median "
              f"{median:.2f} ms, 95th percentile {p95:.2f} ms, {rate:.0f} steps/s in all")
    for count in (1, NODES):  # one visit alone beside eight at once
        share, worst, mean, wall = measure_idle(binary, args.data, args.seconds, count)
        print(f"idle: {count} visit{'s' if count > 1 else ''} waiting at the prompt for "
              f"{wall:.0f} s: {share * 100:.5f}% of one core together (goal for eight under "
              f"0.05%); wake-ups {mean:.3f}/s per visit on average, {worst:.3f}/s the most "
              f"(goal at most 2)")
    ok = share < GOALS["idle_share"] and worst <= GOALS["wakes"]
    print("PASS" if ok else "MISS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
