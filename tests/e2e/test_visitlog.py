"""ZNTV2.LOG: the lines of a visit, a hang-up, an error and an installation; a log that cannot
be written changes nothing; the older half goes past 1 MiB. And a remote call that finds the
game not configured: one line to the caller, exit code 1, no file created."""
import re
from pathlib import Path

import pytest

import gamefiles as gf
from harness import Caller, free_port
from sysop_lib import (CLOCK, RECORD_FILES, TODAY, john, john_plays, log_lines, sysop,
                       to_street)
from test_winning import BANNER, WIN_TEXT, finished_game, winner_files

# Date, time, then whose line it is: the node, the process and the caller ("-": not known).
LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[node (\S+), pid (\d+), ([^]]+)\] (\S.*)$")
LOG_LIMIT = 1 << 20


def remote(port):
    return {"COM1": f"listen:127.0.0.1:{port}"}


def fields(folder):
    """The log's lines as (node, pid, caller, event), after checking that each has them all."""
    lines = log_lines(folder)
    assert lines and all(LINE.match(l) for l in lines), lines
    return [LINE.match(l).groups() for l in lines]


def events(folder):
    """The log's lines without their date, time, node, process and caller."""
    return [f[3] for f in fields(folder)]


def test_a_visit_logs_its_start_and_end(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    door = john_plays(folder, spawn)
    assert events(folder) == ["Visit start: John Doe, local", "Visit end: exit code 2, quit"]
    assert {f[:3] for f in fields(folder)} == {("0", str(door.child.pid), "John Doe")}, \
        "a /L visit is node 0, and every line names its process and caller"


def doorsys(node, name):
    """A local DOOR.SYS: COM0: on line 1, the node on line 4, the caller's name on line 10."""
    lines = ["COM0:", "", "", str(node)] + [""] * 5 + [name]
    return "\r\n".join(lines).encode() + b"\r\n"


def test_two_nodes_at_once_are_told_apart(folder, spawn, tmp_path):
    """Two visits share the folder's log at the same time; each line says node, process and
    caller, so each visit's lines can be picked out whole."""
    gf.fresh_game(folder, players=[john(), gf.new_player("Ann Lee", "Annie", last_played=TODAY)],
                  seed=1)
    doors = {}
    for node, name in (("3", "John Doe"), ("12", "Ann Lee")):
        drop = tmp_path / f"node{node}" / "DOOR.SYS"
        drop.parent.mkdir()
        drop.write_bytes(doorsys(node, name))
        doors[node] = spawn(["/T", str(drop)], folder, faketime=CLOCK)
    for door in doors.values():
        to_street(door)
    for door in doors.values():  # both are on the street before either leaves
        door.send("q")
        door.expect("Do you want to exit?")
        door.send("y")
        assert door.wait() == 2, door.screen_text()
    pids = {str(d.child.pid) for d in doors.values()}
    assert len(pids) == 2
    seen = {}
    for node, pid, who, event in fields(folder):
        seen.setdefault((node, pid, who), []).append(event)
    assert seen == {
        ("3", str(doors["3"].child.pid), "John Doe"):
            ["Visit start: John Doe, local", "Visit end: exit code 2, quit"],
        ("12", str(doors["12"].child.pid), "Ann Lee"):
            ["Visit start: Ann Lee, local", "Visit end: exit code 2, quit"],
    }, log_lines(folder)


def text_lines(count, **at):
    """count DOS lines, line n holding at["l<n>"] and the others filler that names nothing."""
    return b"".join(at.get(f"l{n}", "x").encode() + b"\r\n" for n in range(1, count + 1))


def pcboard(node_byte, tail=b""):
    """A local PCBOARD.SYS for John Doe: L in byte 13, the name at 84, byte 111 the node."""
    raw = bytearray(b" " * 128)
    raw[13:14] = b"L"
    raw[84:101] = b"John Doe".ljust(17)
    raw[111] = node_byte
    return bytes(raw) + tail


# (switch, drop file, its bytes: a local call of John Doe, the node every log line names)
NODE_OF_EACH_KIND = [
    ("/T", "DOOR.SYS", doorsys(4, "John Doe"), "4"),
    ("/D", "DOOR32.SYS", text_lines(11, l1="0", l7="John Doe", l11="5"), "5"),
    ("/C", "CALLINFO.BBS", text_lines(36, l1="John Doe", l28="LOCAL", l35="6"), "6"),
    ("/S", "SFDOORS.DAT", text_lines(40, l2="John Doe", l5="0", l24="8"), "8"),
    ("/R", "DORINFO9.DEF", text_lines(13, l4="COM0", l7="John", l8="Doe"), "9"),
    ("/R", "DORINFOC.DEF", text_lines(13, l4="COM0", l7="John", l8="Doe"), "13"),
    ("/P", "PCBOARD.SYS", pcboard(2), "2"),
    ("/P", "PCBOARD.SYS", pcboard(255, b"\0" * 30 + (300).to_bytes(2, "little")), "300"),
    ("/W", "CHAIN.TXT", text_lines(32, l2="John Doe", l15="0", l32="7400"), "-"),
    ("/M", "USERINFO.TXT", text_lines(18, l1="John Doe", l5="L"), "-"),
    ("/E", "SYSTEM.HST", text_lines(13, l2="xxxxxxL", l12="xxxxxxJohn", l13="xxxxxDoe"), "-"),
]


@pytest.mark.parametrize("switch,name,raw,node", NODE_OF_EACH_KIND,
                         ids=[f"{k[1]} {k[3]}" for k in NODE_OF_EACH_KIND])
def test_each_drop_file_kind_names_its_node_in_the_log(folder, spawn, tmp_path, switch, name,
                                                      raw, node):
    """The node where the drop file holds one (CHAIN.TXT's last line is the board's network
    number, and USERINFO.TXT and SYSTEM.HST hold none: "-")."""
    gf.fresh_game(folder, players=[john()], seed=1)
    drop = tmp_path / "drop" / name
    drop.parent.mkdir()
    drop.write_bytes(raw)
    door = spawn([switch, str(drop)], folder, faketime=CLOCK)
    to_street(door)
    door.send("q")
    door.expect("Do you want to exit?")
    door.send("y")
    assert door.wait() == 2, door.screen_text()
    assert [(f[0], f[3]) for f in fields(folder)] == [
        (node, "Visit start: John Doe, local"), (node, "Visit end: exit code 2, quit")]


def test_a_hang_up_is_logged_with_the_line(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    port = free_port()
    door = spawn(["/L", "1", "1", "John", "Doe"], folder, env=remote(port), faketime=CLOCK)
    with Caller.connect(port) as line:
        line.expect(b"\x1b[6n")
        line.answer_ansi()
        line.expect(b"1ST & QOR")
    assert door.wait(timeout=15) == 1
    assert events(folder) == [f"Visit start: John Doe, COM1, TCP 127.0.0.1:{port}",
                              "Visit end: exit code 1, hang-up"]


def test_the_sysops_ctrl_a_is_not_the_callers_hang_up(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    port = free_port()
    door = spawn(["/L", "1", "1", "John", "Doe"], folder, env=remote(port), faketime=CLOCK)
    with Caller.connect(port) as line:
        line.expect(b"\x1b[6n")
        line.answer_ansi()
        line.expect(b"1ST & QOR")
        door.send(b"\x01")  # on the sysop's own keyboard, the door's console
        assert door.wait(timeout=15) == 1
    assert events(folder) == [f"Visit start: John Doe, COM1, TCP 127.0.0.1:{port}",
                              "Visit end: exit code 1, sysop hung up"]


def test_a_fatal_error_is_logged(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    (folder / gf.DAT).write_bytes(b"%2\r\n\r\n\r\nno names here\r\n")
    door = spawn(["/L", "0", "0", "John", "Doe"], folder, faketime=CLOCK)
    assert door.wait() == 5
    assert events(folder)[1:] == ["Fatal error: ZNTV2.DAT has no section of ladies' names.",
                                  "Visit end: exit code 5, error"]


def end_by_winning(folder, spawn):
    winner_files(folder)
    door = spawn(["/L", "0", "0", "Alice", "Smith"], folder, faketime="@1994-12-30 10:00:00")
    door.expect_screen(WIN_TEXT[-1])
    door.expect_screen("[-*-]")
    door.send(" ")
    door.expect_screen(BANNER)
    return door


def end_by_reroll(folder, spawn):
    finished_game(folder)
    door = spawn(["/L", "0", "0", "Alice", "Smith"], folder, faketime="@1995-01-01 10:00:00")
    door.expect_screen(BANNER)
    return door


def end_at_a_closed_adventure(folder, spawn):
    finished_game(folder)
    door = spawn(["/L", "0", "0", "Alice", "Smith"], folder, faketime="@1994-12-31 10:00:00")
    door.expect_screen("[-*-]")
    door.send(" ")
    door.expect_screen(BANNER)
    return door


def end_by_idling(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    door = spawn(["/L", "0", "0", "John", "Doe"], folder, faketime=CLOCK + " x40", timeout=20)
    door.expect_screen("Inactive for 120 seconds. Hanging up.", timeout=20)
    return door


def end_by_quitting(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    return john_plays(folder, spawn)


@pytest.mark.parametrize("end,code,reason", [
    (end_by_quitting, 2, "quit"),
    (end_by_idling, 1, "idle"),
    (end_by_winning, 2, "won"),
    (end_by_reroll, 2, "new adventure rolled"),
    (end_at_a_closed_adventure, 2, "adventure over"),
], ids=["quit", "idle", "won", "reroll", "closed adventure"])
def test_each_end_of_a_visit_has_its_own_reason(folder, spawn, end, code, reason):
    """The hang-up, the sysop's Ctrl-A and a fatal error have their own tests above."""
    door = end(folder, spawn)
    assert door.wait() == code
    assert events(folder)[-1] == f"Visit end: exit code {code}, {reason}", log_lines(folder)


def test_installations_are_logged(folder, spawn, tmp_path):
    door = spawn(["/L", "0", "0", "Sysop"], folder, faketime=CLOCK)
    door.expect_screen("Enter BBS name:")
    door.send("The Pit\r")
    door.expect_screen("Return interrupt to system when game finished?")
    door.send("N")
    assert door.wait() == 3
    assert events(folder) == [
        "Visit start: Sysop, local",
        "Installed for The Pit, return interrupt no; created ZNTV2.CFG ZNTV2.PRP ZNTV2.PLY ZNTV2.MSG",
        "Visit end: exit code 3, game files created"]

    (folder / gf.MSG).unlink()
    again = spawn(["/L", "0", "0", "Sysop"], folder, faketime=CLOCK)
    assert again.wait() == 3
    assert events(folder)[4] == "Missing game files created: ZNTV2.MSG"

    other = tmp_path / "other"
    other.mkdir()
    (other / gf.DAT).write_bytes((folder / gf.DAT).read_bytes())
    assert sysop(other, "install", "--bbs-name", "Node Two", faketime=CLOCK).code == 0
    assert events(other) == ["Installed for Node Two, return interrupt yes; "
                             "created ZNTV2.CFG ZNTV2.PRP ZNTV2.PLY ZNTV2.MSG"]
    shown = sysop(other, "log")
    assert shown.code == 0 and shown.out.splitlines() == log_lines(other), shown


def test_no_log_where_there_is_no_game(tmp_path, spawn):
    empty = tmp_path / "empty"
    empty.mkdir()
    door = spawn(["/L", "0", "0", "Sysop"], empty)
    assert door.wait() == 5, "ZNTV2.DAT is required"
    assert not (empty / "ZNTV2.LOG").exists()


def test_a_log_that_cannot_be_written_changes_nothing(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    (folder / "ZNTV2.LOG").mkdir()
    john_plays(folder, spawn)
    assert gf.read_players(folder)[1].name == "Johnny"


def test_a_full_log_drops_its_older_half(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    old = [f"2025-01-01 00:00:00 old line {i:06d}".ljust(99) for i in range(LOG_LIMIT // 100 + 1)]
    (folder / "ZNTV2.LOG").write_text("\n".join(old) + "\n")
    john_plays(folder, spawn)
    raw = (folder / "ZNTV2.LOG").read_bytes()
    assert LOG_LIMIT // 2 - 200 <= len(raw) <= LOG_LIMIT // 2 + 300, len(raw)
    lines = raw.decode().splitlines()
    kept = [l for l in lines if "old line" in l]
    assert kept == old[-len(kept):], "the newer lines stay, whole and in order"
    assert lines[-2:] == [l for l in lines if "Visit" in l][-2:]
    assert lines[-1].endswith("Visit end: exit code 2, quit")


# --- a remote call to a game that is not configured -----------------------------------
SETUP_LINE = b"Zentravo II is being set up. Please try again later."


@pytest.mark.parametrize("present", [(), (gf.PLY, gf.PRP, gf.MSG)],
                         ids=["nothing installed", "only ZNTV2.CFG missing"])
def test_remote_call_never_configures_the_game(folder, spawn, present):
    if present:
        gf.fresh_game(folder, seed=2)
        (folder / gf.CFG).unlink()
    before = {p.name for p in folder.iterdir()}
    port = free_port()
    door = spawn(["/L", "1", "1", "Bob", "Caller"], folder, env=remote(port))
    with Caller.connect(port) as line:
        line.expect(b"\x1b[6n")
        line.answer_ansi()
        line.expect(SETUP_LINE)
        assert line.closed(timeout=15)
        assert b"Enter BBS name" not in line.received
        assert b"ZNTV2.CFG is missing" not in line.received, "the reason is the sysop's"
    assert door.wait(timeout=15) == 1
    door.expect_screen("ZNTV2.CFG is missing")
    created = {p.name for p in folder.iterdir()} - before
    assert created <= {"ZNTV2.LCK", "ZNTV2.LOG"}, created
    assert not any((folder / n).exists() for n in RECORD_FILES if n not in present)
    assert events(folder)[1:] == [
        "Call refused: ZNTV2.CFG is missing: install the game with a local visit (/L 0 0 NAME) "
        "or with zntv2-sysop install.", "Visit end: exit code 1, not set up"]


def test_remote_call_still_recreates_a_missing_record_file(game, spawn):
    (game / gf.MSG).unlink()
    port = free_port()
    door = spawn(["/L", "1", "1", "Bob", "Caller"], game, env=remote(port))
    with Caller.connect(port) as line:
        line.expect(b"\x1b[6n")
        line.answer_ansi()
        line.expect(b"ZNTV2.MSG rerolled.")
        # The line stays up until the door ends: a hang-up during the rest would be exit 1.
        assert door.wait(timeout=15) == 3
    assert (game / gf.MSG).read_bytes() == bytes(75)
