"""Visits killed with SIGKILL at random moments, some of them while the game files are being
written: during the installation, during a day of gifts, messages and expansions, and while a
caller's mail is shown and freed. After every kill the game files must be whole, hold every
step that had finished, and the next visit must play.

The moments come from one seeded generator; a failure names the seed, which
ZNTV2_FAULT_SEED=N repeats."""
import os
import random
import re
import shutil
import signal
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

import pytest

import gamefiles as gf
from adventure_lib import check_records, mail_slots
from harness import DATA, Door

SEED = int(os.environ.get("ZNTV2_FAULT_SEED", random.SystemRandom().randrange(1 << 30)))
INSTALL_ROUNDS = 10
PLAY_ROUNDS = 56
BEN_EVERY = 4          # every fourth visit of the play rounds is Ben's, who reads his mail
ANN, BEN = 1, 2
HOME = 40              # Ann's property, 10TH & QOR North West, with a building
ESC = rb"(?:\x1b\[[0-9;?]*[A-Za-z])*"
PROMPT = re.compile(rb"\d\d:\d\d [AP]M" + ESC + rb"\]" + ESC + rb"\[" + ESC +
                    rb"([^\x1b\]]+)" + ESC + rb"\]")
PAUSE = b"[-*-]"
PROMPT_OR_PAUSE = re.compile(rb"\[-\*-\]|" + PROMPT.pattern)
STREET = "10TH & QOR"


class Killed(Exception):
    """The visit ended under the test's hand (or by itself) before its script did."""


@dataclass
class Tally:
    """Steps of one visit whose next prompt was seen, so that their writes were done."""
    gifts: int = 0
    notes: list = field(default_factory=list)
    expansions: int = 0
    prompts: int = 0
    in_flight: str = ""


class Visit:
    """One local visit in a pseudo-terminal; a timer or the script itself may kill it."""

    def __init__(self, folder, args, day, rng, mode, span, steps=11):
        self.door = Door(args, folder, faketime=f"@{day} 10:00:00", timeout=10)
        self.pid = self.door.child.pid
        self.rng = rng
        self.mode = mode
        self.killed = False
        self.timer = None
        self.kill_at_step = None
        if mode == "anytime":
            self._arm(rng.uniform(0, span))
        elif mode == "at write":
            self.kill_at_step = rng.randrange(1, steps + 1)

    def _arm(self, delay):
        self.timer = threading.Timer(delay, self.kill)
        self.timer.start()

    def kill(self):
        if not self.killed:
            self.killed = True
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def playing(self, span):
        """The first prompt has come: an in-play kill is armed from here."""
        if self.mode == "in play" and self.timer is None:
            self._arm(self.rng.uniform(0, span))

    def written(self, step):
        """The step's last answer was taken and its texts are out: the writes come now."""
        if self.kill_at_step == step:
            time.sleep(self.rng.uniform(0, 0.003))
            self.kill()

    def expect(self, pattern):
        try:
            return self.door.expect(pattern)
        except AssertionError:
            if self.door.wait() in (-signal.SIGKILL, 2):
                raise Killed() from None
            raise

    def send(self, text):
        self.door.send(text)

    def end(self):
        """How the visit ended: -9 when killed, else its exit code."""
        if self.timer:
            self.timer.cancel()
        code = self.door.wait(timeout=15)
        self.door.close()
        return code


def prompt(v, tally):
    """Answers pauses up to the next location prompt; returns its label."""
    while True:
        m = v.expect(PROMPT_OR_PAUSE)
        if m.group(0) == PAUSE:
            v.send(" ")
            continue
        tally.prompts += 1
        return m.group(1).decode("latin-1")


def ann_day(v, tally, round_no, span):
    """Ann's day: a dollar and a note for Ben from the street, a unit more at Enreekay's."""
    label = prompt(v, tally)
    v.playing(span)
    step = 0
    while True:
        step += 1
        if label == STREET:
            tally.in_flight = "gift"
            v.send("G")
            v.expect(b"[PLAYER ROSTER]: ")
            v.send("ben\r")
            v.expect(b"Which do you want to give to Ben?")
            v.send("C")
            v.expect(b"Enter amount to give Ben")
            v.send("1\r")
            v.expect(b"Are you sure you want to give $1 to Ben?")
            v.send("Y")
            v.expect(b"Cash sent.")
            v.written(step)
            label = prompt(v, tally)
            tally.gifts += 1
            step += 1
            note = f"note {round_no}-{step}"
            tally.in_flight = note
            v.send("W")
            v.expect(b"[PLAYER ROSTER]: ")
            v.send("ben\r")
            v.expect(b"Enter message on following line.")
            v.send(note + "\r")
            v.expect(b"Message sent.")
            v.written(step)
            label = prompt(v, tally)
            tally.notes.append(note)
            tally.in_flight = "move"
            v.send("E")
        elif label == "ENREEKAY'S":
            tally.in_flight = "expansion"
            v.send("X")
            v.expect(b"[PROPERTY LIST]: ")
            v.send("1\r")
            v.expect(b"MAX]")
            v.send("1\r")
            v.expect(b"now has a size of")
            v.written(step)
            label = prompt(v, tally)
            tally.expansions += 1
            tally.in_flight = "move"
            v.send("R")
        else:
            raise AssertionError(f"Ann stands at {label!r}")
        label = prompt(v, tally)
        tally.in_flight = ""


def ben_day(v, tally, span):
    """Ben reads his news and notes, then leaves."""
    prompt(v, tally)
    v.playing(span)
    v.send("Q")
    v.expect(b"Do you want to exit?")
    v.send("Y")
    v.expect(b"Now returning you to")
    v.end()
    raise Killed()


# --- the state before and after a visit ---------------------------------------------------
@dataclass
class Books:
    ann_cash: int
    ben_cash: int
    size: int
    gift_news: int
    notes: list
    ben_mail: list

    @classmethod
    def read(cls, folder):
        players = gf.read_players(folder)
        mail = [(kind, text) for _, kind, to, text in mail_slots(folder) if to == BEN]
        return cls(players[ANN].cash, players[BEN].cash,
                   gf.read_properties(folder)[HOME - 4].size,
                   sum(1 for kind, text in mail if text == "Ann gave you $1."),
                   [text for kind, text in mail if kind == gf.MSG_MESSAGE], mail)


def check_ann(before, after, tally):
    """What Ann's killed day left: every finished step, and of the step in flight either
    nothing, all of it, or the part written before the kill, in the order the game writes."""
    spent = before.ann_cash - after.ann_cash
    paid_units, paid_gifts = divmod(spent, 100)
    units = after.size - before.size
    gifts = after.ben_cash - before.ben_cash
    news = after.gift_news - before.gift_news
    notes = after.notes[len(before.notes):]
    assert after.notes[:len(before.notes)] == before.notes, "a note of an earlier day was lost"
    # The player's record is written before the property file: it may be one unit ahead.
    assert tally.expansions <= units <= paid_units <= tally.expansions + 1, (
        f"{tally}: {units} units recorded, {paid_units} paid")
    # The receiver's record is written at once, then the news, then the giver's record.
    assert tally.gifts <= paid_gifts <= gifts <= tally.gifts + 1, (
        f"{tally}: Ben got {gifts}, Ann paid {paid_gifts}")
    assert gifts - 1 <= news <= gifts and news >= tally.gifts, f"{tally}: {news} gift news"
    assert notes[:len(tally.notes)] == tally.notes, f"{tally}: notes {notes}"
    assert len(notes) <= len(tally.notes) + 1, f"{tally}: notes {notes}"
    if len(notes) > len(tally.notes):
        assert notes[-1] == tally.in_flight, f"{tally}: an unknown note {notes[-1]!r}"


def check_ben(before, after, tally):
    """Ben's mail is shown and freed whole or in part; his odd jobs may pay; nothing else of
    the books changes."""
    assert set(after.ben_mail) <= set(before.ben_mail), "Ben's mail changed but by freeing"
    if tally.prompts:
        assert after.ben_mail == [], "Ben reached his prompt with his mail still kept"
    assert (after.ann_cash, after.size) == (before.ann_cash, before.size), \
        "Ben's visit changed Ann's books"
    assert after.ben_cash >= before.ben_cash, "Ben lost money by reading his mail"


def prepared(folder):
    ann = gf.new_player("Ann Lee", "Ann", cash=10_000_000, property_count=1,
                        properties=[HOME], last_played=gf.Date.of(2025, 12, 31))
    ben = gf.new_player("Ben Ray", "Ben", cash=0, last_played=gf.Date.of(2025, 12, 31))
    home = gf.Property(name="Ann's Place", owner=ANN, size=10, land_price=1000)
    gf.fresh_game(folder, bbs_name="Fault BBS", players=[ann, ben], properties={HOME: home},
                  seed=SEED)
    return folder


def day_of(n):
    """The n-th day from 1 January 2026, as YYYY-MM-DD (a new game day for every visit)."""
    t = time.gmtime(time.mktime((2026, 1, 1, 12, 0, 0, 0, 0, 0)) + n * 86400)
    return time.strftime("%Y-%m-%d", t)


def seeded(what):
    return f"seed {SEED} (rerun with ZNTV2_FAULT_SEED={SEED}), {what}"


# --- the tests ------------------------------------------------------------------------------
def test_killed_days_keep_the_files_whole(folder):
    prepared(folder)
    rng = random.Random(SEED)
    # A day of Ann's played whole sets the span within which the in-play kills fall.
    tally = Tally()
    v = Visit(folder, ["/L", "0", "0", "Ann", "Lee"], day_of(0), rng, "none", 0)
    started = time.monotonic()
    try:
        ann_day(v, tally, 0, 0)
    except Killed:
        pass
    assert v.end() == 2, seeded("an uncut day ends normally")
    span = time.monotonic() - started
    assert tally.expansions > 3, seeded(f"a whole day did little: {tally}")
    check_records(folder)

    kills, previous = 0, "none"
    for n in range(1, PLAY_ROUNDS + 1):
        # After a kill that may have struck before the first prompt, the next visit must
        # reach its prompt: it proves the game still plays.
        mode = "in play" if previous == "anytime" else rng.choice(
            ["anytime", "in play", "at write", "at write"])
        is_ben = n % BEN_EVERY == 0
        who = ["/L", "0", "0", "Ben", "Ray"] if is_ben else ["/L", "0", "0", "Ann", "Lee"]
        what = f"visit {n} ({'Ben' if is_ben else 'Ann'}, {mode}, {day_of(n)})"
        before = Books.read(folder)
        tally = Tally()
        v = Visit(folder, who, day_of(n), rng, mode, span * (0.3 if is_ben else 1.0))
        try:
            (ben_day(v, tally, span * 0.3) if is_ben else ann_day(v, tally, n, span))
        except Killed:
            pass
        except AssertionError as e:
            v.kill()
            v.end()
            raise AssertionError(seeded(f"{what}: {e}")) from None
        code = v.end()
        assert code in (-signal.SIGKILL, 2), seeded(f"{what}: exit code {code}")
        if mode != "anytime":
            assert tally.prompts, seeded(f"{what}: the visit after a kill never reached a prompt")
        kills += code == -signal.SIGKILL
        try:
            check_records(folder)
            after = Books.read(folder)
            (check_ben if is_ben else check_ann)(before, after, tally)
        except AssertionError as e:
            raise AssertionError(seeded(f"{what}, ended {code}: {e}")) from None
        previous = mode
    assert kills >= PLAY_ROUNDS * 3 // 4, seeded(f"only {kills} of the visits were killed")


def install_files(folder):
    return {name: (Path(folder) / name).read_bytes()
            for name in (gf.CFG, gf.PRP, gf.PLY, gf.MSG) if (Path(folder) / name).exists()}


def check_installed_part(files):
    """Each record file the installation left is whole and as a fresh one is."""
    if gf.CFG in files:
        assert files[gf.CFG] == gf.Config(bbs_name="Fault BBS", restore_interrupt=1).pack()
    if gf.PLY in files:
        assert files[gf.PLY] == bytes(105)
    if gf.MSG in files:
        assert files[gf.MSG] == bytes(75)
    if gf.PRP in files:
        raw = files[gf.PRP]
        assert len(raw) == 18720, f"{gf.PRP} holds {len(raw)} bytes"
        for i in range(160):
            prop = gf.Property.unpack(raw[i * 117:(i + 1) * 117])
            assert 800 <= prop.land_price <= 1799 and \
                prop.pack() == gf.Property(land_price=prop.land_price).pack(), f"place {i + 4}"


def install(v):
    v.expect(b"Enter BBS name:")
    v.send("Fault BBS\r")
    v.expect(b"Return interrupt to system when game finished?")
    v.send("Y")
    v.expect(b"Yes")
    v.written(1)
    v.expect(b"is now ready to be played!")


def test_killed_installations_leave_whole_files(tmp_path):
    rng = random.Random(SEED + 1)
    args = ["/L", "0", "0", "Sysop", "Person"]
    spans = []
    for n in range(INSTALL_ROUNDS):
        folder = tmp_path / f"install{n}"
        folder.mkdir()
        shutil.copy(Path(DATA) / gf.DAT, folder / gf.DAT)
        mode = "none" if not spans else rng.choice(["anytime", "at write"])
        v = Visit(folder, args, day_of(n), rng, mode, max(spans or [0.2]), steps=1)
        started = time.monotonic()
        try:
            install(v)
        except Killed:
            pass
        code = v.end()
        what = f"installation {n} ({mode})"
        if mode == "none":
            assert code == 3, seeded(f"{what}: exit code {code}")
            spans.append(time.monotonic() - started)
        assert code in (-signal.SIGKILL, 3), seeded(f"{what}: exit code {code}")
        files = install_files(folder)
        try:
            check_installed_part(files)
        except AssertionError as e:
            raise AssertionError(seeded(f"{what}, ended {code}: {e}")) from None

        # The sysop starts the door again: it finishes the installation, then a caller plays.
        if len(files) < 4:
            again = Visit(folder, args, day_of(n), rng, "none", 0)
            try:
                if gf.CFG in files:
                    again.expect(b"is now ready to be played!")
                else:
                    install(again)
            except Killed:
                pass
            assert again.end() == 3, seeded(f"{what}: the next start did not finish it")
        check_installed_part(install_files(folder))
        check_records(folder)
        caller = Visit(folder, args, day_of(n), rng, "none", 0)
        try:
            caller.expect(b"Do you wish to play?")
            caller.send("N")
        except Killed:
            pass
        assert caller.end() == 2, seeded(f"{what}: the game does not play after it")
