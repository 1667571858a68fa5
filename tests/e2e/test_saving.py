"""Writes that fail: a folder where the new copy of ZNTV2.PRP goes, a folder named ZNTV2.PRP,
a file-size limit smaller than the town, a full file system. The purchase is never
confirmed, the caller is told the game could not be saved, the sysop sees the file and the
reason, the door ends with exit code 5, and the files are as they were before the step."""
import resource
import shutil
from pathlib import Path

import pytest

import gamefiles as gf
from harness import Door

ANN = ["/L", "0", "0", "Ann", "Lee"]
SORRY = "Sorry, the game could not be saved."
SIZE_LIMIT = 10 * 1024  # under the 18720 bytes of a whole town


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (SIZE_LIMIT, SIZE_LIMIT))


def game_files(folder):
    return {p.name: p.read_bytes() for p in Path(folder).iterdir()
            if p.is_file() and p.name not in ("filler", "ZNTV2.LOG")}


def to_big_mo(door):
    door.expect_screen("1ST & QOR")
    door.send("B")
    door.expect_screen("BIG MO'S")


def buy_first_corner(door):
    """Buys 1ST & QOR North West and names it; the step's commit follows the name."""
    door.send("B")
    door.expect("Enter street")
    door.send("1\r")
    door.expect("Enter corner")
    door.send("1\r")
    door.expect("Do you wish to purchase?")
    door.send("Y")
    door.expect("Enter name for property: ")
    door.send("velvet\r")


def block_temp(folder):
    (folder / (gf.PRP + ".new")).mkdir()


def folder_for_town(folder):
    (folder / gf.PRP).rename(folder / "town.bak")
    (folder / gf.PRP).mkdir()


def fill_disk(folder):
    with open(folder / "filler", "wb", buffering=0) as f:
        for size in (4096, 512, 1):
            try:
                while True:
                    f.write(b"\0" * size)
            except OSError:
                pass


FAILURES = [
    # (what, done before the visit, done at Big Mo's, door options, the detail the sysop sees)
    ("a folder where the new copy goes", block_temp, None, {},
     "ZNTV2.PRP could not be saved (ZNTV2.PRP.new: Is a directory)."),
    ("a folder named ZNTV2.PRP", None, folder_for_town, {},
     "ZNTV2.PRP could not be saved (ZNTV2.PRP: Is a directory)."),
    ("a file-size limit smaller than the town", None, None, {"preexec_fn": limit_file_size},
     "ZNTV2.PRP could not be saved (ZNTV2.PRP.new: File too large)."),
]


def play_failing_buy(folder, spawn, before_visit, at_big_mo, options, detail):
    gf.fresh_game(folder, players=[gf.new_player("Ann Lee", "Ann", cash=900_000,
                                                 last_played=gf.Date.of(2026, 1, 1))],
                  messages=[gf.Message(gf.MSG_NEWS, 2, 0, "someone else's news")], seed=8)
    if before_visit:
        before_visit(folder)
    door = spawn(ANN, folder, faketime="@2026-01-01 10:00:00", **options)
    to_big_mo(door)
    if at_big_mo:
        at_big_mo(folder)
    before = game_files(folder)
    buy_first_corner(door)
    door.expect_screen(SORRY)
    assert door.wait() == 5, door.screen_text()
    text = door.output.decode("latin-1")
    assert "You now own the property." not in text, "a purchase that was not stored was confirmed"
    assert "ZNTV2 Error: " + detail in text, door.screen_text()
    assert game_files(folder) == before, "a file changed"
    if "No space left" not in detail:  # a full disk takes no log line either
        assert "Write failed: " + detail in (folder / "ZNTV2.LOG").read_text(), "the log tells"
    left = sorted(p.name for p in folder.iterdir()
                  if p.name.endswith(".new") and p.is_file()
                  or p.name == "ZNTV2.JNL" and p.stat().st_size > 0)
    assert left == [], f"left behind: {left}"
    return door


@pytest.mark.parametrize("what,before_visit,at_big_mo,options,detail", FAILURES,
                         ids=[f[0] for f in FAILURES])
def test_failed_write_is_not_confirmed(folder, spawn, what, before_visit, at_big_mo, options,
                                       detail):
    play_failing_buy(folder, spawn, before_visit, at_big_mo, options, detail)
    if at_big_mo is folder_for_town:
        (folder / gf.PRP).rmdir()
        (folder / "town.bak").rename(folder / gf.PRP)
    else:
        shutil.rmtree(folder / (gf.PRP + ".new"), ignore_errors=True)
    # The next visit plays on the files as they were: Ann still has her cash, Big Mo the place.
    assert gf.read_players(folder)[1].cash == 900_000
    assert gf.read_properties(folder)[0].owner == 0
    gf.check_consistency(folder)


@pytest.fixture
def small_disk(small_disk_of):
    """A folder on a 128 KiB file system, or a skip where this machine cannot mount one."""
    return small_disk_of("128k")


def test_full_disk_is_not_confirmed(small_disk, spawn):
    play_failing_buy(small_disk, spawn, None, fill_disk, {},
                     "ZNTV2.PRP could not be saved (ZNTV2.PRP.new: No space left on device).")


def test_installation_under_a_size_limit_creates_nothing(folder, spawn):
    """The creation of the record files is checked too: none of them is left half made."""
    door = spawn(["/L", "0", "0", "Sysop", "Person"], folder, preexec_fn=limit_file_size)
    door.expect_screen("Enter BBS name:")
    door.send("The Pit\r")
    door.expect_screen("Return interrupt to system when game finished?")
    door.send("N")
    door.expect_screen(SORRY)
    assert door.wait() == 5, door.screen_text()
    assert "is now ready to be played!" not in door.screen_text()
    assert "File too large" in door.output.decode("latin-1")
    assert sorted(p.name for p in folder.iterdir()) == [gf.DAT, "ZNTV2.LCK", "ZNTV2.LOG"]
    assert "Write failed: " in (folder / "ZNTV2.LOG").read_text()


def test_failed_attraction_is_not_confirmed(folder, spawn):
    """Enreekay's congratulations wait for the step's commit, as a purchase's do."""
    gf.fresh_game(folder, players=[gf.new_player("Ann Lee", "Ann", cash=900_000,
                                                 location=gf.LOCATION_ENREEKAY,
                                                 last_played=gf.Date.of(2026, 1, 1),
                                                 property_count=1, properties=[4])],
                  properties={4: gf.Property(name="Velvet", owner=1, size=50, land_price=900)},
                  seed=8)
    block_temp(folder)
    door = spawn(ANN, folder, faketime="@2026-01-01 10:00:00")
    door.expect_screen("ENREEKAY'S")
    before = game_files(folder)
    door.send("D")
    door.expect_screen("[PROPERTY LIST]:")
    door.send("velvet\r")
    door.expect_screen("[ATTRACTION LIST]:")
    door.send("bar\r")
    door.expect_screen("Do you wish to purchase it?")
    door.send("Y")
    door.expect_screen(SORRY)
    assert door.wait() == 5, door.screen_text()
    assert "Enreekay smiles" not in door.output.decode("latin-1"), "an unstored step confirmed"
    assert game_files(folder) == before, "a file changed"
