"""What a step holds and writes when several nodes share the game folder: a step a killed node
left half made is finished by whoever takes the folder next, whatever the way it takes it; a
journal that does not fit the game files is dropped whole, quickly and in little memory."""
import os
import re
import shutil
import struct
import subprocess
import time
import zlib
from pathlib import Path

import pexpect
import pytest

import gamefiles as gf
import harness
from adventure_lib import LineVisit, plain
from harness import BIN, Caller, free_port

DAY = "2026-01-05"
TODAY = gf.Date.of(2026, 1, 5)
STRACE = shutil.which("strace")
TIME = "/usr/bin/time"
SYSOP = os.environ["SYSOP_BIN"]
LOG_DROPPED = "Left-over step dropped: ZNTV2.JNL is not used"
LOG_FINISHED = "Left-over step finished: ZNTV2.JNL stored"


def player(first, name, **changes):
    fields = dict(last_played=TODAY, minutes_left=810, cash=100000)
    fields.update(changes)
    return gf.new_player(f"{first} Lee", name, **fields)


class TracedDoor(harness.Door):
    """The door under strace with these options; the moved clock is for the door alone."""

    def __init__(self, options, args, cwd, env, faketime, timeout):
        self.timeout = timeout
        self._log = harness._Log()
        full = harness._env(env, faketime)
        moved = [f"-E{name}={full.pop(name)}" for name in ("LD_PRELOAD", "FAKETIME",
                                                           "FAKETIME_NO_CACHE") if name in full]
        self.child = pexpect.spawn(STRACE, options + moved + [BIN] + [str(a) for a in args],
                                   cwd=str(cwd), env=full,
                                   dimensions=(harness.ROWS, harness.COLS), timeout=timeout,
                                   encoding=None)
        self.child.logfile_read = self._log
        self.child.delaybeforesend = None
        self.code = None


class TracedVisit(LineVisit):
    """A call whose door runs under strace."""

    def __init__(self, folder, args, options, at="10:00:00", timeout=20):
        port = free_port()
        self.folder = Path(folder)
        self.door = TracedDoor(options, args, folder, {"COM1": f"listen:127.0.0.1:{port}"},
                               f"@{DAY} {at}", timeout)
        self.caller = Caller.connect(port)
        self.timeout = timeout
        self.seen = 0
        self.minutes_left = None
        self.label = None
        self.caller.expect(b"\x1b[6n")
        self.caller.answer_ansi()


def call(folder, first):
    return LineVisit(folder, ["/L", "1", "1", first, "Lee"], DAY)


def log_text(folder):
    path = Path(folder) / "ZNTV2.LOG"
    return path.read_text(errors="replace") if path.exists() else ""


@pytest.mark.skipif(not STRACE, reason="the kill at the town's write needs strace")
@pytest.mark.parametrize("at_pause", [True, False], ids=["mail pause", "look at his prompt"])
def test_a_save_outside_a_step_first_finishes_a_killed_nodes_step(folder, at_pause):
    """Ann gives Bob her property and is killed between its record writes, Bob's written and
    the town's not, while Bob sits at his message pause; Bob's key frees his mail, a save of
    its own: it finishes Ann's step before it writes, so the town and both records agree.
    Or Bob sits at his prompt and looks at his statistics, a step that only reads and
    shares the folder: it finishes Ann's step too before it reads."""
    home = gf.Property(name="Anns Place", owner=1, land_price=1000)
    note = gf.Message(kind=gf.MSG_MESSAGE, recipient=2, sender=1, text="Wait for it")
    gf.fresh_game(folder, seed=9, properties={8: home}, messages=[note] if at_pause else [],
                  players=[player("Ann", "Annie", property_count=1, properties=[8]),
                           player("Bob", "Bobby")])
    with call(folder, "Bob") as bob:
        if at_pause:
            bob.expect("Wait for it")
            bob.expect("[-*-]")  # Bob sits at his message pause, holding nothing
        else:
            bob.prompt()
        # Only the calls on the town are traced: the first write to it is the gift's.
        town = str(Path(folder).resolve() / gf.PRP)
        kill_at_town = ["-f", "-qq", "-o", "/dev/null", "-P", town, "-e", "trace=pwrite64",
                        "-e", "inject=pwrite64:signal=SIGKILL:when=1"]
        with TracedVisit(folder, ["/L", "1", "1", "Ann", "Lee"], kill_at_town) as ann:
            ann.prompt()
            ann.key("G")
            ann.expect("[PLAYER ROSTER]: ")
            ann.answer("bobby")
            ann.key("P")
            ann.expect("[PROPERTY LIST]: ")
            ann.answer("anns place")
            ann.ask("Are you sure you want to give Anns Place to Bobby?")
            assert ann.door.wait() in (-9, 137), "Ann was not killed"
        assert step_left(folder), "the kill came before the journal"
        if at_pause:
            bob.answer(" ", enter=False)
            bob.prompt()
        else:
            bob.key("Y")
            bob.expect("Anns Place")
            bob.prompt()
            assert not step_left(folder), "the look finished Ann's step"
            assert gf.read_properties(folder)[8 - gf.FIRST_PLACE].owner == 2
        bob.quit()
    players = gf.read_players(folder)
    assert gf.read_properties(folder)[8 - gf.FIRST_PLACE].owner == 2
    assert players[2].owns() == [8] and players[1].owns() == []
    gf.check_consistency(folder)
    assert LOG_FINISHED in log_text(folder)


def step_left(folder):
    """A journal with a step in it: the journal itself stays between steps, its mark cleared."""
    journal = Path(folder) / "ZNTV2.JNL"
    return journal.is_file() and journal.read_bytes()[:8] == b"ZNTV2JNL"


def journal(ops):
    """A whole journal: (kind, name, offset, size, data) operations and the checksum."""
    out = b"ZNTV2JNL" + struct.pack("<I", len(ops))
    for kind, name, offset, size, data in ops:
        out += struct.pack("<B13sIII", kind, name.encode(), offset, size, zlib.crc32(data))
        if kind == 1:
            out += data
    return out + struct.pack("<I", zlib.crc32(out))


@pytest.mark.skipif(bool(os.environ.get("ZNTV2_SANITIZE")), reason="the sanitizers' own memory")
@pytest.mark.parametrize("ops", [
    [(2, "ZNTV2.PLY", 0, 0xFFFFFFFF, b"")],
    [(1, "ZNTV2.MSG", 0xFFFFFF00, gf.Message.SIZE, bytes(gf.Message.SIZE))],
], ids=["replace-4GiB", "write-at-4GiB"])
def test_an_oversized_journal_is_dropped_at_once_in_little_memory(game, spawn, ops):
    before = {n: (Path(game) / n).read_bytes() for n in (gf.PLY, gf.MSG, gf.PRP, gf.CFG)}
    (Path(game) / "ZNTV2.JNL").write_bytes(journal(ops))
    (Path(game) / "ZNTV2.PLY.new").write_bytes(b"a small new copy")
    # GNU time reports the tool's own peak memory, in KiB, as its last line.
    start = time.monotonic()
    done = subprocess.run([TIME, "-f", "%M", SYSOP, "-d", str(game), "check"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)
    took = time.monotonic() - start
    peak_kib = int(done.stderr.split()[-1])
    assert took < 0.5, f"took {took:.2f} s"
    assert peak_kib < 10 * 1024, f"{peak_kib} KiB at its peak"
    assert not step_left(game)
    assert {n: (Path(game) / n).read_bytes() for n in before} == before

    # The door's start drops it too, and says so in its log.
    (Path(game) / "ZNTV2.JNL").write_bytes(journal(ops))
    door = spawn(["/L", "0", "0", "Ann", "Lee"], game, faketime=f"@{DAY} 10:00:00")
    door.expect_screen("Do you wish to play?")
    assert not step_left(game)
    assert {n: (Path(game) / n).read_bytes() for n in before} == before
    assert LOG_DROPPED in log_text(game)


TAKEN_AWAY = "Another player's move has taken that choice away."
GONE = "That player is no longer in the game; nothing was done."
BIGMO = gf.LOCATION_BIGMO


def give(v, to, what, answer, question):
    v.key("G")
    v.expect("[PLAYER ROSTER]: ")
    v.answer(to.lower())
    v.key(what)
    v.expect("Enter amount to give" if what == "C" else "[PROPERTY LIST]: ")
    v.answer(answer)
    v.ask(question)


def sit_at_street(v):
    v.prompt()
    v.key("B")
    v.expect("Enter street [1-40]: ")


def sit_at_purchase(v):
    sit_at_street(v)
    v.answer(1)
    v.expect("Enter corner [1-4]: ")
    v.answer(1)
    v.expect("Do you wish to purchase? [Y/N]")


def sit_naming(v):
    sit_at_purchase(v)
    v.key("Y")
    v.expect("Enter name for property: ")
    v.answer("corner sh", enter=False)
    v.expect("CORNER SH")  # its echo, in the name's capitals


def sit_typing(v):
    v.prompt()
    v.key("W")
    v.expect("[PLAYER ROSTER]: ")
    v.answer("bobby")
    v.expect("Enter message on following line.")
    v.expect(": ")
    v.answer("Half a li", enter=False)
    v.expect("Half a li")  # its echo


def sit_at_note(v):
    v.expect("Wait for it")
    v.expect("[-*-]")


def sit_in_price_list(v):
    v.prompt()
    v.key("$")
    v.expect("20th & Qor")
    v.expect("[-*-]")


def buy_corner_shop(v, street_answered=True):
    if not street_answered:
        v.answer(1)
        v.expect("Enter corner [1-4]: ")
        v.answer(1)
        v.expect("Do you wish to purchase? [Y/N]")
    v.key("Y")
    v.expect("Enter name for property: ")
    v.answer("corner shop")
    v.expect("You now own the property.")
    v.prompt()


def finish_name(v):
    v.key("op\r")
    v.expect("You now own the property.")
    v.prompt()


def go_on(v):
    v.answer(" ", enter=False)
    v.through_pauses()


def finish_line(v):
    v.key("ne\r")
    v.expect("Message sent.")
    v.prompt()


# Where Ann sits while Bob's steps run, how she leaves it, whether she bought, and where her
# visit begins.
SITTING = {
    "number": (sit_at_street, lambda v: buy_corner_shop(v, street_answered=False), True, BIGMO),
    "yes_no": (sit_at_purchase, buy_corner_shop, True, BIGMO),
    "text_line": (sit_naming, finish_name, True, BIGMO),
    "message": (sit_typing, finish_line, False, gf.LOCATION_STREET),
    "pause": (sit_at_note, go_on, False, BIGMO),
    "listing": (sit_in_price_list, go_on, False, BIGMO),
}
# Ann sits this long at each wait; all of Bob's steps take well under one second of it.
SIT_SECONDS = 10
ANNS_BUY, BOBS_BUY, BOBS_PLACE, BOBS_SHED = 4, 5, 8, 12
BOBS_NOTE = "Bob was here"


def bob_gives_cash(bob):
    give(bob, "Annie", "C", 2500, "Are you sure you want to give $2500 to Annie?")
    bob.expect("Cash sent.")


def bob_gives_place(bob):
    give(bob, "Annie", "P", "bobs place", "Are you sure you want to give Bobs Place to Annie?")
    bob.expect("Property sent.")


def bob_writes(bob):
    bob.key("W")
    bob.expect("[PLAYER ROSTER]: ")
    bob.answer("annie")
    bob.expect("Enter message on following line.")
    bob.expect(": ")
    bob.answer(BOBS_NOTE)
    bob.expect("Message sent.")


def bob_buys(bob):
    bob.key("B")
    bob.expect("Enter street [1-40]: ")
    bob.answer(1)
    bob.expect("Enter corner [1-4]: ")
    bob.answer(2)  # the corner beside Ann's
    bob.ask("Do you wish to purchase?")
    bob.expect("Enter name for property: ")
    bob.answer("bobs stall")
    bob.expect("You now own the property.")


def bob_sells(bob):
    bob.key("S")
    bob.expect("[PROPERTY LIST]: ")
    bob.answer("bobs shed")
    bob.expect("Big Mo offers you $900 for the property.")
    bob.ask("Do you wish to sell Bobs Shed?")


# Bob's steps, each from its key to his next prompt: on the street he gives and writes, at Big
# Mo's he buys and sells.
BOBS_STEPS = [
    ("give cash", bob_gives_cash),
    ("give a property", bob_gives_place),
    ("write a message", bob_writes),
    ("walk to Big Mo's", lambda bob: bob.key("B")),
    ("buy", bob_buys),
    ("sell", bob_sells),
]


def bob_trades(bob):
    """Runs Bob's steps in turn; the seconds each took, by name."""
    took = {}
    for name, run in BOBS_STEPS:
        started = time.monotonic()
        run(bob)
        bob.prompt()
        took[name] = time.monotonic() - started
    return took


@pytest.mark.parametrize("where", SITTING)
def test_trades_while_another_caller_sits_are_kept_and_so_is_what_he_does(folder, where):
    """Ann sits at a wait inside her step; meanwhile Bob gives her cash and a property, writes
    to her, buys a property and sells one, never waiting for her; then she finishes her step.
    Every change of both stands."""
    sit, leave, buys, start = SITTING[where]
    note = gf.Message(kind=gf.MSG_MESSAGE, recipient=1, sender=2, text="Wait for it")
    gf.fresh_game(folder, seed=9, messages=[note] if where == "pause" else [], properties={
        BOBS_PLACE: gf.Property(name="Bobs Place", owner=2, land_price=1000),
        BOBS_SHED: gf.Property(name="Bobs Shed", owner=2, land_price=1000)}, players=[
        player("Ann", "Annie", location=start),
        player("Bob", "Bobby", property_count=2, properties=[BOBS_PLACE, BOBS_SHED])])
    prices = {place: p.land_price
              for place, p in enumerate(gf.read_properties(folder), start=gf.FIRST_PLACE)}
    with call(folder, "Ann") as ann, call(folder, "Bob") as bob:
        sit(ann)  # Ann sits there throughout Bob's steps, holding nothing
        sat = time.monotonic()
        shown = len(ann.caller.received)
        bob.prompt()
        took = bob_trades(bob)
        assert "Waiting for another node" not in bob.text()
        assert sum(took.values()) < 5, f"a step of Bob's waited for Ann: {took}"
        time.sleep(max(0.0, sat + SIT_SECONDS - time.monotonic()))
        assert not plain(ann.caller.received[shown:]).strip(), "Ann was shown something meanwhile"
        leave(ann)
        for v in (ann, bob):
            v.quit()
        assert "Waiting for another node" not in ann.text()
    annie, bobby = gf.read_players(folder)[1:]
    assert annie.cash == 100000 + 2500 - (prices[ANNS_BUY] if buys else 0), \
        "the gift and her purchase stand"
    assert annie.owns() == ([BOBS_PLACE, ANNS_BUY] if buys else [BOBS_PLACE])
    assert bobby.cash == 100000 - 2500 - prices[BOBS_BUY] + 900, "his purchase and sale stand"
    assert bobby.owns() == [BOBS_BUY]
    props = gf.read_properties(folder)
    owner = {place: props[place - gf.FIRST_PLACE].owner
             for place in (ANNS_BUY, BOBS_BUY, BOBS_PLACE, BOBS_SHED)}
    assert owner == {ANNS_BUY: 1 if buys else 0, BOBS_BUY: 2, BOBS_PLACE: 1, BOBS_SHED: 0}
    assert props[BOBS_BUY - gf.FIRST_PLACE].name == "Bobs Stall"
    assert props[BOBS_SHED - gf.FIRST_PLACE].name == "Bobs Shed", "a sold place keeps its name"
    if buys:
        assert props[ANNS_BUY - gf.FIRST_PLACE].name == "Corner Shop"
    mail = [(m.kind, m.recipient, m.sender, m.text) for m in gf.read_messages(folder) if m.kind]
    assert (gf.MSG_MESSAGE, 1, 2, BOBS_NOTE) in mail, "Bob's message waits for Ann"
    assert (gf.MSG_NEWS, 1, 0, "Bobby gave you $2500.") in mail
    if where == "message":
        assert (gf.MSG_MESSAGE, 2, 1, "Half a line") in mail, "the typed message is stored whole"
    if where == "pause":
        assert "Wait for it" not in [m[3] for m in mail], "the note she read is freed"
    gf.check_consistency(folder)


def test_a_gift_to_a_player_set_up_anew_meanwhile_is_refused(folder):
    gf.fresh_game(folder, seed=9, players=[player("Ann", "Annie"), player("Bob", "Bobby")])
    with call(folder, "Ann") as ann:
        ann.prompt()
        ann.key("G")
        ann.expect("[PLAYER ROSTER]: ")
        ann.answer("bobby")
        ann.key("C")
        ann.expect("Enter amount to give Bobby")
        ann.answer(700)
        ann.expect("Are you sure you want to give $700 to Bobby? [Y/N]")
        # Meanwhile the sysop sets record 2 up for another player.
        players = gf.read_players(folder)
        players[2] = player("Cy", "Cyrus")
        gf.write_players(folder, players[1:])
        ann.key("Y")
        ann.expect(GONE)
        ann.prompt()
        ann.quit()
    annie, cyrus = gf.read_players(folder)[1:]
    assert annie.cash == 100000 and cyrus.cash == 100000, "nothing given, nothing taken"
    assert not [m for m in gf.read_messages(folder) if m.kind], "no news of a gift"


def test_a_key_whose_choice_another_node_took_away_does_not_run(folder):
    home = gf.Property(name="Bobs Place", owner=2, size=10, land_price=1000)
    gf.fresh_game(folder, seed=9, properties={8: home}, players=[
        player("Ann", "Annie", location=gf.LOCATION_PROPERTY, position=8),
        player("Bob", "Bobby", property_count=1, properties=[8])])
    with call(folder, "Ann") as ann:
        ann.prompt()  # at Bobs Place, where Hire Agent is offered to a visitor
        with call(folder, "Bob") as bob:
            bob.prompt()
            give(bob, "Annie", "P", "bobs place",
                 "Are you sure you want to give Bobs Place to Annie?")
            bob.expect("Property sent.")
            bob.prompt()
            bob.quit()
        before = gf.read_players(folder)[1]
        ann.key("H")  # her own property now: no agent against her own ladies
        ann.expect(TAKEN_AWAY)
        ann.prompt()
        assert "Hire Agent" not in ann.text()
        after = gf.read_players(folder)[1]
        assert after.cash == before.cash and after.minutes_left == before.minutes_left
        ann.quit()


def test_a_win_elsewhere_while_a_caller_answers_ends_his_visit_saving_nothing(folder):
    gf.fresh_game(folder, seed=9, players=[player("Ann", "Annie", location=BIGMO)])
    with call(folder, "Ann") as ann:
        ann.prompt()
        before = gf.read_players(folder)[1]
        ann.key("B")
        ann.expect("Enter street [1-40]: ")
        ann.answer(1)
        ann.expect("Enter corner [1-4]: ")
        ann.answer(1)
        ann.expect("Do you wish to purchase? [Y/N]")
        config = gf.read_config(folder)  # another node's winner stores the win meanwhile
        config.adventure_over = 1
        config.winner_name = "Wally"
        config.reroll_date = gf.Date.of(2026, 1, 8)
        gf.write_config(folder, config)
        ann.key("Y")
        ann.expect("Enter name for property: ")
        ann.answer("too late")
        ann.expect("This adventure of Zentravo II has come to an end.")
        ann.expect("[-*-]")
        ann.answer(" ", enter=False)
        ann.ended(2)
        assert "You now own the property." not in ann.text()
    assert gf.read_players(folder)[1] == before, "nothing saved over the finished adventure"
    assert gf.read_properties(folder)[0].owner == 0


def traced_calls(trace):
    """The calls of a trace, each without the process id that starts its line."""
    return [line.split(None, 1)[-1] for line in Path(trace).read_text().splitlines()]


FLUSHES = ("fsync(", "fdatasync(", "syncfs(")
STATS = re.compile(r"(stat|lstat|fstat|newfstatat|statx)\(")
WRITTEN = ("ZNTV2.CFG", "ZNTV2.PLY", "ZNTV2.PRP", "ZNTV2.MSG", "ZNTV2.JNL")


def looks_at_times(calls):
    """The calls that look at a written game file's times (the data file is only read)."""
    return [c for c in calls if STATS.match(c) and any(n in c for n in WRITTEN)]


def on(call, name):
    """Whether the call is made on the game file name (strace -y names each descriptor)."""
    return f"/{name}>" in call


def installed_then_players_cut(folder):
    """A game installed, then its players ending in part of a record: repair cuts them."""
    shutil.copy(Path(harness.DATA) / gf.DAT, Path(folder) / gf.DAT)
    done = subprocess.run([SYSOP, "-d", str(folder), "install", "--bbs-name", "The Pit"],
                          capture_output=True, timeout=20)
    assert done.returncode == 0, done
    assert (Path(folder) / "ZNTV2.JNL").read_bytes()[:8] == bytes(8), "the install's journal, kept"
    with open(Path(folder) / gf.PLY, "ab") as f:
        f.write(b"xx")
    return ["repair"]


def empty_for_install(folder):
    shutil.copy(Path(harness.DATA) / gf.DAT, Path(folder) / gf.DAT)
    return ["install", "--bbs-name", "The Pit"]


# The ways that still make new copies: files created (an installation) or of another length
# (a repair that cuts the players, a new copy alone, with no journal of its own).
RENAMING = [
    ("installation", empty_for_install, 4),
    ("repair of one file", installed_then_players_cut, 1),
]


@pytest.mark.skipif(not STRACE, reason="tracing the system calls needs strace")
@pytest.mark.parametrize("prepare,copies", [r[1:] for r in RENAMING], ids=[r[0] for r in RENAMING])
def test_every_new_copy_is_flushed_before_its_rename_and_the_folder_after(folder, tmp_path,
                                                                          prepare, copies):
    args = prepare(folder)
    trace = tmp_path / "trace.txt"
    # LeakSanitizer cannot run under a tracer: a sanitized build is traced without it.
    opts = os.environ.get("ASAN_OPTIONS", "")
    env = dict(os.environ, ASAN_OPTIONS=(opts + ":" if opts else "") + "detect_leaks=0")
    done = subprocess.run([STRACE, "-f", "-qq", "-y", "-o", str(trace), "-e",
                           "trace=openat,write,pwrite64,fsync,fdatasync,ftruncate,rename,unlink",
                           SYSOP, "-d", str(folder)] + args, capture_output=True, env=env,
                          timeout=30)
    assert done.returncode == 0, done
    calls = traced_calls(trace)
    here = str(Path(folder).resolve())
    # The game folder's own copies (a repair's safety copy goes to a folder of its own).
    renames = [i for i, c in enumerate(calls) if c.startswith('rename("ZNTV2.')]
    assert len(renames) == copies, "\n".join(calls[i] for i in renames)
    for at in renames:
        copy = calls[at].split('"')[1]
        name = Path(copy).name
        writes = [i for i in range(at) if calls[i].startswith(("write(", "pwrite64("))
                  and f"{name}>" in calls[i]]
        assert writes, f"{name} was renamed unwritten"
        flushed = [i for i in range(writes[-1], at) if calls[i].startswith("fsync(")
                   and f"{name}>" in calls[i]]
        assert flushed, f"{name} renamed before it was flushed: {calls[writes[-1]:at + 1]}"
        later = [r for r in renames if r > at]
        until = later[0] if later else len(calls)
        after = next((i for i in range(at + 1, until) if calls[i].startswith("fsync(")
                      and calls[i].split("<", 1)[-1].startswith(here + ">")), None)
        assert after is not None, f"the folder was not flushed after {name}'s rename"
    if copies == 1:
        # A copy stored with no journal of its own: the journal kept cleared reaches the disk
        # before the rename, so no older journal a power cut could bring back names these bytes.
        emptied = [i for i in range(renames[0]) if calls[i].startswith(FLUSHES)
                   and on(calls[i], "ZNTV2.JNL")]
        assert emptied, "the rename came before the cleared journal was flushed"


def street_walk(v):
    move_street(v, 5)


def purchase(v):
    v.key("B")  # to Big Mo's, a walk of its own
    v.prompt()
    v.key("B")
    v.expect("Enter street [1-40]: ")
    v.answer(1)
    v.expect("Enter corner [1-4]: ")
    v.answer(1)
    v.ask("Do you wish to purchase?")
    v.expect("Enter name for property: ")
    v.answer("traced")
    v.expect("You now own the property.")
    v.prompt()


def message(v):
    v.key("W")
    v.expect("[PLAYER ROSTER]: ")
    v.answer("bobby")
    v.expect("Enter message on following line.")
    v.expect(": ")
    v.answer("traced")
    v.expect("Message sent.")
    v.prompt()


def move_street(v, street):
    v.key("M")
    v.expect("Enter street to move to [1-40]: ")
    v.answer(street)
    v.prompt()


# Storing steps and the files each writes in place.
STORING = [
    ("a walk", street_walk, {gf.PLY}),
    ("a message", message, {gf.MSG}),
    ("a purchase", purchase, {gf.PLY, gf.PRP}),
]


@pytest.mark.skipif(not STRACE, reason="tracing the system calls needs strace")
@pytest.mark.parametrize("act,written", [s[1:] for s in STORING], ids=[s[0] for s in STORING])
def test_a_storing_step_flushes_its_journal_then_what_it_wrote_and_no_more(folder, tmp_path,
                                                                           act, written):
    """Two flushes a step, in this order: the journal before the first byte changes in place,
    then what was written, before the journal's mark is cleared in place (not flushed); the
    journal is written over and cleared, never cut."""
    gf.fresh_game(folder, seed=9, players=[player("Ann", "Annie"), player("Bob", "Bobby")])
    trace = tmp_path / "trace.txt"
    options = ["-f", "-qq", "-y", "-o", str(trace), "-e",
               "trace=openat,write,pwrite64,fsync,fdatasync,syncfs,ftruncate,rename,unlink,"
               "stat,lstat,fstat,newfstatat,statx"]
    with TracedVisit(folder, ["/L", "1", "1", "Ann", "Lee"], options) as ann:
        ann.prompt()
        move_street(ann, 2)  # the journal is made once, its folder flushed that one time
        start = len(traced_calls(trace))
        act(ann)
        calls = traced_calls(trace)[start:]
        ann.quit()
    game = [c for c in calls if "ZNTV2." in c and not on(c, "ZNTV2.LOG")]
    flushes = [i for i, c in enumerate(game) if c.startswith(FLUSHES)]
    assert not [c for c in game if c.startswith(("rename(", "unlink(", "ftruncate("))], \
        "\n".join(game)
    # A look at a file's times makes its next write take new ones, and its flush then write
    # its inode as well as its data: a step never looks.
    assert not looks_at_times(game), "\n".join(game)
    # Each store of the action on its own: from its journal, written over the kept one from
    # its start, to its mark overwritten with zeros there.
    journal_writes = [i for i, c in enumerate(game) if c.startswith("pwrite64(")
                      and on(c, "ZNTV2.JNL") and '"ZNTV2JNL' in c
                      and c.split(", ")[-1].startswith("0)")]
    emptied = [i for i, c in enumerate(game) if c.startswith("pwrite64(")
               and on(c, "ZNTV2.JNL") and '"\\0\\0\\0\\0\\0\\0\\0\\0", 8, 0)' in c]
    assert journal_writes and len(journal_writes) == len(emptied), "\n".join(game)
    assert len(journal_writes) + len(emptied) == len(
        [c for c in game if on(c, "ZNTV2.JNL") and c.startswith(("write(", "pwrite64("))]), \
        "the journal written otherwise than whole or cleared:\n" + "\n".join(game)
    seen = set()
    for begin, end in zip(journal_writes, emptied):
        store = game[begin:end + 1]
        in_place = [i for i, c in enumerate(store) if c.startswith("pwrite64(")
                    and not on(c, "ZNTV2.JNL")]
        step_flushes = [i for i, c in enumerate(store) if c.startswith(FLUSHES)]
        assert in_place and len(step_flushes) == 2, "\n".join(store)
        assert on(store[step_flushes[0]], "ZNTV2.JNL") and step_flushes[0] < in_place[0], \
            "the journal was not flushed before the first write in place:\n" + "\n".join(store)
        assert in_place[-1] < step_flushes[1] < len(store) - 1, \
            "what was written was not flushed before the journal was cleared:\n" + \
            "\n".join(store)
        files = {n for n in (gf.CFG, gf.PLY, gf.PRP, gf.MSG)
                 if any(on(store[i], n) for i in in_place)}
        # One file: its own data flushed; several: their disk, in one call.
        last = store[step_flushes[1]]
        assert last.startswith("syncfs(") if len(files) > 1 else on(last, min(files)), \
            "\n".join(store)
        seen |= files
    assert len(flushes) == 2 * len(emptied), "a flush outside a store:\n" + "\n".join(game)
    assert written <= seen, f"{sorted(written)} not all written in place: {sorted(seen)}"


@pytest.mark.skipif(not STRACE, reason="tracing the system calls needs strace")
def test_look_steps_write_flush_create_and_remove_nothing(folder, tmp_path):
    """Statistics, a listing and help: steps that change nothing leave the game files alone,
    and each looks once for a left-over journal."""
    gf.fresh_game(folder, seed=9, players=[player("Ann", "Annie")])
    trace = tmp_path / "trace.txt"
    options = ["-f", "-qq", "-y", "-o", str(trace), "-e",
               "trace=openat,stat,fstat,newfstatat,statx,write,pwrite64,fsync,fdatasync,rename,"
               "unlink"]
    looks = 3
    with TracedVisit(folder, ["/L", "1", "1", "Ann", "Lee"], options) as ann:
        ann.prompt()
        move_street(ann, 2)  # the kept journal is there, as after any store
        start = len(trace.read_text().splitlines())
        for key in ("Y", "Y", "Y"):  # Your Statistics
            ann.key(key)
            ann.expect("Annie")
            ann.prompt()
        lines = trace.read_text().splitlines()[start:]
        ann.quit()
    game_calls = [c for c in lines if "ZNTV2." in c and "ZNTV2.LOG" not in c
                  and "ZNTV2.DAT" not in c]
    changing = [c for c in game_calls
                if any(s in c for s in ("write(", "pwrite64(", "fsync(", "fdatasync(",
                                        "rename(", "unlink(", "O_CREAT", "O_WRONLY"))]
    assert not changing, "a look step changed the game files:\n" + "\n".join(changing)
    journal_looks = [c for c in game_calls if "ZNTV2.JNL" in c]
    # One look a step, at its key: an open, with no stat before it.
    assert len(journal_looks) == looks, "\n".join(journal_looks)
    assert not looks_at_times(c.split(None, 1)[-1] for c in game_calls), \
        "a look step looked at a game file's times:\n" + "\n".join(game_calls)
    assert not [c for c in game_calls if ".new" in c], "searched for left-over copies"


class UnreadScreenVisit(LineVisit):
    """A call whose door writes its local screen into a small pipe that nobody ever reads."""

    def __init__(self, folder, first, fifo):
        port = free_port()
        self.folder = Path(folder)
        self.door = harness.Door(["/L", "1", "1", first, "Lee"], folder,
                                 env={"COM1": f"listen:127.0.0.1:{port}"},
                                 faketime=f"@{DAY} 10:00:00", timeout=20,
                                 preexec_fn=lambda: os.dup2(os.open(fifo, os.O_WRONLY), 1))
        self.caller = Caller.connect(port)
        self.timeout = 20
        self.seen = 0
        self.minutes_left = None
        self.label = None
        self.caller.expect(b"\x1b[6n")
        self.caller.answer_ansi()


def test_a_local_screen_nobody_reads_holds_up_neither_its_caller_nor_other_nodes(folder,
                                                                                 tmp_path):
    """The sysop's mirror of Ann's call fills its pipe and the screen's buffer and then loses
    output; Ann's caller still gets every byte of every screen, and Bob steps meanwhile."""
    import fcntl
    gf.fresh_game(folder, seed=9, players=[player("Ann", "Annie"), player("Bob", "Bobby")])
    fifo = tmp_path / "screen"
    os.mkfifo(fifo)
    unread = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # held open, never read until the end
    fcntl.fcntl(unread, 1031, 4096)  # F_SETPIPE_SZ: the smallest pipe the kernel makes
    try:
        with UnreadScreenVisit(folder, "Ann", str(fifo)) as ann, call(folder, "Bob") as bob:
            ann.prompt()
            bob.prompt()
            rounds = []
            while sum(len(r) for r in rounds) < 160 * 1024:  # well past pipe and buffer
                before = len(ann.caller.received)
                ann.key("Y")  # Your Statistics: a screenful each time
                ann.expect("Annie")
                ann.prompt()
                rounds.append(ann.caller.received[before:])
            started = time.monotonic()
            for _ in range(5):
                bob.key("Y")
                bob.expect("Bobby")
                bob.prompt()
            assert time.monotonic() - started < 5 and "Waiting for another node" not in bob.text()
            ann.key("Y")
            ann.expect("Annie")
            ann.prompt()
            for v in (ann, bob):
                v.quit()
        assert len(set(rounds[1:])) == 1 and rounds[1] in rounds[0], "a screen lost bytes"
        shown = os.read(unread, 1 << 20)
        assert 4000 <= len(shown) <= 4096, "the screen's pipe was filled, and no more"
        assert shown.startswith(b"\x1b[0;37;40m"), "the screen's first bytes, in order"
    finally:
        os.close(unread)
