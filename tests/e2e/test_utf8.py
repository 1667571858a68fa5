"""UTF-8 callers: ,utf8 sends the line characters as UTF-8 and takes typed UTF-8 as the code
page 437 byte; ,utf8=auto asks the terminal where one UTF-8 character left its cursor."""
import time

import pytest

import gamefiles
from harness import Caller, Door, free_port, render

PROBE = b"\r\xc3\xa9\x1b[6n"  # a carriage return, one two-byte character, the request
ERASE = b"\r\x1b[K"
BOX_TOP_UTF8 = ("\u250c" + "\u2500" * 74 + "\u2510").encode()
BOX_TOP_437 = b"\xda" + b"\xc4" * 74 + b"\xbf"
UTF8_CLEAR = b"\x0c\x1b[2J\x1b[H"


def visit(folder, suffix, name="Ann"):
    port = free_port()
    door = Door(["/L", "1", "1", name], folder,
                env={"COM1": f"listen:127.0.0.1:{port}{suffix}"}, timeout=20)
    return door, Caller.connect(port)


def test_utf8_caller_sees_the_local_screen_and_types_accents(game):
    door, caller = visit(game, ",utf8")
    with door, caller:
        caller.expect(b"\x1b[6n")
        caller.answer_ansi()
        caller.expect(b"Do you wish to play? [Y/N]")
        title = caller.received
        caller.send(b"Y")
        caller.expect(b"Enter your pimp name: ")
        caller.send("René\r".encode())  # é is 0x82 in code page 437
        caller.expect(b"[-*-]")
        door.expect_screen("Do you wish to play?")
        local = door.screen()
        caller.close()
        assert door.wait() == 1
    assert UTF8_CLEAR in title, "a UTF-8 terminal ignores a bare form feed"
    assert BOX_TOP_437 not in title and title.count(BOX_TOP_UTF8) == 1
    remote = render(title)
    framed = [row for row in remote if "Zentravo II" in row or "\u2500" * 10 in row]
    assert len(framed) == 3, remote
    for row in framed:
        assert row in local, f"the caller's {row!r} is not on the local screen:\n" + "\n".join(local)
    assert "RENé".encode() in caller.received, "the typed name echoes in UTF-8"
    name = gamefiles.read_players(game)[1].name
    assert name.encode("latin-1") == b"Ren\x82", f"stored as the code page 437 byte: {name!r}"


@pytest.mark.parametrize("answer,utf8,why", [
    (b"\x1b[1;2R", True, "column 2: the character took one cell"),
    (b"\x1b[1;3R", False, "column 3: two code page 437 glyphs"),
    (None, False, "no answer"),
], ids=["utf-8 terminal", "cp437 terminal", "silent"])
def test_auto_decides_from_the_column(game, answer, utf8, why):
    door, caller = visit(game, ",utf8=auto")
    with door, caller:
        caller.expect(b"\x1b[6n")
        caller.answer_ansi()
        caller.expect(PROBE)
        asked = time.monotonic()
        if answer:
            caller.send(answer)
        caller.expect(ERASE)
        waited = time.monotonic() - asked
        caller.expect(b"Do you wish to play? [Y/N]")
        caller.send(b"N")
        assert door.wait() == 2
    got = caller.received
    assert (BOX_TOP_UTF8 in got, BOX_TOP_437 in got) == (utf8, not utf8), why
    assert (UTF8_CLEAR in got) == utf8, why
    assert waited < (1.0 if answer else 3.5), f"{why}: the probe took {waited:.2f}s"
    assert "é" not in door.screen_text(), "the probe is the caller's terminal's business"


def test_auto_asks_nothing_of_a_terminal_without_ansi(game):
    door, caller = visit(game, ",utf8=auto")
    with door, caller:
        caller.expect(b"\x1b[6n")
        caller.expect(b"Do you wish to play? [Y/N]")
        caller.send(b"N")
        assert door.wait() == 2
    assert b"\xc3\xa9" not in caller.received and caller.received.count(b"\x1b[6n") == 1
    assert b"\x1b[2J" not in caller.received, "code page 437: no UTF-8 clear"
