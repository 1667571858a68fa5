"""Selling out to Flaming Sheinen, the closed game until its reroll date, the reroll and the
new adventure after it."""
import re

import pytest

import gamefiles
from gamefiles import Config, Date, Lady, Property, new_player

PAUSE_OR_PROMPT = re.compile(rb"\[-\*-\]|\d\d:\d\d [AP]M")
HOME = 40
RESTAURANT = 1 << 5
WIN_TEXT = ("Flaming Sheinen walks up to you and asks you if you are interested in making",
            "Chez Alice the new Flaming Sheinen's.",
            "You quickly respond that you would like that offer greatly! Congradulations,",
            "you have won the game.")
BANNER = "Now returning you to Test BBS..."


def call(spawn, folder, day, first="Alice", last="Smith"):
    return spawn(["/L", "0", "0", first, last], folder, faketime=f"@{day} 10:00:00")


def winner_files(folder, **spoil):
    """Alice meets every condition unless spoil changes her record or her property."""
    home = dict(name="Chez Alice", owner=1, size=500, attractions=RESTAURANT, land_price=1000)
    home.update({k[5:]: v for k, v in spoil.items() if k.startswith("home_")})
    fields = dict(cash=50000000, clothing_count=10, last_played=Date.of(1994, 12, 30),
                  property_count=1, properties=[HOME])
    fields.update({k: v for k, v in spoil.items() if not k.startswith("home_")})
    gamefiles.fresh_game(folder, properties={HOME: Property(**home)})
    gamefiles.write_players(folder, [new_player("Alice Smith", "Alice", **fields)])


def test_winner_sells_out(game, spawn):
    winner_files(game)
    door = call(spawn, game, "1994-12-30")
    for line in WIN_TEXT:
        door.expect_screen(line)
    door.expect_screen("[-*-]")  # the screen was read ahead: wait on what it shows
    door.send(" ")
    door.expect_screen(BANNER)
    assert door.wait() == 2
    config = gamefiles.read_config(game)
    assert config.adventure_over == 1
    assert (config.winner_name, config.winner_bbs_name) == ("Alice", "Alice Smith")
    assert config.reroll_date == Date.of(1995, 1, 1), "two days on, across the year end"
    assert config.bbs_name == "Test BBS"
    alice = gamefiles.read_players(game)[1]
    assert alice.cash == 50000000 and alice.last_played == Date.of(1994, 12, 30), \
        "the winner's record is not written again"


def test_win_is_stored_before_its_pause(game, spawn):
    """A winner who hangs up at the pause after the winning texts has still won."""
    winner_files(game)
    door = call(spawn, game, "1994-12-30")
    door.expect_screen(WIN_TEXT[-1])
    door.expect_screen("[-*-]")
    door.child.kill(1)  # SIGHUP: the line is gone
    assert door.wait() == 1
    config = gamefiles.read_config(game)
    assert (config.adventure_over, config.winner_name) == (1, "Alice")


NO_WIN = [
    ({"cash": 49999999}, "one dollar short"),
    ({"home_attractions": RESTAURANT | 1}, "a Bar beside the Restaurant"),
    ({"home_lady_count": 1, "home_ladies": [Lady(hours=8, rate=100)]}, "a lady working"),
    ({"clothing_count": 9}, "nine pieces"),
    ({"loan_due": 1, "loan_due_date": Date.of(1995, 2, 1)}, "any loan"),
]


@pytest.mark.parametrize("spoil,why", NO_WIN, ids=[why for _, why in NO_WIN])
def test_no_win_plays_on(game, spawn, spoil, why):
    winner_files(game, **spoil)
    door = call(spawn, game, "1994-12-30")
    while door.expect(PAUSE_OR_PROMPT).group(0) == b"[-*-]":
        door.send(" ")
    assert b"Flaming Sheinen walks up" not in door.output, why
    door.send("Q")
    door.expect("Do you want to exit?")
    door.send("Y")
    assert door.wait() == 2, why
    config = gamefiles.read_config(game)
    assert config.adventure_over == 0 and config.winner_name == "", why


def finished_game(folder):
    """The adventure Velvet won on 30 December 1994, closed until 1 January 1995."""
    winner_files(folder)
    gamefiles.write_config(folder, Config(bbs_name="Test BBS", restore_interrupt=1,
                                          adventure_over=1, winner_name="Velvet",
                                          winner_bbs_name="Vera Lynn",
                                          reroll_date=Date.of(1995, 1, 1)))


END_TEXT = ("This adventure of Zentravo II has come to an end. When Velvet",
            "amassed enough capital, Flaming Sheinen sold the rights to his name.",
            "Now that Velvet owns the rights to the name, no one will ever be",
            "any competition for his business. Let's have a big hand for our",
            "winner, Vera Lynn!",
            "This game will automatically reroll on January 1, 1995.")


@pytest.mark.parametrize("first,last", [("Alice", "Smith"), ("New", "Caller")],
                         ids=["the winner", "a new caller"])
def test_closed_until_the_reroll_date(game, spawn, first, last):
    finished_game(game)
    before = {name: (game / name).read_bytes() for name in ("ZNTV2.CFG", "ZNTV2.PLY",
                                                            "ZNTV2.PRP", "ZNTV2.MSG")}
    door = call(spawn, game, "1994-12-31", first, last)
    for line in END_TEXT:
        door.expect_screen(line)
    door.expect_screen("[-*-]")
    assert b"Do you wish to play?" not in door.output
    door.send(" ")
    door.expect_screen(BANNER)
    assert door.wait() == 2
    for name, data in before.items():
        assert (game / name).read_bytes() == data, f"{name} changed before the reroll date"


def test_reroll_on_the_date_then_a_new_adventure(game, spawn):
    finished_game(game)
    door = call(spawn, game, "1995-01-01")
    for name in ("ZNTV2.PLY", "ZNTV2.MSG", "ZNTV2.PRP"):
        door.expect(f"{name} rerolled.")
    door.expect_screen(BANNER)
    assert door.wait() == 2
    assert b"come to an end" not in door.output
    assert len(gamefiles.read_players(game)) == 1, "only the placeholder is left"
    assert all(p.owner == 0 and p.name == "" for p in gamefiles.read_properties(game))
    config = gamefiles.read_config(game)
    assert (config.adventure_over, config.reroll_date) == (0, Date())
    assert (config.winner_name, config.winner_bbs_name) == ("Velvet", "Vera Lynn")

    door = call(spawn, game, "1995-01-01", "Bob", "Jones")
    door.expect("Do you wish to play?")
    door.send("Y")
    door.expect("Enter your pimp name:")
    door.send("bobby\r")
    while door.expect(PAUSE_OR_PROMPT).group(0) == b"[-*-]":
        door.send(" ")
    door.send("C")
    door.expect_screen("The last adventure of Zentravo II was won by Velvet (Vera Lynn).")
    door.send("Q")
    door.expect("Do you want to exit?")
    door.send("Y")
    assert door.wait() == 2
    players = gamefiles.read_players(game)
    assert [p.name for p in players[1:]] == ["Bobby"], "a new game with one new player"
    assert players[1].cash == 15000
    gamefiles.check_consistency(game)
