"""Several nodes on one game folder: one player on one node at a time, however his visit ends,
and the game files set up once when nodes start together."""
import signal
import time
from pathlib import Path

import pytest

import gamefiles as gf
from harness import Caller, free_port

CLOCK = "@2026-01-05 10:00:00"
TODAY = gf.Date.of(2026, 1, 5)
TWICE = "You are already playing Zentravo II on another node."
SETTING_UP = "Waiting for another node to finish with the game files..."
PROMPT = "[10:00 AM][1ST & QOR]: "


def local(first, last="Lee"):
    return ["/L", "0", "0", first, last]


def game_bytes(folder):
    return {p.name: p.read_bytes() for p in Path(folder).iterdir()
            if p.name not in ("ZNTV2.LCK", "ZNTV2.LOG")}


def with_ann(folder):
    gf.fresh_game(folder, players=[gf.new_player("Ann Lee", "Annie", last_played=TODAY,
                                                 minutes_left=810)], seed=3)


def remote(spawn, folder, first, last="Lee"):
    """A door with a TCP caller on COM1: (door, caller), the caller past the ANSI request."""
    port = free_port()
    door = spawn(["/L", "1", "1", first, last], folder, faketime=CLOCK,
                 env={"COM1": f"listen:127.0.0.1:{port}"})
    line = Caller.connect(port)
    line.expect(b"\x1b[6n")
    line.answer_ansi()
    return door, line


def test_same_bbs_name_on_a_second_node_is_refused(folder, spawn):
    with_ann(folder)
    first, line = remote(spawn, folder, "Ann")
    line.expect(b"1ST & QOR")  # the location prompt, between its colour codes
    before = game_bytes(folder)

    # Player entry folds the letters a to z, so this is the same player.
    second = spawn(local("ANN", "lee"), folder, faketime=CLOCK)
    second.expect_screen(TWICE)
    assert second.wait() == 1
    assert "Do you wish to play?" not in second.screen_text()
    assert game_bytes(folder) == before, "the refused visit touched a game file"

    line.send("y")  # Your Statistics: the first visit plays on
    line.expect(b"Annie")
    line.close()
    assert first.wait() == 1


def end_by_quit(door, line):
    line.send("q")
    line.expect(b"Do you want to exit?")
    line.send("y")
    assert door.wait() == 2


def end_by_hangup(door, line):
    line.close()
    assert door.wait() == 1


def end_by_kill(door, line):
    door.child.kill(signal.SIGKILL)
    assert door.wait() == -signal.SIGKILL
    line.close()


@pytest.mark.parametrize("end", [end_by_quit, end_by_hangup, end_by_kill])
def test_player_calls_again_at_once_however_the_visit_ended(folder, spawn, end):
    with_ann(folder)
    door, line = remote(spawn, folder, "Ann")
    line.expect(b"1ST & QOR")  # the location prompt, between its colour codes
    end(door, line)

    again = spawn(local("Ann"), folder, faketime=CLOCK)
    again.expect_screen(PROMPT)
    assert TWICE not in again.screen_text()
    again.send("q")
    again.expect("Do you want to exit?")
    again.send("y")
    assert again.wait() == 2


def test_idle_drop_frees_the_player_too(folder, spawn):
    with_ann(folder)
    door = spawn(local("Ann"), folder, faketime="@2026-01-05 10:00:00 x40", timeout=20)
    door.expect_screen("[1ST & QOR]: ")
    door.expect_screen("Inactive for 120 seconds. Hanging up.", timeout=20)
    assert door.wait() == 1
    again = spawn(local("Ann"), folder, faketime=CLOCK)
    again.expect_screen(PROMPT)
    again.close()


def test_nodes_starting_together_install_once(folder, spawn):
    assert sorted(p.name for p in Path(folder).iterdir()) == ["ZNTV2.DAT"]
    doors = [spawn(local("Ann"), folder), spawn(local("Bob"), folder)]
    deadline = time.monotonic() + 15
    while True:
        texts = [d.screen_text() for d in doors]
        asking = [("Enter BBS name:" in t) for t in texts]
        waiting = [(SETTING_UP in t) for t in texts]
        if sum(asking) == 1 and sum(waiting) == 1 and asking.index(True) != waiting.index(True):
            break
        assert time.monotonic() < deadline, "screens:\n" + "\n-----\n".join(texts)
        for d in doors:
            try:
                d.child.read_nonblocking(4096, timeout=0.05)
            except Exception:
                pass
    installer, waiter = doors[asking.index(True)], doors[waiting.index(True)]
    assert "Enter BBS name:" not in waiter.screen_text(), "only one node asks"

    time.sleep(1.5)  # the installing caller may take as long as he likes
    installer.send("Night Owl BBS\r")
    installer.expect("[Y/N]")
    installer.send("n")
    installer.expect("Zentravo II is now ready to be played!")
    assert installer.wait() == 3

    waiter.expect_screen("Do you wish to play?")
    assert "rerolled." not in waiter.screen_text(), "the waiting node created nothing"
    waiter.send("n")
    assert waiter.wait() == 2
    assert gf.read_config(folder).bbs_name == "Night Owl BBS"
    assert len(gf.read_players(folder)) == 1, "nobody joined"
