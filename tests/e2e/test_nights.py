"""A returning player's first visit of a day: Big Mo's collection, odd jobs and the profit
report, on prepared game files under a moved clock."""
import re

import pytest

import gamefiles
from gamefiles import Date, Lady, Property, new_player

PAUSE = b"[-*-]"
CLOCK = re.compile(rb"\d\d:\d\d [AP]M")
PAUSE_OR_PROMPT = re.compile(rb"\[-\*-\]|\d\d:\d\d [AP]M")
ODD_JOBS = re.compile(rb"Last night you made \$(\d+) in odd jobs\.")
PAID = "Big Mo collected his payment of $1100 today."
INJURED = "Big Mo's men injured you for not having his money."


def visit(spawn, folder, day):
    """Alice Smith calls on the given day (YYYY-MM-DD) from the sysop's keyboard."""
    return spawn(["/L", "0", "0", "Alice", "Smith"], folder, faketime=f"@{day} 10:00:00")


def to_prompt(door):
    """Answers every pause until the first location prompt; returns the pauses answered."""
    pauses = 0
    while True:
        found = door.expect(PAUSE_OR_PROMPT).group(0)
        if found != PAUSE:
            return pauses
        pauses += 1
        door.send(" ")


def quit_visit(door):
    door.send("Q")
    door.expect("Do you want to exit?")
    door.send("Y")
    assert door.wait() == 2, door.screen_text()


def odd_jobs(door):
    found = ODD_JOBS.search(door.output)
    return int(found.group(1)) if found else None


LOANS = [
    # cash, due date, then what the visit leaves: cash before odd jobs, health, rate, loan,
    # news line, why
    (1100, Date.of(1995, 1, 25), 1100, 50, 0, 1100, INJURED, "cash equal to the amount due"),
    (1101, Date.of(1995, 1, 25), 1, 100, 9, 0, PAID, "one dollar more pays"),
    (0, Date.of(1995, 1, 21), 0, 10, 0, 1100, INJURED, "four days overdue"),
    (5000, Date.of(1995, 1, 26), 5000, 100, 10, 1100, None, "due tomorrow"),
]


@pytest.mark.parametrize("cash,due,want_cash,health,rate,loan,news,why", LOANS,
                         ids=[row[-1] for row in LOANS])
def test_loan_on_the_first_visit_of_the_day(game, spawn, cash, due, want_cash, health, rate,
                                             loan, news, why):
    alice = new_player("Alice Smith", "Alice", cash=cash, last_played=Date.of(1995, 1, 24),
                       loan_due=1100, loan_due_date=due,
                       reserved1=b"\x01\x02\x03\x04")
    gamefiles.write_players(game, [alice])
    door = visit(spawn, game, "1995-01-25")
    to_prompt(door)
    earned = odd_jobs(door)
    assert earned is not None and 500 <= earned <= 999, door.screen_text()
    quit_visit(door)

    after = gamefiles.read_players(game)[1]
    assert after.cash == want_cash + earned, why
    assert after.health == health, why
    assert after.loan_rate == rate, why
    assert after.loan_due == loan, why
    if loan:
        assert after.loan_due_date == due, why
        assert after.reserved1 == b"\x01\x02\x03\x04", why
    else:
        assert after.loan_due_date == Date(), why
        assert after.reserved1 == bytes(4), f"{why}: the reserved bytes go with the loan"
    # The collection comes before the day's minutes, so an injury shortens this very day.
    assert health * 8 <= after.minutes_left < health * 8 + 80, why
    text = door.output.decode("latin-1")
    if news:
        assert news in text, f"{why}\n{door.screen_text()}"
    else:
        assert PAID not in text and INJURED not in text, why
    assert not [m for m in gamefiles.read_messages(game) if m.kind], "the news was shown and freed"
    gamefiles.check_consistency(game)


def test_odd_jobs_for_three_days(game, spawn):
    alice = new_player("Alice Smith", "Alice", cash=100, last_played=Date.of(1995, 1, 22))
    gamefiles.write_players(game, [alice])
    door = visit(spawn, game, "1995-01-25")
    assert to_prompt(door) == 0, "no report, so no pause"
    earned = odd_jobs(door)
    assert earned is not None and 1500 <= earned <= 2997, door.screen_text()
    assert earned % 3 == 0, "one draw for the whole absence, times the days"
    assert b"Profit report" not in door.output
    quit_visit(door)
    assert gamefiles.read_players(game)[1].cash == 100 + earned


def owned(name, attractions=0, ladies=()):
    return Property(name=name, owner=1, size=10, attractions=attractions, land_price=1000,
                    lady_count=len(ladies), ladies=list(ladies))


AMOUNTS = re.compile(r"\$\s*(\d+)")


def test_profit_report_of_a_bar_and_a_lady(game, spawn):
    place = 20
    gamefiles.fresh_game(game, properties={
        place: owned("Bar None", 1, [Lady(name_index=0, loyalty=40, hours=8, rate=100)])})
    alice = new_player("Alice Smith", "Alice", cash=100, last_played=Date.of(1995, 1, 4),
                       property_count=1, properties=[place])
    gamefiles.write_players(game, [alice])
    door = visit(spawn, game, "1995-01-05")
    assert to_prompt(door) == 1, "the pause before the report"
    screen = door.screen()
    titles = [row for row in screen if "Profit report" in row]
    assert titles == [" " * 22 + "Profit report for January 5, 1995" + " " * 25], screen
    first = next(row for row in screen if row.startswith("Bar None"))
    second = screen[screen.index(first) + 1]
    bar, lounge, tables, slots, ladies = map(int, AMOUNTS.findall(first))
    *rest, total = map(int, AMOUNTS.findall(second))
    assert 1200 <= bar <= 1428 and bar % 12 == 0, first
    assert (lounge, tables, slots, ladies) == (0, 0, 0, 800), first
    assert rest == [0, 0, 0, 0] and total == bar + 800, second
    assert second.startswith(" " * 21 + "$"), "the second row sits under the first"
    assert b"odd jobs" not in door.output
    quit_visit(door)
    assert gamefiles.read_players(game)[1].cash == 100 + total
    gamefiles.check_consistency(game)


def test_seven_properties_pause_after_the_sixth(game, spawn):
    places = [20 + 4 * i for i in range(7)]
    names = ["Place %c" % (ord("A") + i) for i in range(7)]
    gamefiles.fresh_game(game, properties={p: owned(n, 1) for p, n in zip(places, names)})
    alice = new_player("Alice Smith", "Alice", last_played=Date.of(1995, 1, 24),
                       property_count=7, properties=places)
    gamefiles.write_players(game, [alice])
    door = visit(spawn, game, "1995-01-25")
    door.expect(PAUSE)
    door.send(" ")
    door.expect("Place F")
    door.expect(PAUSE)
    assert b"Place G" not in door.output, "the seventh waits for the pause"
    door.send(" ")
    door.expect("Place G")
    found = door.expect(PAUSE_OR_PROMPT).group(0)
    assert found != PAUSE, "no pause after the seventh"
    quit_visit(door)
    after = gamefiles.read_players(game)[1]
    assert 15000 + 7 * 1200 <= after.cash <= 15000 + 7 * 1428


def hang_up(door):
    """The caller is gone at the pause: the door is ended the way a lost line ends it."""
    door.child.kill(1)  # SIGHUP
    assert door.wait() == 1, door.screen_text()


def test_a_night_is_drawn_once_even_when_the_caller_hangs_up_at_its_report(game, spawn):
    """The report's pause comes after the night was stored: the next call of the same day
    finds the same cash, the loan collected once, and no second report."""
    place = 20
    gamefiles.fresh_game(game, properties={place: owned("Bar None", 1)})
    alice = new_player("Alice Smith", "Alice", cash=5000, last_played=Date.of(1995, 1, 4),
                       property_count=1, properties=[place], loan_due=1100,
                       loan_due_date=Date.of(1995, 1, 5))
    gamefiles.write_players(game, [alice])
    door = visit(spawn, game, "1995-01-05")
    door.expect(PAID)
    door.expect(PAUSE)  # the news
    door.send(" ")
    door.expect(PAUSE)  # the report's own pause, before its screen
    hang_up(door)
    stored = gamefiles.read_players(game)[1]
    assert stored.loan_due == 0 and stored.last_played == Date.of(1995, 1, 5)
    earned = stored.cash - (5000 - 1100)
    assert 1200 <= earned <= 1428, f"the night's Bar is stored: {stored.cash}"
    minutes = stored.minutes_left
    assert 800 <= minutes <= 879, "the new day's budget is stored with it"

    again = visit(spawn, game, "1995-01-05")
    to_prompt(again)
    assert b"Profit report" not in again.output and PAID.encode() not in again.output
    quit_visit(again)
    after = gamefiles.read_players(game)[1]
    assert (after.cash, after.loan_due, after.minutes_left) == (stored.cash, 0, minutes)


def test_a_join_cut_short_gives_no_windfall(game, spawn):
    """A new player who hangs up at the help pause is stored as a player of today on the
    street corner; the next day pays one night of odd jobs, not years of them."""
    door = visit(spawn, game, "1995-01-05")
    door.expect("Do you wish to play?")
    door.send("Y")
    door.expect("Enter your pimp name: ")
    door.send("alice\r")
    door.expect("Press '?' at any prompt")
    door.expect(PAUSE)
    hang_up(door)
    joined = gamefiles.read_players(game)[1]
    assert joined.last_played == Date.of(1995, 1, 5)
    assert (joined.position, joined.location) == (4, gamefiles.LOCATION_STREET)
    assert 800 <= joined.minutes_left <= 879

    again = visit(spawn, game, "1995-01-06")
    to_prompt(again)
    earned = odd_jobs(again)
    assert earned is not None and 500 <= earned <= 999, again.screen_text()
    quit_visit(again)
    assert gamefiles.read_players(game)[1].cash == 15000 + earned
