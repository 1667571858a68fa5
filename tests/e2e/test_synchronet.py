"""The door entry that Synchronet's installer (jsexec install-xtrn) reads, and its command line
run the way Synchronet runs a native socket door on Linux."""
import configparser
import os
import re
import shutil
import socket
import subprocess
from pathlib import Path

import pytest

import gamefiles as gf
from harness import BIN, Caller
from test_guide import NAME_255, example, new_player_types_255

INI = Path(__file__).resolve().parents[2] / "data" / "install-xtrn.ini"

# The values of Synchronet's sbbsdefs.js that an entry's type and settings are written in.
XTRN_CONSTANTS = {
    "XTRN_MULTIUSER": 1 << 0, "XTRN_ANSI": 1 << 1, "XTRN_STDIO": 1 << 2, "XTRN_IO_INTS": 1 << 2,
    "XTRN_MODUSERDAT": 1 << 3, "XTRN_WWIVCOLOR": 1 << 4, "XTRN_EVENTONLY": 1 << 5,
    "XTRN_STARTUPDIR": 1 << 6, "XTRN_REALNAME": 1 << 7, "XTRN_SWAP": 1 << 8,
    "XTRN_FREETIME": 1 << 9, "XTRN_NATIVE": 1 << 14, "XTRN_CHKTIME": 1 << 16,
    "XTRN_LWRCASE": 1 << 17, "XTRN_SH": 1 << 18, "XTRN_PAUSE": 1 << 19, "XTRN_NOECHO": 1 << 20,
    "XTRN_UTF8": 1 << 23, "XTRN_TEMP_DIR": 1 << 24,
    "XTRN_NONE": 0, "XTRN_SBBS": 1, "XTRN_WWIV": 2, "XTRN_GAP": 3, "XTRN_RBBS": 4,
    "XTRN_WILDCAT": 5, "XTRN_PCBOARD": 6, "XTRN_SPITFIRE": 7, "XTRN_UTI": 8, "XTRN_SR": 9,
    "XTRN_RBBS1": 10, "XTRN_TRIBBS": 11, "XTRN_DOOR32": 12,
}
CMD_MAX = 63  # the longest command line the installer takes


def read_ini(path):
    """The file as Synchronet's INI reader sees it: keys before the first section belong to
    the root; "=" or ":" between key and value; no interpolation (the % are Synchronet's)."""
    ini = configparser.ConfigParser(interpolation=None, delimiters=("=", ":"),
                                    comment_prefixes=(";", "#"), strict=True)
    ini.read_string("[root]\n" + path.read_text(encoding="ascii"))
    return ini


def constant(expression):
    """A type or settings value: names of sbbsdefs.js constants joined by |."""
    value = 0
    for name in expression.split("|"):
        name = name.strip()
        assert name in XTRN_CONSTANTS, f"{name!r} is no Synchronet constant"
        value |= XTRN_CONSTANTS[name]
    return value


def door_entry():
    ini = read_ini(INI)
    progs = [s for s in ini.sections() if s.lower().startswith("prog:")]
    assert len(progs) == 1, f"one door entry, got {progs}"
    return ini, progs[0], ini[progs[0]]


def expand(cmd, dropfile, socket_fd):
    """Synchronet's command-line specifiers that a native Linux door can use; any other one
    would reach the door unexpanded, so it fails the test."""
    values = {"f": str(dropfile), "H": str(socket_fd), "%": "%", ".": ""}

    def one(m):
        assert m.group(1) in values, f"{m.group(0)!r} is not expanded here"
        return values[m.group(1)]

    return re.sub(r"%(.)", one, cmd)


def tcp_pair():
    """The caller's end and the BBS's end of one TCP connection, as a terminal server has."""
    with socket.create_server(("127.0.0.1", 0)) as server:
        caller = socket.create_connection(server.getsockname())
        accepted, _ = server.accept()
    return caller, accepted


def door32(socket_fd, minutes=60):
    """DOOR32.SYS as Synchronet writes it for a telnet caller: LF line ends."""
    lines = ["2", str(socket_fd), "115200", "Synchronet 3.22a", "7", "Ann Lee", "Annie", "50",
             str(minutes), "1", "1"]
    return ("\n".join(lines) + "\n").encode()


def test_the_installer_reads_a_native_socket_door_with_door32():
    ini, section, prog = door_entry()
    assert ini["root"]["name"] == "Zentravo II"
    code = section.split(":", 1)[1]
    assert 1 <= len(code) <= 8 and code.isalnum(), f"an internal code of 8 characters: {code!r}"
    settings = constant(prog["settings"])
    assert settings & XTRN_CONSTANTS["XTRN_NATIVE"], "a native program, not run under DOS"
    assert settings & XTRN_CONSTANTS["XTRN_MULTIUSER"], "a second node is not turned away"
    assert not settings & XTRN_CONSTANTS["XTRN_STDIO"], \
        "its socket is handed over, not its standard input and output intercepted"
    assert constant(prog["type"]) == XTRN_CONSTANTS["XTRN_DOOR32"], "the drop file is DOOR32.SYS"
    assert "startup_dir" not in prog, "the start-up folder is the game folder holding the file"
    assert len(prog["cmd"]) <= CMD_MAX, prog["cmd"]
    argv = prog["cmd"].split(" ")
    assert argv[0] == "ZNTV2" and argv[1] == "/D" and "%f" in argv[2:], prog["cmd"]
    assert "COM1=handle" in argv, "the passthru socket is decoded: no second telnet layer"


def run_as_synchronet(game, tmp_path, path):
    """Synchronet runs a native door in its start-up folder, the command split at spaces and
    found on PATH, standard input and output on /dev/null, standard error into its log, no
    controlling terminal, and the caller's telnet socket inherited and named in DOOR32.SYS.
    The caller joins with a name holding byte 255, then hangs up; returns what it received."""
    _, _, prog = door_entry()
    node = tmp_path / "node1"
    node.mkdir()
    caller_end, door_side = tcp_pair()
    dropfile = node / "DOOR32.SYS"
    dropfile.write_bytes(door32(door_side.fileno()))
    fullcmd = expand(prog["cmd"], dropfile, door_side.fileno())
    assert not set("<>|;\"") & set(fullcmd), "run without a shell"
    env = {k: v for k, v in os.environ.items() if not re.fullmatch(r"COM[1-4]", k)}
    env["PATH"] = str(path) + os.pathsep + env.get("PATH", "")
    env["TERM"] = "ansi-bbs"
    assert "ZNTV2_TIME" not in env
    with open(os.devnull, "r+b") as null:
        door = subprocess.Popen(fullcmd.split(" "), cwd=game, env=env, stdin=null, stdout=null,
                                stderr=subprocess.PIPE, pass_fds=(door_side.fileno(),),
                                start_new_session=True)
    door_side.close()
    try:
        with Caller(caller_end) as caller:
            new_player_types_255(caller, game)
        assert door.wait(timeout=10) == 1, "the caller hung up"
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
    assert b"\xff\xff" not in caller.received, "the door's 255 reaches Synchronet once"
    errors = door.stderr.read()
    assert errors == b"", f"nothing for Synchronet's log: {errors!r}"
    return caller.received


def test_the_command_line_run_as_synchronet_runs_it_reaches_the_title(tmp_path):
    game = tmp_path / "xtrn" / "zntv2"
    game.mkdir(parents=True)
    shutil.copy(INI, game / "install-xtrn.ini")
    gf.fresh_game(game, seed=5)
    received = run_as_synchronet(game, tmp_path, Path(BIN).parent)
    assert NAME_255.upper() in received


def test_installed_as_the_guide_shows_it_reaches_the_title(tmp_path):
    """cmake --install puts the file beside ZNTV2.DAT; the guide's commands set up the game
    folder from there, and the installed program runs from the entry."""
    prefix = tmp_path / "usr-local"
    build = os.environ.get("ZNTV2_BUILD", str(Path(BIN).parent))
    done = subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)],
                          capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    share = prefix / "share" / "zntv2"
    assert (share / "install-xtrn.ini").read_bytes() == INI.read_bytes()
    sbbs = tmp_path / "sbbs"
    (sbbs / "exec").mkdir(parents=True)
    env = dict(os.environ, PATH=str(prefix / "bin") + os.pathsep + os.environ.get("PATH", ""))
    game = sbbs / "xtrn" / "zntv2"
    for line in example("synchronet-install-xtrn").strip().splitlines():
        line = line.replace("/usr/local", str(prefix)).replace("/sbbs", str(sbbs))
        if "jsexec install-xtrn" in line:
            # Synchronet's part, played below: the folder it is pointed at is the game's.
            folder, target = re.fullmatch(r"cd (\S+) && \./jsexec install-xtrn (\S+)", line).groups()
            assert (Path(folder) / target).resolve() == game.resolve(), line
            continue
        ran = subprocess.run(line, shell=True, cwd=tmp_path, env=env, capture_output=True,
                             timeout=30)
        assert ran.returncode == 0, f"{line}: {ran.stdout!r} {ran.stderr!r}"
    assert (game / "install-xtrn.ini").exists() and (game / "ZNTV2.CFG").exists()
    received = run_as_synchronet(game, tmp_path, prefix / "bin")
    assert NAME_255.upper() in received
