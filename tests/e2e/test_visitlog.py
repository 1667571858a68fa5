"""ZNTV2.LOG: the lines of a visit, a hang-up, an error and an installation; a log that cannot
be written changes nothing; the older half goes past 1 MiB. And a remote call that finds the
game not configured: one line to the caller, exit code 1, no file created."""
import re
from pathlib import Path

import pytest

import gamefiles as gf
from harness import Caller, free_port
from sysop_lib import CLOCK, RECORD_FILES, john, john_plays, log_lines, sysop

LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S")
LOG_LIMIT = 1 << 20


def remote(port):
    return {"COM1": f"listen:127.0.0.1:{port}"}


def events(folder):
    """The log's lines without their date and time, after checking that each has them."""
    lines = log_lines(folder)
    assert lines and all(LINE.match(l) for l in lines), lines
    return [l[20:] for l in lines]


def test_a_visit_logs_its_start_and_end(folder, spawn):
    gf.fresh_game(folder, players=[john()], seed=1)
    john_plays(folder, spawn)
    assert events(folder) == ["Visit start: John Doe, local", "Visit end: exit code 2, quit"]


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
