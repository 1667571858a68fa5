"""Visits killed with SIGKILL at random moments, many of them right at the committing keys:
during the installation, during days of gifts, messages, expansions, purchases and sales, the
nightly run of every first visit of a day, and while a caller's mail is shown and freed.
Several games run side by side so that the kills add up quickly. After every kill the game
files, as the next start leaves them, must be whole, hold every step that had finished and
nothing of a step half done, and the next visit must play.

The moments come from one seeded generator; a failure names the seed, which
ZNTV2_FAULT_SEED=N repeats. Where strace is installed, every flush of the door (fsync,
fdatasync, syncfs) is stretched to 20 ms so that the kills can fall between a file's writes,
the way a slow disk would."""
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
import pytest

import gamefiles as gf
import harness
from adventure_lib import check_records, mail_slots
from harness import BIN, DATA, Door

SEED = int(os.environ.get("ZNTV2_FAULT_SEED", random.SystemRandom().randrange(1 << 30)))
INSTALL_ROUNDS = 12
GAMES = 8              # games played side by side, each in its own folder
PLAY_ROUNDS = 34       # visits per game
LEAST_KILLS = 200      # over all the games together
BEN_EVERY = 4          # every fourth visit of the play rounds is Ben's, who reads his mail
CY_EVERY = 3           # of the others every third is Cy's, who buys and sells at Big Mo's
ANN, BEN, CY = 1, 2, 3
HOME = 40              # Ann's property, 10TH & QOR North West, with a building
SHOP = 8               # the corner Cy buys and sells, 2ND & QOR North West
ESC = rb"(?:\x1b\[[0-9;?]*[A-Za-z])*"
PROMPT = re.compile(rb"\d\d:\d\d [AP]M" + ESC + rb"\]" + ESC + rb"\[" + ESC +
                    rb"([^\x1b\]]+)" + ESC + rb"\]")
PAUSE = b"[-*-]"
PROMPT_OR_PAUSE = re.compile(rb"\[-\*-\]|" + PROMPT.pattern)
STREET = "10TH & QOR"
STRACE = shutil.which("strace")
WRITE_SPAN = 0.06 if STRACE else 0.005  # a step's writes: two held flushes and the rest
# Only the flushes stop the door (a seccomp filter passes its other calls untraced), so its
# pace depends less on how soon a loaded machine schedules strace.
SLOW_FSYNC = ["-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync,syncfs",
              "-e", "inject=fsync,fdatasync,syncfs:delay_exit=20000"]


class SlowDiskDoor(Door):
    """The door under strace, every flush held 20 ms, both in one process group."""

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



class Killed(Exception):
    """The visit ended under the test's hand (or by itself) before its script did."""


@dataclass
class Tally:
    """Steps of one visit whose next prompt was seen, so that their writes were done."""
    gifts: int = 0
    notes: list = field(default_factory=list)
    expansions: int = 0
    buys: int = 0
    sales: int = 0
    prompts: int = 0
    in_flight: str = ""


class Visit:
    """One local visit in a pseudo-terminal; a timer or the script itself may kill it."""

    def __init__(self, folder, args, day, rng, mode, span, steps=11):
        clock = f"@{day} 10:00:00"
        if STRACE:
            self.door = SlowDiskDoor(args, folder, clock, timeout=10)
        else:
            self.door = Door(args, folder, faketime=clock, timeout=10)
        # The child leads its own process group (the pty's session), the door and any strace
        # in it: a kill of the group reaches the door at once, with no search for its pid.
        self.group = self.door.child.pid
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
        if not self.killed:
            self.killed = True
            try:
                os.killpg(self.group, signal.SIGKILL)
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


SELL_OR_NOTHING = re.compile(rb"PROPERTY LIST|You do not have any properties to sell\.")


def cy_day(v, tally):
    """Cy's day at Big Mo's: he buys the shop on 2ND & QOR and sells it back, again and again."""
    label = prompt(v, tally)
    v.playing(0)
    step = 1
    # A shop still held from a day cut short after its purchase is sold first.
    tally.in_flight = "sale"
    v.send("S")
    sold = v.expect(SELL_OR_NOTHING).group(0) == b"PROPERTY LIST"
    if sold:
        v.send("1\r")
        v.expect(b"Do you wish to sell Corner Shop?")
        v.send("Y")
        v.written(step)
    label = prompt(v, tally)
    tally.sales += sold
    while True:
        if label != "BIG MO'S":
            raise AssertionError(f"Cy stands at {label!r}")
        step += 1
        tally.in_flight = "buy"
        v.send("B")
        v.expect(b"Enter street")
        v.send("2\r")
        v.expect(b"Enter corner")
        v.send("1\r")
        v.expect(b"Do you wish to purchase?")
        v.send("Y")
        v.written(step)
        v.expect(b"You now own the property.")
        label = prompt(v, tally)
        tally.buys += 1
        step += 1
        tally.in_flight = "sale"
        v.send("S")
        v.expect(b"PROPERTY LIST")
        v.send("1\r")
        v.expect(b"Do you wish to sell Corner Shop?")
        v.send("Y")
        v.written(step)
        label = prompt(v, tally)
        tally.sales += 1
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
    cy_cash: int
    cy_holds: bool
    days: dict

    @classmethod
    def read(cls, folder):
        players = gf.read_players(folder)
        mail = [(kind, text) for _, kind, to, text in mail_slots(folder) if to == BEN]
        return cls(players[ANN].cash, players[BEN].cash,
                   gf.read_properties(folder)[HOME - 4].size,
                   sum(1 for kind, text in mail if text == "Ann gave you $1."),
                   [text for kind, text in mail if kind == gf.MSG_MESSAGE], mail,
                   players[CY].cash, SHOP in players[CY].owns(),
                   {n: (p.last_played, p.minutes_left) for n, p in enumerate(players) if n})


def check_ann(before, after, tally):
    """What Ann's killed day left: every finished step, and of the step in flight either
    nothing or all of it: a gift is the receiver's cash, the giver's and the news together,
    an expansion the money and the units together."""
    spent = before.ann_cash - after.ann_cash
    paid_units, paid_gifts = divmod(spent, 100)
    units = after.size - before.size
    gifts = after.ben_cash - before.ben_cash
    news = after.gift_news - before.gift_news
    assert units == paid_units, f"{tally}: {units} units recorded, {paid_units} paid"
    assert paid_gifts == gifts == news, \
        f"{tally}: Ben got {gifts}, Ann paid {paid_gifts}, {news} gift news"
    # Notes go into the first free slots, so only the set of them tells what was added.
    lost = set(before.notes) - set(after.notes)
    assert not lost, f"notes of earlier days were lost: {sorted(lost)}"
    notes = set(after.notes) - set(before.notes)
    assert len(after.notes) == len(set(after.notes)), f"a note stored twice: {after.notes}"
    assert tally.expansions <= units <= tally.expansions + 1, f"{tally}: {units} units"
    assert tally.gifts <= gifts <= tally.gifts + 1, f"{tally}: Ben got {gifts}"
    assert set(tally.notes) <= notes, f"{tally}: notes {sorted(notes)}"
    extra = notes - set(tally.notes)
    assert extra <= {tally.in_flight}, f"{tally}: notes nobody sent {sorted(extra)}"


def check_night(before, after, who):
    """The first visit of a day stores its night and the day's minutes in one step."""
    was, now = before.days[who], after.days[who]
    if now[0] == was[0]:
        assert now[1] == was[1], f"player {who}: minutes changed without the night"


def check_cy(before, after, tally):
    """Cy holds the shop exactly when his last whole step was a purchase; whether his list
    and the shop's owner agree is the consistency check's. Ann's and Ben's books stay."""
    assert (after.ann_cash, after.ben_cash, after.size) == \
        (before.ann_cash, before.ben_cash, before.size), "Cy's visit changed other books"
    held = before.cy_holds + tally.buys - tally.sales > 0
    if after.cy_holds != held:
        assert tally.in_flight == ("sale" if held else "buy"), \
            f"{tally}: Cy holds the shop: {after.cy_holds}"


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
    cy = gf.new_player("Cy Doe", "Cy", cash=10_000_000, location=gf.LOCATION_BIGMO,
                       last_played=gf.Date.of(2025, 12, 31))
    home = gf.Property(name="Ann's Place", owner=ANN, size=10, land_price=1000)
    shop = gf.Property(name="Corner Shop", land_price=1000)
    gf.fresh_game(folder, bbs_name="Fault BBS", players=[ann, ben, cy],
                  properties={HOME: home, SHOP: shop}, seed=SEED)
    return folder


def day_of(n):
    """The n-th day from 1 January 2026, as YYYY-MM-DD (a new game day for every visit)."""
    t = time.gmtime(time.mktime((2026, 1, 1, 12, 0, 0, 0, 0, 0)) + n * 86400)
    return time.strftime("%Y-%m-%d", t)


def seeded(what):
    return f"seed {SEED} (rerun with ZNTV2_FAULT_SEED={SEED}), {what}"


# --- the tests ------------------------------------------------------------------------------
@pytest.fixture(autouse=True)
def seed_on_every_failure():
    """Printed first, so that whatever fails (a timeout, an error of a game's thread) the
    report pytest gives, and CTest shows, holds the seed."""
    print(seeded("the moments of the kills"))


def uncut(folder, who, n, play, seed):
    """A visit played to its end; returns how long it took."""
    tally = Tally()
    v = Visit(folder, who, day_of(n), random.Random(seed), "none", 0)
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
CY_ARGS = ["/L", "0", "0", "Cy", "Doe"]
ZED_ARGS = ["/L", "0", "0", "Zed", "Roe"]  # a caller who declines to play


def step_left(folder):
    """A journal with a step in it: the journal itself stays between steps, its mark cleared."""
    journal = Path(folder) / "ZNTV2.JNL"
    return journal.is_file() and journal.read_bytes()[:8] == b"ZNTV2JNL"


def settle(folder, n, rng):
    """A kill after a step's journal was whole leaves the step to the next start: a caller
    who only looks in (and declines to play) makes that start, and it must play."""
    if not step_left(folder):
        return False
    v = Visit(folder, ZED_ARGS, day_of(n), rng, "none", 0)
    try:
        v.expect(b"Do you wish to play?")
        v.send("N")
    except Killed:
        pass
    assert v.end() == 2, "the start after a kill does not play"
    assert not step_left(folder), "the journal's step outlived the next start"
    return True


def play_game(folder, game_no):
    """One game's rounds; returns (kills, steps finished by the next start)."""
    seed = SEED + 100 * game_no
    prepared(folder)
    rng = random.Random(seed)
    # Visits played whole set the spans within which the kills fall.
    ann_span, tally = uncut(folder, ANN_ARGS, 0, lambda v, t: ann_day(v, t, 0, 0), seed)
    ann_span *= 0.8  # days differ in length: a kill must fall before the shortest ends
    assert tally.expansions > 3, seeded(f"game {game_no}: a whole day did little: {tally}")
    ben_span, _ = uncut(folder, BEN_ARGS, 0, ben_day, seed)
    cy_span, _ = uncut(folder, CY_ARGS, 0, cy_day, seed)

    kills, finished, previous = 0, 0, "none"
    for n in range(1, PLAY_ROUNDS + 1):
        who = "Ben" if n % BEN_EVERY == 0 else "Cy" if n % CY_EVERY == 0 else "Ann"
        # After a kill that may have struck before the first prompt, Ann's next visit must
        # reach its prompt: it proves the game still plays.
        if who == "Ben":
            mode = rng.choice(["anytime", "at write"])
        elif who == "Cy":
            mode = rng.choice(["anytime", "at write", "at write"])
        else:
            mode = "in play" if previous == "anytime" else rng.choice(
                ["anytime", "in play", "at write", "at write"])
        what = f"game {game_no}, visit {n} ({who}, {mode}, {day_of(n)})"
        before = Books.read(folder)
        tally = Tally()
        args, span, steps, play = {
            "Ann": (ANN_ARGS, ann_span, 11, lambda v, t: ann_day(v, t, n, 0.8 * ann_span)),
            "Ben": (BEN_ARGS, ben_span, 2, ben_day),
            "Cy": (CY_ARGS, cy_span, 8, cy_day),
        }[who]
        v = Visit(folder, args, day_of(n), rng, mode, span, steps=steps)
        v.kill_on_pause = who == "Ben"
        try:
            play(v, tally)
        except Killed:
            pass
        except AssertionError as e:
            v.kill()
            v.end()
            raise AssertionError(seeded(f"{what}: {e}")) from None
        code = v.end()
        assert code in (-signal.SIGKILL, 2), seeded(f"{what}: exit code {code}")
        if who == "Ann" and mode != "anytime":
            assert tally.prompts, seeded(f"{what}: the visit never reached a prompt")
        kills += code == -signal.SIGKILL
        try:
            finished += settle(folder, n, rng)
            check_records(folder)
            after = Books.read(folder)
            {"Ann": check_ann, "Ben": check_ben, "Cy": check_cy}[who](before, after, tally)
            check_night(before, after, {"Ann": ANN, "Ben": BEN, "Cy": CY}[who])
        except AssertionError as e:
            raise AssertionError(seeded(f"{what}, ended {code}: {e}")) from None
        if who == "Ann":
            previous = mode
    return kills, finished


def test_killed_days_keep_every_step_whole(tmp_path):
    results, errors = [None] * GAMES, []

    def run(g):
        try:
            folder = tmp_path / f"game{g}"
            folder.mkdir()
            results[g] = play_game(folder, g)
        except BaseException as e:  # noqa: B902 - reported below with its game
            errors.append(e)

    threads = [threading.Thread(target=run, args=(g,)) for g in range(GAMES)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        first = errors[0]
        if str(SEED) in str(first):
            raise first
        raise AssertionError(seeded(f"{type(first).__name__}: {first}")) from first
    kills = sum(k for k, _ in results)
    print(f"{kills} kills, {sum(f for _, f in results)} steps finished by the next start")
    assert kills >= LEAST_KILLS, seeded(f"only {kills} visits were killed: {results}")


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
    # All four files are made in one step: none of them, or all.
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
            assert len(files) in (0, 4) or step_left(folder), \
                f"{sorted(files)} made, no journal to finish them"
            check_installed_part(files)
        except AssertionError as e:
            raise AssertionError(seeded(f"{what}, ended {code}: {e}")) from None

        # The sysop starts the door again: it finishes the installation (from its journal
        # when the kill came after the journal was whole), then a caller plays.
        journal = step_left(folder)
        if len(files) < 4 and not journal:
            again = Visit(folder, args, day_of(n), rng, "none", 0)
            try:
                install(again)
            except Killed:
                pass
            assert again.end() == 3, seeded(f"{what}: the next start did not finish it")
        caller = Visit(folder, args, day_of(n), rng, "none", 0)
        try:
            caller.expect(b"Do you wish to play?")
            caller.send("N")
        except Killed:
            pass
        assert caller.end() == 2, seeded(f"{what}: the game does not play after it")
        assert len(install_files(folder)) == 4, seeded(f"{what}: files missing")
        check_installed_part(install_files(folder))
        check_records(folder)
    print(f"{kills} of {INSTALL_ROUNDS - 1} installations killed")
    assert kills >= INSTALL_ROUNDS // 2, seeded(f"only {kills} installations were killed")
