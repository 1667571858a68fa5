"""Visits killed with SIGKILL at random moments, some of them while the game files are being
written: during the installation, during a day of gifts, messages and expansions, and while a
caller's mail is shown and freed. After every kill the game files must be whole, hold every
step that had finished, and the next visit must play.

The moments come from one seeded generator; a failure names the seed, which
ZNTV2_FAULT_SEED=N repeats. Where strace is installed, every fsync of the door is stretched
to 20 ms so that the kills can fall between a file's writes, the way a slow disk would."""
import os
import random
import re
import shutil
import signal
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

import pexpect

import gamefiles as gf
import harness
from adventure_lib import check_records, mail_slots
from harness import BIN, DATA, Door

SEED = int(os.environ.get("ZNTV2_FAULT_SEED", random.SystemRandom().randrange(1 << 30)))
INSTALL_ROUNDS = 12
PLAY_ROUNDS = 64
BEN_EVERY = 4          # every fourth visit of the play rounds is Ben's, who reads his mail
ANN, BEN = 1, 2
HOME = 40              # Ann's property, 10TH & QOR North West, with a building
ESC = rb"(?:\x1b\[[0-9;?]*[A-Za-z])*"
PROMPT = re.compile(rb"\d\d:\d\d [AP]M" + ESC + rb"\]" + ESC + rb"\[" + ESC +
                    rb"([^\x1b\]]+)" + ESC + rb"\]")
PAUSE = b"[-*-]"
PROMPT_OR_PAUSE = re.compile(rb"\[-\*-\]|" + PROMPT.pattern)
STREET = "10TH & QOR"
STRACE = shutil.which("strace")
WRITE_SPAN = 0.06 if STRACE else 0.005  # a step's writes: two held fsyncs and the rest
SLOW_FSYNC = ["-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
              "-e", "inject=fsync:delay_exit=20000"]


class SlowDiskDoor(Door):
    """The door under strace, every fsync held 20 ms; kill() reaches the door itself."""

    def __init__(self, args, cwd, faketime, timeout):
        self.timeout = timeout
        self._log = harness._Log()
        env = harness._env(None, faketime)
        # The moved clock is for the door alone: strace keeps its own to time the delays.
        moved = [f"-E{name}={env.pop(name)}" for name in ("LD_PRELOAD", "FAKETIME",
                                                          "FAKETIME_NO_CACHE")]
        self.child = pexpect.spawn(STRACE, SLOW_FSYNC + moved + [BIN] + [str(a) for a in args],
                                   cwd=str(cwd), env=env,
                                   dimensions=(harness.ROWS, harness.COLS), timeout=timeout,
                                   encoding=None)
        self.child.logfile_read = self._log
        self.code = None

    def door_pid(self):
        """The traced ZNTV2, once strace has started it (strace forks helpers of its own)."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{self.child.pid}/task/{self.child.pid}/children") as f:
                    children = f.read().split()
            except OSError:
                return None
            for pid in children:
                try:
                    with open(f"/proc/{pid}/exe", "rb"):
                        pass
                    if os.path.samefile(f"/proc/{pid}/exe", BIN):
                        return int(pid)
                except OSError:
                    pass
            time.sleep(0.001)
        return None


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
        clock = f"@{day} 10:00:00"
        if STRACE:
            self.door = SlowDiskDoor(args, folder, clock, timeout=10)
            self.pid = self.door.door_pid()
        else:
            self.door = Door(args, folder, faketime=clock, timeout=10)
            self.pid = self.door.child.pid
        self.door.child.delaybeforesend = None  # pexpect's default pause of 50 ms per send
        self.rng = rng
        self.mode = mode
        self.killed = False
        self.timer = None
        self.kill_at_step = None
        self.kill_on_pause = False  # at-write kills follow the mail's pauses, not steps
        if mode == "anytime":
            self._arm(rng.uniform(0, span))
        elif mode == "at write":
            self.kill_at_step = rng.randrange(1, steps + 1)

    def _arm(self, delay):
        self.timer = threading.Timer(delay, self.kill)
        self.timer.start()

    def kill(self):
        if not self.killed and self.pid:
            self.killed = True
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def playing(self, span):
        """The first prompt has come: an in-play kill is armed from here."""
        if self.mode == "in play" and self.timer is None:
            self._arm(self.rng.uniform(0, span))

    def written(self, step, span=None):
        """The step's last key is typed: its writes follow within span seconds. (The local
        screen shows the step's texts only at the next key wait, after the writes.)"""
        if self.kill_at_step == step and self.timer is None:
            self._arm(self.rng.uniform(0, span or WRITE_SPAN))

    def expect(self, pattern):
        if pattern is pexpect.EOF:
            try:
                self.door.child.expect(pexpect.EOF, timeout=10)
            except pexpect.TIMEOUT:
                raise AssertionError("the visit did not end") from None
            raise Killed()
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
    """Answers pauses up to the next location prompt; returns its label. The mail shown on
    arrival is freed after its pause, so an at-write kill may follow a pause."""
    pauses = 0
    while True:
        m = v.expect(PROMPT_OR_PAUSE)
        if m.group(0) == PAUSE:
            v.send(" ")
            pauses += 1
            if v.kill_on_pause and not tally.prompts:
                v.written(pauses)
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
            v.expect(b"PLAYER ROSTER")
            v.send("ben\r")
            v.expect(b"Which do you want to give to Ben?")
            v.send("C")
            v.expect(b"Enter amount to give Ben")
            v.send("1\r")
            v.expect(b"Are you sure you want to give $1 to Ben?")
            v.send("Y")
            v.written(step)
            v.expect(b"Cash sent.")
            label = prompt(v, tally)
            tally.gifts += 1
            step += 1
            note = f"note {round_no}-{step}"
            tally.in_flight = note
            v.send("W")
            v.expect(b"PLAYER ROSTER")
            v.send("ben\r")
            v.expect(b"Enter message on following line.")
            v.send(note + "\r")
            v.written(step)
            v.expect(b"Message sent.")
            label = prompt(v, tally)
            tally.notes.append(note)
            tally.in_flight = "move"
            v.send("E")
        elif label == "ENREEKAY'S":
            tally.in_flight = "expansion"
            v.send("X")
            v.expect(b"PROPERTY LIST")
            v.send("1\r")
            v.expect(b"MAX]")
            v.send("1\r")
            v.written(step)
            v.expect(b"now has a size of")
            label = prompt(v, tally)
            tally.expansions += 1
            tally.in_flight = "move"
            v.send("R")
        else:
            raise AssertionError(f"Ann stands at {label!r}")
        label = prompt(v, tally)
        tally.in_flight = ""


def ben_day(v, tally):
    """Ben reads his news and notes, then leaves; with no mail to free, an at-write kill
    falls at his first prompt."""
    prompt(v, tally)
    if v.kill_at_step:  # a kill still pending after the freeing falls here at the latest
        v.kill()
        raise Killed()
    v.send("Q")
    v.expect(b"Do you want to exit?")
    v.send("Y")
    v.expect(b"Now returning you to")
    v.expect(pexpect.EOF)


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
    # Notes go into the first free slots, so only the set of them tells what was added.
    lost = set(before.notes) - set(after.notes)
    assert not lost, f"notes of earlier days were lost: {sorted(lost)}"
    notes = set(after.notes) - set(before.notes)
    assert len(after.notes) == len(set(after.notes)), f"a note stored twice: {after.notes}"
    # The player's record is written before the property file: it may be one unit ahead.
    assert tally.expansions <= units <= paid_units <= tally.expansions + 1, (
        f"{tally}: {units} units recorded, {paid_units} paid")
    # The receiver's record is written at once, then the news, then the giver's record.
    assert tally.gifts <= paid_gifts <= gifts <= tally.gifts + 1, (
        f"{tally}: Ben got {gifts}, Ann paid {paid_gifts}")
    assert gifts - 1 <= news <= gifts and news >= tally.gifts, f"{tally}: {news} gift news"
    assert set(tally.notes) <= notes, f"{tally}: notes {sorted(notes)}"
    extra = notes - set(tally.notes)
    assert extra <= {tally.in_flight}, f"{tally}: notes nobody sent {sorted(extra)}"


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
    ann = gf.new_player("Ann Lee", "Ann", cash=10_000_000, property_count=1, position=HOME,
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
def uncut(folder, who, n, play):
    """A visit played to its end; returns how long it took."""
    tally = Tally()
    v = Visit(folder, who, day_of(n), random.Random(SEED), "none", 0)
    started = time.monotonic()
    try:
        play(v, tally)
    except Killed:
        pass
    span = time.monotonic() - started  # up to the end of its output, not of its process
    assert v.end() == 2, seeded(f"an uncut visit of {who[3]} ends normally")
    check_records(folder)
    return span, tally


ANN_ARGS, BEN_ARGS = ["/L", "0", "0", "Ann", "Lee"], ["/L", "0", "0", "Ben", "Ray"]


def test_killed_days_keep_the_files_whole(folder):
    prepared(folder)
    rng = random.Random(SEED)
    # Visits played whole set the spans within which the kills fall.
    ann_span, tally = uncut(folder, ANN_ARGS, 0, lambda v, t: ann_day(v, t, 0, 0))
    ann_span *= 0.8  # days differ in length: a kill must fall before the shortest ends
    assert tally.expansions > 3, seeded(f"a whole day did little: {tally}")
    ben_span, _ = uncut(folder, BEN_ARGS, 0, ben_day)

    kills, previous = 0, "none"
    for n in range(1, PLAY_ROUNDS + 1):
        is_ben = n % BEN_EVERY == 0
        # After a kill that may have struck before the first prompt, Ann's next visit must
        # reach its prompt: it proves the game still plays.
        if is_ben:
            mode = rng.choice(["anytime", "at write"])
        else:
            mode = "in play" if previous == "anytime" else rng.choice(
                ["anytime", "in play", "at write", "at write"])
        what = f"visit {n} ({'Ben' if is_ben else 'Ann'}, {mode}, {day_of(n)})"
        before = Books.read(folder)
        tally = Tally()
        v = Visit(folder, BEN_ARGS if is_ben else ANN_ARGS, day_of(n), rng, mode,
                  ben_span if is_ben else ann_span, steps=2 if is_ben else 11)
        v.kill_on_pause = is_ben
        try:
            ben_day(v, tally) if is_ben else ann_day(v, tally, n, 0.8 * ann_span)
        except Killed:
            pass
        except AssertionError as e:
            v.kill()
            v.end()
            raise AssertionError(seeded(f"{what}: {e}")) from None
        code = v.end()
        assert code in (-signal.SIGKILL, 2), seeded(f"{what}: exit code {code}")
        if not is_ben and mode != "anytime":
            assert tally.prompts, seeded(f"{what}: the visit never reached a prompt")
        kills += code == -signal.SIGKILL
        try:
            check_records(folder)
            after = Books.read(folder)
            (check_ben if is_ben else check_ann)(before, after, tally)
        except AssertionError as e:
            raise AssertionError(seeded(f"{what}, ended {code}: {e}")) from None
        if not is_ben:
            previous = mode
    assert kills >= 50, seeded(f"only {kills} of {PLAY_ROUNDS} visits were killed")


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


def install(v, span=None):
    """Answers the two questions; an at-write kill falls while the files are written.
    Returns when the last answer was typed."""
    v.expect(b"Enter BBS name:")
    v.send("Fault BBS\r")
    v.expect(b"Return interrupt to system when game finished?")
    v.send("Y")
    answered = time.monotonic()
    v.written(1, span)
    v.expect(b"is now ready to be played!")
    return answered


def test_killed_installations_leave_whole_files(tmp_path):
    rng = random.Random(SEED + 1)
    args = ["/L", "0", "0", "Sysop", "Person"]
    spans, writes, kills = [], [], 0
    for n in range(INSTALL_ROUNDS):
        folder = tmp_path / f"install{n}"
        folder.mkdir()
        shutil.copy(Path(DATA) / gf.DAT, folder / gf.DAT)
        mode = "none" if not spans else rng.choice(["anytime", "at write", "at write"])
        v = Visit(folder, args, day_of(n), rng, mode, 0.8 * max(spans or [0]), steps=1)
        started = time.monotonic()
        try:
            answered = install(v, 0.8 * max(writes or [0]))
            v.expect(pexpect.EOF)
        except Killed:
            pass
        if mode == "none":
            spans.append(time.monotonic() - started)
            writes.append(time.monotonic() - answered)
        code = v.end()
        what = f"installation {n} ({mode})"
        kills += code == -signal.SIGKILL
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
    assert kills >= INSTALL_ROUNDS // 2, seeded(f"only {kills} installations were killed")
