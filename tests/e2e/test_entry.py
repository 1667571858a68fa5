"""Player entry and the mail shown on arrival: joining, name rules, the day's refusal, the new
day, and news and messages from a prepared message file."""
import time
from pathlib import Path

import pytest

import gamefiles as gf

TODAY = "@1995-10-06 10:00:00"
D = gf.Date.of


def local(first, last):
    return ["/L", "0", "0", first, last]


def players_of(folder):
    return gf.read_players(folder)


def quit_from_street(door):
    """Leaves the first street prompt with Q and Y; the visit ends normally."""
    door.expect_screen("1ST & QOR")
    door.send("Q")
    door.expect_screen("Do you want to exit?")
    door.send("Y")
    assert door.wait() == 2, door.screen_text()


def test_new_player_joins_as_number_one(game, spawn):
    door = spawn(local("Joe", "Caller"), game, faketime=TODAY)
    door.expect("Do you wish to play?")
    door.send("Y")
    for typed, word in (("peter", "PETE"), ("big momma", "BIG MO"), ("flamer", "FLAME")):
        door.expect("Enter your pimp name: ")
        door.send(typed + "\r")
        door.expect(f"You can not use '{word}' in the name.")
    door.expect("Enter your pimp name: ")
    door.send("john smith\r")
    door.expect("Press '?' at any prompt for an options list.")

    players = players_of(game)
    assert len(players) == 2, "the first player is number 1"
    joined = players[1]
    assert (joined.name, joined.bbs_name) == ("John Smith", "Joe Caller")
    assert (joined.cash, joined.health, joined.loan_rate) == (15000, 100, 10)

    door.send(" ")
    quit_from_street(door)
    stored = players_of(game)[1]
    assert stored.last_played == D(1995, 10, 6)
    assert (stored.position, stored.location) == (4, gf.LOCATION_STREET)
    assert 800 <= stored.minutes_left <= 879, stored.minutes_left


def test_name_in_use_in_other_case_is_refused(game, spawn):
    gf.write_players(game, [gf.new_player("Other Caller", "John Smith")])
    door = spawn(local("New", "Comer"), game, faketime=TODAY)
    door.expect("Do you wish to play?")
    door.send("Y")
    door.expect("Enter your pimp name: ")
    door.send("JOHN SMITH\r")
    door.expect("Name in use, please select another.")
    door.expect("Enter your pimp name: ")
    door.send("jane\r")
    door.expect("Press '?' at any prompt")
    players = players_of(game)
    assert [p.name for p in players[1:]] == ["John Smith", "Jane"]
    assert players[2].bbs_name == "New Comer"


REFUSED = [
    (D(1995, 10, 6), 0, "same day, no minutes left"),
    (D(1995, 10, 6), -30, "same day, overspent"),
    (D(1995, 10, 7), 0, "a clock set back is no new day"),
]


@pytest.mark.parametrize("last,minutes,why", REFUSED, ids=[r[2] for r in REFUSED])
def test_spent_day_is_refused(game, spawn, last, minutes, why):
    gf.write_players(game, [gf.new_player("Mary Lee", "Mary", last_played=last,
                                          minutes_left=minutes)])
    before = {p.name: p.read_bytes() for p in Path(game).iterdir() if p.name not in ("ZNTV2.LCK", "ZNTV2.LOG")}
    door = spawn(local("MARY", "LEE"), game, faketime=TODAY)
    door.expect_screen("Everyone is hard at work. Log on tomorrow to find out what has happened.")
    assert door.wait() == 2, why
    assert "Now returning you to Test BBS..." in door.screen_text(), why
    after = {p.name: p.read_bytes() for p in Path(game).iterdir() if p.name not in ("ZNTV2.LCK", "ZNTV2.LOG")}
    assert after == before, f"{why}: a game file changed"


def test_later_date_is_a_new_day(game, spawn):
    gf.write_players(game, [gf.new_player("Mary Lee", "Mary", last_played=D(1995, 10, 5),
                                          minutes_left=0)])
    door = spawn(local("Mary", "Lee"), game, faketime=TODAY)
    door.expect_screen("in odd jobs.")  # the night's pay, only on a new day
    quit_from_street(door)
    mary = players_of(game)[1]
    assert mary.last_played == D(1995, 10, 6)
    assert 800 <= mary.minutes_left <= 879, "a new day's budget"
    assert 15500 <= mary.cash <= 15999, "one night of odd jobs"


def wait_for(check, what, timeout=10):
    deadline = time.monotonic() + timeout
    while not check():
        assert time.monotonic() < deadline, f"never happened: {what}"
        time.sleep(0.05)


def test_news_and_messages_from_a_prepared_file(game, spawn):
    gf.write_players(game, [gf.new_player("Ann Lee", "Ann", last_played=D(1995, 10, 6),
                                          minutes_left=300),
                            gf.new_player("Bob Ray", "Bob", last_played=D(1995, 10, 6),
                                          minutes_left=300)])
    slots = [gf.Message(gf.MSG_MESSAGE, 2, 1, "for bob only"), gf.Message()]
    slots += [gf.Message(gf.MSG_NEWS, 1, 0, f"news {i:02d}") for i in range(10)]
    slots += [gf.Message(gf.MSG_NEWS, 2, 0, "bob's news"), gf.Message(gf.MSG_MESSAGE, 1, 2, "msg a")]
    slots += [gf.Message(gf.MSG_NEWS, 1, 0, f"news {i:02d}") for i in range(10, 19)]
    slots += [gf.Message(gf.MSG_MESSAGE, 1, 2, "msg b")]
    gf.write_messages(game, slots)

    door = spawn(local("Ann", "Lee"), game, faketime=TODAY)
    door.expect("News")
    for i in range(18):
        door.expect(f"news {i:02d}")
    door.expect("[-*-]")
    assert b"news 18" not in door.output, "the pause comes after the 18th item"
    door.send(" ")
    door.expect("news 18")
    door.expect("[-*-]")
    assert b"Messages" not in door.output, "messages wait for the end of the news"
    door.send(" ")
    door.expect("Messages")
    door.expect("msg a")
    door.expect("msg b")
    door.expect("[-*-]")
    door.send(" ")

    def ann_freed():
        return all(not (m.recipient == 1 and m.kind) for m in gf.read_messages(game))
    wait_for(ann_freed, "Ann's slots freed")
    after = gf.read_messages(game)
    assert len(after) == len(slots), "freeing never shrinks the file"
    for i, (was, now) in enumerate(zip(slots, after)):
        want = gf.Message() if was.recipient == 1 else was
        assert now == want, f"slot {i}: {now} (was {was})"
    screen = door.output
    assert b"bob" not in screen.lower(), "another player's items are not shown"
