"""SERLATCH run as the sysop runs it, with COM ports mapped to pseudo-terminals."""
import os
import pty
import re
import shutil
import subprocess
import termios
from pathlib import Path

import pytest

SERLATCH = os.environ.get("SERLATCH_BIN", "build/SERLATCH")
SOURCE = Path(os.environ.get("ZNTV2_SOURCE", "."))
INVALID = b"\nSERLATCH Parameter line invalid please read SERLATCH.DOC.\n\n"
CMSPAR = getattr(termios, "CMSPAR", 0o10000000000)  # Linux value; Python's module lacks it


def open_line():
    """A pseudo-terminal standing in for a serial device, set to 1200 baud 8N1 beforehand."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[2] = (attrs[2] & ~(termios.CSIZE | termios.PARENB | termios.PARODD | termios.CSTOPB
                              | CMSPAR)) | termios.CS8
    attrs[4] = attrs[5] = termios.B1200
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


@pytest.fixture
def line():
    master, slave = open_line()
    yield slave, os.ttyname(slave)
    os.close(master)
    os.close(slave)


def run_both(args, env_extra):
    """Exit code, standard output and standard error."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("COM")}
    # An unset port is the host's own /dev/ttySn: the tests never program those.
    env.update({f"COM{n}": f"/nonexistent/ttyS{n - 1}" for n in range(1, 5)})
    env.update(env_extra)
    proc = subprocess.run([SERLATCH, *args], capture_output=True, env=env, timeout=20)
    return proc.returncode, proc.stdout, proc.stderr


def run(args, env_extra):
    rc, out, err = run_both(args, env_extra)
    assert err == b"", f"{args}: {err!r}"
    return rc, out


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
    (["--help", "9600", "n", "8", "1"], "an option is no port"),
    (["--version", "x"], "an option with more after it"),
    (["-h"], "no short option"),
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
    master2, slave2 = open_line()
    try:
        rc, out = run(["2", "9600", "e", "7", "1"], {"COM1": path, "COM2": os.ttyname(slave2)})
        assert rc == 0
        assert out == b"\nCOM 2 now locked at 9600 e 7 1.\n\n"
        assert termios.tcgetattr(slave) == before, "COM1 was touched"
        assert termios.tcgetattr(slave2)[5] == termios.B9600, "COM2 was not set"
    finally:
        os.close(master2)
        os.close(slave2)


NO_DEVICE = [
    ({"COM3": "listen:127.0.0.1:2323"}, "a socket mapping"),
    ({"COM3": "fd:0"}, "an inherited descriptor"),
    ({"COM3": "stdio"}, "standard input and output"),
]


@pytest.mark.parametrize("env,why", NO_DEVICE, ids=[why for _, why in NO_DEVICE])
def test_port_without_device_still_reports(line, env, why):
    slave, path = line
    before = termios.tcgetattr(slave)
    rc, out = run(["3", "19200", "n", "8", "1"], {**env, "COM1": path})
    assert rc == 0, why
    assert out == b"\nCOM 3 now locked at 19200 n 8 1.\n\n", why
    assert termios.tcgetattr(slave) == before, why


MISSING_DEVICE = [
    ("/nonexistent/ttyS9", "cannot open /nonexistent/ttyS9: No such file or directory",
     "a device that does not exist"),
    ("/dev/null", "cannot open /dev/null: not a terminal", "a file that is no terminal"),
]


@pytest.mark.parametrize("device,told,why", MISSING_DEVICE, ids=[w for _, _, w in MISSING_DEVICE])
def test_port_whose_device_fails_is_told_on_stderr(line, device, told, why):
    # Exit code 0 still: the batch file that starts the BBS goes on past SERLATCH.
    slave, path = line
    before = termios.tcgetattr(slave)
    rc, out, err = run_both(["$3", "19200", "n", "8", "1"], {"COM3": device, "COM1": path})
    assert (rc, out) == (0, b""), f"{why}: no success line: {out!r}"
    assert err == f"SERLATCH: COM3 not locked: {told}\n".encode(), f"{why}: {err!r}"
    assert termios.tcgetattr(slave) == before, why


def traced_modem_lines(args, path):
    """The modem lines SERLATCH raises and lowers on the device, as strace records the ioctls
    (a pseudo-terminal refuses them, but the request is what a serial device would get)."""
    # LeakSanitizer cannot run under a tracer: a sanitized build is traced without it.
    env = {"COM1": path, "ASAN_OPTIONS": "detect_leaks=0"}
    proc = subprocess.run(["strace", "-e", "trace=ioctl", SERLATCH, *args],
                          capture_output=True, env=env, timeout=20)
    raised, lowered = set(), set()
    for text in proc.stderr.decode(errors="replace").splitlines():
        m = re.match(r"ioctl\(\d+, (TIOCMBIS|TIOCMBIC), \[([A-Z_|]*)\]", text)
        if m:
            (raised if m.group(1) == "TIOCMBIS" else lowered).update(m.group(2).split("|"))
    return proc.stdout, raised, lowered


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")
@pytest.mark.parametrize("args", [["1", "38400", "n", "8", "1"], ["1", "300", "e", "7", "2"]])
def test_lock_raises_dtr_and_rts_on_the_device(line, args):
    # Without RTS a modem with hardware flow control never lets the caller's keys through.
    _, path = line
    out, raised, lowered = traced_modem_lines(args, path)
    assert out.startswith(b"\nCOM 1 now locked"), out
    assert raised == {"TIOCM_DTR", "TIOCM_RTS"}, f"raised {raised}"
    assert not lowered, f"lowered {lowered}"


def zntv2_version():
    out = subprocess.run([os.environ["ZNTV2_BIN"], "--version"], capture_output=True, timeout=20)
    return out.stdout.decode().strip()


def test_help_and_version_answer_and_touch_no_port(line):
    slave, path = line
    before = termios.tcgetattr(slave)
    rc, out = run(["--help"], {"COM1": path})
    assert rc == 0
    text = out.decode()
    assert text.startswith("Usage: SERLATCH port speed parity databits stopbits\n"), text
    for needed in ("--version", "50-115200", "COM1 to COM4", "SERLATCH.DOC"):
        assert needed in text, f"help lacks {needed}:\n{text}"
    rc, out = run(["--version"], {"COM1": path})
    assert (rc, out.decode()) == (0, f"SERLATCH ({zntv2_version()})\n")
    assert termios.tcgetattr(slave) == before, "an option touched the port"


@pytest.mark.skipif(shutil.which("mandoc") is None, reason="mandoc is not installed")
def test_man_page_renders_whole():
    page = SOURCE / "docs/man/SERLATCH.1"
    done = subprocess.run(["mandoc", "-T", "utf8", str(page)], capture_output=True, timeout=20)
    assert (done.returncode, done.stderr) == (0, b""), done
    text = re.sub(".\b", "", done.stdout.decode())  # no overstrike
    lines = [line.strip() for line in text.splitlines()]
    # Each of these is one whole line of the rendered page, never split or run together.
    for whole in ("SERLATCH port speed parity databits stopbits",
                  "SERLATCH --help | --version",
                  "SERLATCH Parameter line invalid please read SERLATCH.DOC.",
                  "SERLATCH: COMn not locked: cannot open|set device: reason"):
        assert whole in lines, f"{whole!r} is not a line of its own:\n{text}"
    for option in ("--help", "--version"):
        row = next((l for l in lines if l.startswith(option + " ")), None)
        assert row and len(row) > len(option) + 2, f"{option} has no text beside it:\n{text}"
    leaks = [l for l in lines if l.startswith(".") or "\\f" in l or "\\-" in l]
    assert not leaks, f"roff source in the output: {leaks}"
