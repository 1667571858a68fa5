"""Installation: the first run in an empty folder, repairs of missing files, and the start-up
errors that stop a visit before any game file is touched."""
import os
from pathlib import Path

import pytest

import gamefiles as gf
from harness import Door, game_dir

LOCAL = ["/L", "0", "0", "Sysop", "Person"]
RECORD_FILES = (gf.CFG, gf.PLY, gf.PRP, gf.MSG)


def snapshot(folder):
    return {p.name: p.read_bytes() for p in Path(folder).iterdir()
            if p.is_file() and p.name != "ZNTV2.LOG"}  # the log is no game file


def assert_fresh_properties(folder):
    raw = (Path(folder) / gf.PRP).read_bytes()
    assert len(raw) == 18720
    for i, prop in enumerate(gf.read_properties(folder)):
        assert 800 <= prop.land_price <= 1799, f"place {i + 4}: land price {prop.land_price}"
        blank = gf.Property(land_price=prop.land_price).pack()
        assert raw[i * 117:(i + 1) * 117] == blank, f"place {i + 4} has more than a land price"


def install(door, bbs_name="The Pit", restore="N"):
    door.expect_screen("Enter BBS name:")
    door.send(bbs_name + "\r")
    door.expect_screen("Return interrupt to system when game finished?")
    door.send(restore)


def test_first_run_installs_then_the_next_run_plays(folder, spawn):
    door = spawn(LOCAL, folder)
    install(door, "The Pit", "Y")
    door.expect_screen("is now ready to be played!")
    assert door.wait() == 3, door.screen_text()

    screen = door.screen_text()
    lines = ["Zentravo II Reroll", "ZNTV2.CFG rerolled.", "ZNTV2.PRP rerolled.",
             "ZNTV2.PLY rerolled.", "ZNTV2.MSG rerolled.", "Zentravo II is now ready to be played!"]
    at = 0
    for line in lines:
        at = screen.find(line, at)
        assert at >= 0, f"missing or out of order: {line}\n{screen}"

    sizes = {name: (folder / name).stat().st_size for name in RECORD_FILES}
    assert sizes == {gf.CFG: 121, gf.PLY: 105, gf.PRP: 18720, gf.MSG: 75}
    assert (folder / gf.PLY).read_bytes() == bytes(105)
    assert (folder / gf.MSG).read_bytes() == bytes(75)
    assert (folder / gf.CFG).read_bytes() == gf.Config(bbs_name="The Pit", restore_interrupt=1).pack()
    assert_fresh_properties(folder)

    again = spawn(LOCAL, folder)
    again.expect_screen("Do you wish to play?")
    again.send("N")
    assert again.wait() == 2, again.screen_text()
    assert "Now returning you to The Pit..." in again.screen_text()


REPAIRS = [
    ([gf.MSG], [gf.MSG], "only the news and messages start over"),
    ([gf.PLY], [gf.PRP, gf.PLY], "losing the players takes the properties too"),
    ([gf.PRP], [gf.PRP, gf.PLY], "losing the properties takes the players too"),
]


@pytest.mark.parametrize("removed,rerolled,why", REPAIRS, ids=[r[2] for r in REPAIRS])
def test_missing_file_is_rerolled(folder, spawn, removed, rerolled, why):
    owned = gf.Property(name="Velvet Room", owner=1, size=10, land_price=1500)
    gf.fresh_game(folder, players=[gf.new_player("Ann Lee", "Ann", property_count=1,
                                                 properties=[4])],
                  properties={4: owned},
                  messages=[gf.Message(gf.MSG_NEWS, 1, 0, "kept news")], seed=3)
    before = snapshot(folder)
    for name in removed:
        (folder / name).unlink()

    door = spawn(LOCAL, folder)
    door.expect_screen("is now ready to be played!")
    assert door.wait() == 3, why
    screen = door.screen_text()
    assert screen.count(" rerolled.") == len(rerolled), f"{why}\n{screen}"
    at = 0
    for name in rerolled:
        at = screen.find(f"{name} rerolled.", at)
        assert at >= 0, f"{why}: {name}\n{screen}"
    assert "Enter BBS name" not in screen, why

    after = snapshot(folder)
    for name in RECORD_FILES:
        if name == gf.MSG and gf.PLY in rerolled:
            # Player numbers start again at 1: the old players' news must not reach them.
            assert after[name] == bytes(len(before[name])), f"{why}: old mail kept"
        elif name not in rerolled:
            assert after[name] == before[name], f"{why}: {name} changed"
    if gf.PLY in rerolled:
        assert after[gf.PLY] == bytes(105), why
        assert_fresh_properties(folder)
    if gf.MSG in rerolled:
        assert after[gf.MSG] == bytes(75), why


def test_old_players_mail_never_reaches_a_newcomer(folder, spawn):
    """A private message to player 1 of a lost ZNTV2.PLY is gone with it: the first player
    of the new file, number 1 again, never reads it."""
    gf.fresh_game(folder, players=[gf.new_player("Ann Lee", "Ann")],
                  messages=[gf.Message(gf.MSG_MESSAGE, 1, 2, "meet me at the docks, Ann"),
                            gf.Message(gf.MSG_NEWS, 1, 0, "Ann's old news")], seed=6)
    (folder / gf.PLY).unlink()
    door = spawn(LOCAL, folder)
    door.expect_screen("is now ready to be played!")
    assert door.wait() == 3
    assert (folder / gf.MSG).read_bytes() == bytes(150), "the slots stay, free"

    newcomer = spawn(["/L", "0", "0", "Cy", "Doe"], folder)
    newcomer.expect_screen("Do you wish to play?")
    newcomer.send("Y")
    newcomer.expect_screen("Enter your pimp name:")
    newcomer.send("cy\r")
    newcomer.expect("Press '?' at any prompt")
    newcomer.send(" ")
    newcomer.expect_screen("1ST & QOR")
    assert b"docks" not in newcomer.output and b"old news" not in newcomer.output
    assert gf.read_players(folder)[1].name == "Cy", "the newcomer is number 1"
    newcomer.send("Q")
    newcomer.expect_screen("Do you want to exit?")
    newcomer.send("Y")
    assert newcomer.wait() == 2


def test_missing_text_file_is_fatal(tmp_path, spawn):
    folder = game_dir(tmp_path, dat=False)
    empty = spawn(LOCAL, folder)
    empty.expect_screen("ZNTV2 Error: ZNTV2.DAT is required for game to execute.")
    assert empty.wait() == 5
    assert list(folder.iterdir()) == [], "a file (the lock, a game file) was created"

    gf.fresh_game(folder, seed=4)
    (folder / gf.DAT).unlink()
    before = snapshot(folder)
    installed = spawn(LOCAL, folder)
    installed.expect_screen("ZNTV2.DAT is required for game to execute.")
    assert installed.wait() == 5
    assert snapshot(folder) == before, "an installed game's files changed"


@pytest.fixture
def small_disk(small_disk_of):
    """A folder on a 40 KiB file system, or a skip where this machine cannot mount one."""
    return small_disk_of("40k")


def test_too_little_disk_space_is_fatal_first(small_disk, spawn):
    """With the text file missing as well, only the disk message shows."""
    door = spawn(LOCAL, small_disk)
    door.expect_screen("ZNTV2 Error: 50,000 bytes of disk space must be available.")
    assert door.wait() == 5
    assert "ZNTV2.DAT" not in door.screen_text()
    assert list(small_disk.iterdir()) == [], "a file (the lock, a game file) was created"

    gf.write_tiny_dat(small_disk)  # a game folder now, where a log may be written
    again = spawn(LOCAL, small_disk)
    again.expect_screen("ZNTV2 Error: 50,000 bytes of disk space must be available.")
    assert again.wait() == 5
    assert not (small_disk / "ZNTV2.LOG").exists(), "the refusal writes no log either"


DAMAGED = [
    (gf.PRP, 7181, "ZNTV2.PRP has 7181 bytes; a whole town is 18720."),
    (gf.PRP, 0, "ZNTV2.PRP has 0 bytes; a whole town is 18720."),
    (gf.PLY, 50, "ZNTV2.PLY has 50 bytes; its placeholder record alone is 105."),
    (gf.PLY, 315 + 7, "ZNTV2.PLY has 322 bytes, not whole records of 105."),
    (gf.CFG, 0, "ZNTV2.CFG has 0 bytes; a configuration is 121."),
    (gf.MSG, 0, "ZNTV2.MSG has 0 bytes; one slot alone is 75."),
    (gf.PRP, None, "ZNTV2.PRP is a folder, not a file."),
    (gf.PLY, None, "ZNTV2.PLY is a folder, not a file."),
]


@pytest.mark.parametrize("name,size,want", DAMAGED, ids=[d[2] for d in DAMAGED])
def test_damaged_record_file_is_refused(folder, spawn, name, size, want):
    """A cut-short or foreign record file stops the visit before any file is written: no
    zero-filled town, no player numbered 0, no reroll over it."""
    gf.fresh_game(folder, players=[gf.new_player("Ann Lee", "Ann"),
                                   gf.new_player("Ben Ray", "Ben")], seed=5)
    path = folder / name
    if size is None:
        path.unlink()
        path.mkdir()
    else:
        path.write_bytes(path.read_bytes()[:size].ljust(size, b"x"))
    (folder / "ZNTV2.LCK").write_bytes(b"")  # a game that was played has its lock file
    before = snapshot(folder)
    door = spawn(["/L", "0", "0", "Cy", "Doe"], folder)
    door.expect_screen("ZNTV2 Error: " + want)
    assert door.wait() == 5, door.screen_text()
    assert snapshot(folder) == before, "a file changed"
    assert sorted(p.name for p in folder.iterdir() if p.name != "ZNTV2.LOG") == sorted(
        list(before) + ([name] if size is None else [])), "a file was made or removed"



def test_shipped_text_file_layout():
    """The game's own ZNTV2.DAT: 50 names that fit, eight sections, pages that fit 80 columns."""
    raw = (Path(os.environ["ZNTV2_DATA"]) / gf.DAT).read_bytes()
    assert all(b < 128 for b in raw), "plain ASCII only"
    assert raw.endswith(b"\n"), "the last line has its line end (the reader drops one character)"
    lines = raw.decode("ascii").replace("\r\n", "\n").split("\n")[:-1]
    too_long = [(i + 1, len(l)) for i, l in enumerate(lines) if len(l) > 79]
    assert not too_long, f"lines wider than 79: {too_long}"
    markers = {n: [i for i, l in enumerate(lines) if l == f"%{n}"] for n in range(1, 9)}
    assert all(len(at) == 1 for at in markers.values()), markers
    names = lines[markers[1][0] + 3:markers[1][0] + 53]
    assert len(names) == 50 and len(set(names)) == 50, names
    assert all(0 < len(n) <= 14 and not n.startswith("%") for n in names), names
    for n in range(2, 9):
        start = markers[n][0] + 3
        end = next((i for i in range(start, len(lines)) if lines[i].startswith("%%")), None)
        assert end is not None, f"section {n} has no end line"
        page = lines[start:end]
        assert sum(1 for l in page if l.strip()) >= 5, f"section {n} is nearly empty"
        assert not any(l.startswith("%") for l in page), f"section {n} holds a marker-like line"
