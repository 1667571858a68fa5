"""A league of boards on one machine, with the mailer's work done by the test: joining and the
hub's members, the daily packets and the toss through BinkleyTerm-style outbounds, the
standings in the game and in the bulletins, packets that must be refused, and kills at every
moment of a toss."""
import json
import os
import shutil
import subprocess
import zlib
from pathlib import Path

import pytest

import gamefiles as gf
from harness import _env
from league_lib import LEAGUE, PACKET_MAX, Board, carry, packet, rich
from sysop_lib import CLOCK, JOHN, RECORD_FILES, SYSOP, TODAY, log_lines, sysop, to_street

HUB, EAST, WEST = "1:100/1", "1:100/2", "2:280/5555"


def league_of_three(tmp_path):
    """The hub and two members, one of them in another zone; the hub lists both."""
    hub = Board(tmp_path, "Hub Town", HUB, HUB, players=[rich("Harry Hub", 700000)])
    east = Board(tmp_path, "East Side", EAST, HUB,
                 players=[rich("Anna Bell", 5000000), rich("Bert", 20000)])
    west = Board(tmp_path, "West Coast", WEST, HUB, players=[rich("Carla", 900000)])
    for board in (hub, east, west):
        board.join()
    for member in (east, west):
        assert hub.league("member", "add", member.address, member.name).code == 0
    return hub, east, west


def files_of(*folders):
    """Every file under the folders (but the log and the lock), by path: what a toss may change."""
    out = {}
    for folder in folders:
        for p in Path(folder).rglob("*"):
            if p.is_file() and p.name not in ("ZNTV2.LOG", "ZNTV2.LCK"):
                out[str(p)] = p.read_bytes()
    return out


# --- joining, the members, leaving --------------------------------------------------------
JOIN_MISTAKES = [
    (["--address", "1:100", "--hub", HUB], "--address takes an address"),
    (["--address", EAST, "--hub", "1:100/2.1"], "--hub takes an address"),
    (["--address", EAST, "--hub", HUB, "--outbox", "x", "--outbound", "y"], "one of --outbound"),
    (["--address", EAST, "--hub", HUB, "--outbound", "y"], "--default-zone"),
    (["--address", EAST, "--hub", HUB, "--outbox", "y", "--default-zone", "1"],
     "--default-zone belongs"),
    (["--address", EAST, "--hub", HUB, "--outbound", "y", "--default-zone", "0"],
     "--default-zone"),
]


def test_join_status_members_and_leave(tmp_path):
    east = Board(tmp_path, "East Side", EAST, HUB)
    done = east.league("status")
    assert done.code == 0 and "This game is in no league." in done.out, done
    assert east.league("send").code == 1
    before = {name: (east.folder / name).read_bytes() for name in RECORD_FILES}
    for words, said in JOIN_MISTAKES:
        done = east.league("join", "--board", "East", "--league", LEAGUE,
                           "--inbound", east.inbound, *words)
        assert done.code == 2 and said in done.err, (words, done)
    for words, said in [(["joint"], "no league command 'joint'"), ([], "which league command"),
                        (["member", "add", EAST], "takes 2 words"),
                        (["member", "add", "east", "East"], "the member takes an address"),
                        (["status", "--board", "x"], "--board belongs to league join")]:
        done = east.league(*words)
        assert done.code == 2 and said in done.err, (words, done)
    done = east.league("join", "--board", "East", "--league", LEAGUE, "--address", EAST,
                       "--hub", HUB, "--inbound", east.root / "nowhere", "--outbox", east.inbound)
    assert done.code == 1 and "is not a folder" in done.err, done
    assert not (east.folder / "ZNTV2.LGC").exists()

    east.join()
    assert {name: (east.folder / name).read_bytes() for name in RECORD_FILES} == before
    done = east.league("status")
    assert done.code == 0, done
    for line in ["League:    Night Owls", f"Board:     East Side, {EAST}\n", f"Hub:       {HUB}",
                 f"Outbound:  {east.outbound} (BinkleyTerm style, default zone 1)",
                 f"Inbound:   {east.inbound}", "Standings: none yet"]:
        assert line in done.out, done
    again = east.league("join", "--board", "East", "--league", "Other", "--address", EAST,
                        "--hub", HUB, "--inbound", east.inbound, "--outbox", east.inbound)
    assert again.code == 1 and "already in the league Night Owls" in again.err, again
    done = east.league("member", "add", WEST, "West")
    assert done.code == 1 and f"only the hub ({HUB}) keeps the members" in done.err, done

    hub = Board(tmp_path, "Hub Town", HUB, HUB)
    hub.join()
    assert "(the hub)" in hub.league("status").out
    assert hub.league("member", "add", EAST, "East").code == 0
    assert hub.league("member", "add", WEST, "West Coast").code == 0
    done = hub.league("member", "add", EAST, "East Side")
    assert done.code == 0 and "now named East Side" in done.out, done
    assert hub.league("member", "add", HUB, "Myself").code == 1
    assert hub.league("member", "remove", "3:1/1").code == 1
    assert hub.league("member", "remove", WEST).code == 0
    status = hub.league("status").out
    assert "Members:   1\n" in status and "East Side" in status and WEST not in status, status

    done = east.league("leave")
    assert done.code == 0 and "East Side left the league Night Owls." in done.out, done
    assert not (east.folder / "ZNTV2.LGC").exists()
    assert "This game is in no league." in east.league("status").out
    assert {name: (east.folder / name).read_bytes() for name in RECORD_FILES} == before
    assert any("League: joined Night Owls" in line for line in log_lines(east.folder))


# --- the packets' way: send, carry, toss, carry, toss ----------------------------------------
def test_scores_travel_through_the_outbounds_and_rank_together(tmp_path):
    hub, east, west = league_of_three(tmp_path)
    # West's game was won (the end of an adventure): the next packet tells the league.
    config = gf.read_config(west.folder)
    config.adventure_over, config.winner_name = 1, "Carla"
    config.winner_bbs_name, config.reroll_date = "Carla", gf.Date.of(2026, 1, 7)
    gf.write_config(west.folder, config)

    for member, flo, name in [
            (east, east.outbound / "00640001.flo", "00640002.zlm"),
            (west, west.outbound.parent / "outbound.001" / "00640001.flo", "011815b3.zlm")]:
        done = member.league("send")
        assert done.code == 0, done
        # The default zone's flow files live in the outbound itself, others in OUTBOUND.zzz.
        lines = flo.read_text().splitlines()
        assert len(lines) == 1 and lines[0].startswith("^"), lines
        sent = Path(lines[0][1:])
        assert sent.name == name and sent.is_absolute(), sent
        assert 0 < len(sent.read_bytes()) < PACKET_MAX
    assert carry(east, [hub]) == [("Hub Town", "00640002.zlm")]
    assert carry(west, [hub]) == [("Hub Town", "011815b3.zlm")]

    done = hub.league("toss")
    assert done.code == 0, done
    assert "3 boards, 4 players; 2 packets taken; sent to 2 members" in done.out, done
    assert sorted(p.name for p in hub.inbound.iterdir()) == [], "the packets taken are gone"
    assert (hub.outbound / "00640002.flo").exists()
    assert (hub.outbound.parent / "outbound.002" / "011815b3.flo").exists()
    held = hub.standings()
    again = hub.league("toss")
    assert again.code == 0 and "No new scores came in" in again.out, again
    assert hub.standings() == held, "a toss with nothing new changes nothing"

    carry(hub, [east, west])
    for member in (east, west):
        done = member.league("toss")
        assert done.code == 0 and "Standings number 1 of 2026-01-05 taken: 3 boards" in done.out, \
            done
    text = east.folder
    done = sysop(text, "bulletin", "--league", faketime=CLOCK)
    assert done.code == 0, done
    ranking = [line for line in done.out.splitlines() if line[:3].strip().isdigit()]
    assert [line[:23].rstrip() for line in ranking] == [
        "  1 Anna Bell", "  2 Carla", "  3 Harry Hub", "  4 Bert"], done.out
    assert "West Coast" in ranking[1] and "$    900000" in ranking[1]
    assert "- January 5, 2026: Carla won on West Coast." in done.out, done.out
    written = sysop(east.folder, "bulletin", "--league", "--json", tmp_path / "l.json",
                    "--ansi", tmp_path / "l.ans", "--ascii", tmp_path / "l.txt",
                    "--html", tmp_path / "l.html", faketime=CLOCK)
    assert written.code == 0, written
    data = json.loads((tmp_path / "l.json").read_text())
    assert [(r["name"], r["board"], r["net_worth"]) for r in data["ranking"]] == [
        ("Anna Bell", EAST, 5000000), ("Carla", WEST, 900000), ("Harry Hub", HUB, 700000),
        ("Bert", EAST, 20000)]
    assert data["news"] == [{"date": "2026-01-05", "board": WEST, "kind": "win",
                             "adventure": 1, "winner": "Carla"}]
    assert [b["champion"] for b in data["boards"]] == [None, None, "Carla"]
    ansi = (tmp_path / "l.ans").read_bytes()
    assert b"\x1b[0;1;31m  1 Anna Bell" in ansi and b"\xc4\xc4\xc4 " in ansi
    assert (tmp_path / "l.txt").read_bytes().count(b"\r\n") == ansi.count(b"\r\n")
    assert b"Carla won on West Coast" in (tmp_path / "l.html").read_bytes()

    # The reroll at West is news too, and a new adventure number.
    config.adventure_over, config.reroll_date = 0, gf.Date()
    gf.write_config(west.folder, config)
    assert west.league("send").code == 0
    carry(west, [hub])
    assert hub.league("toss").code == 0
    board = [b for b in json_of(hub)["boards"] if b["address"] == WEST][0]
    assert board["adventure"] == 2


def json_of(board):
    done = sysop(board.folder, "bulletin", "--league", "--json", board.root / "s.json",
                 faketime=CLOCK)
    assert done.code == 0, done
    return json.loads((board.root / "s.json").read_text())


def test_league_screen_in_the_game_and_no_key_outside_a_league(tmp_path, spawn):
    hub, east, west = league_of_three(tmp_path)
    for member in (east, west):
        assert member.league("send").code == 0
        carry(member, [hub])
    assert hub.league("toss").code == 0
    carry(hub, [east, west])
    assert east.league("toss").code == 0
    alone = Board(tmp_path, "Alone", "1:1/1", "1:1/1")
    for board, in_league in [(east, True), (alone, False)]:
        gf.write_players(board.folder, gf.read_players(board.folder) +
                         [gf.new_player("John Doe", "Johnny", last_played=TODAY, health=100,
                                        minutes_left=500)])
        door = spawn(JOHN, board.folder, faketime=CLOCK)
        to_street(door)
        door.send("?")
        door.expect_screen("[Q] Quit")
        assert ("[V] League Standings" in door.screen_text()) == in_league, door.screen_text()
        if in_league:
            door.send("v")
            door.expect_screen("Night Owls Standings, January 5, 2026")
            door.expect_screen("West Coast")
            screen = door.screen_text()
            assert "  1 Anna Bell" in screen and "$   5000000" in screen, screen
            raw = door.output
            at = raw.find(b"Anna Bell")
            assert raw[at - 40:at].endswith(b"  1 \x1b[0;33;40;1m"), raw[at - 40:at + 40]
        door.send("q")
        door.expect("Do you want to exit?")
        door.send("y")
        assert door.wait() == 2, door.screen_text()


# --- packets that must be refused ---------------------------------------------------------
def hub_with_east(tmp_path):
    """The hub (plain folders) with East listed, East's packet 5 of yesterday already taken."""
    hub = Board(tmp_path, "Hub Town", HUB, HUB, outbox=tmp_path / "to-east")
    (tmp_path / "to-east").mkdir()
    hub.join()
    assert hub.league("member", "add", EAST, "East Side").code == 0
    yesterday = gf.Date.of(2026, 1, 4)
    (hub.inbound / "00640002.zlm").write_bytes(
        packet(serial=5, date=yesterday, players=[("Anna Bell", 5000)]))
    assert hub.league("toss", faketime=CLOCK).code == 0
    return hub


BAD_PACKETS = [
    ("not a member", dict(frm="1:100/9"), "from 1:100/9, which is not in the league"),
    ("another league", dict(league="Day Larks"), "for another league (Day Larks)"),
    ("another board's", dict(to="1:100/7"), "addressed to 1:100/7, not to this board"),
    ("the wrong kind", dict(kind="STANDINGS"), "not the kind of packet this board takes"),
    ("older", dict(serial=9, date=gf.Date.of(2026, 1, 3)), "older than what is held"),
    ("a replay", dict(serial=5, date=gf.Date.of(2026, 1, 4)), "a replay of a packet"),
    ("a newer format", dict(serial=6, version=2), "a packet format this version does not know"),
    ("oversized", dict(serial=6, players=[("X" * 19, 1)] * 10, news=["2026-01-05 WIN 1 " +
                                                                     "Y" * 19] * 100),
     "larger than a board's packet may be"),
]


@pytest.mark.parametrize("case", BAD_PACKETS, ids=[c[0] for c in BAD_PACKETS])
def test_a_bad_packet_is_refused_logged_and_changes_nothing(tmp_path, case):
    _, fields, reason = case
    hub = hub_with_east(tmp_path)
    before = files_of(hub.folder, tmp_path / "to-east")
    bad = packet(**{"serial": 6, **fields})
    (hub.inbound / "00640002.zlm").write_bytes(bad)
    done = hub.league("toss", faketime=CLOCK)
    assert done.code == 1, done
    assert f"refused 00640002.zlm: {reason}" in done.err, done
    assert any(f"League: refused 00640002.zlm: {reason}" in line
               for line in log_lines(hub.folder)), log_lines(hub.folder)
    assert files_of(hub.folder, tmp_path / "to-east") == before
    assert (hub.inbound / "00640002.zlm.bad").read_bytes() == bad, "set aside as it came"


def test_damaged_packets_are_refused_whatever_the_damage(tmp_path):
    hub = hub_with_east(tmp_path)
    before = files_of(hub.folder, tmp_path / "to-east")
    good = packet(serial=6, players=[("Anna Bell", 9000)])
    damaged = {
        "a.zlm": good[:-20],                                  # cut short on the way
        "b.zlm": good.replace(b"9000", b"9999"),              # changed on the way
        "c.zlm": os.urandom(3000),
        "d.zlm": b"",
        "e.zlm": good.replace(b"\r\n", b"\n"),
        "f.ZLM": good.replace(b"Anna Bell", b"Anna\x1b[2J"),  # a control byte, checksum wrong
        "g.zlm": b"ZNTV2 LEAGUE 1\r\n" * 300000,             # far beyond any packet
    }
    for name, data in damaged.items():
        (hub.inbound / name).write_bytes(data)
    done = hub.league("toss", faketime=CLOCK)
    assert done.code == 1, done
    assert done.err.count("refused") == len(damaged), done
    assert files_of(hub.folder, tmp_path / "to-east") == before
    assert sorted(p.name for p in hub.inbound.iterdir()) == sorted(n + ".bad" for n in damaged)


def test_a_member_takes_only_newer_standings_from_its_hub(tmp_path):
    east = Board(tmp_path, "East Side", EAST, HUB, outbox=tmp_path / "to-hub")
    (tmp_path / "to-hub").mkdir()
    east.join()

    def standings(serial, frm=HUB, date=TODAY):
        return packet(kind="STANDINGS", frm=frm, to=HUB, serial=serial, date=date,
                      board_name="Hub Town", players=[("Harry", 100)])
    (east.inbound / "00640002.zls").write_bytes(standings(3))
    done = east.league("toss", faketime=CLOCK)
    assert done.code == 0 and "Standings number 3" in done.out, done
    held = east.standings()
    for data, reason in [(standings(3), "a replay"), (standings(2), "a replay"),
                         (standings(9, date=gf.Date.of(2026, 1, 1)), "older than what is held"),
                         (standings(4, frm=WEST), f"from {WEST}, which is not in the league")]:
        (east.inbound / "00640002.zls").write_bytes(data)
        done = east.league("toss", faketime=CLOCK)
        assert done.code == 1 and reason in done.err, (reason, done)
        assert east.standings() == held
        (east.inbound / "00640002.zls.bad").unlink()


# --- the journal: kills, a mailer's session, a journal not of this league ----------------------
STRACE = shutil.which("strace")
# Every call that changes a file: the tool is killed as it enters the n-th of them.
CHANGES = "?write,?fsync,?rename,?renameat,?renameat2,?unlink,?unlinkat,?mkdir,?mkdirat,?fchmod"


def traced_toss(board, kill_at):
    env = _env(None, CLOCK)
    moved = [f"-E{name}={env.pop(name)}" for name in ("LD_PRELOAD", "FAKETIME", "FAKETIME_NO_CACHE")]
    argv = [STRACE, "-f", "-qq", "-o", "/dev/null", "-e", f"trace={CHANGES}",
            "-e", f"inject={CHANGES}:signal=KILL:when={kill_at}", *moved,
            SYSOP, "-d", str(board.folder), "league", "toss"]
    return subprocess.run(argv, env=env, capture_output=True, timeout=60)


@pytest.mark.skipif(not STRACE, reason="strace kills the tool at each of its file changes")
def test_a_kill_at_any_moment_of_a_toss_loses_and_doubles_nothing(tmp_path):
    hub, east, west = league_of_three(tmp_path)
    for member in (east, west):
        assert member.league("send").code == 0
        carry(member, [hub])
    assert hub.league("toss").code == 0
    carry(hub, [east, west])
    for member in (east, west):  # newer packets, so the toss has work to do
        gf.write_players(member.folder, gf.read_players(member.folder) + [rich("Newcomer", 777)])
        assert member.league("send").code == 0
        carry(member, [hub])
    start = tmp_path / "start"
    shutil.copytree(hub.root, start, symlinks=True)
    old = hub.standings()
    assert hub.league("toss").code == 0
    after = files_of(hub.root)
    new = hub.standings()
    assert new != old

    kills = 0
    for kill_at in range(1, 400):
        shutil.rmtree(hub.root)
        shutil.copytree(start, hub.root, symlinks=True)
        done = traced_toss(hub, kill_at)
        if done.returncode == 0:
            break
        kills += 1
        assert hub.standings() in (old, new), f"a mix after a kill at change {kill_at}"
        # The next league command finishes what the journal holds, or the toss runs again.
        finish = hub.league("status")
        assert finish.code == 0, (kill_at, finish)
        if hub.standings() == old:
            assert hub.league("toss").code == 0, kill_at
        assert files_of(hub.root) == after, f"kill at change {kill_at}: not the one toss's result"
        assert hub.league("toss").out.startswith("No new scores came in"), kill_at
    assert kills > 10, "the toss was killed at most of its moments"


def test_a_session_in_progress_and_a_journal_of_no_league(tmp_path):
    hub, east, west = league_of_three(tmp_path)
    assert east.league("send").code == 0
    carry(east, [hub])
    # The mailer is in a session with East: its .bsy stays, and so does the journal.
    busy = hub.outbound / "00640002.bsy"
    busy.write_text("4242\n")
    done = hub.league("toss")
    assert done.code == 1 and "00640002.bsy is held" in done.err, done
    assert (hub.folder / "ZNTV2.LJN").exists()
    assert not (hub.outbound / "00640002.flo").exists()
    busy.unlink()
    done = hub.league("status")
    assert done.code == 0, done
    assert not (hub.folder / "ZNTV2.LJN").exists()
    assert (hub.outbound / "00640002.flo").read_text().count("^") == 1
    assert not list(hub.outbound.glob("*.bsy")), "the tool lets go of what it took"

    # A journal naming a file outside the league's folders is not carried out.
    victim = tmp_path / "victim"
    body = bytearray(b"ZNTV2LJN" + (1).to_bytes(4, "little") + bytes([1]))
    for part in (str(victim).encode(), b"owned", b""):
        body += len(part).to_bytes(4, "little") + part
    body += zlib.crc32(bytes(body)).to_bytes(4, "little")
    (hub.folder / "ZNTV2.LJN").write_bytes(bytes(body))
    done = hub.league("status")
    assert done.code == 0 and "not a whole journal of this league" in done.err, done
    assert not victim.exists()
    assert not (hub.folder / "ZNTV2.LJN").exists()


# Names from another board's packet: each byte a character in every form of the bulletin, the
# few HTML and JSON give a meaning to escaped ("\xfb" is the cp437 byte 0x96, the colour code).
FOREIGN_NAMES = [
    ("colour code", "Ev\xfb12il"),
    ("line end", "Two\\nLines"),
    ("line character", "Under_Score"),
    ("html and json marks", '<b>&"x\\'),
    ("all of them", 'A\xfb04\\n_<"'),
]


@pytest.mark.parametrize("case", FOREIGN_NAMES, ids=[c[0] for c in FOREIGN_NAMES])
def test_foreign_names_in_the_league_bulletins_are_text(tmp_path, case):
    _, name = case
    board = Board(tmp_path, "Hub Town", HUB, HUB)
    day = f"{TODAY.year:04d}-{TODAY.month:02d}-{TODAY.day:02d}"
    (board.folder / "ZNTV2.LGS").write_bytes(packet(
        "STANDINGS", league="L " + name, frm=HUB, to=HUB, board_name="B " + name,
        players=[("P " + name, 1000)], champion="C " + name,
        news=[f"{day} WIN 1 W {name}"]))
    cp = lambda s: s.encode("cp437")
    row = cp("  1 " + f"{'P ' + name:<19}  {'B ' + name:<20}  $      1000")
    shown = sysop(board.folder, "bulletin", "--league", faketime=CLOCK)
    assert shown.code == 0, shown
    assert f"L {name} Standings" in shown.out and f"won on B {name}." in shown.out, shown.out
    written = sysop(board.folder, "bulletin", "--league", "--json", tmp_path / "l.json",
                    "--ansi", tmp_path / "l.ans", "--ascii", tmp_path / "l.txt",
                    "--html", tmp_path / "l.html", faketime=CLOCK)
    assert written.code == 0, written
    for form in ("l.ans", "l.txt"):
        raw = (tmp_path / form).read_bytes()
        assert cp(f"L {name} Standings") in raw and row in raw, (form, raw)
        assert cp(f"B {name:<28}          1  C {name}\r\n") in raw, (form, raw)
        assert cp(f": W {name} won on B {name}.\r\n") in raw, (form, raw)
    html = (tmp_path / "l.html").read_text(encoding="utf-8")
    escaped = (name.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
               .replace('"', "&quot;"))
    assert f"W {escaped} won on B {escaped}." in html and "<b>" not in html, html
    data = json.loads((tmp_path / "l.json").read_text(encoding="utf-8"))
    assert data["league"] == "L " + name
    assert [(r["name"], b["name"], b["champion"]) for r, b in
            zip(data["ranking"], data["boards"])] == [("P " + name, "B " + name, "C " + name)]
    assert data["news"][0]["winner"] == "W " + name
