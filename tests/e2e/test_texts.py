"""Record texts that fill their fields with no zero byte (a damaged or foreign file): every
screen that shows one reads it within its field. Run under the address sanitizer (the
build-asan test run), a read past a field would end the door with a report instead of its
exit code."""
import re
from pathlib import Path

import gamefiles as gf
from gamefiles import Date, Lady, Message, Property, new_player

HOME, FOR_SALE = 40, 41          # 10TH & QOR North West (Ann's) and North East (Big Mo's)
ANN_NAME = "Annabellemaryjoannex"  # 20 letters: the field's 20 bytes, no terminator
BEN_NAME = "Benjaminfranklinroyx"
PAUSE = b"[-*-]"
CLOCK = rb"\d\d:\d\d [AP]M"
PAUSE_OR_PROMPT = re.compile(rb"\[-\*-\]|" + CLOCK)


def fill(raw, offset, text):
    raw[offset:offset + len(text)] = text.encode("latin-1")


def full_game(folder, **config):
    ann = new_player("Ann Lee", "Ann", cash=2_000_000, property_count=1, properties=[HOME],
                     position=HOME, last_played=Date.of(2026, 1, 1))
    ben = new_player("Ben Ray", "Ben", property_count=1, properties=[HOME + 8],
                     position=HOME + 8, last_played=Date.of(2026, 1, 1))
    home = Property(name="Home", owner=1, size=100, attractions=1, land_price=1000, lady_count=1,
                    ladies=[Lady(name_index=0, loyalty=50, hours=8, condoms=10, rate=100)])
    gf.fresh_game(folder, players=[ann, ben],
                  properties={HOME: home, HOME + 8: Property(name="Bens", owner=2, size=10,
                                                             land_price=1000)},
                  messages=[Message(gf.MSG_NEWS, 1, 0, "n"), Message(gf.MSG_MESSAGE, 1, 2, "m")],
                  seed=9)
    folder = Path(folder)
    ply = bytearray((folder / gf.PLY).read_bytes())
    fill(ply, 105 + 25, ANN_NAME)          # the caller's own BBS name must stay findable
    fill(ply, 105 + 97, "R" * 8)
    fill(ply, 210, "Benjamin Franklin Royce" + "XY")
    fill(ply, 210 + 25, BEN_NAME)
    fill(ply, 210 + 97, "R" * 8)
    (folder / gf.PLY).write_bytes(bytes(ply))
    prp = bytearray((folder / gf.PRP).read_bytes())
    for i in range(160):
        fill(prp, i * 117, f"Place{i:03d}abcdefghijkl")  # 20 bytes each, all different
        fill(prp, i * 117 + 111, "r" * 6)
    (folder / gf.PRP).write_bytes(bytes(prp))
    cfg = bytearray((folder / gf.CFG).read_bytes())
    fill(cfg, 0, "The Longest Board Name Any Sysop Ever Typed In Ful")  # 50
    fill(cfg, 50, "c" * 15)
    fill(cfg, 66, "Winnerwinnerchickenx")  # 20
    fill(cfg, 86, "Winner Of The Last Onexyz")  # 25
    for offset, value in config.items():
        cfg[int(offset[1:])] = value
    (folder / gf.CFG).write_bytes(bytes(cfg))
    msg = bytearray((folder / gf.MSG).read_bytes())
    for slot in range(2):
        fill(msg, slot * 75 + 5, ("Seventy letters of news without an end " * 2)[:70])
    (folder / gf.MSG).write_bytes(bytes(msg))


def to_prompt(door):
    while door.expect(PAUSE_OR_PROMPT).group(0) == PAUSE:
        door.send(" ")


def steps(door, *script):
    """Each entry: keys to send, or (text to wait for, keys to send); then to the next prompt."""
    for step in script:
        for part in step if isinstance(step, list) else [step]:
            if isinstance(part, tuple):
                door.expect(part[0])
                door.send(part[1])
            else:
                door.send(part)
        to_prompt(door)


def test_every_screen_keeps_full_fields_within_them(folder, spawn):
    full_game(folder)
    door = spawn(["/L", "0", "0", "Ann", "Lee"], folder, faketime="@2026-01-02 10:00:00")
    to_prompt(door)  # the news, the message and the profit report
    roster = [("PLAYER ROSTER", "*\r"), ("PLAYER ROSTER", "2\r")]
    steps(door,
          "Y",                                                    # Your Statistics
          ["X"] + roster,                                         # Examine Player
          "S", "L", "C", "T",                                     # assets, list, champion, top ten
          ["W"] + roster + [("Enter message", "hi\r")],           # Write Message
          ["G", ("PLAYER ROSTER", "2\r"), ("Which do you want", "C"),
           ("Enter amount", "1\r"), ("Are you sure", "Y")],      # Give to Player
          ["N", ("PROPERTY LIST", "*\r"), ("PROPERTY LIST", "1\r")],  # Enter Property
          "S", "I", "L", "?", "R",                                # the property's own screens
          "B",                                                    # to Big Mo's
          ["B", ("Enter street", "10\r"), ("Enter corner", "2\r"),
           ("Do you wish to purchase?", "N")],                   # a named property for sale
          "$", "R")
    door.send("Q")
    door.expect("Do you want to exit?")
    door.send("Y")
    assert door.wait() == 2, door.output[-3000:]
    text = door.output.decode("latin-1")
    assert ANN_NAME[:19] in text and ANN_NAME not in text, "a name shown past its field"
    assert BEN_NAME[:19] in text and BEN_NAME not in text
    assert "Place036abcdefghijk" in text and "Place036abcdefghijkl" not in text
    assert "Winnerwinnerchicken" in text and "Winnerwinnerchickenx" not in text
    assert "The Longest Board Name Any Sysop Ever Typed In Fu" in text
    assert "The Longest Board Name Any Sysop Ever Typed In Ful" not in text
    gf.check_consistency(folder)


def test_end_of_adventure_keeps_the_winner_within_his_fields(folder, spawn):
    full_game(folder, c65=1, c111=0xFF, c112=0xFF, c113=28, c114=12)  # over until 65535
    door = spawn(["/L", "0", "0", "Ann", "Lee"], folder, faketime="@2026-01-02 10:00:00")
    door.expect("has come to an end. When Winnerwinnerchicken")
    door.expect(PAUSE)
    door.send(" ")
    assert door.wait() == 2, door.output[-3000:]
    assert b"Winner Of The Last Onexy!" in door.output
