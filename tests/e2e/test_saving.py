"""Writes that fail: a folder where the journal goes, a folder named ZNTV2.PRP, a file-size
limit below the bought place's record, a full file system. The purchase is never
confirmed, the caller is told the game could not be saved, the sysop sees the file and the
reason, the door ends with exit code 5, and the files are as they were before the step."""
import os
import pwd
import resource
import shutil
import tempfile
from pathlib import Path

import pytest

import gamefiles as gf
from harness import Door, game_dir

ANN = ["/L", "0", "0", "Ann", "Lee"]
SORRY = "Sorry, the game could not be saved."
SIZE_LIMIT = 10 * 1024  # under the 18720 bytes of a whole town
FAR_STREET = 23  # its first corner's record lies past SIZE_LIMIT in the town
RUNS_AS = f"; the door runs as {pwd.getpwuid(os.geteuid()).pw_name})."


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (SIZE_LIMIT, SIZE_LIMIT))


def game_files(folder):
    """The folder's files but the filler and the log; the kept journal only while it holds a
    step (marked): a cleared one keeps an old step's bytes behind its zeroed mark."""
    return {p.name: p.read_bytes() for p in Path(folder).iterdir()
            if p.is_file() and p.name not in ("filler", "ZNTV2.LOG")
            and not (p.name == "ZNTV2.JNL" and p.read_bytes()[:8] != b"ZNTV2JNL")}


def to_big_mo(door):
    door.expect_screen("1ST & QOR")
    door.send("B")
    door.expect_screen("BIG MO'S")


def buy_first_corner(door, street=1):
    """Buys the street's North West corner (1ST & QOR's unless told) and names it; the step's
    commit follows the name."""
    door.send("B")
    door.expect("Enter street")
    door.send(f"{street}\r")
    door.expect("Enter corner")
    door.send("1\r")
    door.expect("Do you wish to purchase?")
    door.send("Y")
    door.expect("Enter name for property: ")
    door.send("velvet\r")


def block_temp(folder):
    (folder / (gf.PRP + ".new")).mkdir()


def block_journal(folder):
    """A folder where the journal goes: the one kept between steps makes way for it."""
    journal = folder / "ZNTV2.JNL"
    if journal.is_file():
        journal.unlink()
    journal.mkdir()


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
    # (what, done before the visit, done at Big Mo's, door options, the street bought at,
    # the detail the sysop sees). The town, as long as before, is written in place: a new
    # copy of it is made only where the file is not plainly there.
    ("a folder where the journal goes", None, block_journal, {}, 1,
     "ZNTV2.PRP could not be saved (ZNTV2.JNL: Is a directory" + RUNS_AS),
    ("a folder where a new copy would go", block_temp, None, {}, 1, None),
    ("a folder named ZNTV2.PRP", None, folder_for_town, {}, 1,
     "ZNTV2.PRP could not be saved (ZNTV2.PRP: Is a directory" + RUNS_AS),
    ("a file-size limit below the place's record", None, None, {"preexec_fn": limit_file_size},
     FAR_STREET, "ZNTV2.PRP could not be saved (ZNTV2.PRP: File too large" + RUNS_AS),
]


def play_failing_buy(folder, spawn, before_visit, at_big_mo, options, detail, street=1):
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
    buy_first_corner(door, street)
    if detail is None:  # nothing in the way of the step after all
        door.expect_screen("You now own the property.")
        return door
    door.expect_screen(SORRY)
    assert door.wait() == 5, door.screen_text()
    text = door.output.decode("latin-1")
    assert "You now own the property." not in text, "a purchase that was not stored was confirmed"
    assert "ZNTV2 Error: " + detail in text, door.screen_text()
    assert game_files(folder) == before, "a file changed"
    if "No space left" not in detail:  # a full disk takes no log line either
        assert "Write failed: " + detail in (folder / "ZNTV2.LOG").read_text(), "the log tells"
    left = sorted(p.name for p in folder.iterdir() if p.is_file() and (
        p.name.endswith(".new") or p.name == "ZNTV2.JNL" and p.read_bytes()[:8] == b"ZNTV2JNL"))
    assert left == [], f"left behind: {left}"
    return door


@pytest.mark.parametrize("what,before_visit,at_big_mo,options,street,detail", FAILURES,
                         ids=[f[0] for f in FAILURES])
def test_failed_write_is_not_confirmed(folder, spawn, what, before_visit, at_big_mo, options,
                                       street, detail):
    door = play_failing_buy(folder, spawn, before_visit, at_big_mo, options, detail, street)
    place = (street - 1) * 4
    if detail is None:
        # The purchase is stored in place, the folder where its new copy would go unused.
        door.send("Q")
        door.expect_screen("Do you want to exit?")
        door.send("Y")
        assert door.wait() == 2, door.screen_text()
        assert gf.read_properties(folder)[place].owner == 1
        assert (folder / (gf.PRP + ".new")).is_dir()
        gf.check_consistency(folder)
        return
    if at_big_mo is folder_for_town:
        (folder / gf.PRP).rmdir()
        (folder / "town.bak").rename(folder / gf.PRP)
    else:
        shutil.rmtree(folder / (gf.PRP + ".new"), ignore_errors=True)
        shutil.rmtree(folder / "ZNTV2.JNL", ignore_errors=True)
    # The next visit plays on the files as they were: Ann still has her cash, Big Mo the place.
    assert gf.read_players(folder)[1].cash == 900_000
    assert gf.read_properties(folder)[place].owner == 0
    gf.check_consistency(folder)


def as_nobody():
    entry = pwd.getpwnam("nobody")
    os.setgroups([])
    os.setgid(entry.pw_gid)
    os.setuid(entry.pw_uid)


@pytest.fixture
def folder_the_door_may_not_add_to():
    """Root's folder, its files open to all: the door may write them but make no new file.
    Made in /tmp itself: pytest's own temporary folders are root's alone."""
    top = Path(tempfile.mkdtemp(prefix="zntv2-saving-", dir="/tmp"))
    top.chmod(0o755)
    yield game_dir(top)
    shutil.rmtree(top, ignore_errors=True)


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to run the door as another user")
def test_a_folder_the_door_may_not_write_names_its_user(folder_the_door_may_not_add_to, spawn):
    """The walk to Big Mo's is a step of two files, so its journal is the first new file."""
    folder = folder_the_door_may_not_add_to
    gf.fresh_game(folder, players=[gf.new_player("Ann Lee", "Ann", cash=900_000,
                                                 last_played=gf.Date.of(2026, 1, 1))], seed=8)
    for name in ("ZNTV2.LOG", "ZNTV2.LCK"):
        (folder / name).touch()
    for p in folder.iterdir():
        p.chmod(0o666)
    folder.chmod(0o755)
    before = game_files(folder)
    door = spawn(ANN, folder, faketime="@2026-01-01 10:00:00", preexec_fn=as_nobody)
    door.expect_screen("1ST & QOR")
    door.send("B")
    door.expect_screen(SORRY)
    assert door.wait() == 5, door.screen_text()
    detail = ("ZNTV2.PLY could not be saved (ZNTV2.JNL: Permission denied; "
              "the door runs as nobody).")
    assert "ZNTV2 Error: " + detail in door.output.decode("latin-1"), door.screen_text()
    assert "Write failed: " + detail in (folder / "ZNTV2.LOG").read_text(), "the log tells"
    assert game_files(folder) == before, "a file changed"


@pytest.fixture
def small_disk(small_disk_of):
    """A folder on a 128 KiB file system, or a skip where this machine cannot mount one."""
    return small_disk_of("128k")


def fill_disk_journal_short(folder):
    """The kept journal emptied (as an older door left it between steps), so the step's
    journal needs room that the full disk no longer has."""
    (folder / "ZNTV2.JNL").write_bytes(b"")
    fill_disk(folder)


def test_full_disk_is_not_confirmed(small_disk, spawn):
    play_failing_buy(small_disk, spawn, None, fill_disk_journal_short, {},
                     "ZNTV2.PRP could not be saved (ZNTV2.JNL: No space left on device" + RUNS_AS)


def test_full_disk_stores_a_step_that_needs_no_room(small_disk, spawn):
    """The kept journal and the records are written over in place: a full disk takes them."""
    door = play_failing_buy(small_disk, spawn, None, fill_disk, {}, None)
    door.send("Q")
    door.expect_screen("Do you want to exit?")
    door.send("Y")
    assert door.wait() == 2, door.screen_text()
    assert gf.read_properties(small_disk)[0].owner == 1
    assert not (small_disk / "ZNTV2.JNL").read_bytes().startswith(b"ZNTV2JNL"), "left a step"
    gf.check_consistency(small_disk)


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
    door = spawn(ANN, folder, faketime="@2026-01-01 10:00:00")
    door.expect_screen("ENREEKAY'S")
    block_journal(folder)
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
