"""The caller's line end to end: ZNTV2 listening on a TCP port as COM1 or COM2, a TCP client
as the caller's terminal."""
import os
import re
import socket
import subprocess
import time

import pytest

import gamefiles
from harness import BIN, Caller, Door, free_port

REQUEST = b"\x1b[6n"  # the cursor-position request of the ANSI detection
TELNET_OFFER = b"\xff\xfb\x00\xff\xfb\x01\xff\xfb\x03"  # WILL BINARY, ECHO, SGA

# A repair over the line (a caller never configures the game, but a missing record file is
# made on any call): the clear, the title in colour 13 with its underline of underscores, then
# the file's line in colour 9.
REROLL_ANSI = (b"\x0c\x1b[0;37;40;1m\x1b[35mZentravo II Reroll\r\n" + b"\xc4" * 18 +
               b"\r\n\x1b[34mZNTV2.MSG rerolled.")
REROLL_PLAIN = b"\x0cZentravo II Reroll\r\n" + b"-" * 18 + b"\r\nZNTV2.MSG rerolled."

def start(folder, args=("/L", "1", "1", "Ann"), port_var="COM1", suffix="", faketime=None):
    port = free_port()
    door = Door(args, folder, env={port_var: f"listen:127.0.0.1:{port}{suffix}"},
                faketime=faketime, timeout=15)
    return door, Caller.connect(port)


def player(folder, number):
    return gamefiles.read_players(folder)[number]


def join_as(caller, name, answer_ansi=True):
    """A new player's way from the line opening to the first street-corner prompt."""
    caller.expect(REQUEST)
    if answer_ansi:
        caller.answer_ansi()
    caller.expect(b"Do you wish to play?")
    caller.send(b"Y")
    caller.expect(b"Enter your pimp name: ")
    caller.send(name + b"\r")
    caller.expect(b"[-*-]")
    caller.send(b" ")
    caller.expect(b"1ST & QOR")


@pytest.mark.parametrize("answer,screen,whole_wait,why", [
    (True, REROLL_ANSI, False,
     "a whole report: colour sequences and line characters, with no wait after it"),
    (False, REROLL_PLAIN, True,
     "silence: no sequence at all, minus signs for underscores, after the whole wait"),
])
def test_detection_decides_from_the_terminal_answer(game, answer, screen, whole_wait, why):
    folder = game
    (folder / gamefiles.MSG).unlink()
    door, caller = start(folder)
    with door, caller:
        caller.expect(REQUEST)
        asked = time.monotonic()
        if answer:
            caller.answer_ansi()
        first = caller.expect(b"\x0c")
        waited = time.monotonic() - asked
        assert first == b"\x0c", f"{why}: nothing before the clear, got {first!r}"
        if whole_wait:
            # Two ticks of the seconds clock: at least one whole second, at most two and a bit.
            assert 1.0 <= waited <= 3.5, f"{why}: the detection took {waited:.2f}s"
        else:
            assert waited < 0.5, f"{why}: the detection took {waited:.2f}s"
        got = b"\x0c" + caller.expect(screen[1:])
        assert got == screen, why


def test_answering_terminal_sees_the_title_at_once(game):
    door, caller = start(game)
    with door, caller:
        connected = time.monotonic()
        caller.expect(REQUEST)
        caller.answer_ansi()
        title = caller.expect(b"Zentravo II")
        took = time.monotonic() - connected
        assert title.startswith(b"\x0c"), f"the title comes first: {title!r}"
        assert took < 0.5, f"the title came {took:.2f}s after the connection"


TODAY = gamefiles.Date.of(*time.localtime()[:3])
SEQUENCE = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]")

# What the terminal sends after the request, in pieces 300 ms apart; whether the door then
# takes it as ANSI (an ESC came) and whether it still waits its whole time.
REPORT_PIECES = [
    ([b"\x1b[1;", b"1R"], True, False, "a whole report in two pieces"),
    ([b"\x1b[12;40", b"R"], True, False, "the final letter alone"),
    ([b"\x1b[1;"], True, True, "half a report keeps the whole wait"),
    ([b"\x1b[1R", b"R"], True, True, "a report without its column is not whole"),
    ([b"R", b"1R"], False, True, "no ESC at all"),
]


@pytest.mark.parametrize("pieces,ansi,whole_wait,why", REPORT_PIECES,
                         ids=[c[3] for c in REPORT_PIECES])
def test_report_in_pieces_never_reaches_the_first_prompt(game, pieces, ansi, whole_wait, why):
    """A returning player's first prompt is the street corner, where R would be Rest: nothing
    the terminal sent during the detection may be taken there."""
    gamefiles.fresh_game(game, players=[gamefiles.new_player(
        "Ann", "Annie", last_played=TODAY, minutes_left=810)], seed=1)
    door, caller = start(game)
    with door, caller:
        caller.expect(REQUEST)
        asked = time.monotonic()
        for n, piece in enumerate(pieces):
            if n:
                time.sleep(0.3)
            caller.send(piece)
        seen = caller.expect(b"\x0c")
        waited = time.monotonic() - asked
        sent_for = 0.3 * (len(pieces) - 1)
        if whole_wait:
            assert waited >= 1.0, f"{why}: the detection ended after {waited:.2f}s"
        else:
            assert sent_for <= waited < sent_for + 0.5, f"{why}: {waited:.2f}s"
        seen = caller.expect(b"1ST & QOR")
        assert bool(SEQUENCE.search(seen)) == ansi, f"{why}: {seen!r}"
        time.sleep(0.3)  # a key left over from the report would be taken by now
        caller.send(b"I")
        after = SEQUENCE.sub(b"", caller.expect(b"Information"))
        assert after == b"]: Information", f"{why}: the prompt took {after!r}"
        caller.close()
        assert door.wait() == 1, door.screen_text()
    assert player(game, 1).minutes_left == 810, f"{why}: no step was taken"


def test_lost_connection_mid_step_keeps_what_was_written(game):
    folder = game
    door, caller = start(folder)
    with door, caller:
        join_as(caller, b"Annie")
        caller.close()
        assert door.wait() == 1, door.screen_text()
    rec = player(folder, 1)
    assert (rec.name, rec.bbs_name, rec.position, rec.location, rec.cash) == (
        "Annie", "Ann", 4, gamefiles.LOCATION_STREET, 15000), rec
    assert 800 <= rec.minutes_left <= 879, rec
    assert rec.last_played.year != 0, "the record of the day was written before the step"


def test_ctrl_a_hangs_up_the_caller(game):
    folder = game
    door, caller = start(folder)
    with door, caller:
        join_as(caller, b"Carl")
        door.send(b"\x01")
        caller.expect(b"\x0c")
        assert caller.closed(), "the connection is closed after the hang-up"
        after = caller.received[caller.received.rindex(b"\x0c"):]
        # The clear sets bright white, which an ANSI caller is sent; no message follows.
        assert re.fullmatch(rb"\x0c(\x1b\[[0-9;]*m)?", after), f"only the clear: {after!r}"
        door.expect_screen("Hanging up on user.")
        assert door.wait() == 1


def test_idle_caller_hears_why_before_the_line_closes(game):
    folder = game
    door, caller = start(folder, faketime="+0 x40")  # 120 idle seconds in three
    with door, caller:
        caller.expect(REQUEST)
        caller.expect(b"Do you wish to play?")
        caller.expect(b"\x0cInactive for 120 seconds. Hanging up.", timeout=20)
        assert caller.closed(), "the line is closed after the message"
        assert door.wait() == 1


def test_telnet_negotiation_never_reaches_the_game(game):
    folder = game
    door, caller = start(folder, suffix=",telnet")
    with door, caller:
        assert caller.expect(TELNET_OFFER) == TELNET_OFFER, "the offer comes first"
        # What a telnet client says on connecting: agreement, terminal type, window size.
        caller.send(b"\xff\xfd\x00\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f"
                    b"\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0")
        caller.expect(REQUEST)
        caller.answer_ansi()
        caller.expect(b"Do you wish to play?")
        # Option codes that spell N: taken as a key they would decline the game.
        caller.send(b"\xff\xfdN\xff\xfbN\xff\xfa\x18\x00N\xff\xf0")
        caller.send(b"Y")
        caller.expect(b"Enter your pimp name: ")
        caller.send(b"\xff\xfa\x18\x00XTERM\xff\xf0Bob\r\x00")
        caller.expect(b"[-*-]")
        caller.close()
        assert door.wait() == 1, door.screen_text()
    assert player(folder, 1).name == "Bob"


def test_telnet_subnegotiation_left_open_does_not_deafen_the_door(game):
    folder = game
    door, caller = start(folder, suffix=",telnet")
    with door, caller:
        caller.expect(TELNET_OFFER)
        caller.expect(REQUEST)
        caller.answer_ansi()
        caller.expect(b"Do you wish to play?")
        # A subnegotiation whose end never comes, then keys the question ignores, then Yes.
        caller.send(b"\xff\xfa\x18" + b"x" * 1000)
        caller.send(b"Y")
        caller.expect(b"Enter your pimp name: ")
        caller.close()
        assert door.wait() == 1, door.screen_text()


def test_drop_file_names_com2(game):
    folder = game
    lines = ["COM2:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Dora Drop"]
    (folder / "DOOR.SYS").write_bytes(("\r\n".join(lines) + "\r\n").encode())
    door, caller = start(folder, args=("/T",), port_var="COM2")
    with door, caller:
        join_as(caller, b"Dora")
        caller.close()
        assert door.wait() == 1, door.screen_text()
    assert player(folder, 1).bbs_name == "Dora Drop"


@pytest.mark.parametrize("mapping", ["fd", "stdio"])
def test_bbs_hands_over_its_connection(game, mapping):
    """A Linux BBS passes the caller's socket as a descriptor or as standard input/output;
    the exit banner, written just before the program ends, still reaches the caller."""
    bbs_side, door_side = socket.socketpair()
    console = os.openpty()
    if mapping == "fd":
        env = {"COM1": f"fd:{door_side.fileno()}"}
        streams = dict(stdin=console[1], stdout=console[1])
    else:
        env, streams = {"COM1": "stdio"}, dict(stdin=door_side, stdout=door_side)
    door = subprocess.Popen([BIN, "/L", "1", "1", "Ann"], cwd=game, env={**os.environ, **env},
                            pass_fds=(door_side.fileno(),), stderr=subprocess.DEVNULL,
                            start_new_session=True, **streams)
    door_side.close()
    caller = Caller(bbs_side)
    try:
        caller.expect(REQUEST)
        caller.answer_ansi()
        caller.expect(b"Do you wish to play?")
        caller.send(b"N")
        caller.expect(b"Now returning you to Test BBS...")
        assert door.wait(timeout=15) == 2
    finally:
        if door.poll() is None:
            door.kill()
        caller.close()
        os.close(console[0])
        os.close(console[1])
