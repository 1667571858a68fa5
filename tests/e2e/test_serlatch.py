"""SERLATCH run as the sysop runs it, with COM ports mapped to pseudo-terminals."""
import os
import pty
import shutil
import subprocess
import termios

import pytest

SERLATCH = os.environ.get("SERLATCH_BIN", "build/SERLATCH")
INVALID = b"\nSERLATCH Parameter line invalid please read SERLATCH.DOC.\n\n"
CMSPAR = getattr(termios, "CMSPAR", 0o10000000000)  # Linux value; Python's module lacks it


@pytest.fixture
def line():
    """A pseudo-terminal standing in for a serial device, set to 1200 baud 8N1 beforehand."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[2] = (attrs[2] & ~(termios.CSIZE | termios.PARENB | termios.PARODD | termios.CSTOPB
                              | CMSPAR)) | termios.CS8
    attrs[4] = attrs[5] = termios.B1200
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    yield slave, os.ttyname(slave)
    os.close(master)
    os.close(slave)


def run(args, env_extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("COM")}
    # An unset port is the host's own /dev/ttySn: the tests never program those.
    env.update({f"COM{n}": f"/nonexistent/ttyS{n - 1}" for n in range(1, 5)})
    env.update(env_extra)
    proc = subprocess.run([SERLATCH, *args], capture_output=True, env=env, timeout=20)
    return proc.returncode, proc.stdout


def settings(fd):
    attrs = termios.tcgetattr(fd)
    cflag = attrs[2]
    return {
        "speed": attrs[5],
        "size": cflag & termios.CSIZE,
        "parity": cflag & (termios.PARENB | termios.PARODD | CMSPAR),
        "stop2": bool(cflag & termios.CSTOPB),
    }


BAD_LINES = [
    ([], "no parameters"),
    (["1", "9600", "n", "8"], "four parameters"),
    (["1", "9600", "n", "8", "1", "1"], "six parameters"),
    (["1", "49", "n", "8", "1"], "speed 49"),
    (["1", "9600", "n", "9", "1"], "data bits 9"),
    (["1", "9600", "n", "8", "0"], "stop bits 0"),
    (["5", "9600", "n", "8", "1"], "port 5"),
    (["12x", "9600", "n", "8", "1"], "port not a number"),
    (["65537", "9600", "n", "8", "1"], "port 1 only if cut to 16 bits"),
]


@pytest.mark.parametrize("args,why", BAD_LINES, ids=[why for _, why in BAD_LINES])
def test_bad_line_reports_and_leaves_port_alone(line, args, why):
    slave, path = line
    before = termios.tcgetattr(slave)
    rc, out = run(args, {"COM1": path})
    assert rc == 0, why
    assert out == INVALID, f"{why}: {out!r}"
    assert termios.tcgetattr(slave) == before, f"{why}: the port was touched"


LOCKS = [
    # args, speed, data bits, parity flags, two stop bits, why
    (["1", "9600", "e", "7", "1"], termios.B9600, "CS7", {"PARENB"}, False, "7E1"),
    (["1", "2400", "x", "8", "2"], termios.B2400, "CS8", set(), True, "x is no parity"),
    (["1", "50", "Odd", "5", "1"], termios.B50, "CS5", {"PARENB", "PARODD"}, False,
     "slowest speed, odd"),
    (["1", "110", "M", "8", "1"], termios.B110, "CS8", {"PARENB", "PARODD", "CMSPAR"}, False,
     "divisor 1047, mark"),
    (["1", "38400", "space", "6", "1"], termios.B38400, "CS6", {"PARENB", "CMSPAR"}, False,
     "divisor 3, space"),
    (["$1", "+115200", "n", "8", "1"], termios.B115200, "CS8", set(), False, "divisor 1"),
]
LOCK_IDS = [row[-1] for row in LOCKS]
FLAG_VALUES = {"PARENB": termios.PARENB, "PARODD": termios.PARODD, "CMSPAR": CMSPAR}


@pytest.mark.parametrize("args,speed,size,parity,stop2,why", LOCKS, ids=LOCK_IDS)
def test_lock_sets_the_terminal(line, args, speed, size, parity, stop2, why):
    # A Linux pseudo-terminal always keeps CS8 and drops PARENB whatever it is given; the
    # speed, the stop bits and the odd and stick parity bits it keeps are read back here.
    slave, path = line
    rc, out = run(args, {"COM1": path})
    assert rc == 0
    want = ("\nCOM %s now locked at %s %s %s %s.\n\n" % tuple(args)).encode()
    assert out == want, f"{why}: {out!r}"
    attrs = termios.tcgetattr(slave)
    assert (attrs[4], attrs[5]) == (speed, speed), f"{why}: speed"
    assert bool(attrs[2] & termios.CSTOPB) == stop2, f"{why}: stop bits"
    kept = {n for n in ("PARODD", "CMSPAR") if attrs[2] & FLAG_VALUES[n]}
    assert kept == parity - {"PARENB"}, f"{why}: parity"


def traced_cflag(args, path):
    """The c_cflag flags SERLATCH hands the kernel, as strace decodes its TCSETS call."""
    proc = subprocess.run(["strace", "-v", "-e", "trace=ioctl", SERLATCH, *args],
                          capture_output=True, env={"COM1": path}, timeout=20)
    for text in proc.stderr.decode(errors="replace").splitlines():
        if "TCSETS" in text and "c_cflag=" in text:
            return set(text.split("c_cflag=", 1)[1].split(",", 1)[0].split("|"))
    raise AssertionError("no TCSETS call traced:\n" + proc.stderr.decode(errors="replace"))


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")
@pytest.mark.parametrize("args,speed,size,parity,stop2,why", LOCKS, ids=LOCK_IDS)
def test_lock_asks_for_the_whole_format(line, args, speed, size, parity, stop2, why):
    # What the pseudo-terminal overrides is checked on the request itself.
    _, path = line
    flags = traced_cflag(args, path)
    speeds = {f for f in flags if f.startswith("B") and f[1:].isdigit()}
    assert speeds == {"B%d" % SPEED_BPS[speed]}, f"{why}: {flags}"
    assert {f for f in flags if f.startswith("CS") and f[2:].isdigit()} == {size}, why
    assert {f for f in flags if f in FLAG_VALUES} == parity, f"{why}: {flags}"
    assert ("CSTOPB" in flags) == stop2, why
    assert "HUPCL" not in flags, f"{why}: closing would drop DTR again"


SPEED_BPS = {getattr(termios, "B%d" % n): n for n in (50, 110, 2400, 9600, 38400, 115200)}


def test_only_the_named_port_is_set(line):
    slave, path = line
    before = termios.tcgetattr(slave)
    rc, out = run(["2", "9600", "e", "7", "1"], {"COM1": path})
    assert rc == 0
    assert out == b"\nCOM 2 now locked at 9600 e 7 1.\n\n"
    assert termios.tcgetattr(slave) == before


NO_DEVICE = [
    ({"COM3": "listen:127.0.0.1:2323"}, "a socket mapping"),
    ({"COM3": "fd:0"}, "an inherited descriptor"),
    ({"COM3": "stdio"}, "standard input and output"),
    ({"COM3": "/nonexistent/ttyS9"}, "a path that cannot be opened"),
]


@pytest.mark.parametrize("env,why", NO_DEVICE, ids=[why for _, why in NO_DEVICE])
def test_port_without_device_still_reports(line, env, why):
    slave, path = line
    before = termios.tcgetattr(slave)
    rc, out = run(["3", "19200", "n", "8", "1"], {**env, "COM1": path})
    assert rc == 0, why
    assert out == b"\nCOM 3 now locked at 19200 n 8 1.\n\n", why
    assert termios.tcgetattr(slave) == before, why
