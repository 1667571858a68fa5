"""Keys as today's terminals send them, over the line: DEL for Backspace, escape sequences for
arrows, Home/End and function keys, a lone Esc, and a line feed alone for Enter."""
import time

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
