"""ZNTV2_TIME=bbs: the minutes left that the drop file gives count down in real time from the
door's start, on a clock that runs fast. The last minute is told once at the location prompt;
when none is left the visit ends there as a confirmed Quit would, but never inside a step."""
import time

import pytest

import gamefiles as gf

SPEED = 20  # one BBS minute in three seconds; the idle limit is six
START = "2026-01-05 10:00:00"
TODAY = gf.Date.of(2026, 1, 5)
LAST_MINUTE = "You have one minute left on the BBS."
TIME_UP = "Your time on the BBS is up."
BANNER = "Play some of Velkor's other online games today! "
RETURNING = "Now returning you to Test BBS..."
PROMPT = "[10:00 AM][1ST & QOR]: "


def doorsys(minutes, lines=31):
    """A DOOR.SYS of a local call for John Doe: port on line 1, name on line 10, the minutes
    left on line 19."""
    fields = {1: "COM0:", 10: "John Doe", 19: minutes}
    return "\r\n".join(fields.get(n, "") for n in range(1, lines + 1)).encode() + b"\r\n"


def prepare(folder, minutes):
    john = gf.new_player("John Doe", "Johnny", last_played=TODAY, minutes_left=810)
    gf.fresh_game(folder, players=[john], seed=7)
    (folder / "DOOR.SYS").write_bytes(doorsys(minutes))


def start(folder, spawn, setting):
    env = {"ZNTV2_TIME": setting} if setting is not None else {}
    door = spawn(["/T"], folder, env=env, faketime=f"@{START} x{SPEED}", timeout=20)
    return door, time.monotonic()


def sleep_until(started, bbs_seconds):
    """Waits until the door's clock has run bbs_seconds since its start."""
    left = started + bbs_seconds / SPEED - time.monotonic()
    if left > 0:
        time.sleep(left)


def text_of(door):
    return door.output.decode("latin-1")


def test_time_up_waits_for_the_step_then_ends_as_quit(folder, spawn):
    prepare(folder, "1")
    door, started = start(folder, spawn, "bbs")
    door.expect(LAST_MINUTE)
    door.expect_screen(PROMPT)
    door.send("m")  # Move Street asks for a street: a step in progress
    door.expect("Enter street to move to [1-40]: ")
    sleep_until(started, 80)  # the BBS's minute is over; the idle limit is not
    assert TIME_UP not in text_of(door), "the step's own key wait is not cut short"
    door.send("2\r")
    door.expect(TIME_UP)
    door.expect(BANNER)
    door.expect(RETURNING)
    assert door.wait() == 2
    out = text_of(door)
    assert out.count(LAST_MINUTE) == 1, "the last minute is told once"
    assert "Do you want to exit?" not in out, "the end needs no confirmation"
    john = gf.read_players(folder)[1]
    assert john.position == 8, "the move was carried out and recorded: 2ND & QOR"
    assert 804 <= john.minutes_left <= 805, f"the move's minutes were charged: {john.minutes_left}"
    assert john.location == gf.LOCATION_STREET


def test_time_passing_at_the_prompt_is_told_and_ends_the_visit(folder, spawn):
    prepare(folder, "2")
    door, started = start(folder, spawn, "bbs")
    door.expect_screen(PROMPT)
    sleep_until(started, 30)
    assert LAST_MINUTE not in text_of(door), "two minutes left: nothing to tell yet"
    door.send("i")  # the next prompt's wait starts half a minute in
    door.expect("Information")
    door.expect(LAST_MINUTE, timeout=10)  # told while the prompt waits
    told = (time.monotonic() - started) * SPEED
    door.expect("1ST & QOR")  # and the prompt is shown again below it
    door.expect(TIME_UP, timeout=10)
    ended = (time.monotonic() - started) * SPEED
    door.expect(BANNER)
    assert door.wait() == 2
    assert 58 <= told < 75, f"the last minute began at 60 s, told at {told:.0f} s"
    assert 118 <= ended < 135, f"the time ended at 120 s, the visit at {ended:.0f} s"
    assert text_of(door).count(LAST_MINUTE) == 1
    john = gf.read_players(folder)[1]
    assert (john.position, john.location, john.minutes_left) == (4, gf.LOCATION_STREET, 810)


NOTHING_CHANGES = [
    (None, "1", "the variable unset"),
    ("BBS", "1", "another value"),
    ("bbs", "abc", "a time that is no number"),
    ("bbs", "1.5", "a time that is not a whole number of minutes"),
    ("bbs", "", "a drop file that gives no time"),
]


@pytest.mark.parametrize("setting,minutes,why", NOTHING_CHANGES, ids=[c[2] for c in NOTHING_CHANGES])
def test_the_visit_goes_on(folder, spawn, setting, minutes, why):
    prepare(folder, minutes)
    door, started = start(folder, spawn, setting)
    door.expect_screen(PROMPT)
    sleep_until(started, 80)
    door.send("i")
    door.expect("Information")
    door.expect_screen(PROMPT)
    door.send("q")
    door.expect("Do you want to exit?")
    door.send("y")
    door.expect(RETURNING)
    assert door.wait() == 2
    out = text_of(door)
    assert LAST_MINUTE not in out and TIME_UP not in out, why
