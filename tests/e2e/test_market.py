"""Big Mo's price table as a caller on the line sees it: its rows, its colours per owner and
corner, and the pauses after streets 20 and 40."""
import time

import pyte
import pytest

import gamefiles
from gamefiles import Date, Property, new_player
from harness import Caller, Door, free_port

ALICE, BOB = 1, 2
START_MINUTES = 500
PAUSE = b"[-*-]"
# Long after any test runs: the visit is the same game day, so no nightly report comes first.
LAST_PLAYED = Date.of(2099, 1, 1)


def prepared_game(folder):
    """Land at 1000 everywhere but 1ST & QOR North West; Bob owns the North East corner
    there, Alice a building on 20TH & QOR North West and stands at Big Mo's."""
    props = [Property(land_price=1000) for _ in range(gamefiles.PROPERTY_COUNT)]
    props[4 - 4] = Property(land_price=1799)
    props[5 - 4] = Property(name="Rival", owner=BOB, land_price=1000)
    props[80 - 4] = Property(name="Mine", owner=ALICE, size=10, land_price=1000)
    alice = new_player("Alice", "Alice", location=gamefiles.LOCATION_BIGMO, position=4,
                       minutes_left=START_MINUTES, last_played=LAST_PLAYED,
                       property_count=1, properties=[80])
    bob = new_player("Bob", "Bob", last_played=LAST_PLAYED, property_count=1, properties=[5])
    gamefiles.fresh_game(folder, players=[alice, bob], properties=props)
    return folder


def street(s):
    """A street's name in name case: the suffix goes by the last digit alone."""
    return f"{s}{ {1: 'st', 2: 'nd', 3: 'rd'}.get(s % 10, 'th') } & Qor"


def screen_of(data):
    """An 80x25 screen fed with these bytes, one character per byte."""
    screen = pyte.Screen(80, 25)
    pyte.Stream(screen).feed(data.decode("latin-1"))
    return screen


def row_of(screen, start):
    """The screen row whose text starts with start."""
    for y, line in enumerate(screen.display):
        if line.startswith(start):
            return y
    pytest.fail(f"no row starts with {start!r}:\n" + "\n".join(screen.display))


def no_more(caller, what):
    """The door sends nothing more while it waits at a pause."""
    with pytest.raises(AssertionError):
        caller.expect(what, timeout=1.0)


def continue_after_pause(caller):
    # The pause empties the line's input after showing itself; a key must come after that.
    time.sleep(0.3)
    caller.send(b"\r")


def visit(folder, answer_ansi):
    """Starts a remote visit at Big Mo's; returns the door and the connected caller."""
    port = free_port()
    door = Door(["/L", "1", "1", "Alice"], folder, env={"COM1": f"listen:127.0.0.1:{port}"},
                timeout=20)
    caller = Caller.connect(port)
    caller.expect(b"\x1b[6n")
    if answer_ansi:
        caller.answer_ansi()
    caller.expect(b"BIG MO'S", timeout=20)
    return door, caller


def quit_visit(door, caller):
    caller.send(b"Q")
    caller.expect(b"Do you want to exit? [Y/N]")
    caller.send(b"Y")
    assert door.wait() == 2


def test_price_table_rows_and_pauses(folder):
    prepared_game(folder)
    door, caller = visit(folder, answer_ansi=False)
    with door, caller:
        caller.send(b"$")
        first = caller.expect(PAUSE)
        no_more(caller, b"21st & Qor")
        continue_after_pause(caller)
        second = caller.expect(PAUSE)
        no_more(caller, b"BIG MO'S")
        continue_after_pause(caller)
        caller.expect(b"BIG MO'S")
        quit_visit(door, caller)

    lines = [line.rstrip() for line in screen_of(first).display]
    top = row_of(screen_of(first), "  Street")
    assert lines[top:top + 3] == [
        "  Street     North West  North East  South West  South East",
        "-----------  ----------  ----------  ----------  ----------",
        " 1st & Qor   $    1799   $    1000*  $    1000   $    1000",
    ], "\n".join(lines)
    assert lines[top + 21] == "20th & Qor   $   11000*  $    1000   $    1000   $    1000", \
        "an owned building shows its worth; row 20 is the last before the pause"
    assert lines[top + 22] == "[-*-]", "\n".join(lines)

    later = [line.rstrip() for line in screen_of(second).display if line.strip()]
    assert later == [line for line in later if "& Qor" in line][:20] + ["[-*-]"], "\n".join(later)
    assert [line[:10].strip() for line in later[:20]] == [street(s) for s in range(21, 41)]

    alice = gamefiles.read_players(folder)[ALICE]
    assert 15 <= START_MINUTES - alice.minutes_left <= 16, alice.minutes_left
    assert alice.location == gamefiles.LOCATION_BIGMO
    gamefiles.check_consistency(folder)


def test_price_table_colours_by_owner_and_corner(folder):
    prepared_game(folder)
    door, caller = visit(folder, answer_ansi=True)
    with door, caller:
        caller.send(b"$")
        first = caller.expect(PAUSE)
        continue_after_pause(caller)
        caller.expect(PAUSE)
        continue_after_pause(caller)
        caller.expect(b"BIG MO'S")
        quit_visit(door, caller)

    screen = screen_of(first)
    y = row_of(screen, " 1st & Qor")
    row = screen.buffer[y]

    def colour(x):
        return row[x].fg, row[x].bold

    # Columns: the street in 13, then four cells of "$" and eight digits, each with 3 after.
    want = {
        1: ("green", False, "the street name"),
        13: ("cyan", True, "Big Mo's North West corner"),
        25: ("white", False, "an owned corner in grey"),
        37: ("magenta", True, "Big Mo's South West corner"),
        49: ("brown", True, "Big Mo's South East corner in yellow"),
    }
    for x, (fg, bold, why) in want.items():
        assert colour(x) == (fg, bold), f"{why}: column {x} is {colour(x)}"
    assert row[34].data == "*", "an owned corner carries its star"

    y = row_of(screen, "20th & Qor")
    assert (screen.buffer[y][13].fg, screen.buffer[y][13].bold) == ("white", False), \
        "the caller's own property shows as owned too"
    y = row_of(screen, " 2nd & Qor")
    assert (screen.buffer[y][25].fg, screen.buffer[y][25].bold) == ("red", True), \
        "Big Mo's North East corner in bright red"
