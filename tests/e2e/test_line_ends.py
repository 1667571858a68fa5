"""Line ends as the caller's line carries them. A terminal emulator shows a bare LF and a CR LF
alike at the end of a line, so these tests follow the cursor's column through the raw bytes of
a whole visit that walks every screen and action, in ANSI and in plain text: a line feed the
door sends must come at the first column or right before a CR, never in the middle of a line
where the next text would start mid-screen."""
import re

import gamefiles as gf
from adventure_lib import LineVisit, step
from gamefiles import Date, Lady, Message, Property, new_player

HOME, RIVAL = 40, 41  # 10TH & QOR North West (Ann's) and North East (Ben's)
ALL_BUT_RESTAURANT = 0xFF & ~(1 << 5)
CSI = re.compile(rb"\x1b\[([0-9;?]*)([ -/]*)([@-~])")
SGR = re.compile(rb"\x1b\[[0-9;]*m")


def bare_line_feeds(raw):
    """Where a line feed reached the caller away from the first column with no CR right after
    it: a list of (offset, column, the bytes around it). Printable bytes move one column each
    (a UTF-8 character once), CR and form feed go to the first, backspace back one; escape
    sequences move the cursor as an ANSI terminal moves it."""
    faults = []
    column, saved, i = 0, 0, 0
    while i < len(raw):
        b = raw[i]
        if b == 0x1B:
            m = CSI.match(raw, i)
            if not m:
                i += 2  # ESC and one more byte: no cursor movement the door uses
                continue
            params = [int(p) if p.isdigit() else 0 for p in m.group(1).split(b";")]
            n = max(params[0], 1)
            final = m.group(3)
            if final in b"Hf":
                column = max(params[1] if len(params) > 1 else 1, 1) - 1
            elif final == b"G":
                column = n - 1
            elif final == b"C":
                column += n
            elif final == b"D":
                column = max(column - n, 0)
            elif final == b"s":
                saved = column
            elif final == b"u":
                column = saved
            i = m.end()
            continue
        if b == 0x0A:
            if column != 0 and raw[i + 1:i + 2] != b"\r":
                faults.append((i, column, raw[max(i - 60, 0):i + 20]))
        elif b in (0x0D, 0x0C):
            column = 0
        elif b == 0x08:
            column = max(column - 1, 0)
        elif b == 0x09:
            column = column // 8 * 8 + 8
        elif b >= 0x20 and b != 0x7F:
            column += 1  # code page 437: every upper byte is a character of its own
        i += 1
    return faults


CHECKER_CASES = [
    (b"one\r\ntwo\r\n", 0, "CR LF line ends"),
    (b"\r\n\n\x1b[1;37mtext\n\r", 0, "a blank line and an LF right before its CR"),
    (b"\x0cheading\x0c\n", 0, "a form feed goes to the first column"),
    (b"ab\b\b\nx", 0, "backspaces back to the first column"),
    (b"abc\x1b[1;1H\nx", 0, "a cursor move home"),
    (b"text\nmore\r\n", 1, "an LF mid-line"),
    (b"\x1b[37mEnreekay smiles\n\x1b[37mmuch", 1, "an LF before a colour change"),
    (b"a\x1b[5D\nb", 0, "a cursor move left past the first column"),
]


def test_the_check_finds_each_bare_line_feed():
    for raw, want, why in CHECKER_CASES:
        assert len(bare_line_feeds(raw)) == want, why


# --- the visit ------------------------------------------------------------------------------
def game_to_walk(folder):
    """Ann, who owns a large building with every attraction but the Restaurant and a lady, on
    a new day with news, a message and a loan due; Ben with a property beside hers. A day's
    minutes hold the whole walk when the first hiring tries succeed."""
    ann = new_player("Ann Lee", "Ann", cash=2_000_000, condoms=20,
                     property_count=1, properties=[HOME], position=HOME, location=2,
                     last_played=Date.of(2026, 1, 1), loan_due=1100,
                     loan_due_date=Date.of(2026, 1, 2), clothing_count=2)
    ben = new_player("Ben Ray", "Ben", property_count=1, properties=[RIVAL], position=RIVAL,
                     last_played=Date.of(2026, 1, 1))
    home = Property(name="Home", owner=1, size=1000, attractions=ALL_BUT_RESTAURANT,
                    land_price=1000, lady_count=1,
                    ladies=[Lady(name_index=0, loyalty=50, hours=8, condoms=10, rate=100)])
    rival = Property(name="Bens Place", owner=2, size=100, attractions=1, land_price=1000,
                     lady_count=1, ladies=[Lady(name_index=1, loyalty=40, hours=7, rate=90)])
    gf.fresh_game(folder, players=[ann, ben], properties={HOME: home, RIVAL: rival},
                  messages=[Message(gf.MSG_NEWS, 1, 0, "Ben gave you $10."),
                            Message(gf.MSG_MESSAGE, 1, 2, "See you at Bens Place")], seed=3)


SHARED = ["?", "I", "O", "*"]  # every location's help, information, documentation, credits


def walk_property_and_street(v):
    v.through_pauses()  # the news, the message, the loan and the night's report
    assert v.label == "Home", v.label
    for key in SHARED + ["S", "L"]:
        step(v, key)
    step(v, "C", "Y", "home sweet")
    hired = False
    for _ in range(12):  # two chances in three each time
        if "my name is" in step(v, "T"):
            hired = True
            break
    assert hired, "no lady took the job in twelve tries"
    step(v, "G", "1", "5")
    step(v, "F", "2", "Y")
    step(v, "R")
    step(v, "N", "2")  # Ben's property: the rival's own screens
    for key in ["?", "S"]:
        step(v, key)
    step(v, "H", "1", "Y")
    step(v, "R")
    for key in SHARED + ["Y", "S", "L", "C", "T"]:
        step(v, key)
    step(v, "X", "*", "2")
    step(v, "M", "11")
    step(v, "M", "10")
    step(v, "W", "2", "hello there Ben")
    step(v, "G", "2", "C", "100", "Y")
    step(v, "R")  # perfect health: nothing to rest
    v.quit()


def walk_the_places(v):
    v.through_pauses()  # the night's report
    assert v.label == "10TH & QOR", v.label
    step(v, "B")
    for key in SHARED + ["T", "$", "L"]:
        step(v, key)
    step(v, "G", "1000", "Y")
    step(v, "B", "12", "1", "Y", "corner shop")
    step(v, "E")
    for key in SHARED + ["T", "$"]:
        step(v, key)
    step(v, "C", "2", "Y")
    step(v, "X", "2", "10")
    assert "Enreekay smiles" in step(v, "D", "1", "restaurant", "Y")
    step(v, "B")
    step(v, "S", "2", "Y")
    step(v, "P")
    for key in SHARED + ["T", "$"]:
        step(v, key)
    step(v, "P", "5")
    step(v, "N", "Y")
    step(v, "H", "2")
    step(v, "R")
    step(v, "A")
    step(v, "A")
    v.quit()


def walked_visits(folder, ansi):
    """Two days of Ann's: the property and the street, then Big Mo's, Enreekay's and Stiff
    Pete's; the bytes the caller received on each."""
    game_to_walk(folder)
    received = []
    for day, walk in (("2026-01-02", walk_property_and_street), ("2026-01-03", walk_the_places)):
        with LineVisit(folder, ["/L", "1", "1", "Ann", "Lee"], day, timeout=30, ansi=ansi) as v:
            walk(v)
            received.append(v.caller.received)
    return received


def assert_no_bare_line_feed(*visits):
    faults = [(n, *fault) for n, raw in enumerate(visits, 1) for fault in bare_line_feeds(raw)]
    assert not faults, "line feeds in the middle of a line:\n" + "\n".join(
        f"  visit {n}, byte {at}, column {column}: {around!r}"
        for n, at, column, around in faults)


def test_every_screen_in_ansi_ends_its_lines_at_their_start(folder):
    streets, places = walked_visits(folder, ansi=True)
    assert_no_bare_line_feed(streets, places)
    assert SGR.search(streets) and SGR.search(places), "the visits were not in ANSI"
    assert b"I will start tonight. \r\n" in streets and b"bring you\r\n" in places


def test_every_screen_in_plain_text_ends_its_lines_at_their_start(folder):
    streets, places = walked_visits(folder, ansi=False)
    assert_no_bare_line_feed(streets, places)
    # The last steps of the places toggle ANSI on and off again.
    assert not SGR.search(streets), "the visit was not in plain text"
    assert b"I will start tonight. \r\n" in streets and b"bring you\r\n" in places
