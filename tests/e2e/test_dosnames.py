"""Game files kept in small letters, as a sysop copying them from a DOS disk may leave them:
the door finds them whatever their case and keeps writing to the same files."""
import gamefiles as gf

LOCAL = ["/L", "0", "0", "Ann", "Lee"]
NAMES = (gf.CFG, gf.PLY, gf.PRP, gf.MSG, gf.DAT)


def lower_case_all(folder):
    for name in NAMES:
        (folder / name).rename(folder / name.lower())


def test_lower_case_text_file_installs(folder, spawn):
    (folder / gf.DAT).rename(folder / "zntv2.dat")
    door = spawn(LOCAL, folder)
    door.expect_screen("Enter BBS name:")
    door.send("The Pit\r")
    door.expect_screen("Return interrupt to system when game finished?")
    door.send("N")
    door.expect_screen("is now ready to be played!")
    assert door.wait() == 3
    made = sorted(p.name for p in folder.iterdir())
    # The journal of the installation's step stays, cleared, for the steps that follow.
    assert made == sorted([gf.CFG, gf.MSG, gf.PLY, gf.PRP, "ZNTV2.JNL", "ZNTV2.LCK", "ZNTV2.LOG",
                           "zntv2.dat"]), made


def test_lower_case_game_plays_and_writes_back_in_place(game, spawn):
    gf.write_players(game, [gf.Player(bbs_name="Ann Lee", name="Ann", cash=15000, health=100,
                                      loan_rate=10, position=4, location=1, minutes_left=500,
                                      last_played=gf.Date(2026, 1, 1))])
    lower_case_all(game)
    door = spawn(LOCAL, game, faketime="2026-01-01 10:00:00")
    door.expect_screen("1ST & QOR")
    door.send("M")
    door.expect_screen("Move Street")
    door.send("5\r")
    door.expect_screen("5TH & QOR")
    door.send("Q")
    door.expect_screen("Do you want to exit?")
    door.send("Y")
    assert door.wait() == 2
    names = sorted(p.name for p in game.iterdir()
                   if p.name not in ("ZNTV2.LCK", "ZNTV2.LOG", "ZNTV2.JNL"))
    assert names == sorted(n.lower() for n in NAMES), names
    assert (game / "ZNTV2.JNL").read_bytes()[:8] == bytes(8), "the kept journal holds no step"
    raw = (game / "zntv2.ply").read_bytes()
    stored = gf.Player.unpack(raw[105:210])
    assert stored.position == 5 * 4, "the move was written to the small-letter file"
