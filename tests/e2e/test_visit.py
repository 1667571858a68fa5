"""A local visit from the command line to the exit banner, on prepared game files."""
from pathlib import Path

import gamefiles as gf
from harness import tty_sane

CLOCK = "@2026-01-05 10:00:00"
TODAY = gf.Date.of(2026, 1, 5)
ARGS = ["/L", "0", "0", "John", "Doe"]
BANNER = "Play some of Velkor's other online games today! "
RETURNING = "Now returning you to Test BBS..."
END_OF_DAY = ("Time passes...",
              "After a long hard day of work it is time for you to rest. While you rest,",
              "your business ventures will hopefully be productive.")


def prepare(folder, **changes):
    """An installed game whose only player is John Doe, who played earlier today."""
    john = gf.new_player("John Doe", "Johnny", last_played=TODAY, **changes)
    gf.fresh_game(folder, players=[john], seed=7)


def snapshot(folder):
    """The bytes of the game files (the visit lock may come and go beside them)."""
    names = (gf.CFG, gf.PLY, gf.PRP, gf.MSG, gf.DAT)
    return {n: (Path(folder) / n).read_bytes() for n in names}


def test_quit_with_minutes_left_ends_with_banner(folder, spawn):
    prepare(folder, minutes_left=810)
    door = spawn(ARGS, folder, faketime=CLOCK)
    door.expect_screen("[10:00 AM][1ST & QOR]: ")
    door.send("q")
    door.expect("Do you want to exit?")
    door.send("y")
    door.expect(BANNER)
    door.expect(RETURNING)
    assert door.wait() == 2
    tty_sane(door)
    assert not any(line in door.output.decode("latin-1") for line in END_OF_DAY), \
        "quitting is not the end of the day"
    john = gf.read_players(folder)[1]
    assert (john.minutes_left, john.last_played, john.location) == (810, TODAY, 1)
    gf.check_consistency(folder)


def test_step_that_spends_the_day_shows_end_of_day(folder, spawn):
    prepare(folder, minutes_left=1)
    before = gf.read_properties(folder)
    door = spawn(ARGS, folder, faketime=CLOCK)
    door.expect_screen("[11:29 PM][1ST & QOR]: ")
    door.send("b")  # Big Mo's is 6 to 8 minutes away
    for line in END_OF_DAY:
        door.expect(line)
    door.expect(BANNER)
    door.expect(RETURNING)
    assert door.wait() == 2
    tty_sane(door)
    john = gf.read_players(folder)[1]
    assert -7 <= john.minutes_left <= -5, f"the whole cost is charged: {john.minutes_left}"
    assert john.location == gf.LOCATION_BIGMO, "the step's move is kept"
    assert gf.read_properties(folder) == before, "the property file is rewritten unchanged"
    gf.check_consistency(folder)


def test_spent_day_is_refused_and_changes_nothing(folder, spawn):
    prepare(folder, minutes_left=0)
    before = snapshot(folder)
    door = spawn(ARGS, folder, faketime=CLOCK)
    door.expect("Everyone is hard at work. Log on tomorrow to find out what has happened.")
    door.expect(BANNER)
    door.expect(RETURNING)
    assert door.wait() == 2
    tty_sane(door)
    assert snapshot(folder) == before, "a refused visit writes no file"
