"""Every way a BBS of today hands its caller to the door, played end to end: DOOR32.SYS with a
socket handle, a terminal handle or a local call, connect: to the BBS's temporary server,
stdio on the pseudo-terminal a BBS runs its doors on, and a socket nobody negotiated telnet on
with a real telnet client. The caller sees the title screen byte for byte and every screen
exactly once; a line that cannot be opened is said in one line before any game file changes."""
import os
import select
import shutil
import socket
import subprocess
import threading
import time

import pexpect
import pytest

import gamefiles
from harness import BIN, Caller, Door, _Log, free_port, render

REQUEST = b"\x1b[6n"
PLAY = b"Do you wish to play? [Y/N]"
GOODBYE = b"Now returning you to Test BBS..."
BOX_TOP = b"\xda" + b"\xc4" * 74 + b"\xbf"
# The title after its clear screen: the clear leaves bright white, the frame is {09}, the
# name {14}; the same bytes the street tests derive from the colour rules.
TITLE_ANSI = (b"\r\n\x1b[34m" + BOX_TOP + b"\r\n"
              b"\xb3" + b" " * 32 + b"\x1b[33mZentravo II" + b" " * 31 + b"\x1b[34m\xb3\r\n"
              b"\xc0" + b"\xc4" * 74 + b"\xd9\r\n\x1b[37m\r\n")
BOX_TOP_TEXT = "\u250c" + "\u2500" * 74 + "\u2510"  # the frame as a UTF-8 terminal shows it


def door32(comm_type, handle, alias, real="Ann Real"):
    """DOOR32.SYS as Mystic or Synchronet write it: eleven DOS text lines."""
    lines = [str(comm_type), str(handle), "38400", "Mystic BBS 1.12", "7", real, alias, "20",
             "60", "1", "1"]
    return ("\r\n".join(lines) + "\r\n").encode()


class Console:
    """A pseudo-terminal as the sysop's console, drained on a thread so the door never waits."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.data = bytearray()
        self._thread = threading.Thread(target=self._drain, daemon=True)
        self._thread.start()

    def _drain(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.data += chunk

    def text(self):
        """Everything the console showed, once the door has let go of it."""
        self._close_slave()  # the master reads to its end once no slave is open
        self._thread.join(timeout=5)
        return bytes(self.data).decode("utf-8", errors="replace")

    def _close_slave(self):
        if self.slave >= 0:
            os.close(self.slave)
            self.slave = -1

    def close(self):
        self._close_slave()
        os.close(self.master)


class PtyCaller(Caller):
    """The caller on the master side of a pseudo-terminal whose slave is the door's line."""

    def __init__(self, master):
        super().__init__(None)
        self.fd = master

    def _pull(self, timeout):
        if self._eof:
            return False
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0.001))
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            self._eof = True
            return False
        self.received += chunk
        return True

    def send(self, data):
        os.write(self.fd, data)

    def close(self):
        try:
            os.close(self.fd)
        except OSError:
            pass


def spawn(args, folder, env, pass_fds=(), stdin=None, stdout=None):
    """ZNTV2 as a BBS starts it: its own session (no controlling terminal) and these streams."""
    return subprocess.Popen([BIN, *map(str, args)], cwd=folder, env={**os.environ, **env},
                            pass_fds=pass_fds, stdin=stdin, stdout=stdout,
                            stderr=subprocess.PIPE, start_new_session=True)


def without_negotiation(data):
    """The caller's received bytes with the door's telnet commands taken out (an escaped 255
    stays): the door may answer a command between two echoed keys."""
    out, i = bytearray(), 0
    while i < len(data):
        if data[i] != 0xFF or i + 1 == len(data):
            out.append(data[i])
            i += 1
        elif data[i + 1] == 0xFF:
            out += b"\xff\xff"
            i += 2
        elif 0xFB <= data[i + 1] <= 0xFE:
            i += 3
        elif data[i + 1] == 0xFA:
            end = data.find(b"\xff\xf0", i + 2)
            i = len(data) if end < 0 else end + 2
        else:
            i += 2
    return bytes(out)


def ended(door, timeout=15):
    try:
        return door.wait(timeout=timeout)
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()


def declines(caller):
    """A known caller's shortest visit: the detection answered, the title, then No."""
    caller.expect(REQUEST)
    caller.answer_ansi()
    caller.expect(PLAY)
    caller.send(b"N")
    caller.expect(GOODBYE)


def assert_one_title(data, why):
    """The title byte for byte after its clear, and each screen once."""
    assert data.count(BOX_TOP) == 1, f"{why}: the title {data.count(BOX_TOP)} times: {data!r}"
    assert data.count(PLAY) == 1, f"{why}: the question {data.count(PLAY)} times"
    at = data.index(b"\x0c")
    after = data[at + 1:]
    after = after[after.index(b"m") + 1:] if after.startswith(b"\x1b[") else after
    assert after.startswith(TITLE_ANSI), f"{why}: title\nwant {TITLE_ANSI!r}\ngot  {after[:300]!r}"


@pytest.mark.parametrize("comm_type", [2, 1], ids=["socket handle, telnet", "terminal handle"])
def test_door32_hands_over_its_handle(game, comm_type):
    console = Console()
    if comm_type == 2:
        bbs_side, door_side = socket.socketpair()
        handle = door_side.fileno()
        caller = Caller(bbs_side)
    else:
        master, slave = os.openpty()
        handle = slave
        caller = PtyCaller(master)
    (game / "DOOR32.SYS").write_bytes(door32(comm_type, handle, "Annie"))
    door = spawn(["/D"], game, {}, pass_fds=(handle,), stdin=console.slave, stdout=console.slave)
    os.close(handle) if comm_type == 1 else door_side.close()
    try:
        # Telnet bytes from the BBS's side are stripped only on a telnet handle.
        if comm_type == 2:
            caller.send(b"\xff\xfb\x18")
        declines(caller)
        assert ended(door) == 2
        assert_one_title(caller.received, f"DOOR32.SYS type {comm_type}")
        # The door may refuse the BBS's WILL before or after its first screen, as the bytes
        # happen to arrive; what it never does on a handle the BBS negotiated is offer.
        assert b"\xff\xfb" not in caller.received, "the BBS negotiated: no offer of ours"
        assert console.text().count(BOX_TOP_TEXT) == 1, "the local screen mirrors it once"
    finally:
        caller.close()
        console.close()


def test_door32_local_call(game):
    (game / "door32.sys").write_bytes(door32(0, 99, "", real="Sysop Sam"))
    with Door(["/D"], game) as door:
        door.expect(PLAY)
        door.send("N")
        assert door.wait() == 2
        assert REQUEST not in door.output, "a local call asks the terminal nothing"
        assert door.output.decode("utf-8", "replace").count(BOX_TOP_TEXT) == 1


def test_connect_to_the_bbs_temporary_server(game):
    """ENiGMA's socket mode: the BBS listens, the door connects; a COM1 the sysop set wins
    over the handle of the DOOR32.SYS the BBS also writes."""
    server = socket.create_server(("127.0.0.1", 0))
    port = server.getsockname()[1]
    (game / "DOOR32.SYS").write_bytes(door32(2, 987, "Annie"))
    door = spawn(["/D"], game, {"COM1": f"connect:127.0.0.1:{port}", "ZNTV2_CONSOLE": "none"},
                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    server.settimeout(10)
    conn, _ = server.accept()
    server.close()
    caller = Caller(conn)
    try:
        declines(caller)
        assert ended(door) == 2
        assert_one_title(caller.received, "connect:")
    finally:
        caller.close()


@pytest.mark.parametrize("com1", ["stdio", "fd:0", "/dev/tty"])
def test_the_pseudo_terminal_the_bbs_runs_doors_on(game, com1):
    """The BBS's pseudo-terminal is the door's standard input, output and controlling
    terminal at once: the caller's line, however COM1 names it, so no local copy may land
    there."""
    with Door(["/L", "1", "1", "Ann", "Real"], game, env={"COM1": com1}) as door:
        door.expect(REQUEST)
        door.send(b"\x1b[1;1R")
        door.expect(PLAY)
        door.send("N")
        door.expect(GOODBYE)
        assert door.wait() == 2
        assert_one_title(door.output, f"COM1={com1} on a pty")


def test_socket_activation_with_a_real_telnet_client(game):
    """inetd or systemd hands over an accepted socket as standard input and output with no
    negotiation done: ,telnet=offer puts a plain telnet client in character mode, and the
    door's echo is the only one."""
    server = socket.create_server(("127.0.0.1", 0))
    port = server.getsockname()[1]
    client = pexpect.spawn(shutil.which("telnet") or "telnet", ["127.0.0.1", str(port)],
                           dimensions=(25, 80), timeout=10, env={**os.environ, "TERM": "xterm"})
    log = _Log()
    client.logfile_read = log
    server.settimeout(10)
    conn, _ = server.accept()
    server.close()
    door = spawn(["/L", "1", "1", "Tel", "Net"], game, {"COM1": "fd:0,telnet=offer"},
                 stdin=conn, stdout=conn)
    conn.close()
    try:
        client.expect_exact(REQUEST)
        client.send(b"\x1b[1;1R")
        client.expect_exact(b"Do you wish to play? [Y/N]")
        client.send(b"Y")  # no Enter: only character mode sends it now
        client.expect_exact(b"Enter your pimp name: ")
        client.send(b"Tel\r")
        client.expect_exact(b"[-*-]")
        screen = "\n".join(render(bytes(log.data)))
        assert "Enter your pimp name: TEL" in screen, screen
        assert "TELTEL" not in screen and "TelTEL" not in screen, "echoed once, by the door"
        assert bytes(log.data).count(BOX_TOP) == 1, bytes(log.data)
        client.close(force=True)
        assert ended(door) == 1  # the caller went: a lost carrier
    finally:
        client.close(force=True)
    assert gamefiles.read_players(game)[1].name == "Tel"


def serial_port_opens(path):
    try:
        os.close(os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK))
        return True
    except OSError:
        return False


def snapshot(folder):
    return {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in folder.iterdir()
            if p.name != "ZNTV2.LOG"}  # the log is no game file


@pytest.mark.parametrize("value,reason", [
    ("tcp:2323", 'COM1=tcp:2323: unknown kind "tcp:"'),
    ("listen:70000", "COM1=listen:70000: listen: expects [HOST:]PORT with a port from 1 to 65535"),
    ("connect:127.0.0.1:{refused}", "COM1=connect:127.0.0.1:{refused}: cannot connect to "
                                    "127.0.0.1 port {refused}: Connection refused"),
    ("/dev/nonexistent-tty", "COM1=/dev/nonexistent-tty: No such file or directory"),
    ("stdio,utf-8", 'COM1=stdio,utf-8: unknown option ",utf-8"'),
    ("fd:97", "COM1=fd:97: descriptor 97 is not open"),
    ("", "COM1 (unset, so /dev/ttyS0): "),
], ids=["unknown kind", "port out of range", "connect refused", "no such device",
        "unknown option", "closed descriptor", "unset"])
def test_a_line_that_cannot_be_opened(game, value, reason):
    refused = str(free_port())
    value, reason = value.replace("{refused}", refused), reason.replace("{refused}", refused)
    before = snapshot(game)
    env = {"COM1": value} if value else {}
    if not value and serial_port_opens("/dev/ttyS0"):
        pytest.skip("this host has a first serial port that opens")
    done = subprocess.run([BIN, "/L", "1", "1", "Ann"], cwd=game, capture_output=True, timeout=20,
                          env={k: v for k, v in {**os.environ, **env}.items()
                               if k != "COM1" or value})
    errors = done.stderr.decode().splitlines()
    assert done.returncode == 1, done
    assert len(errors) == 1 and errors[0].startswith(reason), errors
    assert b"hangup" not in done.stdout + done.stderr, "no hang-up that never happened"
    assert snapshot(game) == before, "no game file created or changed"
    log = (game / "ZNTV2.LOG").read_text("latin-1")
    assert "Start refused: " + reason in log, f"the reason is in the log too: {log}"


def test_a_listening_port_already_taken_is_logged(game):
    with socket.create_server(("127.0.0.1", 0)) as taken:
        port = taken.getsockname()[1]
        done = subprocess.run([BIN, "/L", "1", "1", "Ann"], cwd=game, capture_output=True,
                              timeout=20, env={**os.environ, "COM1": f"listen:127.0.0.1:{port}"})
    reason = (f"COM1=listen:127.0.0.1:{port}: cannot listen on 127.0.0.1 port {port}: "
              "Address already in use")
    assert done.returncode == 1
    assert done.stderr.decode() == reason + "\n"
    assert "Start refused: " + reason in (game / "ZNTV2.LOG").read_text("latin-1")


@pytest.mark.parametrize("named", ["a terminal", "none"])
def test_console_named_by_the_sysop(game, named):
    """ZNTV2_CONSOLE puts the local screen on the sysop's terminal, or nowhere; standard
    output, which a BBS may be reading, gets none of it."""
    console = Console()
    value = os.ttyname(console.slave) if named == "a terminal" else "none"
    bbs_side, door_side = socket.socketpair()
    (game / "DOOR32.SYS").write_bytes(door32(2, door_side.fileno(), "Annie"))
    door = spawn(["/D"], game, {"ZNTV2_CONSOLE": value}, pass_fds=(door_side.fileno(),),
                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    door_side.close()
    caller = Caller(bbs_side)
    try:
        declines(caller)
        assert ended(door) == 2
        assert_one_title(caller.received, f"ZNTV2_CONSOLE={named}")
        assert door.stdout.read() == b"", "nothing on standard output"
        shown = console.text().count(BOX_TOP_TEXT)
        assert shown == (1 if named == "a terminal" else 0), console.text()
    finally:
        caller.close()
        console.close()


def test_console_that_cannot_be_opened(game):
    before = snapshot(game)
    done = subprocess.run([BIN, "/L", "0", "0", "Sysop"], cwd=game, capture_output=True,
                          timeout=20, env={**os.environ, "ZNTV2_CONSOLE": "/nonexistent/tty9"})
    assert done.returncode == 1
    assert done.stderr.decode().splitlines() == [
        "ZNTV2_CONSOLE=/nonexistent/tty9: No such file or directory"]
    assert snapshot(game) == before, "no game file created or changed"


def _listening():
    s = socket.create_server(("127.0.0.1", 0))
    return s, s.fileno(), "a listening socket"


def _udp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    return s, s.fileno(), "a datagram socket"


def _devnull():
    fd = os.open(os.devnull, os.O_RDWR)
    return fd, fd, "/dev/null"


def _plain_file(folder):
    path = folder / "line.bin"
    path.write_bytes(b"kept as it was")
    fd = os.open(path, os.O_RDWR)
    return fd, fd, "a plain file"


def _pipe_write_end():
    r, w = os.pipe()
    return (r, w), w, "a pipe"


# How a wrong handle is made; the standard streams are pipes, as a BBS without a terminal has.
WRONG_HANDLES = {
    "listening TCP socket": lambda folder: _listening(),
    "UDP socket": lambda folder: _udp(),
    "/dev/null": lambda folder: _devnull(),
    "plain file": _plain_file,
    "pipe": lambda folder: _pipe_write_end(),
    "standard input": lambda folder: (None, 0, "a pipe"),
    "standard output": lambda folder: (None, 1, "a pipe"),
    "standard error": lambda folder: (None, 2, "a pipe"),
}


def _close(kept):
    for k in kept if isinstance(kept, tuple) else (kept,):
        if isinstance(k, int):
            os.close(k)
        elif k is not None:
            k.close()


@pytest.mark.parametrize("kind", list(WRONG_HANDLES))
def test_a_handle_that_is_no_callers_line_is_refused_untouched(game, kind):
    kept, handle, what = WRONG_HANDLES[kind](game)
    line = f"DOOR32.SYS handle {handle} is {what}, not a caller's line.".encode()
    (game / "DOOR32.SYS").write_bytes(door32(2, handle, "Annie"))
    before = {p.name: p.read_bytes() for p in game.iterdir() if p.name != "ZNTV2.LOG"}
    stdin_r, stdin_w = os.pipe()
    started = time.monotonic()
    door = subprocess.Popen([BIN, "/D"], cwd=game, stdin=stdin_r, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, pass_fds=() if handle <= 2 else (handle,),
                            start_new_session=True)
    os.close(stdin_r)
    try:
        out, err = door.communicate(timeout=15)
    finally:
        if door.poll() is None:
            door.kill()
    os.close(stdin_w)
    assert door.returncode == 1, (kind, out, err)
    assert time.monotonic() - started < 1.5, "refused at once, not after a wait"
    log = (game / "ZNTV2.LOG").read_bytes()
    assert line in log, f"{kind}: the log names the handle: {log!r}"
    if handle == 1:
        assert out == b"", f"nothing written to standard output, the handle: {out!r}"
    if handle == 2:
        assert err == b"", f"nothing written to standard error, the handle: {err!r}"
    else:
        assert err == line + b"\n", f"{kind}: one line for the BBS's log: {err!r}"
    assert REQUEST not in out, "no ANSI probe anywhere"
    if kind == "pipe":
        os.close(kept[1])
        assert os.read(kept[0], 100) == b"", "nothing written into the pipe"
        os.close(kept[0])
    else:
        _close(kept)
    after = {p.name: p.read_bytes() for p in game.iterdir() if p.name != "ZNTV2.LOG"}
    assert after == before, "no file changed, the plain file included"


def test_a_closed_handle_is_named_with_the_refusal(game):
    (game / "DOOR32.SYS").write_bytes(door32(2, 987, "Annie"))
    door = subprocess.run([BIN, "/D"], cwd=game, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=15, start_new_session=True)
    line = b"DOOR32.SYS handle 987 is not open, not a caller's line."
    assert door.returncode == 1
    assert door.stdout == b"\nZNTV2 Error: DOOR32.SYS is invalid or corrupt.\n" + line + b"\n\n"
    assert door.stderr == b"ZNTV2 Error: DOOR32.SYS is invalid or corrupt.\n" + line + b"\n"
    assert line in (game / "ZNTV2.LOG").read_bytes()


def test_a_callers_own_telnet_socket_keeps_negotiation_out_of_the_text(game):
    """DOOR32.SYS comm type 2 with COM1 unset: the BBS passes the caller's own telnet socket.
    Negotiation in the middle of a typed name is answered and never typed; an escaped 255 is
    one byte 255 in the name, and goes back escaped."""
    bbs_side, door_side = socket.socketpair()
    handle = door_side.fileno()
    (game / "DOOR32.SYS").write_bytes(door32(2, handle, "Annie"))
    door = spawn(["/D"], game, {"ZNTV2_CONSOLE": "none"}, pass_fds=(handle,),
                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    door_side.close()
    caller = Caller(bbs_side)
    try:
        caller.expect(REQUEST)
        caller.answer_ansi()
        caller.expect(PLAY)
        caller.send(b"Y")
        caller.expect(b"Enter your pimp name: ")
        caller.send(b"Ro\xff\xfd\x18b\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0n\xff\xffZ\r")
        caller.expect(b"Press '?' at any prompt for an options list.")
        caller.close()
        assert ended(door) == 1
    finally:
        caller.close()
    name = gamefiles.read_players(game)[1].name.encode("latin-1")
    assert name.lower() == b"robn\xffz", f"only the typed bytes: {name!r}"
    assert b"\xff\xfc\x18" in caller.received, "DO TERMINAL-TYPE is answered WONT"
    echoed = without_negotiation(caller.received)
    assert b"ROBN\xff\xffZ" in echoed, "the echoed 255 goes out escaped, once"
    log = (game / "ZNTV2.LOG").read_text("latin-1")
    assert f"COM1, DOOR32.SYS handle {handle}, telnet\n" in log, log
