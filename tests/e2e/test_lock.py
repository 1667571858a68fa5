"""One visit at a time: a second visit on the same game folder is turned away, touches no
game file, and the first plays on; the lock goes with the visit however it ends."""
import signal
import time
from pathlib import Path

import gamefiles as gf
from harness import Caller, free_port

BUSY = "Another caller is playing Zentravo II right now."


def local(first):
    return ["/L", "0", "0", first, "Caller"]


def game_bytes(folder):
    return {p.name: p.read_bytes() for p in Path(folder).iterdir() if p.name != "ZNTV2.LCK"}


def test_second_visit_is_refused_while_the_first_plays_on(game, spawn):
    first = spawn(local("Ann"), game)
    first.expect_screen("Do you wish to play?")
    before = game_bytes(game)

    started = time.monotonic()
    second = spawn(local("Bob"), game)
    second.expect_screen(BUSY, timeout=15)
    assert second.wait(timeout=15) == 1, second.screen_text()
    waited = time.monotonic() - started
    assert 2 <= waited <= 10, f"gave up after {waited:.1f}s; it should try for a few seconds"
    assert "Do you wish to play?" not in second.screen_text()
    assert game_bytes(game) == before, "the refused visit touched a game file"

    first.send("Y")
    first.expect("Enter your pimp name: ")
    first.send("ann\r")
    first.expect("Press '?' at any prompt")
    assert [p.name for p in gf.read_players(game)[1:]] == ["Ann"], "the first visit went on"
    first.close()


def test_visits_started_together_let_exactly_one_in(game, spawn):
    doors = [spawn(local("Ann"), game), spawn(local("Bob"), game)]
    deadline = time.monotonic() + 15
    while True:
        texts = [d.screen_text() for d in doors]
        playing = [BUSY not in t and "Do you wish to play?" in t for t in texts]
        refused = [BUSY in t for t in texts]
        if sum(playing) == 1 and sum(refused) == 1:
            break
        assert time.monotonic() < deadline, f"screens:\n{texts[0]}\n-----\n{texts[1]}"
        for d in doors:
            try:
                d.child.read_nonblocking(4096, timeout=0.05)
            except Exception:
                pass
    loser = doors[refused.index(True)]
    assert loser.wait(timeout=15) == 1
    assert doors[playing.index(True)].child.isalive(), "the visit that got in plays on"


def test_lock_goes_with_the_visit_however_it_ends(game, spawn):
    first = spawn(local("Ann"), game)
    first.expect_screen("Do you wish to play?")
    first.child.kill(signal.SIGKILL)
    first.wait(timeout=10)

    second = spawn(local("Bob"), game)
    second.expect_screen("Do you wish to play?", timeout=5)
    second.send("N")
    assert second.wait() == 2

    third = spawn(local("Cy"), game)
    third.expect_screen("Do you wish to play?", timeout=5)
    assert (Path(game) / "ZNTV2.LCK").exists(), "the lock file stays in the folder"
    third.close()


def test_refused_caller_on_the_line_is_told(game, spawn):
    first = spawn(local("Ann"), game)
    first.expect_screen("Do you wish to play?")
    port = free_port()
    second = spawn(["/L", "1", "1", "Bob", "Caller"], game, env={"COM1": f"listen:127.0.0.1:{port}"})
    with Caller.connect(port) as line:
        line.expect(b"\x1b[6n")
        line.answer_ansi()
        line.expect(BUSY.encode(), timeout=15)
        assert line.closed(timeout=15), "the line is handed back"
    assert second.wait(timeout=15) == 1
    assert first.child.isalive()
