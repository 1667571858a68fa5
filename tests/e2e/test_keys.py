"""Keys as today's terminals send them, over the line: DEL for Backspace, escape sequences for
arrows, Home/End and function keys, a lone Esc, and a line feed alone for Enter."""
import time

import pytest

import gamefiles
from gamefiles import Date, new_player
from harness import Caller, Door, free_port

ARROWS_AND_F1 = [
    b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D",  # xterm's arrows in normal mode
    b"\x1bOA", b"\x1bOB",  # and in application mode
    b"\x1b[H", b"\x1b[F", b"\x1b[1~", b"\x1b[4~",  # Home and End
    b"\x1bOP", b"\x1b[11~", b"\x1b[[A",  # F1 as xterm, VT220 and the Linux console send it
    b"\x1b[1;5C",  # Ctrl-Right, with parameters
]
LAST_PLAYED = Date.of(2099, 1, 1)  # the same game day: no nightly report comes first


def visit(folder, name):
    port = free_port()
    door = Door(["/L", "1", "1", name], folder, env={"COM1": f"listen:127.0.0.1:{port}"},
                timeout=20)
    caller = Caller.connect(port)
    caller.expect(b"\x1b[6n")
    caller.answer_ansi()
    return door, caller


def silence(caller, seconds=0.6):
    """What the door sent in the next moments: nothing, when the keys meant nothing."""
    before = len(caller.received)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        caller._pull(0.05)
    return caller.received[before:]


def test_new_player_types_with_del_arrows_and_a_bare_line_feed(game):
    door, caller = visit(game, "Keys")
    with door, caller:
        caller.expect(b"Do you wish to play? [Y/N]")
        caller.send(b"Y")
        caller.expect(b"Enter your pimp name: ")
        caller.send(b"Ab\x7fc")
        caller.expect(b"C")
        for key in ARROWS_AND_F1:
            caller.send(key)
        assert silence(caller) == b"", "a sequence in a line input is neither typed nor echoed"
        caller.send(b"d\n")  # a raw TCP client ends the line with LF alone
        caller.expect(b"[-*-]")
        caller.send(b"\x1b")  # a lone Esc ends the pause
        caller.expect(b"1ST & QOR")
        caller.send(b"Q")
        caller.expect(b"Do you want to exit? [Y/N]")
        caller.send(b"Y")
        assert door.wait() == 2
    echoed = caller.received.split(b"Enter your pimp name: ", 1)[1].split(b"\r\n", 1)[0]
    assert echoed == b"\x1b[33mAB\x08 \x08CD", f"typed, erased by DEL, typed on: {echoed!r}"
    assert gamefiles.read_players(game)[1].name == "Acd"


def test_keys_that_mean_nothing_at_a_location_prompt(game):
    alice = new_player("Alice", "Alice", minutes_left=500, last_played=LAST_PLAYED)
    gamefiles.fresh_game(game, players=[alice])
    door, caller = visit(game, "Alice")
    with door, caller:
        caller.expect(b"1ST & QOR")
        caller.expect(b": ")
        for key in ARROWS_AND_F1:
            caller.send(key)
        # ESC [ A is the ANSI toggle's letter, ESC [ B Big Mo's, ESC O P Stiff Pete's.
        assert silence(caller) == b"", "no action, no label, no new prompt"
        caller.send(b"M")  # Move Street, whose number input takes DEL too
        caller.expect(b"Enter street to move to [1-40]: ")
        caller.send(b"12\x7f5\x1b[D\r")
        caller.expect(b"15TH & QOR")
        caller.send(b"Q")
        caller.expect(b"Do you want to exit? [Y/N]")
        caller.send(b"Y")
        assert door.wait() == 2
    rec = gamefiles.read_players(game)[1]
    assert (rec.position, rec.location) == (15 * 4, gamefiles.LOCATION_STREET), rec
    assert 500 - 6 <= rec.minutes_left <= 500 - 5, "only the move cost minutes"


def quick(caller, send, want, what):
    """Sends bytes and waits for the door's answer: a byte that is no key costs no wait."""
    started = time.monotonic()
    caller.send(send)
    caller.expect(want, timeout=30)
    took = time.monotonic() - started
    assert took < 0.8, f"{what}: {want!r} came after {took:.1f} s"


# Bytes that are no key in front of, between and behind real ones; each is acted on at once.
NO_KEY_BYTES = [
    (b"\x00M", b"Enter street to move to [1-40]: ", "NUL before a key"),
    (b"1\x00\x005", b"5", "two NULs inside a number"),
    (b"\r\x00", b"15TH & QOR", "Enter as telnet's CR NUL"),
    (b"\x00\x00M", b"Enter street to move to [1-40]: ", "two NULs before a key"),
    (b"3\r\x00", b"3RD & QOR", "CR NUL again"),
    (b"\x00Q", b"Do you want to exit? [Y/N]", "NUL, then the next prompt's key"),
]


@pytest.mark.parametrize("option", ["", ",telnet"], ids=["raw line", "telnet layer"])
def test_bytes_that_are_no_key_are_passed_over_at_once(game, option):
    alice = new_player("Alice", "Alice", minutes_left=500, last_played=LAST_PLAYED)
    gamefiles.fresh_game(game, players=[alice])
    port = free_port()
    door = Door(["/L", "1", "1", "Alice"], game,
                env={"COM1": f"listen:127.0.0.1:{port}{option}"}, timeout=20)
    caller = Caller.connect(port)
    with door, caller:
        caller.expect(b"\x1b[6n")
        caller.send(b"\x00\x00")  # NULs ahead of the cursor report do not hold it back
        started = time.monotonic()
        caller.answer_ansi()
        caller.expect(b"1ST & QOR")
        caller.expect(b": ")
        assert time.monotonic() - started < 1.5, "the ANSI detection ended at its report"
        for send, want, what in NO_KEY_BYTES:
            quick(caller, send, want, what)
        caller.send(b"Y")
        assert door.wait() == 2
    rec = gamefiles.read_players(game)[1]
    assert rec.position == 3 * 4, "the streets typed between the NULs, nothing else"


def test_nul_bytes_do_not_keep_an_idle_caller_on(game):
    """The idle limit counts from the last real key: NULs every few game seconds change nothing."""
    speed = 20
    alice = new_player("Alice", "Alice", minutes_left=500, last_played=LAST_PLAYED)
    gamefiles.fresh_game(game, players=[alice])
    port = free_port()
    door = Door(["/L", "1", "1", "Alice"], game, env={"COM1": f"listen:127.0.0.1:{port}"},
                faketime=f"@2024-01-05 12:00:00 x{speed}", timeout=30)
    caller = Caller.connect(port)
    with door, caller:
        caller.expect(b"\x1b[6n")
        caller.answer_ansi()
        caller.expect(b"1ST & QOR")
        caller.expect(b": ")
        last_key = time.monotonic()
        while not caller.closed(timeout=0.25):
            assert time.monotonic() - last_key < 200 / speed, "NULs kept the caller on"
            try:
                caller.send(b"\x00")
            except OSError:
                break
        waited = time.monotonic() - last_key
        assert b"Inactive for 120 seconds. Hanging up." in caller.received
        assert door.wait() == 1
    assert waited >= 100 / speed, f"dropped {waited:.1f} s after the last key: too early"
