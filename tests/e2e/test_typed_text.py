"""Text a person typed, or a file keeps as a player's words, shows as the characters it holds on
every screen: the colour-code byte 0x96 with its digits, a backslash and n, and "_" are never a
colour change, a line end or a line character there, and upper bytes are code page 437
characters (Unicode ones on a UTF-8 line). The game's own texts around them keep their codes.
Every check reads the raw bytes, where a terminal emulator would hide a difference."""
import re

import gamefiles as gf
from adventure_lib import LineVisit, step
from gamefiles import Date, Message, Property, new_player
from sysop_lib import sysop

DAY = "2026-01-02"
DEN = 44  # 11TH & QOR North West
SGR = re.compile(rb"\x1b\[[0-9;]*m")
# Stored before: bytes entry would not take today (digits in a name) still show as text.
MO_NAME = b"Mo\x9612\\nx_y"
DEN_NAME = b"Den\x9600_a\\nb"
BBS_NAME = b"Caf\x82\x9614 \\n_Board"


def latin(raw):
    return raw.decode("latin-1")


def utf8_of(raw):
    """The Unicode form of code page 437 bytes, as a UTF-8 line and the local screen show them."""
    return raw.decode("cp437").encode("utf-8")


def typed_game(folder):
    ben = new_player("Ben Ray", "Ben", last_played=Date.of(2026, 1, 1))
    mo = new_player("Mo Lee", latin(MO_NAME), cash=90_000, property_count=1, properties=[DEN],
                    last_played=Date.of(2026, 1, 1))
    gf.fresh_game(folder, bbs_name=latin(BBS_NAME), players=[ben, mo],
                  properties={DEN: Property(name=latin(DEN_NAME), owner=2, land_price=1000)},
                  messages=[Message()])


def joined(v, typed):
    v.ask("Do you wish to play?")
    v.expect("Enter your pimp name: ")
    v.answer(typed)
    v.through_pauses()


# Typed at the name prompt (capitals, no digits, "*" or "?") and at the message line: what is
# stored, byte for byte.
ENTRY = [
    ("ev\x96  il\\nzed_x\x9b", b"Ev\x96  Il\\nzed_x\x9b",
     "0x96 and two blanks (colour 0, black) hide nothing; backslash n and _ stay"),
    ("\x96" "12ab", b"\x96ab", "a name takes no digits, so 0x96 alone stays, as u circumflex"),
    ("\x80\x8e\x9f x", b"\x80\x8e\x9f X", "0x80-0x9F are code page 437 letters and signs"),
    ("a\x1b[2J\x07\x1ab", b"Ab", "an escape sequence is a key, no text; other control bytes are refused"),
]
MESSAGE = b"Hi\\n\x9612Big Mo's men injured you for not having his money._"


def test_typed_names_and_messages_show_as_typed(folder):
    typed_game(folder)
    names = []
    for n, (typed, stored, why) in enumerate(ENTRY):
        with LineVisit(folder, ["/L", "1", "1", f"Caller{chr(65 + n)}"], DAY) as v:
            joined(v, typed)
            names.append(stored)
            if n == 0:
                step(v, "W", "1", latin(MESSAGE))
                top = step(v, "T")
                step(v, "X", "2")
                step(v, "C")
                step(v, "L")
                v.quit()
                eve_line, eve_local = v.caller.received, v.door.output
            else:
                v.quit()
        got = gf.read_players(folder)[3 + n].name.encode("latin-1")
        assert got == stored, f"{why}: stored {got!r}"
    assert gf.read_messages(folder)[0].text.encode("latin-1") == MESSAGE

    # Eve's screens: the name she typed echoes and shows in the Top Ten as she typed it; Mo's
    # stored name in the Top Ten and his examination, the BBS name at the champion's line.
    assert b"EV\x96  IL\\NZED_X\x9b\r\n" in eve_line, "the echo of her typing, in capitals"
    for raw, where in ((names[0], "her own Top Ten row"), (MO_NAME, "Mo's Top Ten row"),
                       (b"Name: \x1b[33m" + MO_NAME + b" (Mo Lee)", "Mo's examination"),
                       (b"on " + BBS_NAME + b".\r\n", "the BBS name"),
                       (DEN_NAME + b"\r\n", "Mo's property in the list of properties")):
        assert raw in eve_line, f"{where} is not shown as it is stored"
    assert "Ev\u00fb  Il\\nzed_x\u00a2".encode() in eve_local, "the local screen"
    for raw in (MO_NAME, BBS_NAME, DEN_NAME):
        assert utf8_of(raw) in eve_local, f"{raw!r} on the local screen"
    assert "Top Ten" in top

    # Ben reads the message as its own one line: no red, no news line of Big Mo's men.
    with LineVisit(folder, ["/L", "1", "1", "Ben", "Ray"], DAY) as v:
        v.expect("Messages")
        v.through_pauses()
        v.quit()
        ben_line, ben_local = v.caller.received, v.door.output
    shown = re.search(rb"- \x1b\[[0-9;]*m" + re.escape(MESSAGE) + rb"\r\n", ben_line)
    assert shown, f"the message is not one line of its own text: {ben_line[-600:]!r}"
    assert b"\x1b[0;31;40;1m" not in ben_line[shown.start():shown.end()]
    assert utf8_of(MESSAGE) in ben_local

    # The bulletins: the stored bytes in the ANSI and ASCII files, their Unicode form in text.
    ansi, ascii_ = folder / "TOP.ANS", folder / "TOP.ASC"
    done = sysop(folder, "bulletin", "--ansi", ansi, "--ascii", ascii_)
    assert done.code == 0, done
    for f in (ansi, ascii_):
        raw = f.read_bytes()
        for name in [MO_NAME] + names:
            assert name in raw, f"{f.name}: {name!r} is not shown as stored"
        assert b"on " + BBS_NAME + b": Top Ten List" in raw
    text = sysop(folder, "bulletin").out
    for name in [MO_NAME] + names:
        assert name.decode("cp437") in text


def test_a_utf8_caller_types_and_sees_unicode(folder):
    typed_game(folder)
    typed = "zo\u00eb_\u00fc"  # e diaeresis and u diaeresis, each a code page 437 letter
    with LineVisit(folder, ["/L", "1", "1", "Zoe", "Lane"], DAY, options=",utf8") as v:
        joined(v, typed.encode("utf-8").decode("latin-1"))
        step(v, "T")
        v.quit()
        line = v.caller.received
    stored = gf.read_players(folder)[3].name.encode("latin-1")
    assert stored == b"Zo\x89_\x81", f"stored as code page 437: {stored!r}"
    assert "ZO\u00eb_\u00fc".encode() in line, "the echo of her typing"
    for name in (stored, MO_NAME):
        assert utf8_of(name) in line, f"{name!r} is not in the Top Ten in its Unicode form"
    assert MO_NAME not in line, "no code page 437 byte reaches a UTF-8 line"


def test_a_stored_control_byte_shows_as_a_question_mark(folder):
    typed_game(folder)
    players = gf.read_players(folder)[1:]
    players[1].name = "Mo\x1b[2J\nX"
    gf.write_players(folder, players)
    with LineVisit(folder, ["/L", "1", "1", "Ben", "Ray"], DAY) as v:
        v.through_pauses()
        step(v, "T")
        v.quit()
        line = v.caller.received
    assert b"Mo?[2J?X" in line and b"\x1b[2J" not in line
    done = sysop(folder, "bulletin", "--ansi", folder / "TOP.ANS")
    assert done.code == 0, done
    assert b"Mo?[2J?X" in (folder / "TOP.ANS").read_bytes()
