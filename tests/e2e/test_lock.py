"""The step's store, not the visit, holds the game folder: visits play side by side, a visit
waiting at its prompt or at a question inside a step holds nothing, a step that waits for the
folder (another node's store, a sysop's flock) says so after a second, and the lock goes with
the step however it ends."""
import contextlib
import fcntl
import signal
import time
from pathlib import Path

import pytest

import gamefiles as gf
from harness import Caller, free_port

CLOCK = "@2026-01-05 10:00:00"
TODAY = gf.Date.of(2026, 1, 5)
WAITING = "Waiting for another node to finish with the game files..."


def local(first):
    return ["/L", "0", "0", first, "Lee"]


def two_players(folder):
    gf.fresh_game(folder, seed=5, players=[
        gf.new_player("Ann Lee", "Annie", last_played=TODAY, minutes_left=810),
        gf.new_player("Bob Lee", "Bobby", last_played=TODAY, minutes_left=810)])


def quit_question(door):
    """Leaves the door inside a step, at the Quit question."""
    door.expect_screen("[1ST & QOR]: ")
    door.send("q")
    door.expect("Do you want to exit?")


def hold_folder(folder, kind=fcntl.LOCK_EX):
    """The game folder's lock as a store or a sysop's script holds it: flock on ZNTV2.LCK;
    shared (`flock -s`) as another node's look step or the sysop's reading tool holds it."""
    held = open(Path(folder) / "ZNTV2.LCK", "a")
    fcntl.flock(held, kind)
    return held


def test_newcomer_joins_while_another_visit_waits_at_its_prompt(game, spawn):
    gf.fresh_game(game, seed=5, players=[
        gf.new_player("Ann Lee", "Annie", last_played=TODAY, minutes_left=810)])
    ann = spawn(local("Ann"), game, faketime=CLOCK)
    ann.expect_screen("[10:00 AM][1ST & QOR]: ")

    bob = spawn(local("Bob"), game, faketime=CLOCK)
    bob.expect_screen("Do you wish to play?", timeout=5)
    bob.send("y")
    bob.expect("Enter your pimp name: ")
    bob.send("bobby\r")
    bob.expect("Press '?' at any prompt")
    assert WAITING not in bob.screen_text(), "Ann at her prompt held nothing"
    assert [p.name for p in gf.read_players(game)[1:]] == ["Annie", "Bobby"]

    ann.send("y")  # Your Statistics: Ann plays on beside him
    ann.expect("Annie")
    ann.expect_screen("[1ST & QOR]: ")
    assert WAITING not in ann.screen_text()


def test_visits_started_together_both_play(game, spawn):
    two_players(game)
    doors = [spawn(local("Ann"), game, faketime=CLOCK), spawn(local("Bob"), game, faketime=CLOCK)]
    for d in doors:
        d.expect_screen("[10:00 AM][1ST & QOR]: ", timeout=10)
    for d in doors:
        d.send("q")
        d.expect("Do you want to exit?")
        d.send("y")
    assert [d.wait() for d in doors] == [2, 2]


@contextlib.contextmanager
def bob_at_his_corner(game, spawn):
    """Bob's remote call at his street corner; he quits when the test is done with the line."""
    two_players(game)
    port = free_port()
    bob = spawn(["/L", "1", "1", "Bob", "Lee"], game, faketime=CLOCK,
                env={"COM1": f"listen:127.0.0.1:{port}"})
    with Caller.connect(port) as line:
        line.expect(b"\x1b[6n")
        line.answer_ansi()
        line.expect(b"1ST & QOR")
        yield line
        line.send("q")
        line.expect(b"Do you want to exit?")
        line.send("y")
        assert bob.wait() == 2


# A look only reads, so it goes on beside a shared hold; a store, or anything beside a hold
# alone, waits and is told.
@pytest.mark.parametrize("kind, key, shows, prompt", [
    (fcntl.LOCK_EX, "y", b"Bobby", b"1ST & QOR"),  # Your Statistics while another node stores
    (fcntl.LOCK_SH, "b", b"BIG MO'S", None),        # a walk stores: not while another node reads
], ids=["look beside a store", "store beside a reader"])
def test_waiting_step_is_told_after_a_second_and_goes_on(game, spawn, kind, key, shows, prompt):
    with bob_at_his_corner(game, spawn) as line:
        mark = len(line.received)
        held = hold_folder(game, kind)
        line.send(key)  # a step that must wait for the folder
        started = time.monotonic()
        line.expect(WAITING.encode(), timeout=5)
        told_after = time.monotonic() - started
        assert 0.9 <= told_after <= 3, f"told after {told_after:.1f}s"
        time.sleep(1)
        assert shows not in line.received[mark:], "the step waited"

        held.close()  # the folder is let go; Bob's step goes on by itself
        line.expect(shows, timeout=5)
        assert line.received.count(WAITING.encode()) == 1, "told once, in one line"
        if prompt:
            line.expect(prompt)


@pytest.mark.parametrize("key, shows", [
    ("y", b"Bobby"),                    # Your Statistics
    ("i", b"streets that intersect"),   # Information
    ("?", b"Street Corner Options"),    # help
], ids=["statistics", "information", "help"])
def test_look_step_goes_on_beside_another_reader(game, spawn, key, shows):
    with bob_at_his_corner(game, spawn) as line:
        mark = len(line.received)
        with hold_folder(game, fcntl.LOCK_SH):  # held for longer than the whole step takes
            line.send(key)
            line.expect(shows, timeout=5)
            line.expect(b"1ST & QOR", timeout=5)
            assert WAITING.encode() not in line.received[mark:], "a look shares the folder"


def test_lock_goes_with_the_step_however_it_ends(game, spawn):
    two_players(game)
    ann = spawn(local("Ann"), game, faketime=CLOCK)
    quit_question(ann)
    ann.child.kill(signal.SIGKILL)
    ann.wait(timeout=10)

    bob = spawn(local("Bob"), game, faketime=CLOCK)
    bob.expect_screen("[10:00 AM][1ST & QOR]: ", timeout=5)
    bob.send("y")
    bob.expect("Bobby")
    assert WAITING not in bob.screen_text(), "the killed step's lock was let go"
    assert (Path(game) / "ZNTV2.LCK").exists(), "the lock file stays in the folder"
    bob.close()


def test_sysop_script_with_flock_waits_for_a_step_not_for_a_visit(game, spawn):
    import subprocess
    two_players(game)
    ann = spawn(local("Ann"), game, faketime=CLOCK)
    ann.expect_screen("[10:00 AM][1ST & QOR]: ")
    lock = str(Path(game) / "ZNTV2.LCK")
    assert subprocess.run(["flock", "-n", lock, "true"]).returncode == 0, \
        "a visit at its prompt holds nothing"
    ann.send("q")
    ann.expect("Do you want to exit?")
    assert subprocess.run(["flock", "-n", lock, "true"]).returncode == 0, \
        "a caller at a question inside his step holds nothing"
    with hold_folder(game):
        ann.send("n")  # the step's end waits for the script's hold, then stores
        time.sleep(0.3)
        assert "[10:00 AM][1ST & QOR]: " not in ann.screen_text().split("Do you want")[-1]
    ann.expect_screen("[10:00 AM][1ST & QOR]: ")
    ann.expect_screen("[10:00 AM][1ST & QOR]: ")
    assert subprocess.run(["flock", "-w", "5", lock, "true"]).returncode == 0


def test_caller_who_hangs_up_while_his_step_waits_is_let_go_at_once(game, spawn):
    two_players(game)
    port = free_port()
    bob = spawn(["/L", "1", "1", "Bob", "Lee"], game, faketime=CLOCK,
                env={"COM1": f"listen:127.0.0.1:{port}"})
    line = Caller.connect(port)
    line.expect(b"\x1b[6n")
    line.answer_ansi()
    line.expect(b"1ST & QOR")
    held = hold_folder(game)
    before = gf.read_players(game)
    line.send("y")
    line.expect(WAITING.encode(), timeout=5)
    line.close()
    started = time.monotonic()
    assert bob.wait(timeout=5) == 1, "the hang-up ends the waiting visit"
    assert time.monotonic() - started < 3, "without waiting for the folder"
    assert gf.read_players(game) == before, "the waiting step changed nothing"
    held.close()
