"""A whole adventure as callers play it over a TCP line, each visit on its own date: the
installation, two callers joining through two drop-file formats, the play from the first
property to the sale to Flaming Sheinen, the closed game, and the reroll with a new caller.
After every visit the game files are checked whole and in agreement."""
import re
from pathlib import Path

import gamefiles as gf
from adventure_lib import LineVisit, check_records, mail_slots
from sysop_lib import sysop

BBS = "Night Owl BBS"
ALICE, BOB = 1, 2
BAR, RESTAURANT = 0, 5
HIRE_DAYS = ("2026-03-02", "2026-03-03", "2026-03-04", "2026-03-05")
SHORTCUT_CASH = 60_000_000
PAUSE_TEXT = "[-*-]"
BANNER_TEXT = f"Now returning you to {BBS}..."
MONTHS = ("January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December")
WARDROBE = ("Pink Button Shirt", "Black Pants", "Silver Tie", "White Tassel Shoes", "Gold Ring",
            "Cigar", "Panama Jack Hat", "Gold Chain", "Pink Pinstriped Sportscoat",
            "Pimpvision Sunglasses")


def write_lines(path, lines):
    Path(path).write_bytes(("\r\n".join(lines) + "\r\n").encode("latin-1"))


class Adventure:
    """The game folder, the callers' doors into it and what every visit must leave behind."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.msg_size = 0
        # The BBS writes each caller's drop file before it starts the door.
        write_lines(self.folder / "DOOR.SYS", ["COM1:", "38400", "8", "1", "38400", "Y", "Y",
                                               "Y", "Y", "Alice Adams"])
        write_lines(self.folder / "DORINFO1.DEF", [BBS, "Sysop", "Person", "COM1",
                                                   "38400 BAUD,N,8,1", "0", "Bob", "Brown",
                                                   "Springfield", "1", "60"])

    def alice(self, day):
        return LineVisit(self.folder, ["/T"], day)

    def bob(self, day):
        return LineVisit(self.folder, ["/R"], day)

    def local_line(self, day, first, last):
        return LineVisit(self.folder, ["/L", "1", "1", first, last], day)

    def checked(self, what):
        """Whole records in agreement; the message file never shrinks."""
        try:
            check_records(self.folder)
        except AssertionError as e:
            raise AssertionError(f"after {what}: {e}") from None
        # Whatever play leaves is a game the sysop's check passes: it knows no false alarm.
        tool = sysop(self.folder, "check")
        assert (tool.code, tool.out) == (0, ""), f"after {what}: {tool}"
        size = (self.folder / gf.MSG).stat().st_size
        assert size >= self.msg_size, f"after {what}: {gf.MSG} shrank to {size}"
        self.msg_size = size

    def player(self, number):
        return gf.read_players(self.folder)[number]

    def place(self, code):
        return gf.read_properties(self.folder)[code - 4]

    def mail_for(self, number):
        return sorted((kind, text) for _, kind, to, text in mail_slots(self.folder)
                      if to == number)


# --- what a caller does, key by key ---------------------------------------------------------
def join(v, typed):
    v.ask("Do you wish to play?")
    v.expect("Enter your pimp name: ")
    v.answer(typed)
    v.expect("Press '?' at any prompt for an options list. 'O' for online documentation.")
    v.through_pauses()


def go(v, key, label):
    v.key(key)
    assert v.prompt() == label, f"after {key!r} the prompt names {v.label!r}, not {label!r}"


def buy(v, place, name):
    v.key("B")
    v.expect("Select street and corner of property to purchase.")
    v.expect("Enter street [1-40]: ")
    v.answer(place // 4)
    v.expect("Enter corner [1-4]: ")
    v.answer(place % 4 + 1)
    price = int(v.expect_re(r"The price of the property on the .+ corner of .+ is \$(\d+)\.")
                .group(1))
    v.ask("Do you wish to purchase?")
    v.expect("Enter name for property: ")
    v.answer(name.lower())
    v.expect("You now own the property.")
    v.prompt()
    return price


def pick_property(v, choice):
    v.expect("[PROPERTY LIST]: ")
    v.answer(choice)


def construct(v, choice, name):
    v.key("C")
    v.expect("Select property on which to build.")
    pick_property(v, choice)
    v.expect("Initial construction on this property will cost $10000.")
    v.ask("Do you wish to pay for construction?")
    v.expect(f"{name} has been built. It is 10 units in size.")
    v.prompt()


def expand(v, choice, name, units):
    v.key("X")
    v.expect("Select property to expand.")
    pick_property(v, choice)
    v.expect("Each size unit costs $100.")
    v.expect_re(r"Enter number of size units to expand by \[\d+ MAX\]: ")
    v.answer(units)
    size = int(v.expect_re(re.escape(name) + r" now has a size of (\d+) units\.").group(1))
    v.prompt()
    return size


def build_attraction(v, choice, attraction, cost):
    v.key("D")
    v.expect("Select property on which to build.")
    pick_property(v, choice)
    v.expect("Select attraction to build.")
    v.expect("[ATTRACTION LIST]: ")
    v.answer(attraction.lower())
    v.expect(f"{attraction} will cost ${cost}.")
    v.ask("Do you wish to purchase it?")
    v.expect("Enreekay smiles at you and says, \"Purchasing of that attraction will bring you")
    v.prompt()


def take_loan(v, amount=None):
    """Takes the offered most (or amount); returns (amount, due, due date text)."""
    v.key("G")
    limit = int(v.expect_re(r"I will loan you up to \$(\d+) at \d+%\. I expect full").group(1))
    v.expect(f"Enter amount for loan [${limit} MAX]: ")
    amount = limit if amount is None else amount
    v.answer(amount)
    m = v.expect_re(r"Big Mo will expect \$(\d+) on ([A-Za-z]+ \d+, \d+)\.")
    v.ask("Do you agree to these terms?")
    v.expect("Big Mo smiles and says, \"I expect prompt repayment.\"")
    v.prompt()
    return amount, int(m.group(1)), m.group(2)


def move_street(v, street):
    v.key("M")
    v.expect("Enter street to move to [1-40]: ")
    v.answer(street)
    v.prompt()


def enter_property(v, name):
    v.key("N")
    v.expect("Select property at this intersection to enter.")
    pick_property(v, name.lower())
    assert v.prompt() == name, f"entered {v.label!r}, not {name!r}"


def pick_player(v, name):
    v.expect("[PLAYER ROSTER]: ")
    v.answer(name.lower())


def give_cash(v, to, amount=None, keep=0):
    """Gives amount, or all the cash offered but keep; returns what was given."""
    v.key("G")
    pick_player(v, to)
    v.expect(f"Which do you want to give to {to}?")
    v.key("C")
    limit = int(v.expect_re(rf"Enter amount to give {to} \[\$(\d+) MAX\]: ").group(1))
    amount = limit - keep if amount is None else amount
    v.answer(amount)
    v.ask(f"Are you sure you want to give ${amount} to {to}?")
    v.expect("Cash sent.")
    v.prompt()
    return amount


def give_property(v, to, name):
    v.key("G")
    pick_player(v, to)
    v.expect(f"Which do you want to give to {to}?")
    v.key("P")
    v.expect(f"Select property to give to {to}.")
    pick_property(v, name.lower())
    v.ask(f"Are you sure you want to give {name} to {to}?")
    v.expect("Property sent.")
    v.prompt()


def write_message(v, to, text):
    v.key("W")
    pick_player(v, to)
    v.expect("Enter message on following line.")
    v.expect(": ")
    v.answer(text)
    v.expect("Message sent.")
    v.prompt()


def talk_to_ladies(v):
    """One hiring try at the own property; the new lady's name, or None on a refusal."""
    v.key("T")
    v.expect("You walk around your property looking for possible employees.")
    m = v.expect_re(r"I will start tonight|She replies|She takes one look")
    name = None
    if m.group(0) == "I will start tonight":
        name = v.expect_re(r"the way, my name is ([^\r\n]+)\.").group(1)
    v.prompt()
    return name


def property_ladies(v):
    v.key("S")
    count = int(v.expect_re(r"Ladies: (\d+)").group(1))
    v.prompt()
    return count


def profit_report(v, day_text, name):
    """Answers the pauses up to the night's report; returns the ten amounts of the property's
    two rows (the eight attractions in table order, the ladies, the total)."""
    v.expect_on(f"Profit report for {day_text}")
    money = r"\s*\$\s*(\d+)"
    m = v.expect_re(re.escape(name) + money * 5 + r"\s*\r\n {21}" + money[3:] + money * 4)
    first, second = [int(x) for x in m.groups()[:5]], [int(x) for x in m.groups()[5:]]
    bar, lounge, tables, slots, ladies = first
    stage, restaurant, betting, hotel, total = second
    assert total == sum(first) + sum(second[:4]), f"the total adds up the row: {m.group(0)!r}"
    return [bar, lounge, tables, slots, stage, restaurant, betting, hotel, ladies, total]



def cheapest_places(folder, count):
    """The cheapest land of the fresh town, one place per street."""
    props = gf.read_properties(folder)
    best = {}
    for i, p in enumerate(props):
        place = i + 4
        if place // 4 not in best or p.land_price < props[best[place // 4] - 4].land_price:
            best[place // 4] = place
    return sorted(best.values(), key=lambda pl: props[pl - 4].land_price)[:count]


# --- the adventure --------------------------------------------------------------------------
def test_whole_adventure(folder):
    game = Adventure(folder)

    # 2 March: a caller finds the game not set up; the sysop installs it with the tool.
    with game.local_line("2026-03-02", "Sysop", "Person") as v:
        v.expect("Zentravo II is being set up. Please try again later.")
        v.ended(1)
    assert not (folder / gf.CFG).exists(), "a caller never configures the game"
    installed = sysop(folder, "install", "--bbs-name", BBS, "--restore-interrupt", "yes")
    assert installed.code == 0, installed
    for name in ("ZNTV2.CFG", "ZNTV2.PRP", "ZNTV2.PLY", "ZNTV2.MSG"):
        assert f"{name} created." in installed.out, installed
    config = gf.read_config(folder)
    assert (config.bbs_name, config.restore_interrupt) == (BBS, 1)
    game.checked("the installation")

    velvet, gift, den = cheapest_places(folder, 3)
    chez = next(p for p in range(40, 164) if p // 4 not in (velvet // 4, gift // 4, den // 4))

    # 2 March: Alice joins through DOOR.SYS, buys two properties, borrows from Big Mo, builds a
    # bar and starts looking for a lady.
    hired = None
    with game.alice(HIRE_DAYS[0]) as v:
        join(v, "alice")
        assert v.label == "1ST & QOR"
        assert 800 <= v.minutes_left <= 879, v.minutes_left
        go(v, "B", "BIG MO'S")
        paid = buy(v, velvet, "Velvet Room") + buy(v, gift, "Gift Shop")
        loan, due, due_text = take_loan(v)
        assert (loan, due, due_text) == (3000, 3300, "March 12, 2026"), "worth 15000: a fifth"
        go(v, "E", "ENREEKAY'S")
        construct(v, "1", "Velvet Room")
        build_attraction(v, "velvet room", "Bar", 5000)
        left = 15000 - paid + loan - 10000 - 5000
        assert left >= 100, f"the cheapest land cost {paid}"
        units = max(1, left // 200)
        assert expand(v, "1", "Velvet Room", units) == 10 + units
        go(v, "R", "1ST & QOR")
        move_street(v, velvet // 4)
        enter_property(v, "Velvet Room")
        while hired is None and v.minutes_left > 60:
            hired = talk_to_ladies(v)
        v.quit()
    game.checked("Alice's first visit")
    alice = game.player(ALICE)
    assert (alice.name, alice.bbs_name, alice.loan_due, alice.property_count) == (
        "Alice", "Alice Adams", 3300, 2)
    assert alice.properties[:2] == [velvet, gift]
    home = game.place(velvet)
    assert (home.name, home.owner, home.attractions) == ("Velvet Room", ALICE, 1 << BAR)

    # 3 March: Bob joins through DORINFO1.DEF, borrows, sends Alice money and a message.
    with game.bob("2026-03-03") as v:
        join(v, "bob")
        go(v, "B", "BIG MO'S")
        assert take_loan(v, 3000)[1:] == (3300, "March 13, 2026")
        go(v, "R", "1ST & QOR")
        give_cash(v, "Alice", 5000)
        write_message(v, "Alice", "Meet me at the Velvet Room")
        v.quit()
    game.checked("Bob's first visit")
    assert game.mail_for(ALICE) == [(gf.MSG_NEWS, "Bob gave you $5000."),
                                    (gf.MSG_MESSAGE, "Meet me at the Velvet Room")]
    assert game.player(BOB).cash == 13000

    # 3 March: Alice reads her mail on her next visit, then the night's takings; she asks
    # on for a lady, over the next days too while none takes the job.
    reports = 0
    for day in HIRE_DAYS[1:]:
        with game.alice(day) as v:
            if day == HIRE_DAYS[1]:
                v.expect("News")
                v.expect("Bob gave you $5000.")
                v.expect_on("Messages")
                v.expect("Meet me at the Velvet Room")
            row = profit_report(v, day_text(day), "Velvet Room")
            reports += 1
            bar, ladies = row[BAR], row[8]
            assert 1200 <= bar <= 1428 and bar % 12 == 0, f"one night of a bar: {row}"
            assert row[1:8] == [0] * 7, f"a bar and nothing else: {row}"
            assert (ladies > 0) == (hired is not None), f"the lady earns from her first night: {row}"
            v.through_pauses()
            assert v.label == "Velvet Room", "a caller comes back where the last visit ended"
            while hired is None and v.minutes_left > 60:
                hired = talk_to_ladies(v)
            v.quit()
        game.checked(f"Alice's visit of {day}")
        if hired:
            break
    assert hired, "no lady took the job in four days of asking"
    assert game.mail_for(ALICE) == [], "the mail was shown and its slots freed"
    lady = game.place(velvet)
    assert lady.lady_count == 1 and lady.ladies[0].rate >= 240, "hired with the bar's raise"

    # 6 March: condoms for the lady, and the Gift Shop for Bob.
    with game.alice("2026-03-06") as v:
        v.through_pauses()
        go(v, "R", f"{ordinal(velvet // 4)} & QOR")
        go(v, "P", "STIFF PETE'S")
        v.key("P")
        v.expect("Each condom costs $10.")
        v.expect_re(r"Enter number of condoms to purchase \[\d+ MAX\]: ")
        v.answer(5)
        v.prompt()
        go(v, "R", f"{ordinal(velvet // 4)} & QOR")
        enter_property(v, "Velvet Room")
        v.key("G")
        v.expect("Select lady to give condoms to.")
        v.expect("[LADY LIST]: ")
        v.answer(1)
        v.expect(f"Enter number of condoms to give {hired} [5 MAX]: ")
        v.answer(5)
        v.expect(f"{hired} thanks you for the protection.")
        v.prompt()
        go(v, "R", f"{ordinal(velvet // 4)} & QOR")
        give_property(v, "Bob", "Gift Shop")
        v.quit()
    game.checked("Alice's visit of 6 March")
    assert game.place(gift).owner == BOB and game.player(ALICE).owns() == [velvet]
    assert (game.player(ALICE).condoms, game.place(velvet).ladies[0].condoms) == (0, 5)

    # 7 March: Bob hears of his new property, sends a man after Alice's lady until she is
    # gone, then gives Alice what he has left.
    with game.bob("2026-03-07") as v:
        v.expect("Alice gave you Gift Shop.")
        v.through_pauses()
        move_street(v, velvet // 4)
        enter_property(v, "Velvet Room")
        while True:
            assert v.minutes_left > 100, "an agent a step against 5 condoms never got her"
            v.key("H")
            v.expect("Select lady to target.")
            v.expect("[LADY LIST]: ")
            v.answer(1)
            v.expect_re(r"there is a pinhole for \$\d+\.")
            v.ask("Do you pay him?")
            v.expect("The man smiles as he leaves your sight.")
            v.prompt()
            if property_ladies(v) == 0:
                break
        go(v, "R", f"{ordinal(velvet // 4)} & QOR")
        sent = give_cash(v, "Alice", keep=100)
        v.quit()
    game.checked("Bob's visit of 7 March")
    assert game.place(velvet).lady_count == 0
    assert game.mail_for(ALICE) == sorted([
        (gf.MSG_NEWS, f"Bob gave you ${sent}."),
        (gf.MSG_NEWS, f"{hired} (Velvet Room) got pregnant last night.")])
    assert game.player(BOB).cash == 100

    # 8 March: Alice reads the news and the nights' takings.
    with game.alice("2026-03-08") as v:
        v.expect(f"{hired} (Velvet Room) got pregnant last night.")
        row = profit_report(v, "March 8, 2026", "Velvet Room")
        reports += 1
        assert 2 * 1200 <= row[BAR] <= 2 * 1428 and row[8] == 0, f"two nights, no lady: {row}"
        v.through_pauses()
        v.quit()
    game.checked("Alice's visit of 8 March")

    # 12 March: the loan falls due. The sysop's shortcut to the riches a long game would bring:
    # 60 million dollars put into Alice's record between visits (every action stays on the line).
    alice = game.player(ALICE)
    alice.cash += SHORTCUT_CASH
    players = gf.read_players(folder)
    players[ALICE] = alice
    gf.write_players(folder, players[1:])
    with game.alice("2026-03-12") as v:
        v.expect("Big Mo collected his payment of $3300 today.")
        profit_report(v, "March 12, 2026", "Velvet Room")
        reports += 1
        v.through_pauses()
        go(v, "B", "BIG MO'S")
        buy(v, chez, "Chez Alice")
        go(v, "E", "ENREEKAY'S")
        construct(v, "chez alice", "Chez Alice")
        assert expand(v, "chez alice", "Chez Alice", 490) == 500
        build_attraction(v, "chez alice", "Restaurant", 200000)
        v.quit()
    game.checked("Alice's visit of 12 March")
    alice = game.player(ALICE)
    assert (alice.loan_due, alice.loan_rate, alice.owns()) == (0, 9, [velvet, chez])
    assert game.place(chez).attractions == 1 << RESTAURANT
    assert reports >= 3, "several nights' profit reports"

    # 13 March: Bob's loan falls due and he has not the money.
    with game.bob("2026-03-13") as v:
        v.expect("Big Mo's men injured you for not having his money.")
        v.through_pauses()
        assert 400 <= v.minutes_left < 480, "the injury halves this very day's minutes"
        go(v, "B", "BIG MO'S")
        v.key("G")
        v.expect("You already have a loan.")
        v.prompt()
        v.quit()
    game.checked("Bob's visit of 13 March")
    bob = game.player(BOB)
    assert (bob.health, bob.loan_rate, bob.loan_due) == (50, 0, 3300), bob

    # 14 March: the whole wardrobe, and the Velvet Room back to Big Mo.
    with game.alice("2026-03-14") as v:
        v.through_pauses()
        go(v, "P", "STIFF PETE'S")
        for n, item in enumerate(WARDROBE, start=1):
            v.key("N")
            v.expect(f"Stiff Pete offers you a {item}. It costs ${5000 * n * n}.")
            v.ask("Do you wish to purchase it?")
            v.expect(f"You feel better and much safer now that you own the {item}.")
            v.prompt()
        go(v, "B", "BIG MO'S")
        v.key("S")
        pick_property(v, "velvet room")
        v.expect_re(r"Big Mo offers you \$\d+ for the property\.")
        v.ask("Do you wish to sell Velvet Room?")
        v.prompt()
        go(v, "R", f"{ordinal(velvet // 4)} & QOR")
        v.key("S")
        rows = v.expect_re(r"Property Name[^\r\n]*\r\n[_ ]+\r\n([^\r\n]*)\r\n").group(1)
        assert rows.startswith("Chez Alice"), rows
        v.prompt()
        assert "Velvet Room" not in v.text()[v.text().rfind("Property Name"):]
        v.quit()
    game.checked("Alice's visit of 14 March")
    alice = game.player(ALICE)
    assert (alice.owns(), alice.clothing_count, alice.loan_due) == ([chez], 10, 0)
    assert alice.cash >= 50_000_000 and game.place(velvet).owner == 0

    # 15 March: Alice calls and sells out to Flaming Sheinen.
    with game.alice("2026-03-15") as v:
        v.expect("Flaming Sheinen walks up to you and asks you if you are interested in making")
        v.expect("Chez Alice the new Flaming Sheinen's.")
        v.expect("you have won the game.")
        v.expect(PAUSE_TEXT)
        v.answer(" ", enter=False)
        v.expect(f"Now returning you to {BBS}...")
        v.ended(2)
    game.checked("the win")
    config = gf.read_config(folder)
    assert (config.adventure_over, config.winner_name, config.winner_bbs_name,
            config.reroll_date) == (1, "Alice", "Alice Adams", gf.Date.of(2026, 3, 17))

    # 16 March: the game is closed; both callers are turned away with the end texts.
    before = {n: (Path(folder) / n).read_bytes() for n in (gf.CFG, gf.PLY, gf.PRP, gf.MSG)}
    for call in (game.bob, game.alice):
        with call("2026-03-16") as v:
            v.expect("This adventure of Zentravo II has come to an end. When Alice")
            v.expect("winner, Alice Adams!")
            v.expect("This game will automatically reroll on March 17, 2026.")
            v.expect(PAUSE_TEXT)
            v.answer(" ", enter=False)
            v.expect(BANNER_TEXT)
            v.ended(2)
        assert "Do you wish to play?" not in v.text()
        game.checked("a call to the closed game")
    after = {n: (Path(folder) / n).read_bytes() for n in before}
    assert after == before, "a closed game changes no file"

    # 17 March: the first caller rerolls the game; the next one starts afresh.
    with game.bob("2026-03-17") as v:
        for name in ("ZNTV2.PLY", "ZNTV2.MSG", "ZNTV2.PRP"):
            v.expect(f"{name} rerolled.")
        v.expect(BANNER_TEXT)
        v.ended(2)
    game.msg_size = 0  # the reroll empties the message file on purpose
    game.checked("the reroll")
    assert len(gf.read_players(folder)) == 1
    assert all(p.owner == 0 and p.name == "" for p in gf.read_properties(folder))

    with game.local_line("2026-03-17", "Carol", "Cole") as v:
        join(v, "carol")
        v.key("C")
        v.expect("The last adventure of Zentravo II was won by Alice (Alice Adams).")
        v.prompt()
        v.quit()
    game.checked("the first visit of the new adventure")
    carol = game.player(1)
    assert (carol.name, carol.bbs_name, carol.cash, carol.property_count) == (
        "Carol", "Carol Cole", 15000, 0)
    assert gf.read_config(folder).adventure_over == 0


def day_text(day):
    year, month, dom = (int(x) for x in day.split("-"))
    return f"{MONTHS[month - 1]} {dom}, {year}"


def ordinal(street):
    return f"{street}{ {1: 'ST', 2: 'ND', 3: 'RD'}.get(street % 10, 'TH') }"
