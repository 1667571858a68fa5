"""zntv2-sysop on real game folders: installation, check and repair of each kind of damage,
backups, listings against the records, the score bulletin, the reroll, the visit lock and the
command line."""
import fcntl
import json
import os
import re
import resource
import signal
import subprocess
import time
from pathlib import Path

import pytest

import gamefiles as gf
from harness import Door, game_dir
from sysop_lib import (assert_usage_error, CLOCK, RECORD_FILES, SYSOP, TODAY, Result, john, john_plays, log_lines,
                       snapshot, sysop)


# --- install --------------------------------------------------------------------------
def door_install(folder, spawn, bbs_name, restore):
    door = spawn(["/L", "0", "0", "Sysop"], folder)
    door.expect_screen("Enter BBS name:")
    door.send(bbs_name + "\r")
    door.expect_screen("Return interrupt to system when game finished?")
    door.send(restore)
    door.expect_screen("is now ready to be played!")
    assert door.wait() == 3


def without_land(raw):
    """ZNTV2.PRP with every land price zeroed: the layout and everything else remain."""
    out = bytearray(raw)
    for i in range(gf.PROPERTY_COUNT):
        out[i * 117 + 26:i * 117 + 30] = bytes(4)
    return bytes(out)


@pytest.mark.parametrize("restore,flag", [("yes", "Y"), ("no", "N")])
def test_install_writes_what_the_door_writes(tmp_path, spawn, restore, flag):
    by_door, by_tool = game_dir(tmp_path / "door"), game_dir(tmp_path / "tool")
    door_install(by_door, spawn, "The Pit", flag)
    done = sysop(by_tool, "install", "--bbs-name", "The Pit", "--restore-interrupt", restore)
    assert done.code == 0, done
    for name in (gf.CFG, gf.PLY, gf.MSG):
        assert (by_tool / name).read_bytes() == (by_door / name).read_bytes(), name
    tool_prp = (by_tool / gf.PRP).read_bytes()
    assert without_land(tool_prp) == without_land((by_door / gf.PRP).read_bytes())
    assert all(800 <= p.land_price <= 1799 for p in gf.read_properties(by_tool))
    assert gf.read_config(by_tool).restore_interrupt == (restore == "yes")


def test_installed_game_plays_without_a_question(folder, spawn):
    assert sysop(folder, "install", "--bbs-name", "The Pit").code == 0
    assert gf.read_config(folder).restore_interrupt == 1, "yes unless told"
    door = spawn(["/L", "0", "0", "Ann", "Lee"], folder, faketime=CLOCK)
    door.expect_screen("Do you wish to play?")
    assert "Enter BBS name" not in door.screen_text()
    door.send("Y")
    door.expect("Enter your pimp name: ")
    door.send("ann\r")
    door.expect("Press '?' at any prompt")
    door.close()
    assert [p.name for p in gf.read_players(folder)[1:]] == ["Ann"]
    assert any("Installed for The Pit, return interrupt yes" in l for l in log_lines(folder))


INSTALL_REFUSALS = [
    (["--bbs-name", ""], 2, "an empty name"),
    (["--bbs-name", "x" * 50], 2, "a name of 50 characters"),
    (["--bbs-name", "The Pit", "--restore-interrupt", "maybe"], 2, "an answer that is not yes or no"),
    ([], 2, "no name at all"),
    (["--bbs-name"], 2, "the option without its value"),
]


@pytest.mark.parametrize("args,code,why", INSTALL_REFUSALS, ids=[r[2] for r in INSTALL_REFUSALS])
def test_install_refuses_bad_answers(folder, args, code, why):
    done = sysop(folder, "install", *args)
    assert done.code == code, f"{why}: {done}"
    assert_usage_error(done, "install", why)
    assert not any((folder / n).exists() for n in RECORD_FILES), why


# (the name as typed in a UTF-8 locale, what ZNTV2.CFG stores or what the refusal says)
BBS_NAME_TEXTS = [
    ("Caf\u00e9", b"Caf\x82", None),
    ("\u00e9" * 30, b"\x82" * 30, None),
    ("\u00e9" * 49, b"\x82" * 49, None),
    ("\u00e9" * 50, None, "the BBS name has 50 characters; it takes 1 to 49"),
    ("\u20ac", None, 'the BBS name holds "\u20ac" (U+20AC), which code page 437 has no character for'),
    ("Tab\there", None, "the BBS name holds the control character U+0009"),
    (b"Caf\xe9", None, "the BBS name is not text in this locale's encoding"),
]


@pytest.mark.parametrize("typed,stored,refusal", BBS_NAME_TEXTS,
                         ids=["Cafe", "30 e-acute", "49 e-acute", "50 e-acute", "euro", "tab",
                              "latin-1 bytes"])
def test_bbs_name_is_read_in_the_locale_and_stored_in_code_page_437(folder, typed, stored, refusal):
    argv = [SYSOP, "-d", str(folder), "install", "--bbs-name", typed]
    env = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run(argv, env=env, capture_output=True, timeout=30)
    err = done.stderr.decode("utf-8")
    if refusal:
        assert done.returncode == 2 and refusal in err, (done.returncode, err)
        assert not any((folder / n).exists() for n in RECORD_FILES)
        return
    assert done.returncode == 0, err
    raw = (folder / gf.CFG).read_bytes()[:50]
    assert raw[:len(stored) + 1] == stored + b"\0"
    shown = subprocess.run([SYSOP, "-d", str(folder), "bulletin"], env=env, capture_output=True,
                           timeout=30).stdout.decode("utf-8")
    assert f"Zentravo II on {typed}: Top Ten List" in shown


def test_bbs_name_in_a_latin_1_locale_is_read_in_latin_1(folder, tmp_path):
    locales = tmp_path / "locales"
    locales.mkdir()
    made = subprocess.run(["localedef", "-i", "fr_FR", "-f", "ISO-8859-1",
                           str(locales / "fr_FR.ISO-8859-1")], capture_output=True)
    if made.returncode not in (0, 1) or not (locales / "fr_FR.ISO-8859-1").exists():
        pytest.skip(f"no Latin-1 locale can be made here: {made.stderr!r}")
    env = dict(os.environ, LOCPATH=str(locales), LC_ALL="fr_FR.ISO-8859-1")
    argv = [SYSOP, "-d", str(folder), "install", "--bbs-name", b"Caf\xe9 \xa3"]
    done = subprocess.run(argv, env=env, capture_output=True, timeout=30)
    assert done.returncode == 0, done
    assert (folder / gf.CFG).read_bytes()[:8] == b"Caf\x82 \x9c\0\0", "e-acute and the pound sign"


def test_install_keeps_an_installed_game(game):
    before = snapshot(game)
    done = sysop(game, "install", "--bbs-name", "Other BBS")
    assert done.code == 1 and "ZNTV2.CFG exists" in done.err, done
    assert snapshot(game) == before
    assert sysop(game, "install", "--bbs-name", "x" * 49).code == 1, "49 characters fit"


# --- a refused install leaves the disk as it found it --------------------------------------
def tree(top):
    """Every entry under top by its path: its bytes, or None for a folder."""
    return {str(p.relative_to(top)): None if p.is_dir() else p.read_bytes()
            for p in sorted(Path(top).rglob("*"))}


def size_limit(size):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


def empty_folder(site):
    (site / "game").mkdir()


def folder_with_dat(site):
    game_dir(site)


def installed_without_lock(site):
    gf.fresh_game(game_dir(site), seed=1)
    (site / "game" / "ZNTV2.LCK").unlink(missing_ok=True)  # a game copied in by hand


def no_share_copy(tool):
    for p in (tool.parent.parent / "share" / "zntv2").iterdir():
        p.unlink()


def file_for_a_parent(site):
    (site / "new").write_text("a file where the folder goes")


NAME = ["--bbs-name", "The Pit"]
LONG_PART = "x" * 300  # past the longest name a folder may have
# (what the site holds, the folder given, the installation's change, the options, the file-size
#  limit, the exit code, the refusal, why)
REFUSED_INSTALLS = [
    (None, "new/deep/game", None, ["--bbs-name", ""], None, 2, "zntv2-sysop install: ",
     "a bad name, the folder missing"),
    (None, "new/deep/game", no_share_copy, NAME, None, 1, "ZNTV2.DAT is required",
     "no share copy, the folder missing"),
    (empty_folder, "game", no_share_copy, NAME, None, 1, "ZNTV2.DAT is required",
     "no share copy, an empty folder"),
    (None, "new/deep/game", None, NAME, size_limit(10 * 1024), 1,
     "ZNTV2.DAT could not be written: File too large", "the copy of ZNTV2.DAT cut by a size limit"),
    (None, "new/deep/game", None, NAME, size_limit(15 * 1024), 1,
     "ZNTV2.PRP.new could not be written: File too large; the game files are as they were",
     "a size limit past ZNTV2.DAT, the folder missing"),
    (empty_folder, "game", None, NAME, size_limit(15 * 1024), 1,
     "ZNTV2.PRP.new could not be written: File too large; the game files are as they were",
     "a size limit past ZNTV2.DAT, an empty folder"),
    (folder_with_dat, "game", None, NAME, size_limit(10 * 1024), 1,
     "ZNTV2.PRP.new could not be written: File too large; the game files are as they were",
     "a size limit, ZNTV2.DAT there"),
    (installed_without_lock, "game", None, NAME, None, 1, "ZNTV2.CFG exists",
     "a game there, with no lock file"),
    (None, f"new/{LONG_PART}/game", None, NAME, None, 1,
     f"cannot make the folder new/{LONG_PART}: File name too long",
     "a folder name too long, its parent made first"),
    (file_for_a_parent, "new/game", None, NAME, None, 1, "cannot make the folder new",
     "a file where a parent goes"),
    (empty_folder, "new/../game", no_share_copy, NAME, None, 1, "ZNTV2.DAT is required",
     "a folder that was there, reached through one made"),
    (None, "new/..", no_share_copy, NAME, None, 1, "ZNTV2.DAT is required",
     "the folder above one made"),
]


@pytest.mark.parametrize("holds,given,change,options,limit,code,refusal,why", REFUSED_INSTALLS,
                         ids=[r[-1] for r in REFUSED_INSTALLS])
def test_a_refused_install_leaves_the_disk_as_it_found_it(tmp_path, holds, given, change, options,
                                                         limit, code, refusal, why):
    tool = installed_tool(tmp_path)
    if change:
        change(tool)
    site = tmp_path / "site"
    site.mkdir()
    if holds:
        holds(site)
    before = tree(site)

    def install(limit):
        return Result(subprocess.run([str(tool), "-d", given, "install"] + options, cwd=site,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                                     preexec_fn=limit))
    done = install(limit)
    assert done.code == code and refusal in done.err, f"{why}: {done}"
    assert tree(site) == before, f"{why}: left {sorted(set(tree(site)) - set(before))}"
    if limit or change:  # without the cause, the same install goes through
        (tool.parent.parent / "share" / "zntv2" / gf.DAT).write_bytes(
            Path(os.environ["ZNTV2_DATA"], gf.DAT).read_bytes())
        again = install(None)
        assert again.code == 0 and (site / given / gf.PRP).exists(), f"{why}: {again}"


# --- check and repair -----------------------------------------------------------------
def damaged_game(folder):
    """John owns 9 (with a lady), Ann owns 12; news and a message from John, both for Ann."""
    lady = gf.Lady(name_index=3, loyalty=80, hours=8, condoms=5, rate=30)
    props = {9: gf.Property(name="Velvet Room", owner=1, size=10, attractions=1, land_price=1000,
                            lady_count=1, ladies=[lady]),
             12: gf.Property(name="Blue Door", owner=2, land_price=1200)}
    players = [john(property_count=1, properties=[9]),
               gf.new_player("Ann Lee", "Ann", last_played=TODAY, property_count=1,
                             properties=[12])]
    messages = [gf.Message(gf.MSG_NEWS, 2, 0, "Welcome"), gf.Message(gf.MSG_MESSAGE, 2, 1, "Hi")]
    gf.fresh_game(folder, players=players, properties=props, messages=messages, seed=5)


def edit_player(number, **changes):
    def change(folder):
        players = gf.read_players(folder)
        for k, v in changes.items():
            setattr(players[number], k, v)
        gf.write_players(folder, players[1:])
    return change


def edit_property(place, **changes):
    def change(folder):
        props = gf.read_properties(folder)
        for k, v in changes.items():
            setattr(props[place - 4], k, v)
        gf.write_properties(folder, props)
    return change


def edit_message(slot, **changes):
    def change(folder):
        msgs = gf.read_messages(folder)
        for k, v in changes.items():
            setattr(msgs[slot], k, v)
        gf.write_messages(folder, msgs)
    return change


def patch(name, offset, data):
    def change(folder):
        raw = bytearray((folder / name).read_bytes())
        raw[offset:offset + len(data)] = data
        (folder / name).write_bytes(bytes(raw))
    return change


def resize(name, size):
    def change(folder):
        raw = (folder / name).read_bytes()
        (folder / name).write_bytes((raw + bytes(max(0, size - len(raw))))[:size])
    return change


def spot(place):
    """A property's name as the name line takes it: no digits."""
    return "Spot " + chr(ord("A") + place)


def owns_ten(folder):
    """John lists ten places of his own and a count of 12."""
    props = gf.read_properties(folder)
    for place in range(9, 19):
        if place != 12:
            props[place - 4].owner, props[place - 4].name = 1, spot(place)
    props[19 - 4].owner, props[19 - 4].name = 1, spot(19)
    gf.write_properties(folder, props)
    places = [p for p in range(9, 20) if p != 12]
    edit_player(1, property_count=12, properties=places)(folder)


# (damage, what the one line of check says, what the repaired files hold, why)
DAMAGE = [
    (edit_property(13, owner=1, name="Stray"), "ZNTV2.PRP place 13: owned by player 1, who does not list it",
     lambda f: gf.read_properties(f)[9].owner == 0, "an owner who does not list it"),
    (edit_property(20, owner=9, name="Ghost"), "ZNTV2.PRP place 20: owned by player 9, who does not exist",
     lambda f: gf.read_properties(f)[16].owner == 0, "an owner who does not exist"),
    (edit_player(2, property_count=2, properties=[12, 9]), "ZNTV2.PLY player 2: lists place 9, owned by player 1",
     lambda f: gf.read_players(f)[2].owns() == [12], "a list naming another's property"),
    (edit_player(1, property_count=2, properties=[9, 9]), "ZNTV2.PLY player 1: lists place 9 twice",
     lambda f: gf.read_players(f)[1].owns() == [9], "a property listed twice"),
    (edit_property(9, owner=0), "ZNTV2.PRP place 9: owned by Big Mo, but player 1 lists it",
     lambda f: gf.read_properties(f)[5].owner == 1, "Big Mo's property in a list"),
    (owns_ten, "ZNTV2.PLY player 1: the property count 12 is beyond 10",
     lambda f: gf.read_players(f)[1].property_count == 10, "a property count beyond 10"),
    (edit_property(9, lady_count=11), "ZNTV2.PRP place 9: the lady count 11 is beyond 10",
     lambda f: gf.read_properties(f)[5].lady_count == 10, "a lady count beyond 10"),
    (edit_player(1, clothing_count=12), "ZNTV2.PLY player 1: the wardrobe count 12 is beyond 10",
     lambda f: gf.read_players(f)[1].clothing_count == 10, "a wardrobe count beyond 10"),
    (edit_player(1, property_count=2, properties=[9, 200]), "ZNTV2.PLY player 1: lists place 200, which is no place code",
     lambda f: gf.read_players(f)[1].owns() == [9], "a place code out of range in a list"),
    (edit_player(1, position=2), "ZNTV2.PLY player 1: stands at place 2, which is no place code",
     lambda f: gf.read_players(f)[1].position == 4, "a player standing nowhere"),
    (edit_player(1, last_played=gf.Date(2026, 5, 13)), "ZNTV2.PLY player 1: the last visit 2026-13-05 is no date",
     lambda f: gf.read_players(f)[1].last_played == gf.Date(), "a date out of range"),
    (patch(gf.PLY, 105 + 25, b"A" * 20), "ZNTV2.PLY player 1: the name has no terminating zero",
     lambda f: gf.read_players(f)[1].name == "A" * 19, "a player's name without its zero"),
    (patch(gf.CFG, 0, b"B" * 50), "ZNTV2.CFG: the BBS name has no terminating zero",
     lambda f: gf.read_config(f).bbs_name == "B" * 49, "the BBS name without its zero"),
    (patch(gf.MSG, 75 + 5, b"C" * 70), "ZNTV2.MSG slot 1: the text has no terminating zero",
     lambda f: gf.read_messages(f)[1].text == "C" * 69, "a message without its zero"),
    (edit_message(1, recipient=7), "ZNTV2.MSG slot 1: a message for player 7, who does not exist",
     lambda f: gf.read_messages(f)[1].kind == gf.MSG_FREE, "a message for nobody"),
    # values the game never writes
    (edit_player(1, cash=-5000), "ZNTV2.PLY player 1: cash -5000 is below 0",
     lambda f: gf.read_players(f)[1].cash == 0, "negative cash"),
    (edit_player(1, minutes_left=30000), "ZNTV2.PLY player 1: 30000 minutes left is beyond a day's 879",
     lambda f: gf.read_players(f)[1].minutes_left == 879, "more minutes than a day holds"),
    (edit_player(1, minutes_left=-5000, last_played=gf.Date.of(2026, 1, 4)),
     "ZNTV2.PLY player 1: -5000 minutes left is more than a day overspent",
     lambda f: gf.read_players(f)[1].minutes_left == 0, "yesterday overspent many times"),
    (edit_player(1, name="J0hn?ny"), "ZNTV2.PLY player 1: the name holds bytes that typing never gives",
     lambda f: gf.read_players(f)[1].name == "Jhnny", "a name with a digit and a question mark"),
    (edit_player(1, loan_rate=50), "ZNTV2.PLY player 1: the loan rate 50% is none Big Mo gives",
     lambda f: gf.read_players(f)[1].loan_rate == 10, "a loan rate above a new player's"),
    (edit_player(1, loan_due=500), "ZNTV2.PLY player 1: a loan of 500 has no due date",
     lambda f: gf.read_players(f)[1].loan_due == 500 and gf.read_players(f)[1].loan_due_date.year >= 2026,
     "a loan without its date"),
    (patch(gf.PLY, 105 + 97, b"\x07"), "ZNTV2.PLY player 1: the reserved bytes at the end are not zero",
     lambda f: (f / gf.PLY).read_bytes()[105 + 97:210] == bytes(8), "a reserved byte set"),
    (edit_property(9, attractions=1 | 128), "ZNTV2.PRP place 9: has Hotel Rooms, which needs a building of 5000, on 10",
     lambda f: gf.read_properties(f)[5].attractions == 1, "an attraction the building cannot hold"),
    (edit_property(12, land_price=100), "ZNTV2.PRP place 12: land price 100 is outside 800 to 1799",
     lambda f: 800 <= gf.read_properties(f)[8].land_price <= 1799, "land cheaper than any draw"),
    (edit_property(9, ladies=[gf.Lady(3, 80, 8, 5, 60000)]), "ZNTV2.PRP place 9: lady 1: the rate 60000 is beyond 4970",
     lambda f: gf.read_properties(f)[5].ladies[0].rate == 4970, "a lady's rate beyond every attraction"),
    (edit_property(9, name="Velvet\tRoom"), "ZNTV2.PRP place 9: the name holds bytes that typing never gives",
     lambda f: gf.read_properties(f)[5].name == "VelvetRoom", "a control byte in a property name"),
    (patch(gf.CFG, 111, bytes([0xEA, 0x07, 1, 5])), "ZNTV2.CFG: a reroll date while the adventure goes on",
     lambda f: gf.read_config(f).reroll_date == gf.Date(), "a reroll date with no win"),
    (patch(gf.MSG, 75 + 5, b"H\x07i\0"), "ZNTV2.MSG slot 1: the text holds bytes that typing never gives",
     lambda f: gf.read_messages(f)[1].text == "Hi", "a control byte in a message"),
    (resize(gf.PLY, 3 * 105 + 40), "ZNTV2.PLY",
     lambda f: (f / gf.PLY).stat().st_size == 3 * 105, "a cut-off last player record"),
    (resize(gf.MSG, 2 * 75 + 10), "ZNTV2.MSG",
     lambda f: (f / gf.MSG).stat().st_size == 2 * 75, "a cut-off last message slot"),
    (resize(gf.PRP, 18700), "ZNTV2.PRP",
     lambda f: (f / gf.PRP).stat().st_size == 18720 and 800 <= gf.read_properties(f)[159].land_price <= 1799,
     "a cut-off property file"),
]


def test_sound_game_checks_clean(folder):
    damaged_game(folder)
    done = sysop(folder, "check")
    assert (done.code, done.out, done.err) == (0, "", ""), done


@pytest.mark.parametrize("damage,line,mended,why", DAMAGE, ids=[d[3] for d in DAMAGE])
def test_check_names_the_damage_and_repair_mends_it(folder, spawn, damage, line, mended, why):
    damaged_game(folder)
    damage(folder)
    damaged = {n: (folder / n).read_bytes() for n in RECORD_FILES}

    found = sysop(folder, "check")
    assert found.code == 1, f"{why}: {found}"
    lines = found.out.splitlines()
    assert len(lines) == 1 and lines[0].startswith(line), f"{why}: {found}"
    assert {n: (folder / n).read_bytes() for n in RECORD_FILES} == damaged, "check changed a file"

    repaired = sysop(folder, "repair")
    assert repaired.code == 0, f"{why}: {repaired}"
    assert lines[0].rstrip(".") in repaired.out, f"{why}: the change names the problem\n{repaired}"
    assert mended(folder), f"{why}: {repaired}"
    again = sysop(folder, "check")
    assert (again.code, again.out) == (0, ""), f"{why}: {again}"
    gf.check_consistency(folder)

    backups = [p for p in folder.iterdir() if p.is_dir() and p.name.startswith("ZNTV2-backup-")]
    assert len(backups) == 1, why
    assert {n: (backups[0] / n).read_bytes() for n in RECORD_FILES} == damaged, \
        f"{why}: the backup holds the files as they were"
    john_plays(folder, spawn)


# --- whole files: missing, cut, a folder in the place, flipped bytes; ZNTV2.DAT -------------
def installed_tool(tmp_path):
    """The tool as an installation holds it: bin/zntv2-sysop beside share/zntv2/ZNTV2.DAT."""
    prefix = tmp_path / "usr"
    (prefix / "bin").mkdir(parents=True)
    (prefix / "share" / "zntv2").mkdir(parents=True)
    tool = prefix / "bin" / "zntv2-sysop"
    tool.write_bytes(Path(SYSOP).read_bytes())
    tool.chmod(0o755)
    (prefix / "share" / "zntv2" / gf.DAT).write_bytes(Path(os.environ["ZNTV2_DATA"], gf.DAT).read_bytes())
    return tool


def run_tool(tool, folder, *args):
    done = subprocess.run([str(tool), "-d", str(folder)] + [str(a) for a in args],
                          cwd=str(folder), stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=30)
    return Result(done)


def remove(name):
    return lambda folder: (folder / name).unlink()


def folder_instead(name):
    def change(folder):
        (folder / name).unlink()
        (folder / name).mkdir()
        (folder / name / "note.txt").write_text("a folder where a file goes")
    return change


def flip(name, offset, count):
    """count bytes from offset, every bit turned over."""
    def change(folder):
        raw = bytearray((folder / name).read_bytes())
        for i in range(offset, offset + count):
            raw[i] ^= 0xFF
        (folder / name).write_bytes(bytes(raw))
    return change


def fill(name, offset, count, byte):
    def change(folder):
        raw = bytearray((folder / name).read_bytes())
        raw[offset:offset + count] = bytes([byte]) * count
        (folder / name).write_bytes(bytes(raw))
    return change


def new_adventure(folder):
    players, props = gf.read_players(folder), gf.read_properties(folder)
    return (len(players) == 1 and all(p.owner == 0 and p.name == "" for p in props)
            and all(m.kind == gf.MSG_FREE for m in gf.read_messages(folder)))


def players_kept(folder):
    return [p.name for p in gf.read_players(folder)[1:]] == ["Johnny", "Ann"]


def dat_put_back(folder):
    return (folder / gf.DAT).read_bytes() == Path(os.environ["ZNTV2_DATA"], gf.DAT).read_bytes()


# (damage, the first line of check, the listing that shows it or None, what repair leaves, why)
FILE_DAMAGE = [
    (remove(gf.PLY), "ZNTV2.PLY: missing", "ZNTV2.PLY is missing", new_adventure,
     "the players missing: a new adventure, as the door makes it"),
    (remove(gf.PRP), "ZNTV2.PRP: missing", "ZNTV2.PRP is missing", new_adventure,
     "the properties missing: a new adventure, as the door makes it"),
    (remove(gf.MSG), "ZNTV2.MSG: missing", "ZNTV2.MSG is missing",
     lambda f: players_kept(f) and (f / gf.MSG).read_bytes() == bytes(75), "the mail missing"),
    (resize(gf.PLY, 2 * 105 + 40), "ZNTV2.PLY has 250 bytes, not whole records of 105",
     "ZNTV2.PLY has 250 bytes, not whole records of 105",
     lambda f: [p.name for p in gf.read_players(f)[1:]] == ["Johnny"], "the players cut"),
    (resize(gf.PRP, 7181), "ZNTV2.PRP has 7181 bytes; a whole town is 18720",
     "ZNTV2.PRP has 7181 bytes; a whole town is 18720",
     lambda f: (f / gf.PRP).stat().st_size == 18720 and players_kept(f), "the properties cut"),
    (folder_instead(gf.PLY), "ZNTV2.PLY is a folder, not a file", "ZNTV2.PLY is a folder, not a file",
     new_adventure, "a folder in the players' place"),
    (folder_instead(gf.MSG), "ZNTV2.MSG is a folder, not a file", "ZNTV2.MSG is a folder, not a file",
     lambda f: players_kept(f) and (f / gf.MSG).is_file(), "a folder in the mail's place"),
    (remove(gf.DAT), "ZNTV2.DAT is required for game to execute", None, dat_put_back,
     "the text file missing"),
    (lambda f: (f / gf.DAT).write_bytes(b"%2\r\nno names here\r\n"),
     "ZNTV2.DAT has no section of ladies' names", None, dat_put_back, "the text file damaged"),
]


@pytest.mark.parametrize("damage,line,listed,repaired,why", FILE_DAMAGE,
                         ids=[d[4] for d in FILE_DAMAGE])
def test_whole_file_damage_is_told_mended_as_the_door_would_and_played(
        folder, tmp_path, spawn, damage, line, listed, repaired, why):
    tool = installed_tool(tmp_path)
    damaged_game(folder)
    damage(folder)
    found = run_tool(tool, folder, "check")
    assert found.code == 1 and found.out.splitlines()[0].startswith(line), f"{why}: {found}"
    if listed:
        # The mail is behind the messages alone; the other files are behind every listing.
        listings = ("messages",) if listed.startswith(gf.MSG) else \
            ("players", "properties", "messages", "bulletin")
        for listing in listings:
            shown = run_tool(tool, folder, listing)
            assert shown.code == 1 and shown.out == "", f"{why}: {listing}: {shown}"
            assert shown.err.splitlines() == [f"zntv2-sysop {listing}: {listed}; zntv2-sysop check "
                                              "tells more"], f"{why}: {listing}: {shown}"
    fixed = run_tool(tool, folder, "repair")
    assert fixed.code == 0 and line in fixed.out, f"{why}: {fixed}"
    assert repaired(folder), f"{why}: {fixed}"
    again = run_tool(tool, folder, "check")
    assert (again.code, again.out, again.err) == (0, "", ""), f"{why}: {again}"
    gf.check_consistency(folder)
    door = spawn(["/L", "0", "0", "John", "Doe"], folder, faketime=CLOCK)
    door.expect(re.compile(rb"Do you wish to play\?|1ST & QOR|\[-\*-\]"))
    door.close()


def test_check_and_the_door_agree_on_the_disk_rule(small_disk_of, spawn):
    small = small_disk_of("64k")
    gf.write_tiny_dat(small, names=("Cherry", "Velvet", "Sugar", "Honey"))  # John's lady is #3
    damaged_game(small)
    found = sysop(small, "check")
    assert (found.code, found.out) == (1, "50,000 bytes of disk space must be available.\n"), found
    door = spawn(["/L", "0", "0", "John", "Doe"], small)
    door.expect_screen("50,000 bytes of disk space must be available.")
    assert door.wait() == 5


def test_a_folder_in_the_place_goes_into_the_safety_copy(folder, tmp_path):
    damaged_game(folder)
    folder_instead(gf.MSG)(folder)
    fixed = sysop(folder, "repair")
    assert fixed.code == 0, fixed
    safety = [p for p in folder.iterdir() if p.is_dir() and p.name.startswith("ZNTV2-backup-")]
    assert len(safety) == 1 and (safety[0] / gf.MSG / "note.txt").read_text() == \
        "a folder where a file goes", fixed
    assert (safety[0] / gf.PLY).read_bytes() == (folder / gf.PLY).read_bytes()


def test_a_record_too_damaged_to_mend_comes_from_the_newest_backup_holding_it(folder):
    damaged_game(folder)
    whole_john = (folder / gf.PLY).read_bytes()[105:210]
    whole_velvet = (folder / gf.PRP).read_bytes()[5 * 117:6 * 117]
    # An older backup holds a John of another day; the newer one holds him as he is now.
    edit_player(1, cash=99)(folder)
    old = sysop(folder, "backup", folder / "ZNTV2-backup-20260101-090000")
    edit_player(1, cash=15000)(folder)
    new = sysop(folder, "backup", folder / "ZNTV2-backup-20260104-090000")
    assert old.code == 0 and new.code == 0, (old, new)
    flip(gf.PLY, 105 + 20, 50)(folder)           # 50 bytes of John turned over
    fill(gf.PRP, 5 * 117, 117, 0xAA)(folder)     # the Velvet Room filled with 0xAA
    found = sysop(folder, "check")
    assert found.code == 1, found
    assert any(l.startswith("ZNTV2.PLY player 1: too damaged to mend") for l in found.out.splitlines()), found
    assert any(l.startswith("ZNTV2.PRP place 9: too damaged to mend") for l in found.out.splitlines()), found
    fixed = sysop(folder, "repair")
    assert fixed.code == 0, fixed
    assert "ZNTV2.PLY player 1: too damaged" in fixed.out and \
        "taken whole from the backup in ZNTV2-backup-20260104-090000" in fixed.out, fixed
    assert (folder / gf.PLY).read_bytes()[105:210] == whole_john
    assert (folder / gf.PRP).read_bytes()[5 * 117:6 * 117] == whole_velvet
    assert sysop(folder, "check").code == 0
    gf.check_consistency(folder)


def test_a_record_too_damaged_and_in_no_backup_is_named_and_left(folder):
    damaged_game(folder)
    flip(gf.PLY, 105 + 20, 50)(folder)
    edit_property(13, owner=2, name="Stray")(folder)  # a slip repair can mend beside it
    flipped = (folder / gf.PLY).read_bytes()[105:210]
    for listing in ("players", "bulletin"):
        shown = sysop(folder, listing)
        assert shown.code == 1 and shown.out == "", f"{listing}: {shown}"
        assert len(shown.err.splitlines()) == 1 and shown.err.startswith(
            f"zntv2-sysop {listing}: ZNTV2.PLY player 1: too damaged to mend"), f"{listing}: {shown}"
    fixed = sysop(folder, "repair")
    assert fixed.code == 1, fixed
    assert "ZNTV2.PLY player 1: too damaged to mend" in fixed.out and \
        "left as it is: no backup holds it whole; restore a sound backup" in fixed.out, fixed
    assert "still: ZNTV2.PLY player 1: too damaged to mend" in fixed.err, fixed
    assert (folder / gf.PLY).read_bytes()[105:210] == flipped, "the record is not made up"
    assert gf.read_properties(folder)[9].owner == 0, "the mendable slip is mended"
    left = sysop(folder, "check")
    assert left.code == 1 and len(left.out.splitlines()) == 1, left
    assert left.out.startswith("ZNTV2.PLY player 1: too damaged to mend"), left


# --- a cut record file: its lost records from the newest backup that holds them -------------
OLD_BACKUP, NEW_BACKUP = "ZNTV2-backup-20260101-090000", "ZNTV2-backup-20260104-090000"
PLAYERS_CUT = "ZNTV2.PLY has 250 bytes, not whole records of 105"
TOWN_CUT = "ZNTV2.PRP has 7181 bytes; a whole town is 18720"  # 61 whole places: 4 to 64


def far_corner(folder):
    """Ann owns place 100 as well: a place in the part of the town a cut file loses."""
    edit_property(100, owner=2, name="Far Corner")(folder)
    edit_player(2, property_count=2, properties=[12, 100])(folder)


def backup(name, *changes):
    """The game backed up as it is into the folder's dated backup name, then changed there."""
    def make(folder):
        assert sysop(folder, "backup", folder / name).code == 0
        for change in changes:
            change(folder / name)
    return make


def ann_owns(*places):
    def owns(folder):
        players, props = gf.read_players(folder), gf.read_properties(folder)
        return ([p.name for p in players[1:]] == ["Johnny", "Ann"] and
                players[2].properties[:players[2].property_count] == list(places) and
                all(props[p - 4].owner == 2 for p in places))
    return owns


def ann_gone(folder):
    players, props = gf.read_players(folder), gf.read_properties(folder)
    return [p.name for p in players[1:]] == ["Johnny"] and props[12 - 4].owner == 0


def town_as_in(name, first_place=65):
    """The places from first_place on are byte for byte those of the backup name."""
    def same(folder):
        at = (first_place - 4) * 117
        return (folder / gf.PRP).read_bytes()[at:] == (folder / name / gf.PRP).read_bytes()[at:]
    return same


def town_fresh_after_the_cut(folder):
    """Nameless places of Big Mo's after the cut, but the one Ann's list still names."""
    props = gf.read_properties(folder)
    return (all(p.name == "" and p.owner == (2 if i + 65 == 100 else 0)
                for i, p in enumerate(props[61:])) and ann_owns(12, 100)(folder))


def other_players(folder):
    """Players of another adventure: numbers 1 and 2 are other people."""
    gf.write_players(folder, [gf.new_player("Zed Moore", "Zed", last_played=TODAY),
                              gf.new_player("Yolanda Ray", "Yolanda", last_played=TODAY)])


def third_player(folder):
    players = gf.read_players(folder)[1:]
    gf.write_players(folder, players + [gf.new_player("Zed Moore", "Zed", last_played=TODAY)])


def ann_won(folder):
    cfg = gf.read_config(folder)
    cfg.adventure_over, cfg.winner_name, cfg.winner_bbs_name = 1, "Ann", "Ann Lee"
    cfg.reroll_date = gf.Date.of(2026, 1, 7)
    gf.write_config(folder, cfg)


def rerolled_since(name, won=None, *changes):
    """The game backed up into name (then changed there), won by Ann before or after the
    backup, and a new adventure begun by zntv2-sysop reroll that the same players joined in the
    same order: their record files are written back as they were."""
    def make(folder):
        if won == "before":
            ann_won(folder)
        backup(name, *changes)(folder)
        if won == "after":
            ann_won(folder)
        records = {n: (folder / n).read_bytes() for n in (gf.PLY, gf.PRP, gf.MSG)}
        assert sysop(folder, "reroll", "--yes").code == 0
        for n, raw in records.items():
            (folder / n).write_bytes(raw)
    return make


# (the backups, oldest first; the cut; what repair's line says it did; what the files then
#  hold; why)
CUT_FILES = [
    ([backup(NEW_BACKUP)], resize(gf.PLY, 250),
     f"{PLAYERS_CUT}; kept 2 whole records; took player 2 from {NEW_BACKUP}.",
     ann_owns(12, 100),
     "a player lost with the end of the file, from the backup"),
    ([backup(OLD_BACKUP), backup(NEW_BACKUP, fill(gf.PLY, 2 * 105, 105, 0xAA))],
     resize(gf.PLY, 250),
     f"{PLAYERS_CUT}; kept 2 whole records; took player 2 from {OLD_BACKUP}.",
     ann_owns(12, 100),
     "the newest backup's copy too damaged: the older one's"),
    ([backup(NEW_BACKUP, resize(gf.PLY, 2 * 105))], resize(gf.PLY, 250),
     f"{PLAYERS_CUT}; kept 2 whole records, dropped the cut-off last one; no backup holds a "
     "lost player whole.", ann_gone, "a backup from before the player came"),
    ([], resize(gf.PLY, 250),
     f"{PLAYERS_CUT}; kept 2 whole records, dropped the cut-off last one; no backup holds a "
     "lost player whole.", ann_gone, "players cut, no backup at all"),
    ([backup(NEW_BACKUP)], resize(gf.PRP, 7181),
     f"{TOWN_CUT}; kept 61 whole records; took places 65 to 163 from {NEW_BACKUP}.",
     lambda f: ann_owns(12, 100)(f) and town_as_in(NEW_BACKUP)(f),
     "places lost with the end of the town, from the backup"),
    ([backup(OLD_BACKUP), backup(NEW_BACKUP, resize(gf.PRP, 102 * 117))], resize(gf.PRP, 7181),
     f"{TOWN_CUT}; kept 61 whole records; took places 65 to 105 from {NEW_BACKUP}, places 106 "
     f"to 163 from {OLD_BACKUP}.",
     lambda f: ann_owns(12, 100)(f) and town_as_in(OLD_BACKUP, 106)(f),
     "the newest backup cut too: the rest from the older one"),
    ([], resize(gf.PRP, 7181),
     f"{TOWN_CUT}; kept 61 whole records, the places after them Big Mo's with fresh land; no "
     "backup holds a lost place whole.", town_fresh_after_the_cut, "town cut, no backup at all"),
    ([rerolled_since(NEW_BACKUP, None, other_players)], resize(gf.PLY, 250),
     f"{PLAYERS_CUT}; kept 2 whole records, dropped the cut-off last one; no backup holds a "
     f"lost player whole (skipped {NEW_BACKUP}: another adventure).", ann_gone,
     "players cut, the only backup of the adventure before a reroll"),
    ([backup(OLD_BACKUP), backup(NEW_BACKUP, other_players)], resize(gf.PLY, 250),
     f"{PLAYERS_CUT}; kept 2 whole records; took player 2 from {OLD_BACKUP} (skipped "
     f"{NEW_BACKUP}: another adventure).", ann_owns(12, 100),
     "an older backup of this adventure, a newer one of another"),
    ([rerolled_since(NEW_BACKUP, "before")], resize(gf.PRP, 7181),
     f"{TOWN_CUT}; kept 61 whole records, the places after them Big Mo's with fresh land; no "
     f"backup holds a lost place whole (skipped {NEW_BACKUP}: another adventure).",
     town_fresh_after_the_cut, "town cut, the only backup of a won adventure since rerolled"),
    ([backup(NEW_BACKUP, fill(gf.PLY, 2 * 105, 105, 0xAA))],
     lambda f: (resize(gf.PLY, 250)(f), resize(gf.PRP, 7181)(f)),
     f"{TOWN_CUT}; kept 61 whole records; took places 65 to 99 from {NEW_BACKUP}; the places "
     "after them Big Mo's with fresh land.",
     lambda f: ann_gone(f) and gf.read_properties(f)[100 - 4].name == "",
     "both cut, Ann in no backup whole: her place is not taken"),
]


@pytest.mark.parametrize("backups,cut,said,holds,why", CUT_FILES, ids=[c[-1] for c in CUT_FILES])
def test_a_cut_file_takes_its_lost_records_from_the_newest_backup_holding_them(
        folder, spawn, backups, cut, said, holds, why):
    damaged_game(folder)
    far_corner(folder)
    for make in backups:
        make(folder)
    cut(folder)
    found = sysop(folder, "check")
    assert found.code == 1 and said.split("; kept")[0] in found.out, f"{why}: {found}"
    fixed = sysop(folder, "repair")
    assert fixed.code == 0 and said in fixed.out.splitlines(), f"{why}: {fixed}"
    assert holds(folder), f"{why}: {fixed}"
    again = sysop(folder, "check")
    assert (again.code, again.out) == (0, ""), f"{why}: {again}"
    gf.check_consistency(folder)
    john_plays(folder, spawn)


JOHN_FLIPPED, VELVET_FILLED = flip(gf.PLY, 105 + 20, 50), fill(gf.PRP, 5 * 117, 117, 0xAA)
PLAYER_1, PLACE_9 = (gf.PLY, 105, 105), (gf.PRP, 5 * 117, 117)  # file, offset, size

# (the backups, oldest first; the damage; the record; what repair says it did; whether the
#  record comes back; why)
TOO_DAMAGED_ELSEWHERE = [
    ([rerolled_since(NEW_BACKUP, "before")], JOHN_FLIPPED, PLAYER_1,
     f"left as it is: no backup holds it whole (skipped {NEW_BACKUP}: another adventure); "
     "restore", False, "the only backup made after a win the game has rerolled past"),
    ([rerolled_since(NEW_BACKUP, "after")], JOHN_FLIPPED, PLAYER_1,
     f"left as it is: no backup holds it whole (skipped {NEW_BACKUP}: another adventure); "
     "restore", False, "the only backup made before a win by another player"),
    ([rerolled_since(NEW_BACKUP, None, third_player)], JOHN_FLIPPED, PLAYER_1,
     f"left as it is: no backup holds it whole (skipped {NEW_BACKUP}: it holds players this "
     "game never had); restore", False, "the only backup from before a reroll, one player more"),
    ([backup(OLD_BACKUP), backup(NEW_BACKUP, other_players)], JOHN_FLIPPED, PLAYER_1,
     f"taken whole from the backup in {OLD_BACKUP} (skipped {NEW_BACKUP}: another adventure).",
     True, "an older backup of this adventure, a newer one of another"),
    ([rerolled_since(NEW_BACKUP, None, other_players)], VELVET_FILLED, PLACE_9,
     f"left as it is: no backup holds it whole (skipped {NEW_BACKUP}: another adventure); "
     "restore", False, "a place, the only backup from before a reroll"),
    ([backup(NEW_BACKUP, resize(gf.CFG, 60))], JOHN_FLIPPED, PLAYER_1,
     f"left as it is: no backup holds it whole (skipped {NEW_BACKUP}: its ZNTV2.CFG cannot "
     "tell its adventure); restore", False, "the only backup's configuration cut"),
]


@pytest.mark.parametrize("backups,damage,record,said,back,why", TOO_DAMAGED_ELSEWHERE,
                         ids=[c[-1] for c in TOO_DAMAGED_ELSEWHERE])
def test_a_record_too_damaged_comes_only_from_a_backup_of_its_adventure(
        folder, spawn, backups, damage, record, said, back, why):
    damaged_game(folder)
    name, at, size = record
    whole = (folder / name).read_bytes()[at:at + size]
    for make in backups:
        make(folder)
    damage(folder)
    damaged = (folder / name).read_bytes()[at:at + size]
    fixed = sysop(folder, "repair")
    assert fixed.code == (0 if back else 1), f"{why}: {fixed}"
    assert any(l.startswith(f"{name} {'player 1' if name == gf.PLY else 'place 9'}: too damaged")
               and said in l
               for l in fixed.out.splitlines()), f"{why}: {fixed}"
    assert (folder / name).read_bytes()[at:at + size] == (whole if back else damaged), \
        f"{why}: the record is the game's own or left as it was"
    again = sysop(folder, "check")
    if back:
        assert (again.code, again.out) == (0, ""), f"{why}: {again}"
        gf.check_consistency(folder)
        john_plays(folder, spawn)
    else:
        assert again.code == 1 and len(again.out.splitlines()) == 1 and \
            "too damaged to mend" in again.out, f"{why}: {again}"


def test_repair_of_a_sound_game_changes_nothing(folder):
    damaged_game(folder)
    before = snapshot(folder)
    done = sysop(folder, "repair")
    assert done.code == 0 and "nothing was changed" in done.out, done
    assert snapshot(folder) == before
    assert not any(p.is_dir() for p in folder.iterdir()), "no backup was needed"


def test_backup_and_restore(folder, tmp_path):
    damaged_game(folder)
    before = snapshot(folder)
    saved = tmp_path / "saved"
    done = sysop(folder, "backup", saved)
    assert done.code == 0, done
    assert {p.name for p in saved.iterdir()} == set(RECORD_FILES) | {gf.DAT}

    edit_player(1, cash=1)(folder)
    (folder / gf.MSG).unlink()
    done = sysop(folder, "restore", saved)
    assert done.code == 0, done
    assert snapshot(folder) == before

    empty = tmp_path / "empty"
    empty.mkdir()
    (empty / gf.CFG).write_bytes(bytes(121))
    edit_player(1, cash=2)(folder)
    changed = snapshot(folder)
    refused = sysop(folder, "restore", empty)
    assert refused.code == 1 and "holds no backup" in refused.err, refused
    assert snapshot(folder) == changed, "a refused restore changes nothing"


def hello_files(saved):
    for name in RECORD_FILES + (gf.DAT,):
        (saved / name).write_bytes(b"hello")


def cut_town_empty_text(saved):
    resize(gf.PRP, 7181)(saved)
    (saved / gf.DAT).write_bytes(b"")


# (what spoils the backup, lines restore must show on stderr, why)
UNSOUND_BACKUPS = [
    (hello_files, ["ZNTV2.CFG has 5 bytes; a configuration is 121",
                   "ZNTV2.PRP has 5 bytes; a whole town is 18720",
                   "ZNTV2.DAT has no section of ladies' names"], "five files of hello"),
    (cut_town_empty_text, ["ZNTV2.PRP has 7181 bytes; a whole town is 18720",
                           "ZNTV2.DAT has no section of ladies' names"],
     "the town cut and an empty text file"),
    (edit_player(1, cash=-5000), ["ZNTV2.PLY player 1: cash -5000 is below 0"],
     "a value the game never writes"),
    (folder_instead(gf.PLY), ["ZNTV2.PLY is missing"], "a folder for the players"),
]


@pytest.mark.parametrize("spoil,told,why", UNSOUND_BACKUPS, ids=[u[2] for u in UNSOUND_BACKUPS])
def test_restore_refuses_an_unsound_backup_and_changes_nothing(folder, tmp_path, spoil, told, why):
    damaged_game(folder)
    saved = tmp_path / "saved"
    assert sysop(folder, "backup", saved).code == 0
    spoil(saved)
    edit_player(1, cash=7)(folder)
    before = snapshot(folder)
    refused = sysop(folder, "restore", saved)
    assert refused.code == 1 and refused.out == "", f"{why}: {refused}"
    for line in told:
        assert f"{saved}/{line}" in refused.err or line in refused.err, f"{why}: {line}\n{refused}"
    assert refused.err.splitlines()[-1].endswith("nothing was changed"), f"{why}: {refused}"
    assert snapshot(folder) == before, f"{why}: a file changed"
    assert not [p for p in folder.iterdir() if p.is_dir()], f"{why}: no safety copy is left"


def test_restore_backs_up_the_current_set_first_and_names_it(folder, tmp_path):
    args = saved_then_changed(folder, tmp_path)
    current = snapshot(folder)
    done = sysop(folder, *args)
    assert done.code == 0, done
    named = re.search(r"The files as they were are in (ZNTV2-backup-[0-9-]+)\.", done.out)
    assert named, done
    safety = folder / named.group(1)
    assert {n: (safety / n).read_bytes() for n in current} == current, \
        "the safety copy holds the set the restore replaced"
    assert gf.read_players(folder)[1].cash == 15000, "the backup is in place"
    assert any(named.group(1) in l and "Restored from" in l for l in log_lines(folder))


def test_relative_backup_folder_is_taken_from_where_the_tool_runs(folder, tmp_path):
    damaged_game(folder)
    done = sysop(folder, "backup", "here", cwd=tmp_path)
    assert done.code == 0, done
    assert (tmp_path / "here" / gf.PLY).read_bytes() == (folder / gf.PLY).read_bytes()


# --- listings ---------------------------------------------------------------------------
def listed_game(folder):
    """Names with code page 437 letters; one property with a building and a Bar."""
    props = {9: gf.Property(name="Caf\x82 Noir", owner=1, size=10, attractions=1, land_price=1000,
                            lady_count=1, ladies=[gf.Lady(0, 90, 8, 3, 25)]),
             10: gf.Property(name="Empty Lot", owner=2, land_price=1500)}
    players = [gf.new_player("Jos\x82 Ruiz", "Jos\x82", last_played=TODAY, cash=2000, loan_due=500,
                             property_count=1, properties=[9]),
               gf.new_player("Ann Lee", "Ann", cash=300, property_count=1, properties=[10])]
    gf.fresh_game(folder, players=players, properties=props,
                  messages=[gf.Message(), gf.Message(gf.MSG_MESSAGE, 2, 1, "\x84 bient\x93t")], seed=2)


def test_listings_agree_with_the_records(folder):
    listed_game(folder)
    players = json.loads(sysop(folder, "players", "--json").out)
    assert [(p["number"], p["name"], p["bbs_name"]) for p in players] == \
        [(1, "José", "José Ruiz"), (2, "Ann", "Ann Lee")]
    # 2000 cash + 1000 land + 5000 Bar + 10000 building - 500 loan; 300 + 1500 land
    assert [p["net_worth"] for p in players] == [17500, 1800]
    assert players[0]["properties"] == [{"place": 9, "where": "2nd & Qor North East",
                                         "name": "Café Noir"}]
    assert players[0]["last_played"] == "2026-01-05" and players[1]["last_played"] is None

    props = json.loads(sysop(folder, "properties", "--json").out)
    assert [(p["place"], p["name"], p["owner"], p["value"]) for p in props] == \
        [(9, "Café Noir", 1, 16000), (10, "Empty Lot", 2, 1500)]
    assert props[0]["attractions"] == ["Bar"] and props[0]["ladies"][0]["rate"] == 25

    messages = json.loads(sysop(folder, "messages", "--json").out)
    assert messages == [{"slot": 1, "kind": "message", "recipient": 2, "recipient_name": "Ann",
                         "sender": 1, "text": "ä bientôt"}]

    text = sysop(folder, "players").out
    assert "José" in text and "17500" in text
    one = sysop(folder, "player", "ANN", "--json")
    assert one.code == 0 and json.loads(one.out)["number"] == 2, one
    assert json.loads(sysop(folder, "player", "1", "--json").out)["name"] == "José"
    assert json.loads(sysop(folder, "player", "ann lee", "--json").out)["number"] == 2, "BBS name"
    assert json.loads(sysop(folder, "player", "JOSé", "--json").out)["number"] == 1, \
        "a name typed in UTF-8 finds the name stored in code page 437"
    for unknown in ("3", "0", "Nobody"):
        missing = sysop(folder, "player", unknown)
        assert missing.code == 1 and "no player" in missing.err, missing


def ranked_game(folder):
    """Worths 5000, 200 and 5000: the later of the equal two comes first, as in the game."""
    players = [gf.new_player("A One", "Early", cash=5000), gf.new_player("B Two", "Poor", cash=200),
               gf.new_player("C Three", "Late", cash=5000)]
    gf.fresh_game(folder, players=players, seed=3)


def test_bulletin_orders_equal_worths_as_the_game_does(folder, tmp_path):
    ranked_game(folder)
    out = sysop(folder, "bulletin")
    assert out.code == 0, out
    rows = [l for l in out.out.splitlines() if l.endswith("5000") or l.endswith("200")]
    assert [r.split()[0] for r in rows] == ["Late", "Early", "Poor"], out.out
    assert "This is the first game of Zentravo II on Test BBS." in out.out
    assert "--------------------   -----------" in out.out

    ansi, ascii_, web = tmp_path / "top.ans", tmp_path / "top.asc", tmp_path / "top.json"
    done = sysop(folder, "bulletin", "--ansi", ansi, "--ascii", ascii_, "--json", web)
    assert done.code == 0, done
    plain = ascii_.read_bytes()
    assert b"\r\nLate                   $      5000\r\n" in plain and b"\x1b" not in plain
    screen = ansi.read_bytes()
    assert b"\x1b[" in screen and b"\xc4" * 20 in screen and b"Late" in screen
    data = json.loads(web.read_text())
    assert [(e["rank"], e["name"], e["player"]) for e in data["top_ten"]] == \
        [(1, "Late", 3), (2, "Early", 1), (3, "Poor", 2)]
    assert data["champion"] is None


def test_bulletin_names_the_champion_and_keeps_ten(folder):
    players = [gf.new_player(f"Caller {i}", f"Player{i}", cash=1000 * i) for i in range(1, 13)]
    gf.fresh_game(folder, players=players, seed=4)
    cfg = gf.read_config(folder)
    cfg.winner_name, cfg.winner_bbs_name = "Bigshot", "Big Caller"
    gf.write_config(folder, cfg)
    out = sysop(folder, "bulletin").out
    assert "The last adventure of Zentravo II was won by Bigshot (Big Caller)." in out
    names = re.findall(r"^(Player\d+) ", out, re.M)
    assert names == [f"Player{i}" for i in range(12, 2, -1)], out


# --- reroll -----------------------------------------------------------------------------
def test_reroll_starts_a_new_adventure_and_keeps_the_configuration(folder, spawn):
    damaged_game(folder)
    cfg = gf.read_config(folder)
    cfg.adventure_over, cfg.winner_name, cfg.winner_bbs_name = 1, "Johnny", "John Doe"
    cfg.reroll_date = gf.Date.of(2026, 1, 7)
    gf.write_config(folder, cfg)
    before = snapshot(folder)

    refused = sysop(folder, "reroll")
    assert refused.code == 2 and "--yes" in refused.err, refused
    assert snapshot(folder) == before

    done = sysop(folder, "reroll", "--yes")
    assert done.code == 0, done
    assert (folder / gf.PLY).read_bytes() == bytes(105)
    assert (folder / gf.MSG).read_bytes() == bytes(75)
    assert all(p.name == "" and p.owner == 0 and 800 <= p.land_price <= 1799
               for p in gf.read_properties(folder))
    after = gf.read_config(folder)
    assert (after.adventure_over, after.reroll_date) == (0, gf.Date())
    assert (after.bbs_name, after.winner_name, after.winner_bbs_name, after.restore_interrupt) == \
        (cfg.bbs_name, "Johnny", "John Doe", cfg.restore_interrupt)
    assert any("New adventure" in l for l in log_lines(folder))
    door = spawn(["/L", "0", "0", "John", "Doe"], folder, faketime=CLOCK)
    door.expect_screen("Do you wish to play?")
    door.close()


# --- writes that fail, and a kill midway ------------------------------------------------
SIZE_LIMIT = 10 * 1024  # under the 18720 bytes of a whole town


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (SIZE_LIMIT, SIZE_LIMIT))


def saved_then_changed(folder, tmp_path):
    """A backup of the game, then a change to John and to his property: restore's argument."""
    damaged_game(folder)
    saved = tmp_path / "saved"
    assert sysop(folder, "backup", saved).code == 0
    edit_player(1, cash=1)(folder)
    edit_property(9, name="Renamed")(folder)
    return ["restore", saved]


def saved_then_grown(folder, tmp_path):
    """As saved_then_changed, and the messages a slot longer: the restore cuts them back."""
    args = saved_then_changed(folder, tmp_path)
    with open(folder / gf.MSG, "ab") as f:
        f.write(bytes(gf.Message.SIZE))
    return args


def cut_players(folder):
    """Players that end in part of a record: the repair cuts the file to whole records."""
    with open(folder / gf.PLY, "ab") as f:
        f.write(b"xx")


def folder_at(name):
    return lambda folder: (folder / name).mkdir()


def no_fault(folder):
    pass


# (what the folder holds, the command, the fault, the file and reason named, why)
WRITE_FAILURES = [
    (lambda f, t: ["install", "--bbs-name", "The Pit"], limit_file_size, no_fault,
     "ZNTV2.PRP.new could not be written: File too large", "install under a size limit"),
    # The new town is as long as the old: its records go in place, through the journal.
    (lambda f, t: (damaged_game(f), ["reroll", "--yes"])[1], limit_file_size, no_fault,
     "ZNTV2.JNL could not be written: File too large", "reroll under a size limit"),
    (saved_then_changed, limit_file_size, no_fault,
     "the safety copy ZNTV2-backup-[0-9-]+/ZNTV2.PRP could not be written: File too large",
     "restore under a size limit"),
    (saved_then_grown, None, folder_at(gf.MSG + ".new"),
     "ZNTV2.MSG.new could not be written: Is a directory", "restore with a folder in the way"),
    (saved_then_changed, None, folder_at("ZNTV2.JNL"),
     "ZNTV2.JNL could not be written: Is a directory", "restore with a folder for the journal"),
    (lambda f, t: (damaged_game(f), edit_player(1, property_count=2, properties=[9, 9])(f),
                   cut_players(f), ["repair"])[3], None, folder_at(gf.PLY + ".new"),
     "ZNTV2.PLY.new could not be written: Is a directory", "repair with a folder in the way"),
    (lambda f, t: (damaged_game(f), edit_player(1, property_count=2, properties=[9, 9])(f),
                   ["repair"])[2], None, folder_at("ZNTV2.JNL"),
     "ZNTV2.JNL could not be written: Is a directory", "repair with a folder for the journal"),
]


@pytest.mark.parametrize("prepare,limit,fault,named,why", WRITE_FAILURES,
                         ids=[w[4] for w in WRITE_FAILURES])
def test_a_failed_write_says_why_in_one_line_and_changes_nothing(folder, tmp_path, prepare, limit,
                                                                 fault, named, why):
    args = prepare(folder, tmp_path)
    fault(folder)
    before = snapshot(folder)
    failed = sysop(folder, *args, preexec_fn=limit)
    assert failed.code == 1, f"{why}: {failed}"
    lines = failed.err.splitlines()
    assert len(lines) == 1 and re.match(f"zntv2-sysop {args[0]}: {named}", lines[0]), \
        f"{why}: {failed}"
    assert "the game files are as they were" in lines[0], f"{why}: {failed}"
    assert "Sorry" not in failed.out, f"{why}: the caller's message is no part of the tool"
    assert snapshot(folder) == before, f"{why}: a file changed"
    assert not [p.name for p in folder.iterdir() if p.name.endswith(".new") and p.is_file()], why


def test_a_restore_killed_midway_leaves_the_whole_old_set(folder, tmp_path):
    # The shorter messages are restored by a new copy; the records of the files as long as
    # before go in place, after the journal, which comes after every new copy.
    args = saved_then_grown(folder, tmp_path)
    before = snapshot(folder)
    # Opening a pipe waits for the other end. The backup's last file, read once the start-up
    # is behind the tool, lets the pipe where the last new copy goes be laid in its way.
    saved_dat = args[1] / gf.DAT
    dat = saved_dat.read_bytes()
    saved_dat.unlink()
    os.mkfifo(saved_dat)
    tool = subprocess.Popen([SYSOP, "-d", str(folder)] + [str(a) for a in args],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        with open(saved_dat, "wb") as feed:  # returns once the tool reads the backup
            os.mkfifo(folder / (gf.DAT + ".new"))
            feed.write(dat)
        deadline = time.monotonic() + 20
        while not ((folder / (gf.MSG + ".new")).exists() or
                   (folder / gf.PLY).read_bytes() != before[gf.PLY]):
            assert tool.poll() is None and time.monotonic() < deadline, "the restore never stopped"
            time.sleep(0.05)
    finally:
        tool.send_signal(signal.SIGKILL)
        tool.wait()
    after = sysop(folder, "check")
    assert (after.code, after.out, after.err) == (0, "", ""), after
    assert snapshot(folder) == before, "the next start finds the files as they were, all of them"
    assert not [p.name for p in folder.iterdir() if p.name.endswith(".new")]


# --- the visit lock ---------------------------------------------------------------------
def hold_folder(folder):
    """The game folder's lock as a step of a visit holds it: flock on ZNTV2.LCK."""
    held = open(folder / "ZNTV2.LCK", "a")
    fcntl.flock(held, fcntl.LOCK_EX)
    return held


def test_tool_waits_for_a_step_then_says_a_visit_is_running(folder):
    damaged_game(folder)
    before = snapshot(folder)
    with hold_folder(folder):
        for command in (["check"], ["repair"], ["reroll", "--yes"], ["players"], ["backup", "b"]):
            started = time.monotonic()
            done = sysop(folder, *command)
            waited = time.monotonic() - started
            assert done.code == 3 and "a visit is running" in done.err, f"{command}: {done}"
            assert 3 <= waited <= 15, f"{command} gave up after {waited:.1f}s"
    assert snapshot(folder) == before, "nothing was written while the folder was held"
    assert sysop(folder, "check").code == 0, "the lock goes with its holder"


def test_a_visit_waiting_at_its_prompt_lets_the_tool_in(folder, spawn):
    damaged_game(folder)
    door = spawn(["/L", "0", "0", "John", "Doe"], folder, faketime=CLOCK)
    door.expect_screen("[1ST & QOR]: ")
    started = time.monotonic()
    done = sysop(folder, "player", "1", "--json")
    assert done.code == 0 and json.loads(done.out)["name"] == "Johnny", done
    assert time.monotonic() - started < 3, "no wait while the visit holds nothing"
    assert sysop(folder, "check").code == 0
    door.send("q")
    door.expect("Do you want to exit?")
    door.send("y")
    assert door.wait() == 2


def test_a_visit_waits_while_the_tool_holds_the_folder(folder, spawn):
    damaged_game(folder)
    with hold_folder(folder):
        door = spawn(["/L", "0", "0", "John", "Doe"], folder, faketime=CLOCK)
        door.expect_screen("Waiting for another node to finish with the game files...",
                           timeout=15)
        assert door.child.isalive(), "the visit waits instead of ending"
    door.expect_screen("[1ST & QOR]: ", timeout=15)
    door.send("q")
    door.expect("Do you want to exit?")
    door.send("y")
    assert door.wait() == 2


# --- the command line -------------------------------------------------------------------
COMMANDS = ["install", "check", "repair", "backup", "restore", "players", "player",
            "properties", "messages", "bulletin", "reroll", "log"]

USAGE_ERRORS = [
    (["frobnicate"], "an unknown command"),
    (["player"], "a player command without a player"),
    (["players", "--csv"], "an unknown option"),
    (["backup"], "a backup without its folder"),
    (["check", "extra"], "a word check does not take"),
    (["log", "--lines", "many"], "a line count that is no number"),
    (["bulletin", "--ansi"], "an option without its file"),
    ([], "no command at all"),
]


@pytest.mark.parametrize("args,why", USAGE_ERRORS, ids=[u[1] for u in USAGE_ERRORS])
def test_usage_errors_exit_2_and_touch_nothing(game, args, why):
    before = snapshot(game)
    done = sysop(game, *args)
    assert done.code == 2, f"{why}: {done}"
    assert_usage_error(done, args[0] if args and args[0] in COMMANDS else None, why)
    assert snapshot(game) == before, why


def test_every_command_has_help_and_there_is_a_version(game):
    for command in COMMANDS:
        done = sysop(game, command, "--help")
        assert done.code == 0 and done.out.startswith(f"Usage: zntv2-sysop [-d FOLDER] {command}"), done
    top = sysop(game, "--help")
    assert top.code == 0 and all(c in top.out for c in COMMANDS), top
    version = sysop(game, "--version")
    assert (version.code, version.out) == (0, "zntv2-sysop (Zentravo II v1.00c)\n"), version


def test_commands_refuse_a_folder_without_a_game(folder, tmp_path):
    for command in (["players"], ["bulletin"], ["reroll", "--yes"], ["repair"]):
        done = sysop(folder, *command)
        assert done.code == 1 and "ZNTV2.CFG" in done.err, f"{command}: {done}"
    check = sysop(folder, "check")
    assert check.code == 1 and "ZNTV2.CFG: missing" in check.out, check
    nowhere = sysop(tmp_path / "no-such-folder", "check", cwd=tmp_path)
    assert nowhere.code == 1 and "cannot work in" in nowhere.err, nowhere
