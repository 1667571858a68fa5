"""Callers on a TCP line as a person would drive them: the door under a moved clock, the
caller's terminal with colour sequences stripped for reading, and the game-file checks that
every visit of the whole adventure ends with."""
import re
import time
from pathlib import Path

import pexpect

import gamefiles as gf
from harness import Caller, Door, free_port, tty_sane

REQUEST = b"\x1b[6n"  # the cursor-position request of the ANSI detection
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
PROMPT = re.compile(r"\[(\d\d):(\d\d) ([AP]M)\]\[([^\]\r\n]+)\]: ")
PAUSE = "[-*-]"
PROMPT_OR_PAUSE = re.compile(r"\[-\*-\]|\[(\d\d):(\d\d) ([AP]M)\]\[([^\]\r\n]+)\]: ")
DAY_END = 1410  # the clock shows 23:30 when no minute is left
BANNER = "Play some of Velkor's other online games today!"
# A prompt that empties the line's input first (line, number and pause input) gets its answer
# only after this: the door's output leaves once it has been quiet for a millisecond, so the
# flush is long done; the margin covers a loaded machine.
FLUSH_MARGIN = 0.03
TAIL = 1500


def plain(data):
    """What a person reads: colour sequences dropped, the line character shown as "_"."""
    return ESCAPE.sub(b"", data).replace(b"\xc4", b"_").decode("latin-1")


def minutes_of(hour, minute, half):
    """The clock's time of day in minutes after midnight."""
    hour = int(hour) % 12 + (12 if half == "PM" else 0)
    return hour * 60 + int(minute)


class LineVisit:
    """One call: ZNTV2 with COM1 listening on a free port, the caller connected to it, the
    ANSI probe answered (left unanswered with ansi False: a plain-text terminal). Waits read the
    caller's side; failures show it and the local screen."""

    def __init__(self, folder, args, day, at="10:00:00", timeout=20, ansi=True, options=""):
        port = free_port()
        self.folder = Path(folder)
        self.door = Door(args, folder, env={"COM1": f"listen:127.0.0.1:{port}{options}"},
                         faketime=f"@{day} {at}", timeout=timeout)
        self.caller = Caller.connect(port)
        self.timeout = timeout
        self.seen = 0           # read position in the plain text
        self.minutes_left = None
        self.label = None
        self.caller.expect(REQUEST)
        if ansi:
            self.caller.answer_ansi()

    # --- reading ------------------------------------------------------------------------
    def text(self):
        return plain(self.caller.received)

    def _fail(self, what):
        text = self.text()
        try:  # whatever the door still has to say on its own screen
            while True:
                self.door.child.read_nonblocking(65536, timeout=0.3)
        except Exception:
            pass
        local = ESCAPE.sub(b"", self.door.output).decode("utf-8", errors="replace")
        raise AssertionError(f"{what}\n--- caller, last {TAIL} characters ---\n"
                             f"{text[-TAIL:]}\n--- local screen, last {TAIL} characters ---\n"
                             f"{local[-TAIL:]}")

    def _drain_local(self):
        """Reads the sysop's screen as a console would: a long visit fills the terminal's
        buffer otherwise, and the door waits for its local screen."""
        try:
            while True:
                self.door.child.read_nonblocking(65536, timeout=0)
        except (pexpect.TIMEOUT, pexpect.EOF):
            pass

    def _wait(self, find, what, timeout):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            self._drain_local()
            text = self.text()
            found = find(text)
            if found is not None:
                return text, found
            left = deadline - time.monotonic()
            if left <= 0:
                self._fail(f"waited in vain for {what}")
            if not self.caller._pull(min(left, 0.2)) and self.caller._eof:
                self._fail(f"the line closed before {what}")

    def expect(self, wanted, timeout=None):
        """Waits for literal text after the last match; returns the text read up to its end."""
        def find(text):
            at = text.find(wanted, self.seen)
            return None if at < 0 else at
        text, at = self._wait(find, repr(wanted), timeout)
        start, self.seen = self.seen, at + len(wanted)
        return text[start:self.seen]

    def expect_re(self, pattern, timeout=None):
        pattern = re.compile(pattern) if isinstance(pattern, str) else pattern
        text, match = self._wait(lambda t: pattern.search(t, self.seen), pattern.pattern,
                                 timeout)
        self.seen = match.end()
        return match

    def expect_on(self, wanted, timeout=None):
        """Like expect, answering the pauses that come first."""
        pattern = re.compile(re.escape(PAUSE) + "|" + re.escape(wanted))
        while self.expect_re(pattern, timeout).group(0) == PAUSE:
            self.answer(" ", enter=False)

    def prompt(self, timeout=None):
        """Waits for the next location prompt; keeps its clock and label."""
        m = self.expect_re(PROMPT, timeout)
        self._took_prompt(m.group(1), m.group(2), m.group(3), m.group(4))
        return self.label

    def _took_prompt(self, hour, minute, half, label):
        self.minutes_left = DAY_END - minutes_of(hour, minute, half)
        self.label = label

    def through_pauses(self, timeout=None):
        """Answers every pause until the next location prompt; returns the pauses answered."""
        pauses = 0
        while True:
            m = self.expect_re(PROMPT_OR_PAUSE, timeout)
            if m.group(0) != PAUSE:
                self._took_prompt(m.group(1), m.group(2), m.group(3), m.group(4))
                return pauses
            pauses += 1
            self.answer(" ", enter=False)

    # --- typing -------------------------------------------------------------------------
    def key(self, k):
        """A hotkey or a yes/no answer: these waits keep what was typed ahead."""
        self.caller.send(k)

    def answer(self, text, enter=True):
        """An answer to a line, number or pause input, which first empties the input."""
        time.sleep(FLUSH_MARGIN)
        self.caller.send(str(text) + ("\r" if enter else ""))

    def ask(self, question, yes=True):
        self.expect(question + " [Y/N]")
        self.key("Y" if yes else "N")

    # --- the end ------------------------------------------------------------------------
    def ended(self, code):
        """The door ended with this code, closed the line and left its terminal sane."""
        got = self.door.wait()
        assert got == code, self._fail(f"exit code {got}, wanted {code}")
        assert self.caller.closed(), self._fail("the caller's connection stayed open")
        tty_sane(self.door)
        self.close()

    def quit(self):
        self.key("Q")
        self.ask("Do you want to exit?")
        self.expect(BANNER)
        self.ended(2)

    def close(self):
        self.caller.close()
        self.door.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# What waits for the caller's answer, after colour sequences are dropped: the location prompt
# first, so its own "]: " is never taken for a question's.
INPUT = re.compile(PROMPT.pattern + r"|\[-\*-\]|\[Y/N\]|Which do you want to give to [^?\r\n]*\?"
                   r"|Enter [^\r\n]*?: |\]: |\r\n: ")


def step(v, key, *answers):
    """Sends the action key, then gives each question the next of the answers (a yes/no or
    the give-what question takes a key, every other input a line) until the location prompt:
    a pause gets the space bar, a question left without an answer gets No or an empty line.
    Returns the text the step showed."""
    start = v.seen
    v.key(key)
    left = list(answers)
    while True:
        m = v.expect_re(INPUT)
        if m.group(1):
            v._took_prompt(m.group(1), m.group(2), m.group(3), m.group(4))
            return v.text()[start:v.seen]
        asked = m.group(0)
        if asked == "[-*-]":
            v.answer(" ", enter=False)
        elif asked == "[Y/N]" or asked.startswith("Which"):
            v.key(left.pop(0) if left else "N")
        else:
            v.answer(left.pop(0) if left else "")


def mail_slots(folder):
    """The used slots of the message file: (slot, kind, recipient, text)."""
    return [(i, m.kind, m.recipient, m.text)
            for i, m in enumerate(gf.read_messages(folder)) if m.kind]


def check_records(folder):
    """Every record of every game file reads as a record the game can have written."""
    gf.check_consistency(folder)
    folder = Path(folder)
    players = gf.read_players(folder)
    for number, p in enumerate(players[1:], start=1):
        assert 0 <= p.health <= 100, f"player {number} health {p.health}"
        assert p.clothing_count <= 10 and p.condoms <= 1000, f"player {number}: {p}"
        assert (p.loan_due == 0) == (p.loan_due_date == gf.Date()), f"player {number}: {p}"
        assert p.name and p.bbs_name, f"player {number} has no name"
    for i, prop in enumerate(gf.read_properties(folder)):
        assert prop.attractions < 256 and 0 <= prop.size <= 5000, f"place {i + 4}: {prop}"
        assert 800 <= prop.land_price, f"place {i + 4} land price {prop.land_price}"
        for lady in prop.ladies[:prop.lady_count]:
            assert lady.loyalty <= 100 and lady.condoms <= 100 and lady.hours <= 10, \
                f"place {i + 4}: {lady}"
    raw = (folder / gf.MSG).read_bytes()
    for slot in range(len(raw) // gf.Message.SIZE):
        rec = raw[slot * gf.Message.SIZE:(slot + 1) * gf.Message.SIZE]
        if rec[0] == gf.MSG_FREE:
            assert rec == bytes(gf.Message.SIZE), f"free slot {slot} is not all zero: {rec!r}"
            continue
        msg = gf.Message.unpack(rec)
        assert msg.kind in (gf.MSG_NEWS, gf.MSG_MESSAGE), f"slot {slot} kind {msg.kind}"
        assert 0 < msg.recipient < len(players), f"slot {slot} to player {msg.recipient}"
        text = rec[5:]
        end = text.index(0)
        assert end > 0 and text[end:] == bytes(len(text) - end), \
            f"slot {slot} text is not one whole zero-ended text: {text!r}"
