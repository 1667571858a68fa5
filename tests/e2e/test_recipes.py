"""The door guide's recipes with the bytes that matter: byte 255 typed and shown through each
BBS's hand-over, and a UTF-8 caller's screens cleared past the title, at the night's report.
The entries run as the guide writes them, with the Debian package installed."""
import datetime
import os
import shlex
import socket
import subprocess

import pytest

import gamefiles
import installs
from harness import _Log, Caller
from installs import install_lock  # noqa: F401 (a fixture)
from test_guide import (GOODBYE, NAME_255, PLAY, PROBE, REQUEST, TELNET_OFFER, door32, ended,
                        example, loopback_pair, start_enigma_socket, start_enigma_stdio,
                        start_maximus, start_mystic, start_talisman)

door = installs.door_fixture("package")

PAUSE = b"[-*-]"
REPORT = b"Profit report"
ANSI_CLEAR = b"\x1b[2J\x1b[H"
CP437_TERMINAL = b"\x1b[1;3R"  # the probe's two bytes took two columns
UTF8_TERMINAL = b"\x1b[1;2R"


class PtyCaller:
    """The caller on the door's pseudo-terminal, as the BBS relays him: Caller's calls."""

    def __init__(self, child):
        self.child = child
        self.log = _Log()
        child.logfile_read = self.log

    @property
    def received(self):
        return bytes(self.log.data)

    def send(self, data):
        self.child.send(data)

    def expect(self, data, timeout=10):
        """As Caller's: everything after the last match up to this one's end (what came in the
        same read beyond it waits for the next)."""
        self.child.expect_exact(data, timeout=timeout)
        return self.child.before + self.child.after

    def close(self):
        self.child.close(force=True)


class SocketCaller(Caller):
    """The caller on a socket the BBS hands over; closing it hangs up and waits for the door."""

    def __init__(self, sock, door):
        super().__init__(sock)
        self.door = door

    def close(self):
        super().close()
        ended(self.door)


def on_socket(sock, door):
    return SocketCaller(sock, door)


def mystic(door, game, tmp_path):
    return PtyCaller(start_mystic(door, game, tmp_path))


def enigma_stdio(door, game, tmp_path):
    return PtyCaller(start_enigma_stdio(door, game, tmp_path))


def enigma_socket(door, game, tmp_path):
    return on_socket(*start_enigma_socket(door, game, tmp_path))


def talisman(door, game, tmp_path):
    return PtyCaller(start_talisman(door, game, tmp_path))


def maximus(door, game, tmp_path):
    return on_socket(*start_maximus(door, game, tmp_path))


def synchronet_utf8(door, game, tmp_path):
    """The guide's Synchronet line with the ,utf8 its text gives for a UTF-8 pass-through."""
    command = [line for line in door.entry(example("synchronet")).splitlines()
               if line.startswith("Command Line")][0].split(None, 2)[2]
    assert "COM1=handle" in command
    command = command.replace("COM1=handle", "COM1=handle,utf8")
    bbs_side, door_side = loopback_pair()
    door32(tmp_path / "DOOR32.SYS", 2, door_side.fileno())
    process = subprocess.Popen(shlex.split(command.replace("%f", str(tmp_path / "DOOR32.SYS"))),
                               cwd=game, pass_fds=(door_side.fileno(),),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               start_new_session=True)
    door_side.close()
    return on_socket(bbs_side, process)


def systemd(door, game, tmp_path):
    service = dict(line.split("=", 1) for line in door.entry(example("systemd-service"))
                   .splitlines() if "=" in line and not line.startswith("#"))
    variable, value = service["Environment"].split("=", 1)
    argv = shlex.split(service["ExecStart"])  # run in the game folder, its WorkingDirectory
    server = socket.create_server(("127.0.0.1", 0))
    client = socket.create_connection(server.getsockname())
    conn, _ = server.accept()
    server.close()
    process = subprocess.Popen(argv, cwd=game, env={**os.environ, variable: value}, stdin=conn,
                               stdout=conn, stderr=subprocess.DEVNULL, start_new_session=True)
    conn.close()
    caller = on_socket(client, process)
    caller.expect(TELNET_OFFER)
    caller.send(b"\xff\xfd\x00\xff\xfd\x01\xff\xfd\x03")
    return caller


def through_detection(caller, probe_answer):
    """The ANSI detection, and the UTF-8 probe when the recipe asks it (None: it does not)."""
    caller.expect(REQUEST)
    caller.send(b"\x1b[1;1R")
    if probe_answer:
        caller.expect(PROBE)
        caller.send(probe_answer)


# recipe, the probe's answer (None: no probe), whether the caller's bytes are UTF-8
RECIPES_255 = [
    (mystic, CP437_TERMINAL, False),
    (mystic, UTF8_TERMINAL, True),
    (enigma_stdio, None, True),
    (enigma_socket, None, False),
    (talisman, None, False),
    (maximus, None, False),
]


@pytest.mark.parametrize("recipe,probe_answer,utf8", RECIPES_255,
                         ids=["mystic-cp437", "mystic-utf8", "enigma-stdio", "enigma-socket",
                              "talisman", "maximus"])
def test_byte_255_goes_both_ways_once(door, game, tmp_path, recipe, probe_answer, utf8):
    """Each BBS hands over bytes it has decoded already: the caller's 255 (and 255 250, a
    telnet subnegotiation's start) is a character, stored once, echoed once; on a UTF-8 line it
    is U+00A0 both ways and no raw 255 goes out at all."""
    caller = recipe(door, game, tmp_path)
    typed = NAME_255.decode("cp437").encode() if utf8 else NAME_255
    shown = NAME_255.upper().decode("cp437").encode() if utf8 else NAME_255.upper()
    try:
        through_detection(caller, probe_answer)
        caller.expect(PLAY)
        caller.send(b"Y")
        caller.expect(b"Enter your pimp name: ")
        caller.send(typed + b"\r")
        echo = caller.expect(b"\r\n")
        caller.expect(b"Press '?' at any prompt for an options list.")
    finally:
        caller.close()
    stored = gamefiles.read_players(game)[1].name.encode("latin-1")
    assert stored.lower() == NAME_255.lower(), f"every byte stored once: {stored!r}"
    assert echo.endswith(shown + b"\r\n"), f"each byte echoed once: {echo!r}"
    if utf8:
        assert b"\xff" not in caller.received, "a UTF-8 line carries no raw 255"
    else:
        assert b"\xff\xff" not in caller.received, "the door's 255 is not doubled"
        assert b"\xff\xfb" not in caller.received, "no telnet offer on a decoded line"


# Every recipe with a UTF-8 form, as its UTF-8 caller; the probe's answer when it asks.
RECIPES_UTF8 = [
    (mystic, UTF8_TERMINAL),
    (enigma_stdio, None),
    (synchronet_utf8, None),
    (systemd, UTF8_TERMINAL),
]


@pytest.mark.parametrize("recipe,probe_answer", RECIPES_UTF8,
                         ids=["mystic", "enigma-stdio", "synchronet-utf8", "systemd"])
def test_utf8_caller_screens_clear_at_the_night_report(door, game, tmp_path, recipe,
                                                       probe_answer):
    """A returning player with a property: the night's report is a screen of its own, and a
    UTF-8 terminal, to which a bare form feed is a line feed, gets it cleared."""
    yesterday = datetime.date.today() - datetime.timedelta(days=1)
    names = {mystic: "Annie", enigma_stdio: "Annie", synchronet_utf8: "Annie", systemd: "Guest"}
    place = 20
    bar = gamefiles.Property(name="Bar None", owner=1, size=10, attractions=1, land_price=1000)
    player = gamefiles.new_player(names[recipe], "Ann Real", cash=5000, property_count=1,
                                  properties=[place], last_played=gamefiles.Date.of(
                                      yesterday.year, yesterday.month, yesterday.day))
    gamefiles.fresh_game(game, seed=1, players=[player], properties={place: bar})
    caller = recipe(door, game, tmp_path)
    try:
        through_detection(caller, probe_answer)
        caller.expect(PAUSE)  # the title's
        caller.send(b" ")
        caller.expect(REPORT)
        caller.expect(b"1ST & QOR")  # the street's prompt, after the report
    finally:
        caller.close()
    data = caller.received
    report = data.index(REPORT)
    clear = data.rindex(b"\x0c", 0, report)
    assert data[clear + 1:].startswith(ANSI_CLEAR), f"the report's clear: {data[clear:report]!r}"
    clears = [i for i in range(len(data)) if data[i] == 0x0C]
    assert len(clears) >= 2, "the title and the report each clear"
    bare = [i for i in clears if not data[i + 1:].startswith(ANSI_CLEAR)]
    assert not bare, f"a bare form feed at {bare}: {data[bare[0] - 40:bare[0] + 40]!r}"
