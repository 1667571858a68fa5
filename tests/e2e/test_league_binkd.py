"""Three boards on one machine, each with its own game folder and a real binkd (Debian's) on
loopback with session passwords: players play, the members send, binkd carries the packets to
the hub, the hub tosses, binkd carries the standings back, the members toss; then each member's
league screen and bulletins show both members' players ranked together and the news of a win."""
import json
import shutil
import socket
import subprocess
import time

import pytest

import gamefiles as gf
from harness import free_port
from league_lib import Board, rich
from sysop_lib import CLOCK, JOHN, TODAY, sysop, to_street

BINKD = shutil.which("binkd") or (shutil.which("/usr/sbin/binkd"))
HUB, EAST, WEST = "1:100/1", "1:100/2", "2:280/5555"
PASSWORDS = {EAST: "east-secret", WEST: "west-secret"}
HOME, RESTAURANT = 40, 1 << 5

pytestmark = pytest.mark.skipif(not BINKD, reason="needs Debian's binkd")


def binkd_config(board, port=None, links=()):
    """binkd.cfg of a board: its outbound with its default zone, its inbound, and its links,
    each (address, host:port or -, password)."""
    (board.root / "insecure").mkdir(exist_ok=True)
    lines = [f"log {board.root}/binkd.log", "loglevel 4",
             f"domain fidonet {board.outbound} {board.default_zone}",
             f"address {board.address}@fidonet", f'sysname "{board.name}"',
             'location "Loopback"', 'sysop "Test Sysop"', "nodeinfo 115200,TCP,BINKP",
             f"pid-file {board.root}/binkd.pid", f"inbound {board.inbound}",
             f"inbound-nonsecure {board.root}/insecure", "send-if-pwd", "try 1", "hold 0"]
    if port:
        lines += ["bindaddr 127.0.0.1", f"iport {port}"]
    lines += [f"node {address}@fidonet {where} {password}" for address, where, password in links]
    path = board.root / "binkd.cfg"
    path.write_text("\n".join(lines) + "\n")
    return path


def poll(board, config, hub_log):
    """The member's binkd calls the hub once and ends when the session is done."""
    done = subprocess.run([BINKD, "-p", "-P", HUB, str(config)], capture_output=True, timeout=60)
    log = (board.root / "binkd.log").read_text(errors="replace")
    assert done.returncode == 0, (done, log, hub_log.read_text(errors="replace"))
    return log


def wait_listening(port, server):
    """Until the hub's binkd takes connections on its port."""
    deadline = time.monotonic() + 20
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            assert time.monotonic() < deadline and server.poll() is None, "binkd did not start"
            time.sleep(0.05)


def visit(spawn, folder, first, last):
    door = spawn(["/L", "0", "0", first, last], folder, faketime=CLOCK)
    return door


def test_three_boards_and_binkd(tmp_path, spawn):
    hub = Board(tmp_path, "Hub Town", HUB, HUB, players=[rich("Harry Hub", 700000)])
    east = Board(tmp_path, "East Side", EAST, HUB,
                 players=[rich("Anna Bell", 5000000),
                          gf.new_player("John Doe", "Johnny", cash=30000, health=100,
                                        last_played=TODAY, minutes_left=500)])
    west = Board(tmp_path, "West Coast", WEST, HUB)
    # Alice of West Coast meets every condition of a win: her visit sells out.
    gf.fresh_game(west.folder, bbs_name="West Coast", properties={HOME: gf.Property(
        name="Chez Alice", owner=1, size=500, attractions=RESTAURANT, land_price=1000)})
    gf.write_players(west.folder, [gf.new_player(
        "Alice Smith", "Alice", cash=50000000, clothing_count=10, last_played=TODAY,
        property_count=1, properties=[HOME], health=100), rich("Carla", 900000)])
    for board in (hub, east, west):
        board.join()
    for member in (east, west):
        assert hub.league("member", "add", member.address, member.name).code == 0

    # Players play on each board.
    door = visit(spawn, east.folder, "John", "Doe")
    to_street(door)
    door.send("q")
    door.expect("Do you want to exit?")
    door.send("y")
    assert door.wait() == 2
    door = visit(spawn, west.folder, "Alice", "Smith")
    door.expect_screen("you have won the game.")
    door.expect_screen("[-*-]")
    door.send(" ")
    assert door.wait() == 2
    assert gf.read_config(west.folder).adventure_over == 1

    hub_port = free_port()
    hub_cfg = binkd_config(hub, hub_port, [(EAST, "-", PASSWORDS[EAST]),
                                           (WEST, "-", PASSWORDS[WEST])])
    member_cfg = {m.name: binkd_config(m, links=[(HUB, f"127.0.0.1:{hub_port}",
                                                   PASSWORDS[m.address])]) for m in (east, west)}
    server = subprocess.Popen([BINKD, "-s", str(hub_cfg)], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        wait_listening(hub_port, server)

        for member in (east, west):
            assert member.league("send").code == 0
            poll(member, member_cfg[member.name], hub.root / "binkd.log")
        assert sorted(p.name for p in hub.inbound.iterdir()) == ["00640002.zlm", "011815b3.zlm"]
        assert not list((hub.root / "insecure").iterdir()), "both sessions had their password"
        assert not list(east.outbound.glob("*.flo")), "binkd took the flow file's packet"

        done = hub.league("toss")
        assert done.code == 0 and "2 packets taken; sent to 2 members" in done.out, done
        for member in (east, west):
            poll(member, member_cfg[member.name], hub.root / "binkd.log")
            done = member.league("toss")
            assert done.code == 0 and "taken: 3 boards, 5 players" in done.out, done

        # A caller who knows East's address but not its password gets nothing in.
        intruder = Board(tmp_path, "Intruder", EAST, HUB)
        intruder.join()
        intruder.league("send")
        subprocess.run([BINKD, "-p", "-P", HUB, str(binkd_config(intruder, links=[
            (HUB, f"127.0.0.1:{hub_port}", "guessed")]))], capture_output=True, timeout=60)
        assert not list(hub.inbound.iterdir()), "no packet came in without the password"
        hub_log = (hub.root / "binkd.log").read_text(errors="replace")
        assert "incorrect password" in hub_log, hub_log
        assert hub_log.count("pwd protected session") == 4, "the members' four sessions"
    finally:
        server.terminate()
        server.wait(timeout=10)

    ranked = ["Alice", "Anna Bell", "Carla", "Harry Hub", "Johnny"]
    for member in (east, west):
        done = sysop(member.folder, "bulletin", "--league", faketime=CLOCK)
        assert done.code == 0, done
        rows = [line for line in done.out.splitlines() if line[:3].strip().isdigit()]
        assert [line[4:23].rstrip() for line in rows] == ranked, done.out
        assert "- January 5, 2026: Alice won on West Coast." in done.out, done.out
        out = member.root / "bulletin"
        written = sysop(member.folder, "bulletin", "--league", "--ansi", f"{out}.ans",
                        "--json", f"{out}.json", "--html", f"{out}.html", faketime=CLOCK)
        assert written.code == 0, written
        data = json.loads(open(f"{out}.json").read())
        assert [r["name"] for r in data["ranking"]] == ranked
        assert {r["board"] for r in data["ranking"]} == {HUB, EAST, WEST}
        assert data["news"][0]["winner"] == "Alice" and data["news"][0]["board"] == WEST
        assert b"Alice won on West Coast" in open(f"{out}.ans", "rb").read()
        html = open(f"{out}.html", encoding="utf-8").read()
        assert "Anna Bell" in html and "Alice won on West Coast" in html

        # The league screen in the game, for a caller of this board.
        gf.write_players(member.folder, gf.read_players(member.folder) + [
            gf.new_player("Zed Zulu", "Zed", last_played=TODAY, health=100, minutes_left=500)])
        door = visit(spawn, member.folder, "Zed", "Zulu")
        if member is west:
            door.expect_screen("This adventure of Zentravo II has come to an end.")
            door.send(" ")
            door.wait()
            continue  # a game closed until its reroll: no street, so no league screen
        to_street(door)
        door.send("v")
        door.expect_screen("Night Owls Standings, January 5, 2026")
        door.expect_screen("Alice won on West Coast.")
        screen = door.screen_text()
        for rank, name in enumerate(ranked, 1):
            assert f"{rank:3d} {name}" in screen, screen
        door.send("q")
        door.expect("Do you want to exit?")
        door.send("y")
        assert door.wait() == 2
