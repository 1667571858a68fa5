#!/usr/bin/python3
"""A league of 200 boards: the hub's toss, the size of a member's daily packet and of the
standings, and the time the league screen takes to show.

  /usr/bin/python3 bench/league_bench.py [--bin build/ZNTV2] [--sysop build/zntv2-sysop]
                                         [--boards 200] [--runs 5]

The hub (a BinkleyTerm-style outbound) lists 199 members; each member's packet is made by the
bench in the format of docs/league.md, with a full Top Ten of 19-letter names and five news
items, and put in the hub's inbound. The toss is timed as the sysop's command runs it, from
the fork to its end (taking 199 packets, ranking 2000 players, writing 199 standings packets
and flow files and the held standings, all through the league journal), on a fresh copy of
the folder each run. A member's packet is the one `league send` writes for a game of ten
players with 19-letter names and a champion. The league screen is timed in the door (local
mode, in a pseudo-terminal): from the V key to the first page's pause, and from each pause's
key to the next pause. Goals: toss under 1 s, a member's packet under 4 KiB, the screen
under 10 ms.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "ZNTV2"))
    ap.add_argument("--sysop", default=os.path.join(ROOT, "build", "zntv2-sysop"))
    ap.add_argument("--boards", type=int, default=200)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    os.environ.setdefault("ZNTV2_BIN", os.path.abspath(args.bin))
    os.environ.setdefault("SYSOP_BIN", os.path.abspath(args.sysop))
    os.environ.setdefault("ZNTV2_DATA", os.path.join(ROOT, "data"))
    import gamefiles as gf  # noqa: E402
    from harness import Door  # noqa: E402
    from league_lib import Board, packet  # noqa: E402

    today = gf.Date.of(*time.localtime()[:3])

    def player(name, cash):
        return gf.new_player(name, name, cash=cash, last_played=today, health=100,
                             minutes_left=500)

    def tool(folder, *words):
        done = subprocess.run([args.sysop, "-d", str(folder), *map(str, words)],
                              capture_output=True)
        assert done.returncode == 0, done
        return done

    root = Path(tempfile.mkdtemp(prefix="league-bench-"))
    try:
        long_names = [f"Player Number {i:02d}AB"[:19] for i in range(10)]
        hub = Board(root, "Hub Town", "1:100/1", "1:100/1",
                    players=[player(n, 1000000 * (i + 1)) for i, n in enumerate(long_names)])
        hub.league("join", "--board", hub.name, "--address", hub.address, "--league",
                   "Night Owls", "--hub", hub.address, "--inbound", hub.inbound,
                   "--outbound", hub.outbound, "--default-zone", 1, faketime=None)
        members = [f"1:{200 + b // 1000}/{b % 1000 + 1}" for b in range(args.boards - 1)]
        # The member list written as the tool writes it, one add at a time would take minutes.
        config = (hub.folder / "ZNTV2.LGC").read_text()
        config = config.replace("sent 0\n", "".join(
            f"member {m} Member Board {m}\n" for m in members) + "sent 0\n")
        (hub.folder / "ZNTV2.LGC").write_text(config)
        assert f"Members:   {len(members)}" in tool(hub.folder, "league", "status").stdout.decode()
        day = f"{today.year:04d}-{today.month:02d}-{today.day:02d}"
        for i, m in enumerate(members):
            net, node = (int(x) for x in m.split(":")[1].split("/"))
            (hub.inbound / f"{net:04x}{node:04x}.zlm").write_bytes(packet(
                frm=m, to=hub.address, date=today, serial=1, board_name=f"Member Board {m}",
                players=[(f"{n[:15]}{i:04d}", 9000000 - 1000 * j)
                         for j, n in enumerate(long_names)],
                news=[f"{day} WIN {k + 1} {long_names[k]}" for k in range(5)],
                champion=long_names[0]))

        start = root / "start"
        shutil.copytree(hub.root, start)
        if os.environ.get("LEAGUE_BENCH_KEEP"):
            shutil.copytree(hub.root, os.environ["LEAGUE_BENCH_KEEP"])
        times = []
        for _ in range(args.runs):
            shutil.rmtree(hub.root)
            shutil.copytree(start, hub.root)
            t0 = time.perf_counter()
            done = tool(hub.folder, "league", "toss")
            times.append((time.perf_counter() - t0) * 1000)
        print(done.stdout.decode().strip())
        standings = (hub.folder / "ZNTV2.LGS").stat().st_size
        print(f"toss of {args.boards} boards: median {statistics.median(times):.1f} ms, "
              f"worst {max(times):.1f} ms over {args.runs} runs (goal: under 1000 ms)")
        print(f"standings: {standings} bytes ({standings / 1024:.1f} KiB) held, and each of "
              f"the {len(members)} standings packets sent")

        member = Board(root, "Member Board", "1:200/1", "1:100/1",
                       players=[player(n, 2000000000 - i) for i, n in enumerate(long_names)])
        cfg = gf.read_config(member.folder)
        cfg.winner_name, cfg.winner_bbs_name = "Nineteen Letters Ab", "Nineteen Letters Ab"
        gf.write_config(member.folder, cfg)
        member.league("join", "--board", "M" * 40, "--address", member.address, "--league",
                      "N" * 40, "--hub", "1:100/1", "--inbound", member.inbound, "--outbound",
                      member.outbound, "--default-zone", 1, faketime=None)
        tool(member.folder, "league", "send")
        sent = list(member.outbound.rglob("*.zlm"))[0].stat().st_size
        print(f"a member's daily packet: {sent} bytes (ten 19-letter names, 40-letter board and "
              f"league names, a champion; goal: under 4096); with five news items as well: "
              f"{len(packet(players=[('X' * 19, 2000000000)] * 10, champion='C' * 19, board_name='M' * 40, league='N' * 40, news=['2026-12-31 WIN 4294967295 ' + 'W' * 19] * 5))} bytes")

        gf.write_players(hub.folder, gf.read_players(hub.folder) + [player("John Doe", 100)])
        door = Door(["/L", "0", "0", "John", "Doe"], hub.folder, timeout=30)
        prompt = rb"1ST & QOR(?:\x1b\[[0-9;]*m)*\](?:\x1b\[[0-9;]*m)*: "
        street = re.compile(prompt)
        pause_or_street = re.compile(rb"\[-\*-\]|" + prompt)
        door.expect(street)
        pages = []
        t0 = time.perf_counter()
        door.send("v")
        door.expect(re.compile(rb"\[-\*-\]"))
        first = (time.perf_counter() - t0) * 1000
        for _ in range(200):
            t0 = time.perf_counter()
            door.send("\r")
            got = door.expect(pause_or_street).group(0)
            pages.append((time.perf_counter() - t0) * 1000)
            if got != b"[-*-]":
                break
        door.send("q")
        door.expect("Do you want to exit?")
        door.send("y")
        door.wait()
        print(f"league screen, {args.boards} boards: first page {first:.1f} ms after the key; "
              f"each further page median {statistics.median(pages):.1f} ms, worst "
              f"{max(pages):.1f} ms over {len(pages)} pages (goal: under 10 ms)")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
