"""A pseudo-terminal as the serial device behind COM1: the door takes it raw but keeps its
speed and format, and the terminal gets its settings back however the door ends."""
import os
import pty
import select
import signal
import termios

import pytest

from harness import Door

REQUEST = b"\x1b[6n"


@pytest.fixture
def line():
    """The BBS's side (master) and the device the door opens (slave), set up as a BBS might:
    cooked, 2400 bps, two stop bits, odd parity (a pty keeps these; it shows 8 bits, no
    parity, whatever it is given)."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[2] |= termios.CSTOPB | termios.PARODD | termios.HUPCL
    attrs[3] |= termios.ICANON | termios.ECHO
    attrs[4] = attrs[5] = termios.B2400
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    yield master, slave, os.ttyname(slave)
    os.close(master)
    os.close(slave)


def read_until(fd, want, timeout=15):
    got = b""
    while want not in got:
        ready, _, _ = select.select([fd], [], [], timeout)
        assert ready, f"the line never showed {want!r}: {got!r}"
        got += os.read(fd, 4096)
    return got


def end_by_key(door, master):
    os.write(master, b"N")


def end_by(sig):
    def end(door, master):
        door.child.kill(sig)
    return end


ENDINGS = [
    (end_by_key, 2, "the caller declines to play"),
    (end_by(signal.SIGTERM), 1, "the BBS ends the door"),
    (end_by(signal.SIGHUP), 1, "the session hangs up"),
]


@pytest.mark.parametrize("end,code,why", ENDINGS, ids=[c[2] for c in ENDINGS])
def test_terminal_keeps_its_format_and_gets_its_settings_back(game, line, end, code, why):
    master, slave, path = line
    before = termios.tcgetattr(slave)
    with Door(["/L", "1", "1", "Ann"], game, env={"COM1": path}, timeout=20) as door:
        read_until(master, REQUEST)
        read_until(master, b"Do you wish to play?")
        during = termios.tcgetattr(slave)
        assert not during[3] & (termios.ICANON | termios.ECHO), "the line is raw"
        assert (during[4], during[5]) == (termios.B2400, termios.B2400), "the speed is kept"
        assert during[2] & (termios.CSTOPB | termios.PARODD) == termios.CSTOPB | termios.PARODD, \
            "the format is kept"
        end(door, master)
        assert door.wait() == code, why
    assert termios.tcgetattr(slave) == before, f"{why}: settings as the BBS handed them over"
