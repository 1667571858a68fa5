"""Running zntv2-sysop in a game folder, and a short local visit that shows the door plays."""
import os
import re
import subprocess
from pathlib import Path

import pytest

import gamefiles as gf
from harness import _env

SYSOP = os.environ["SYSOP_BIN"]
RECORD_FILES = (gf.CFG, gf.PLY, gf.PRP, gf.MSG)
CLOCK = "@2026-01-05 10:00:00"
TODAY = gf.Date.of(2026, 1, 5)
JOHN = ["/L", "0", "0", "John", "Doe"]
_SGR = rb"(?:\x1b\[[0-9;]*m)*"
STREET_OR_PAUSE = re.compile(rb"1ST & QOR" + _SGR + rb"\]" + _SGR + rb": |\[-\*-\]")


class Result:
    def __init__(self, done):
        self.code = done.returncode
        self.out = done.stdout.decode("utf-8")
        self.err = done.stderr.decode("utf-8")

    def __repr__(self):
        return f"exit {self.code}\n--- stdout ---\n{self.out}--- stderr ---\n{self.err}"


def sysop(folder, *args, timeout=30, faketime=None, cwd=None, preexec_fn=None):
    """zntv2-sysop -d folder args...: a Result with the exit code and both outputs."""
    argv = [SYSOP, "-d", str(folder)] + [str(a) for a in args]
    try:
        done = subprocess.run(argv, cwd=str(cwd or folder), env=_env(None, faketime),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                              preexec_fn=preexec_fn)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{argv} still running after {timeout}s")
    return Result(done)


def assert_usage_error(done, command, why=""):
    """Exit 2, one line naming the tool (and the command) and what is wrong, then the pointer
    to --help: never the whole help."""
    lines = done.err.splitlines()
    prefix = f"zntv2-sysop {command}: " if command else "zntv2-sysop: "
    assert done.code == 2 and len(lines) == 2, f"{why}: {done}"
    assert lines[0].startswith(prefix) and len(lines[0]) > len(prefix), f"{why}: {done}"
    assert lines[1] == "Try 'zntv2-sysop --help'.", f"{why}: {done}"
    assert done.out == "", f"{why}: {done}"


def snapshot(folder):
    """Every file of the folder but the lock, the log and the journal kept between steps with
    its mark cleared (it holds no step), by name."""
    return {p.name: p.read_bytes() for p in Path(folder).iterdir()
            if p.is_file() and p.name not in ("ZNTV2.LCK", "ZNTV2.LOG")
            and not (p.name == "ZNTV2.JNL" and p.read_bytes()[:8] != b"ZNTV2JNL")}


def to_street(door):
    """Presses on past any pause of a new day until the door stands at the street's prompt."""
    for _ in range(10):
        if b"QOR" in door.expect(STREET_OR_PAUSE).group(0):
            break
        door.send("\r")


def john_plays(folder, spawn):
    """John Doe reaches the street (past any pause of a new day), quits, and the visit ends 2."""
    door = spawn(JOHN, folder, faketime=CLOCK)
    to_street(door)
    door.send("q")
    door.expect("Do you want to exit?")
    door.send("y")
    assert door.wait() == 2, door.screen_text()
    return door


def john(**changes):
    return gf.new_player("John Doe", "Johnny", last_played=TODAY, **changes)


def log_lines(folder):
    path = Path(folder) / "ZNTV2.LOG"
    return path.read_bytes().decode("latin-1").splitlines() if path.exists() else []
