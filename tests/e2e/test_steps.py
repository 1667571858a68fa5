"""What a step holds and writes when several nodes share the game folder: a step a killed node
left half made is finished by whoever takes the folder next, whatever the way it takes it; a
journal that does not fit the game files is dropped whole, quickly and in little memory."""
import os
import shutil
import struct
import subprocess
import time
import zlib
from pathlib import Path

import pexpect
import pytest

import gamefiles as gf
import harness
from adventure_lib import LineVisit
from harness import BIN, Caller, free_port

DAY = "2026-01-05"
TODAY = gf.Date.of(2026, 1, 5)
STRACE = shutil.which("strace")
TIME = "/usr/bin/time"
SYSOP = os.environ["SYSOP_BIN"]
LOG_DROPPED = "Left-over step dropped: ZNTV2.JNL is not used"
LOG_FINISHED = "Left-over step finished: ZNTV2.JNL stored"


def player(first, name, **changes):
    fields = dict(last_played=TODAY, minutes_left=810, cash=100000)
    fields.update(changes)
    return gf.new_player(f"{first} Lee", name, **fields)


class TracedDoor(harness.Door):
    """The door under strace with these options; the moved clock is for the door alone."""

    def __init__(self, options, args, cwd, env, faketime, timeout):
        self.timeout = timeout
        self._log = harness._Log()
        full = harness._env(env, faketime)
        moved = [f"-E{name}={full.pop(name)}" for name in ("LD_PRELOAD", "FAKETIME",
                                                           "FAKETIME_NO_CACHE") if name in full]
        self.child = pexpect.spawn(STRACE, options + moved + [BIN] + [str(a) for a in args],
                                   cwd=str(cwd), env=full,
                                   dimensions=(harness.ROWS, harness.COLS), timeout=timeout,
                                   encoding=None)
        self.child.logfile_read = self._log
        self.child.delaybeforesend = None
        self.code = None


class TracedVisit(LineVisit):
    """A call whose door runs under strace."""

    def __init__(self, folder, args, options, at="10:00:00", timeout=20):
        port = free_port()
        self.folder = Path(folder)
        self.door = TracedDoor(options, args, folder, {"COM1": f"listen:127.0.0.1:{port}"},
                               f"@{DAY} {at}", timeout)
        self.caller = Caller.connect(port)
        self.timeout = timeout
        self.seen = 0
        self.minutes_left = None
        self.label = None
        self.caller.expect(b"\x1b[6n")
        self.caller.answer_ansi()


def call(folder, first):
    return LineVisit(folder, ["/L", "1", "1", first, "Lee"], DAY)


def log_text(folder):
    path = Path(folder) / "ZNTV2.LOG"
    return path.read_text(errors="replace") if path.exists() else ""


@pytest.mark.skipif(not STRACE, reason="the kill at the rename needs strace")
def test_a_save_outside_a_step_first_finishes_a_killed_nodes_step(folder):
    """Ann gives Bob her property and is killed between its record writes and the rename of
    the new town, while Bob sits at his message pause; Bob's key frees his mail, a save of
    its own: it finishes Ann's step before it writes, so the town and both records agree."""
    home = gf.Property(name="Anns Place", owner=1, land_price=1000)
    note = gf.Message(kind=gf.MSG_MESSAGE, recipient=2, sender=1, text="Wait for it")
    gf.fresh_game(folder, seed=9, properties={8: home}, messages=[note], players=[
        player("Ann", "Annie", property_count=1, properties=[8]), player("Bob", "Bobby")])
    with call(folder, "Bob") as bob:
        bob.expect("Wait for it")
        bob.expect("[-*-]")  # Bob sits at his message pause, holding nothing
        kill_at_rename = ["-f", "-qq", "-o", "/dev/null", "-e", "trace=rename",
                          "-e", "inject=rename:signal=SIGKILL:when=1"]
        with TracedVisit(folder, ["/L", "1", "1", "Ann", "Lee"], kill_at_rename) as ann:
            ann.prompt()
            ann.key("G")
            ann.expect("[PLAYER ROSTER]: ")
            ann.answer("bobby")
            ann.key("P")
            ann.expect("[PROPERTY LIST]: ")
            ann.answer("anns place")
            ann.ask("Are you sure you want to give Anns Place to Bobby?")
            assert ann.door.wait() in (-9, 137), "Ann was not killed"
        assert (Path(folder) / "ZNTV2.JNL").exists(), "the kill came before the journal"
        bob.answer(" ", enter=False)
        bob.prompt()
        bob.quit()
    players = gf.read_players(folder)
    assert gf.read_properties(folder)[8 - gf.FIRST_PLACE].owner == 2
    assert players[2].owns() == [8] and players[1].owns() == []
    gf.check_consistency(folder)
    assert LOG_FINISHED in log_text(folder)


def journal(ops):
    """A whole journal: (kind, name, offset, size, data) operations and the checksum."""
    out = b"ZNTV2JNL" + struct.pack("<I", len(ops))
    for kind, name, offset, size, data in ops:
        out += struct.pack("<B13sIII", kind, name.encode(), offset, size, zlib.crc32(data))
        if kind == 1:
            out += data
    return out + struct.pack("<I", zlib.crc32(out))


@pytest.mark.skipif(bool(os.environ.get("ZNTV2_SANITIZE")), reason="the sanitizers' own memory")
@pytest.mark.parametrize("ops", [
    [(2, "ZNTV2.PLY", 0, 0xFFFFFFFF, b"")],
    [(1, "ZNTV2.MSG", 0xFFFFFF00, gf.Message.SIZE, bytes(gf.Message.SIZE))],
], ids=["replace-4GiB", "write-at-4GiB"])
def test_an_oversized_journal_is_dropped_at_once_in_little_memory(game, spawn, ops):
    before = {n: (Path(game) / n).read_bytes() for n in (gf.PLY, gf.MSG, gf.PRP, gf.CFG)}
    (Path(game) / "ZNTV2.JNL").write_bytes(journal(ops))
    (Path(game) / "ZNTV2.PLY.new").write_bytes(b"a small new copy")
    # GNU time reports the tool's own peak memory, in KiB, as its last line.
    start = time.monotonic()
    done = subprocess.run([TIME, "-f", "%M", SYSOP, "-d", str(game), "check"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
    took = time.monotonic() - start
    peak_kib = int(done.stderr.split()[-1])
    assert took < 0.5, f"took {took:.2f} s"
    assert peak_kib < 10 * 1024, f"{peak_kib} KiB at its peak"
    assert not (Path(game) / "ZNTV2.JNL").exists()
    assert {n: (Path(game) / n).read_bytes() for n in before} == before

    # The door's start drops it too, and says so in its log.
    (Path(game) / "ZNTV2.JNL").write_bytes(journal(ops))
    door = spawn(["/L", "0", "0", "Ann", "Lee"], game, faketime=f"@{DAY} 10:00:00")
    door.expect_screen("Do you wish to play?")
    assert not (Path(game) / "ZNTV2.JNL").exists()
    assert {n: (Path(game) / n).read_bytes() for n in before} == before
    assert LOG_DROPPED in log_text(game)
