"""The guides' door entries, run as docs/door-guide.md and docs/sysop-guide.md write them, with
the programs really installed (cmake --install into /usr/local, and the Debian package): each
test takes its example's text from the guide, puts the test's folders in place of the guide's,
and plays that BBS's part (drop file, socket or pseudo-terminal) for one short visit."""
import json
import os
import select
import re
import shlex
import socket
import subprocess
import termios
import textwrap
from pathlib import Path

import pexpect

import gamefiles
import installs
from harness import Caller, _Log
from installs import install_lock  # noqa: F401 (a fixture)

GUIDE = Path(__file__).resolve().parents[2] / "docs" / "door-guide.md"
SYSOP_GUIDE = GUIDE.with_name("sysop-guide.md")
door = installs.door_fixture("source", "package")
REQUEST = b"\x1b[6n"
PROBE = b"\r\xc3\xa9\x1b[6n"
PLAY = b"Do you wish to play? [Y/N]"
GOODBYE = b"Now returning you to Test BBS..."
BOX_437 = b"\xda" + b"\xc4" * 74 + b"\xbf"
BOX_UTF8 = ("\u250c" + "\u2500" * 74 + "\u2510").encode()
TELNET_OFFER = b"\xff\xfb\x00\xff\xfb\x01\xff\xfb\x03"


def example(name, guide=GUIDE):
    """The text of the guide's example block of this name: the fenced block after its marker,
    or the indented one (deeper than the marker by four spaces, as Markdown reads it)."""
    text = guide.read_text()
    m = re.search(r"<!-- example: " + re.escape(name) + r" -->\n```\w*\n(.*?)```", text, re.S)
    if m:
        return m.group(1)
    m = re.search(r"^( *)<!-- example: " + re.escape(name) + r" -->\n\n", text, re.M)
    assert m, f"{guide.name} has no example {name!r}"
    lines = []
    for line in text[m.end():].splitlines():
        if line.strip() and not line.startswith(m.group(1) + "    "):
            break
        lines.append(line)
    return textwrap.dedent("\n".join(lines)).strip("\n") + "\n"


def door32(path, comm_type, handle):
    lines = [str(comm_type), str(handle), "38400", "BBS", "1", "Ann Real", "Annie", "20", "60",
             "1", "1"]
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode())


def one_visit_on_a_pty(child, utf8):
    """The caller on the door's pseudo-terminal: detection, probe, title, No."""
    log = _Log()
    child.logfile_read = log
    child.expect_exact(REQUEST)
    child.send(b"\x1b[1;1R")
    if utf8:
        child.expect_exact(PROBE)
        child.send(b"\x1b[1;2R")
    child.expect_exact(PLAY)
    child.send(b"N")
    child.expect_exact(GOODBYE)
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 2, child.exitstatus
    return bytes(log.data)


def assert_one_title(data, utf8):
    box = BOX_UTF8 if utf8 else BOX_437
    assert data.count(box) == 1, f"the title {data.count(box)} times: {data[:400]!r}"
    assert data.count(PLAY) == 1


def caller_declines(caller, utf8=False):
    caller.expect(REQUEST)
    caller.answer_ansi()
    if utf8:
        caller.expect(PROBE)
        caller.send(b"\x1b[1;2R")
    caller.expect(PLAY)
    caller.send(b"N")
    caller.expect(GOODBYE)


def ended(door):
    try:
        return door.wait(timeout=15)
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()


def loopback_pair():
    """Synchronet's passthru socket: a TCP connection on loopback, the door's end inherited."""
    with socket.create_server(("127.0.0.1", 0)) as server:
        bbs = socket.create_connection(server.getsockname())
        door, _ = server.accept()
    return bbs, door


# A name typed with byte 255 in it, and 255 250 (which a telnet layer would take for the start
# of a subnegotiation): each byte reaches the door once and comes back once as its echo.
NAME_255 = b"Robn\xffZ\xff\xfaQ"


def new_player_types_255(caller, game):
    """Over a socket whose telnet the BBS has already decoded (and escapes again itself): the
    caller joins with NAME_255, then quits. Returns the echo of the name."""
    caller.expect(REQUEST)
    caller.answer_ansi()
    caller.expect(PLAY)
    caller.send(b"Y")
    caller.expect(b"Enter your pimp name: ")
    caller.send(NAME_255 + b"\r")
    echo = caller.expect(b"\r\n")
    caller.expect(b"Press '?' at any prompt for an options list.")
    caller.close()
    stored = gamefiles.read_players(game)[1].name.encode("latin-1")
    assert stored.lower() == NAME_255.lower(), f"every byte stored once: {stored!r}"
    assert echo.endswith(NAME_255.upper() + b"\r\n"), f"each byte echoed once: {echo!r}"
    return echo


def test_synchronet_socket_io(door, game, tmp_path):
    settings = dict(re.findall(r"^(\S.*?)\s{2,}(.*)$", door.entry(example("synchronet")), re.M))
    assert settings["I/O Method"] == "Socket" and settings["Native Executable/Script"] == "Yes"
    assert settings["BBS Drop File Type"] == "Mystic DOOR32.SYS"
    assert settings["Multiple Concurrent Users"] == "Yes", "a second node is not turned away"
    node = tmp_path / "node1"
    node.mkdir()
    bbs_side, door_side = loopback_pair()
    handle = door_side.fileno()
    door32(node / "DOOR32.SYS", 2, handle)
    command = settings["Command Line"].replace("%f", str(node / "DOOR32.SYS"))
    process = subprocess.Popen(shlex.split(command), cwd=game, pass_fds=(door_side.fileno(),),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               start_new_session=True)
    door_side.close()
    caller = Caller(bbs_side)
    with caller:
        new_player_types_255(caller, game)
        assert ended(process) == 1, "the caller hung up"
    assert b"\xff\xff" not in caller.received, "the door's 255 is not doubled"
    assert b"\xff\xfb" not in caller.received, "no telnet offer on a decoded socket"
    log = (game / "ZNTV2.LOG").read_text("latin-1")
    assert f"COM1, DOOR32.SYS handle {handle}\n" in log, f"the log names the handle: {log}"


def ann_with_500_minutes(game, bbs_name, name):
    """Ann, known to the game by the name her drop file gives, with more minutes than the BBS
    gives her this call."""
    ann = gamefiles.new_player(bbs_name, name, minutes_left=500,
                               last_played=gamefiles.Date.of(2099, 1, 1))
    gamefiles.fresh_game(game, players=[ann])


def warned_of_the_bbs_minute(bbs_side, process):
    """The caller is told of the BBS's last minute, the game's own minutes notwithstanding."""
    with Caller(bbs_side) as caller:
        caller.expect(REQUEST)
        caller.answer_ansi()
        caller.expect(b"You have one minute left on the BBS.")
    assert ended(process) == 1, "the caller hung up"


def test_synchronet_keeps_its_time(door, game, tmp_path):
    """The ZNTV2_TIME=bbs form: the minutes DOOR32.SYS gives are the visit's limit."""
    command = door.entry(example("synchronet-time")).strip()
    assert "ZNTV2_TIME=bbs" in command and command.startswith(f"{door.program('ZNTV2')} /D %f")
    ann_with_500_minutes(game, "Annie", "Ann Real")
    node = tmp_path / "node1"
    node.mkdir()
    bbs_side, door_side = loopback_pair()
    lines = ["2", str(door_side.fileno()), "38400", "BBS", "1", "Ann Real", "Annie", "20", "1",
             "1", "1"]
    (node / "DOOR32.SYS").write_bytes(("\r\n".join(lines) + "\r\n").encode())
    process = subprocess.Popen(shlex.split(command.replace("%f", str(node / "DOOR32.SYS"))),
                               cwd=game, pass_fds=(door_side.fileno(),),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               start_new_session=True)
    door_side.close()
    warned_of_the_bbs_minute(bbs_side, process)


def start_mystic(door, game, tmp_path):
    """The door on its terminal as Mystic starts it: the pexpect child."""
    temp = tmp_path / "temp1"
    temp.mkdir()
    door32(temp / "door32.sys", 2, 9)  # Mystic's handle: COM1=stdio wins over it
    command = (door.entry(example("mystic")).strip().replace("/mystic/doors/zntv2", str(game))
               .replace("/mystic/temp%N", str(temp)))
    return pexpect.spawn("/bin/sh", ["-c", command], dimensions=(25, 80), timeout=15)


def test_mystic_runs_it_with_sh_on_its_terminal(door, game, tmp_path):
    data = one_visit_on_a_pty(start_mystic(door, game, tmp_path), utf8=True)
    assert_one_title(data, utf8=True)


def abracadabra(block, drop_file, port=None):
    """cmd, args and env of an abracadabra config, ENiGMA's variables put in (the test's game
    folder stands in for its cwd)."""
    cmd = re.search(r"^\s*cmd: (\S+)$", block, re.M).group(1)
    args = json.loads(re.search(r"^\s*args: (\[.*\])$", block, re.M).group(1))
    env_m = re.search(r"^\s*env: \{ COM1: \"(.*)\" \}$", block, re.M)
    fill = {"{dropFilePath}": str(drop_file), "{srvPort}": str(port)}
    args = [fill.get(a, a) for a in args]
    env = {**os.environ, **({"COM1": env_m.group(1)} if env_m else {})}
    return cmd, args, env


def start_enigma_stdio(door, game, tmp_path):
    """The door on its terminal as ENiGMA 0.5 starts it in stdio mode: the pexpect child."""
    door32(tmp_path / "DOOR32.SYS", 2, -1)
    cmd, args, env = abracadabra(door.entry(example("enigma-stdio")), tmp_path / "DOOR32.SYS")
    env = {k: v for k, v in env.items() if k == "COM1"}  # env replaces the whole environment
    return pexpect.spawn(cmd, args, cwd=str(game), env=env, dimensions=(25, 80), timeout=15)


def start_enigma_socket(door, game, tmp_path):
    """The door as ENiGMA starts it in socket mode: the caller's end and the door's process
    (whose output ENiGMA pipes and reads none of)."""
    server = socket.create_server(("127.0.0.1", 0))
    door32(tmp_path / "DOOR32.SYS", 2, 0)
    cmd, args, env = abracadabra(door.entry(example("enigma-socket")), tmp_path / "DOOR32.SYS",
                                 port=server.getsockname()[1])
    process = subprocess.Popen([cmd, *args], cwd=game, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
    server.settimeout(10)
    conn, _ = server.accept()
    server.close()
    return conn, process


def test_enigma_stdio_mode(door, game, tmp_path):
    """As ENiGMA 0.5 runs it: DOOR32.SYS handle -1, the environment exactly the entry's env,
    and with encoding: utf8 the door's bytes reach the UTF-8 caller as they are."""
    block = example("enigma-stdio")
    assert "io: stdio" in block and "dropFileType: DOOR32" in block
    assert "encoding: utf8" in block
    data = one_visit_on_a_pty(start_enigma_stdio(door, game, tmp_path), utf8=False)
    assert_one_title(data, utf8=True)
    clear = data.index(b"\x0c")
    assert data[clear + 1:].startswith(b"\x1b[2J\x1b[H"), "a UTF-8 terminal's screen clears"


def test_enigma_socket_mode(door, game, tmp_path):
    assert "io: socket" in example("enigma-socket")
    # ENiGMA pipes the door's output and reads none of it here: none may be written there.
    conn, process = start_enigma_socket(door, game, tmp_path)
    with Caller(conn) as caller:
        caller_declines(caller)
        assert ended(process) == 2
    assert_one_title(caller.received, utf8=False)
    assert process.stdout.read() == b"", "no local screen in socket mode"


def start_talisman(door, game, tmp_path):
    """The door on its terminal through Talisman's script: the pexpect child."""
    script = (door.entry(example("talisman")).replace("/bbs/doors/zntv2", str(game))
              .replace("/bbs/temp", str(tmp_path / "temp")))
    (tmp_path / "temp" / "1").mkdir(parents=True)
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Ann Lee"]
    (tmp_path / "temp" / "1" / "door.sys").write_bytes(("\r\n".join(lines) + "\r\n").encode())
    (tmp_path / "talisman.sh").write_text(script)
    (tmp_path / "talisman.sh").chmod(0o755)
    return pexpect.spawn(str(tmp_path / "talisman.sh"), ["1"], dimensions=(25, 80), timeout=15)


def start_maximus(door, game, tmp_path):
    """The door on the caller's socket through Maximus's script: the caller's end and the
    script's process."""
    script = door.entry(example("maximus")).replace("/max/doors/zntv2", str(game))
    node = tmp_path / "node1"
    node.mkdir()
    lines = ["Max BBS", "Sysop", "Person", "COM1", "38400 BAUD,N,8,1", "0", "Ann", "Lee"]
    (node / "dorinfo1.def").write_bytes(("\r\n".join(lines) + "\r\n").encode())
    (tmp_path / "maximus.sh").write_text(script)
    (tmp_path / "maximus.sh").chmod(0o755)
    bbs_side, door_side = socket.socketpair()
    process = subprocess.Popen([str(tmp_path / "maximus.sh"), str(node)], stdin=door_side,
                               stdout=door_side, stderr=subprocess.PIPE, start_new_session=True)
    door_side.close()
    return bbs_side, process


def test_talisman_script(door, game, tmp_path):
    child = start_talisman(door, game, tmp_path)
    assert_one_title(one_visit_on_a_pty(child, utf8=False), utf8=False)


def test_maximus_script(door, game, tmp_path):
    bbs_side, process = start_maximus(door, game, tmp_path)
    with Caller(bbs_side) as caller:
        caller_declines(caller)
        assert ended(process) == 2
    assert_one_title(caller.received, utf8=False)


def test_systemd_socket_activation(door, game):
    units = example("systemd-socket")
    assert "Accept=yes" in units and re.search(r"^ListenStream=\d+$", units, re.M)
    service = dict(re.findall(r"^(\w+)=(.*)$", door.entry(example("systemd-service")), re.M))
    assert service["StandardInput"] == service["StandardOutput"] == "socket"
    variable, value = service["Environment"].split("=", 1)
    # systemd runs ExecStart in WorkingDirectory, which the test's game folder stands in for.
    argv = shlex.split(service["ExecStart"])
    # systemd's part: accept the caller and start the door with the socket as fd 0 and 1.
    server = socket.create_server(("127.0.0.1", 0))
    client = socket.create_connection(server.getsockname())
    conn, _ = server.accept()
    server.close()
    process = subprocess.Popen(argv, cwd=game, env={**os.environ, variable: value}, stdin=conn,
                               stdout=conn, stderr=subprocess.PIPE, start_new_session=True)
    conn.close()
    with Caller(client) as caller:
        assert caller.expect(TELNET_OFFER) == TELNET_OFFER, "nobody negotiated: the door offers"
        caller.send(b"\xff\xfd\x00\xff\xfd\x01\xff\xfd\x03")  # the client agrees
        caller_declines(caller, utf8=True)
        assert ended(process) == 2
    assert_one_title(caller.received, utf8=True)


# The sysop's guide: the installed tool's entry, the first run, and the COM lines' examples.

def door_sys(path, minutes=""):
    """A DOOR.SYS of a remote call on COM1 for Ann Real, with the minutes left on line 19."""
    fields = {1: "COM1:", 2: "38400", 10: "Ann Real", 19: minutes}
    path.write_bytes("\r\n".join(fields.get(n, "") for n in range(1, 32)).encode() + b"\r\n")


def dorinfo(path):
    lines = ["Max BBS", "Sysop", "Person", "COM1", "38400 BAUD,N,8,1", "0", "Ann", "Lee"]
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode())


def installed_data(door):
    return door.bin.parent / "share" / "zntv2" / "ZNTV2.DAT"


def test_the_installed_tool_prints_the_guides_entry_and_it_plays(door, tmp_path):
    """From nothing: the installed zntv2-sysop makes the folder, copies the installed ZNTV2.DAT
    and prints the entry with the installed door's path, as the guides give it; each printed
    form then plays a remote call with the drop file's path in place of DROPFILE."""
    folder = tmp_path / "bbs" / "doors" / "zntv2"
    done = subprocess.run([door.program("zntv2-sysop"), "-d", folder, "install", "--bbs-name",
                           "Test BBS"], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stdout + done.stderr
    assert (folder / "ZNTV2.DAT").read_bytes() == installed_data(door).read_bytes()
    program = door.program("ZNTV2")
    forms = dict(re.findall(r"^  (DOOR32\.SYS|DOOR\.SYS): +(.*)$", done.stdout, re.M))
    assert forms == {"DOOR32.SYS": f"{program} /D DROPFILE", "DOOR.SYS": f"{program} /T DROPFILE"}, \
        done.stdout
    assert "is not there" not in done.stdout, done.stdout
    if door.kind == "source":  # the guide shows the output of a source install
        for line in re.findall(r"^  DOOR.*\n", done.stdout, re.M):
            assert "    " + line in SYSOP_GUIDE.read_text(), f"the guide shows another {line!r}"
    for form, entry in forms.items():
        drop = tmp_path / f"node-{form}" / form
        drop.parent.mkdir()
        if form == "DOOR32.SYS":
            door32(drop, 2, -1)  # a handle of none: COM1 names the caller's line
        else:
            door_sys(drop)
        child = pexpect.spawn("/bin/sh", ["-c", f"COM1=stdio exec {entry.replace('DROPFILE', str(drop))}"],
                              cwd=str(folder), dimensions=(25, 80), timeout=15)
        assert_one_title(one_visit_on_a_pty(child, utf8=False), utf8=False)


def test_the_first_run_installs_the_game(door, folder):
    """The by-hand install: the installed ZNTV2.DAT in a folder, then the guide's first run,
    which asks the two questions and ends with exit code 3."""
    (folder / "ZNTV2.DAT").write_bytes(installed_data(door).read_bytes())
    command = door.entry(example("first-run", SYSOP_GUIDE)).strip()
    child = pexpect.spawn("/bin/sh", ["-c", command.replace("/bbs/doors/zntv2", str(folder))],
                          dimensions=(25, 80), timeout=15)
    child.expect_exact(b"Enter BBS name:")
    child.send(b"Test BBS\r")
    child.expect_exact(b"Return interrupt to system when game finished?")
    child.send(b"Y")
    child.expect_exact(b"Zentravo II is now ready to be played!")
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 3, child.exitstatus
    assert gamefiles.read_players(folder) is not None and (folder / "ZNTV2.CFG").exists()


def com_line(door, name, comment):
    """The command of the sysop guide's example under this comment, as written for this
    install."""
    lines = door.entry(example(name, SYSOP_GUIDE)).splitlines()
    return lines[lines.index(f"# {comment}") + 1] if comment else lines


def on_fd_3(command, cwd, sock, env=None):
    """The command as a shell runs it for a BBS that hands the caller's socket over as
    descriptor 3."""
    fd = sock.fileno()
    # The test's own descriptors are close-on-exec; only the copy made as 3 reaches the door.
    return subprocess.Popen(["/bin/sh", "-c", command], cwd=cwd, close_fds=False,
                            preexec_fn=lambda: os.dup2(fd, 3), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, env=env, start_new_session=True)


def test_socket_as_descriptor_3_with_telnet(door, game, tmp_path):
    command = com_line(door, "com-lines", "A Linux BBS that passes the socket as descriptor 3 "
                                          'and writes DOOR.SYS (line 1 "COM1:")')
    door_sys(tmp_path / "DOOR.SYS")
    bbs_side, door_side = socket.socketpair()
    process = on_fd_3(command.replace("/bbs/node1", str(tmp_path)), game, door_side)
    door_side.close()
    with Caller(bbs_side) as caller:
        # Telnet on the line: the caller's byte 255 comes doubled and is one character, stored
        # once and echoed doubled again.
        caller.expect(REQUEST)
        caller.answer_ansi()
        caller.expect(PLAY)
        caller.send(b"Y")
        caller.expect(b"Enter your pimp name: ")
        caller.send(b"Robn\xff\xffZ\r")
        echo = caller.expect(b"\r\n")
        caller.expect(b"Press '?' at any prompt for an options list.")
    assert ended(process) == 1, "the caller hung up"
    assert echo.endswith(b"ROBN\xff\xffZ\r\n"), echo
    assert gamefiles.read_players(game)[1].name.encode("latin-1").lower() == b"robn\xffz"


def test_the_bbs_time_example_keeps_the_drop_files_minutes(door, game, tmp_path):
    command = door.entry(example("time-bbs", SYSOP_GUIDE)).strip()
    assert command.startswith("ZNTV2_TIME=bbs "), command
    ann_with_500_minutes(game, "Ann Real", "Annie")
    door_sys(tmp_path / "DOOR.SYS", minutes="1")
    bbs_side, door_side = socket.socketpair()
    process = on_fd_3(command.replace("/bbs/node1", str(tmp_path)), game, door_side)
    door_side.close()
    warned_of_the_bbs_minute(bbs_side, process)


def test_callers_on_standard_input_and_output(door, game, tmp_path):
    command = com_line(door, "com-lines", "Callers on standard input and output")
    dorinfo(tmp_path / "DORINFO1.DEF")
    child = pexpect.spawn("/bin/sh", ["-c", command.replace("/bbs/node1", str(tmp_path))],
                          cwd=str(game), dimensions=(25, 80), timeout=15)
    assert_one_title(one_visit_on_a_pty(child, utf8=False), utf8=False)


def modem_call(command, game, tmp_path):
    """The door on a modem line: a pseudo-terminal stands in for /dev/ttyS0, the caller at
    its other end declines to play. Returns the bytes the caller saw."""
    master, slave = os.openpty()
    try:
        door_sys(tmp_path / "DOOR.SYS")
        command = (command.replace("/dev/ttyS0", os.ttyname(slave))
                   .replace("/bbs/node1", str(tmp_path)))
        child = pexpect.spawn("/bin/sh", ["-c", command], cwd=str(game), dimensions=(25, 80),
                              env={**os.environ, "ZNTV2_CONSOLE": "none"}, timeout=15)
        seen = b""
        for want, answer in ((REQUEST, b"\x1b[1;1R"), (PLAY, b"N"), (GOODBYE, None)):
            while want not in seen:
                ready, _, _ = select.select([master], [], [], 15)
                assert ready, f"the caller never saw {want!r}: {seen!r}"
                seen += os.read(master, 4096)
            if answer:
                os.write(master, answer)
        child.expect(pexpect.EOF)
        child.close()
        assert child.exitstatus == 2, child.exitstatus
        return seen
    finally:
        os.close(master)
        os.close(slave)


def test_a_modem_on_the_first_serial_port(door, game, tmp_path):
    command = com_line(door, "com-lines", "A modem on the first serial port")
    assert_one_title(modem_call(command, game, tmp_path), utf8=False)


def test_serlatch_then_the_door_on_the_same_port(door, game, tmp_path):
    latch, command = com_line(door, "serlatch", None)
    master, slave = os.openpty()
    try:
        done = subprocess.run(["/bin/sh", "-c", latch.replace("/dev/ttyS0", os.ttyname(slave))],
                              capture_output=True, text=True, timeout=15)
        assert (done.returncode, done.stdout.strip(), done.stderr) == \
            (0, "COM 1 now locked at 38400 n 8 1.", ""), done
        attrs = termios.tcgetattr(slave)
        assert (attrs[4], attrs[5]) == (termios.B38400, termios.B38400), "the speed is set"
    finally:
        os.close(master)
        os.close(slave)
    assert_one_title(modem_call(command, game, tmp_path), utf8=False)
