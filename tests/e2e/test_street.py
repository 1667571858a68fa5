"""The street and the shops' doors as a caller on the line sees them with ANSI on: the title
screen, the first clock of a new player, the street corner and Stiff Pete's menus, and the
prompt of every kind of location, compared byte for byte with a model of the colour rules."""
import re
import time

import gamefiles
from gamefiles import Date, Property, new_player
from harness import Caller, Door, free_port

ALICE = 1
START_MINUTES = 500
# Long after any test runs: the visit is the same game day, so no nightly report comes first.
LAST_PLAYED = Date.of(2099, 1, 1)
CRLF = b"\r\n"
SGR = rb"(?:\x1b\[[0-9;]*m)?"
CLOCK = rb"\[" + SGR + rb"(\d\d):(\d\d) (AM|PM)" + SGR + rb"\]" + SGR + rb"\[" + SGR


class Colours:
    """The door's attribute rules on the caller's side: a colour code becomes the SGR sequence
    that takes the terminal from the current attribute to the new one (nothing when they are
    equal); an underscore becomes the line character 0xC4; a line feed in a text goes as it is."""
    MAP = "04261537"

    def __init__(self, attr):
        self.attr = attr

    def set(self, want):
        cur, self.attr = self.attr, want
        if want == cur:
            return b""
        params = []
        if (cur ^ want) & 0x88:  # bright or blink changed: reset, then plain colours
            params += [0, 30 + int(self.MAP[want & 7]), 40 + int(self.MAP[(want >> 4) & 7])]
            cur = want & 0x77
        if (cur ^ want) & 0x07:
            params.append(30 + int(self.MAP[want & 7]))
        if (cur ^ want) & 0x70:
            params.append(40 + int(self.MAP[(want >> 4) & 7]))
        if (cur ^ want) & 0x08:
            params.append(1)
        if (cur ^ want) & 0x80:
            params.append(5)
        return b"\x1b[" + ";".join(map(str, params)).encode() + b"m"

    def code(self, n):
        return self.set((n & 15) + (n & 16) * 8 + (self.attr & 0x70))

    def text(self, s):
        out = b""
        for part in re.split(r"(\{\d\d\})", s):
            if re.fullmatch(r"\{\d\d\}", part):
                out += self.code(int(part[1:3]))
            else:
                out += part.replace("_", "\xc4").encode("latin-1")
        return out

    def lines(self, *texts):
        return b"".join(self.text(t) + CRLF for t in texts)


def test_colour_model_follows_the_worked_example():
    # The model is the yardstick of every byte comparison below, so it is checked first.
    c = Colours(7)
    steps = [(12, b"\x1b[0;31;40;1m"), (14, b"\x1b[33m"), (15, b"\x1b[37m"), (2, b"\x1b[0;32;40m"),
             (9, b"\x1b[0;34;40;1m"), (28, b"\x1b[0;31;40;1;5m"), (15, b"\x1b[0;37;40;1m"),
             (15, b""), (10, b"\x1b[32m")]
    for code, want in steps:
        assert c.code(code) == want, f"colour code {code}"
    assert Colours(7).text("{12}A_B") == b"\x1b[0;31;40;1mA\xc4B"


def prepared_game(folder):
    """Alice stands on 1ST & QOR with 500 minutes; her Velvet is on its North West corner."""
    props = {4: Property(name="Velvet", owner=ALICE, size=10, land_price=1000)}
    alice = new_player("Alice", "Alice", position=4, minutes_left=START_MINUTES,
                       last_played=LAST_PLAYED, property_count=1, properties=[4])
    bob = new_player("Bob", "Bob", last_played=LAST_PLAYED)
    gamefiles.fresh_game(folder, players=[alice, bob], properties=props)
    return folder


def visit(folder, name="Alice"):
    """Starts a remote visit and answers the ANSI probe; returns the door and the caller."""
    port = free_port()
    door = Door(["/L", "1", "1", name], folder, env={"COM1": f"listen:127.0.0.1:{port}"},
                timeout=20)
    caller = Caller.connect(port)
    caller.expect(b"\x1b[6n")
    caller.answer_ansi()
    return door, caller


def quit_visit(door, caller):
    caller.send(b"Q")
    caller.expect(b"Do you want to exit? [Y/N]")
    caller.send(b"Y")
    assert door.wait() == 2


def clock_text(minutes_left):
    hour, minute = divmod(1410 - minutes_left, 60)
    suffix = "AM" if hour < 12 else "PM"
    return f"{hour - 12 if hour > 12 else hour:02d}:{minute:02d} {suffix}"


def prompt_bytes(label, minutes_left):
    """A step's prompt from the clock's first bracket on; the {06} before it leaves brown."""
    c = Colours(0x06)
    return b"[" + c.text("{09}" + clock_text(minutes_left) + "{06}][{02}" + label +
                         "{06}]{14}: {11}")


def read_prompt(caller, label):
    """Waits for a whole prompt with this label and checks its bytes; returns the minutes its
    clock shows and everything the caller received before the prompt."""
    lab = label.encode("latin-1")
    data = caller.expect(lab)
    m = re.search(CLOCK + re.escape(lab) + b"$", data)
    assert m, f"no prompt for {label!r} at the end of {data[-300:]!r}"
    hour = int(m.group(1)) % 12 + (12 if m.group(3) == b"PM" else 0)
    minutes = 1410 - (hour * 60 + int(m.group(2)))
    head, tail = prompt_bytes(label, minutes).split(lab, 1)
    assert data[m.start():] == head + lab, f"prompt\nwant {head + lab!r}\ngot  {data[m.start():]!r}"
    got = caller.expect(tail)
    assert got == tail, f"prompt end\nwant {tail!r}\ngot  {got!r}"
    before = data[:m.start()]
    assert re.search(CRLF + SGR + b"$", before), f"a prompt starts a line: {before[-80:]!r}"
    return minutes, before


def test_title_screen(folder):
    prepared_game(folder)
    door, caller = visit(folder)
    with door, caller:
        read_prompt(caller, "1ST & QOR")
        data = caller.received
        quit_visit(door, caller)

    clear = re.search(rb"\x0c" + SGR, data)
    assert clear, f"no clear screen before the title: {data[:300]!r}"
    c = Colours(0x0F)  # the clear screen leaves bright white
    frame = "\xc4" * 74
    want = (CRLF + c.code(9) + c.lines("\xda" + frame + "\xbf",
                                       "\xb3" + " " * 32 + "{14}Zentravo II" + " " * 31 + "{09}\xb3",
                                       "\xc0" + frame + "\xd9") + c.code(15) + CRLF)
    got = data[clear.end():clear.end() + len(want)]
    assert got == want, f"title\nwant {want!r}\ngot  {got!r}"


def test_first_prompt_clock_of_a_new_player(game):
    door, caller = visit(game, name="Newbie")
    with door, caller:
        caller.expect(b"Do you wish to play? [Y/N]")
        caller.send(b"Y")
        caller.expect(b"Enter your pimp name: ")
        caller.send(b"newbie\r")
        caller.expect(b"[-*-]")
        time.sleep(0.3)  # the pause empties the line's input after showing itself
        caller.send(b" ")
        minutes, _ = read_prompt(caller, "1ST & QOR")
        quit_visit(door, caller)

    assert 800 <= minutes <= 879, f"the clock shows {clock_text(minutes)}"
    stored = gamefiles.read_players(game)[1]
    assert stored.minutes_left == minutes, "the first clock shows the new day's whole budget"
    assert (stored.position, stored.location) == (4, gamefiles.LOCATION_STREET)


def test_street_corner_menu(folder):
    prepared_game(folder)
    door, caller = visit(folder)
    with door, caller:
        minutes, _ = read_prompt(caller, "1ST & QOR")
        caller.send(b"?")
        again, shown = read_prompt(caller, "1ST & QOR")
        quit_visit(door, caller)

    c = Colours(0x0B)  # the prompt leaves cyan for the answer
    want = c.lines("Help!", "") + c.code(9) + c.lines(
        "          Street Corner Options",
        "          _____________________",
        "{09}[E] {15}Visit Enreekay     {09}[B] {15}Visit Big Mo",
        "{09}[P] {15}Visit Stiff Pete   {09}[N] {15}Enter Property",
        "{09}[Y] {15}Your Statistics    {09}[X] {15}Examine Player",
        "{09}[S] {15}Summary of Assets  {09}[M] {15}Move Street",
        "{09}[W] {15}Write Message      {09}[L] {15}List Properties",
        "{09}[G] {15}Give to Player     {09}[R] {15}Rest",
        "{09}[C] {15}Champion of Game   {09}[T] {15}Top Ten List") + c.code(9) + c.lines(
        "          _____________________",
        "{09}[I] {15}Information        {09}[O] {15}Online Documentation",
        "{09}[*] {15}Credits            {09}[A] {15}ANSI Toggle",
        "{09}[?] {15}Help               {09}[Q] {15}Quit") + CRLF + c.code(6)
    assert shown == want, f"street menu\nwant {want!r}\ngot  {shown!r}"
    assert again == minutes, "the menu costs no time"


def test_stiff_petes_menu(folder):
    prepared_game(folder)
    door, caller = visit(folder)
    with door, caller:
        read_prompt(caller, "1ST & QOR")
        caller.send(b"p")
        arrived, _ = read_prompt(caller, "STIFF PETE'S")
        caller.send(b"?")
        again, shown = read_prompt(caller, "STIFF PETE'S")
        quit_visit(door, caller)

    c = Colours(0x0B)
    want = c.lines("Help!", "") + c.code(13) + c.lines(
        "          Stiff Pete's Options",
        "          ____________________",
        "{13}[E] {15}Visit Enreekay      {13}[B] {15}Visit Big Mo",
        "{13}[R] {15}Return to Streets   {13}[T] {15}Talk with Stiff Pete",
        "{13}[P] {15}Purchase Condoms    {13}[N] {15}New Wardrobe Piece",
        "{13}[$] {15}Prices of Clothes   {13}[H] {15}Hire Stiff Pete") + c.code(13) + c.lines(
        "          ____________________",
        "{13}[I] {15}Information         {13}[O] {15}Online Documentation",
        "{13}[*] {15}Credits             {13}[A] {15}ANSI Toggle",
        "{13}[?] {15}Help                {13}[Q] {15}Quit") + CRLF + c.code(6)
    assert shown == want, f"Stiff Pete's menu\nwant {want!r}\ngot  {shown!r}"
    assert again == arrived, "the menu costs no time"


def test_prompt_of_every_location(folder):
    prepared_game(folder)
    door, caller = visit(folder)
    moves = []  # (key, label printed, next prompt's label)
    with door, caller:
        minutes, _ = read_prompt(caller, "1ST & QOR")
        for key, said, label in ((b"b", b"Visit Big Mo", "BIG MO'S"),
                                 (b"e", b"Visit Enreekay", "ENREEKAY'S"),
                                 (b"p", b"Visit Stiff Pete", "STIFF PETE'S"),
                                 (b"r", b"Return to Streets", "1ST & QOR")):
            caller.send(key)
            later, before = read_prompt(caller, label)
            moves.append((said, before, minutes - later))
            minutes = later
        caller.send(b"n")
        caller.expect(b"PROPERTY LIST")
        caller.expect(b": ")
        caller.send(b"1\r")
        later, before = read_prompt(caller, "Velvet")
        moves.append((b"[PROPERTY LIST]", before, minutes - later))
        minutes = later
        caller.send(b"r")
        later, before = read_prompt(caller, "1ST & QOR")
        moves.append((b"Return to Streets", before, minutes - later))
        minutes = later
        quit_visit(door, caller)

    for said, before, spent in moves:
        assert 6 <= spent <= 8, f"{said!r} took {spent} minutes"
        # The label's own line end, then the step's: no blank line of the action's own.
        if said != b"[PROPERTY LIST]":
            assert re.search(re.escape(said) + CRLF + CRLF + SGR + b"$", before), \
                f"after {said!r}: {before[-80:]!r}"
    alice = gamefiles.read_players(folder)[ALICE]
    assert (alice.position, alice.location) == (4, gamefiles.LOCATION_STREET)
    assert alice.minutes_left == minutes, "the last clock showed what was stored"
