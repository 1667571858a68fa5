"""The game files as Python records: pack/unpack of the exact byte layouts, readers and
writers for a game folder, a ready-installed game, and a consistency check.

Text fields are str (Latin-1 bytes, zero-padded); reserved fields are bytes carried along.
"""
import random
import struct
from dataclasses import dataclass, field
from pathlib import Path

CFG, PLY, PRP, MSG, DAT = "ZNTV2.CFG", "ZNTV2.PLY", "ZNTV2.PRP", "ZNTV2.MSG", "ZNTV2.DAT"
PROPERTY_COUNT = 160
FIRST_PLACE, LAST_PLACE = 4, 163
MSG_FREE, MSG_NEWS, MSG_MESSAGE = 0, 1, 2
LOCATION_STREET, LOCATION_PROPERTY, LOCATION_BIGMO, LOCATION_ENREEKAY, LOCATION_PETE = 1, 2, 3, 4, 5


def _text(raw):
    """A fixed text field: the bytes before the terminator."""
    return raw.split(b"\0", 1)[0].decode("latin-1")


def _field(text, size):
    raw = text.encode("latin-1")
    assert len(raw) < size, f"{text!r} does not fit a {size}-byte field"
    return raw


@dataclass
class Date:
    year: int = 0
    day: int = 0
    month: int = 0
    FORMAT = struct.Struct("<HBB")

    def pack(self):
        return self.FORMAT.pack(self.year, self.day, self.month)

    @classmethod
    def unpack(cls, raw):
        return cls(*cls.FORMAT.unpack(raw))

    @classmethod
    def of(cls, year, month, day):
        """Written the usual way round; stored year, day, month."""
        return cls(year, day, month)


@dataclass
class Player:
    bbs_name: str = ""
    name: str = ""
    last_played: Date = field(default_factory=Date)
    position: int = 0
    location: int = 0
    minutes_left: int = 0
    cash: int = 0
    health: int = 0
    condoms: int = 0
    loan_due_date: Date = field(default_factory=Date)
    loan_due: int = 0
    reserved1: bytes = bytes(4)
    property_count: int = 0
    properties: list = field(default_factory=lambda: [0] * 10)
    clothing_count: int = 0
    loan_rate: int = 0
    reserved2: bytes = bytes(8)
    FORMAT = struct.Struct("<25s20s4shhhibH4si4sB10hBB8s")
    SIZE = 105

    def __post_init__(self):
        self.properties = (list(self.properties) + [0] * 10)[:10]

    def pack(self):
        props = (list(self.properties) + [0] * 10)[:10]
        return self.FORMAT.pack(
            _field(self.bbs_name, 25), _field(self.name, 20), self.last_played.pack(),
            self.position, self.location, self.minutes_left, self.cash, self.health,
            self.condoms, self.loan_due_date.pack(), self.loan_due, self.reserved1,
            self.property_count, *props, self.clothing_count, self.loan_rate, self.reserved2)

    @classmethod
    def unpack(cls, raw):
        v = cls.FORMAT.unpack(raw)
        return cls(_text(v[0]), _text(v[1]), Date.unpack(v[2]), v[3], v[4], v[5], v[6], v[7],
                   v[8], Date.unpack(v[9]), v[10], v[11], v[12], list(v[13:23]), v[23], v[24],
                   v[25])

    def owns(self):
        return list(self.properties[:self.property_count])


def new_player(bbs_name, name, **changes):
    """A player as player entry creates one: on 1ST & QOR, 15000 dollars, full health."""
    fields = dict(bbs_name=bbs_name, name=name, position=4, location=LOCATION_STREET,
                  minutes_left=800, cash=15000, health=100, loan_rate=10)
    fields.update(changes)
    return Player(**fields)


@dataclass
class Lady:
    name_index: int = 0
    loyalty: int = 0
    hours: int = 0
    condoms: int = 0
    rate: int = 0
    reserved: bytes = bytes(2)
    FORMAT = struct.Struct("<BBBBH2s")
    SIZE = 8

    def pack(self):
        return self.FORMAT.pack(self.name_index, self.loyalty, self.hours, self.condoms,
                                self.rate, self.reserved)

    @classmethod
    def unpack(cls, raw):
        return cls(*cls.FORMAT.unpack(raw))


@dataclass
class Property:
    name: str = ""
    owner: int = 0
    size: int = 0
    attractions: int = 0
    land_price: int = 0
    lady_count: int = 0
    ladies: list = field(default_factory=lambda: [Lady() for _ in range(10)])
    reserved: bytes = bytes(6)
    HEAD = struct.Struct("<20shhHiB")
    SIZE = 117

    def __post_init__(self):
        self.ladies = (list(self.ladies) + [Lady() for _ in range(10)])[:10]

    def pack(self):
        ladies = (list(self.ladies) + [Lady() for _ in range(10)])[:10]
        raw = self.HEAD.pack(_field(self.name, 20), self.owner, self.size, self.attractions,
                             self.land_price, self.lady_count)
        return raw + b"".join(l.pack() for l in ladies) + self.reserved

    @classmethod
    def unpack(cls, raw):
        name, owner, size, attractions, land, count = cls.HEAD.unpack(raw[:31])
        ladies = [Lady.unpack(raw[31 + 8 * i:39 + 8 * i]) for i in range(10)]
        return cls(_text(name), owner, size, attractions, land, count, ladies, raw[111:117])


@dataclass
class Config:
    bbs_name: str = ""
    reserved1: bytes = bytes(15)
    adventure_over: int = 0
    winner_name: str = ""
    winner_bbs_name: str = ""
    reroll_date: Date = field(default_factory=Date)
    restore_interrupt: int = 0
    reserved2: bytes = bytes(5)
    FORMAT = struct.Struct("<50s15sB20s25s4sB5s")
    SIZE = 121

    def pack(self):
        return self.FORMAT.pack(_field(self.bbs_name, 50), self.reserved1, self.adventure_over,
                                _field(self.winner_name, 20), _field(self.winner_bbs_name, 25),
                                self.reroll_date.pack(), self.restore_interrupt, self.reserved2)

    @classmethod
    def unpack(cls, raw):
        v = cls.FORMAT.unpack(raw)
        return cls(_text(v[0]), v[1], v[2], _text(v[3]), _text(v[4]), Date.unpack(v[5]), v[6],
                   v[7])


@dataclass
class Message:
    kind: int = MSG_FREE
    recipient: int = 0
    sender: int = 0
    text: str = ""
    FORMAT = struct.Struct("<Bhh70s")
    SIZE = 75

    def pack(self):
        return self.FORMAT.pack(self.kind, self.recipient, self.sender, _field(self.text, 70))

    @classmethod
    def unpack(cls, raw):
        kind, recipient, sender, text = cls.FORMAT.unpack(raw)
        return cls(kind, recipient, sender, _text(text))


assert Player.FORMAT.size == 105 and Config.FORMAT.size == 121 and Message.FORMAT.size == 75
assert Property.HEAD.size + 10 * Lady.FORMAT.size + 6 == 117 and Date.FORMAT.size == 4


# --- files of a game folder -------------------------------------------------------------
def _records(path, cls):
    raw = Path(path).read_bytes()
    assert len(raw) % cls.SIZE == 0, f"{path}: {len(raw)} bytes is no whole number of records"
    return [cls.unpack(raw[i:i + cls.SIZE]) for i in range(0, len(raw), cls.SIZE)]


def read_config(folder):
    raw = (Path(folder) / CFG).read_bytes()
    assert len(raw) == Config.SIZE, f"{CFG} holds {len(raw)} bytes"
    return Config.unpack(raw)


def write_config(folder, config):
    (Path(folder) / CFG).write_bytes(config.pack())


def read_players(folder):
    """Every record of the players file, the placeholder record 0 included."""
    return _records(Path(folder) / PLY, Player)


def write_players(folder, players):
    """Writes the all-zero record 0, then these players as numbers 1, 2, ..."""
    (Path(folder) / PLY).write_bytes(bytes(Player.SIZE) + b"".join(p.pack() for p in players))


def read_properties(folder):
    """The 160 properties; index i is place code i + 4."""
    props = _records(Path(folder) / PRP, Property)
    assert len(props) == PROPERTY_COUNT, f"{PRP} holds {len(props)} records"
    return props


def write_properties(folder, properties):
    assert len(properties) == PROPERTY_COUNT
    (Path(folder) / PRP).write_bytes(b"".join(p.pack() for p in properties))


def read_messages(folder):
    return _records(Path(folder) / MSG, Message)


def write_messages(folder, messages):
    (Path(folder) / MSG).write_bytes(b"".join(m.pack() for m in messages))


def write_tiny_dat(folder, names=("Cherry Blaze", "Velvet Monroe", "Sugar LaRue")):
    """A small valid data file: section 1 with a few names, sections 2-8 with one line each."""
    lines = ["%1", "names", ""] + list(names) + ["%%"]
    for n in range(2, 9):
        lines += [f"%{n}", "", "", f"Page {n} of the data file.", "%%"]
    (Path(folder) / DAT).write_bytes(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def fresh_game(folder, bbs_name="Test BBS", restore=1, players=(), properties=None,
               messages=(), seed=None):
    """Writes a complete installed game: the config, the players (after the placeholder), 160
    properties and the messages. properties is None (all Big Mo's, land 800-1799), a list of
    160, or a dict {place code: Property} over the defaults. With no messages the file holds
    one free slot. A missing ZNTV2.DAT gets the tiny one."""
    folder = Path(folder)
    rng = random.Random(seed)
    write_config(folder, Config(bbs_name=bbs_name, restore_interrupt=restore))
    write_players(folder, list(players))
    if isinstance(properties, (list, tuple)):
        props = list(properties)
    else:
        props = [Property(land_price=800 + rng.randrange(1000)) for _ in range(PROPERTY_COUNT)]
        for place, prop in (properties or {}).items():
            props[place - FIRST_PLACE] = prop
    write_properties(folder, props)
    write_messages(folder, list(messages) if messages else [Message()])
    if not (folder / DAT).exists():
        write_tiny_dat(folder)
    return folder


def check_consistency(folder):
    """Asserts the files have their sizes and agree on who owns what; no cash is negative."""
    folder = Path(folder)
    sizes = {n: (folder / n).stat().st_size for n in (CFG, PLY, PRP, MSG)}
    assert sizes[CFG] == Config.SIZE, sizes
    assert sizes[PLY] % Player.SIZE == 0 and sizes[PLY] >= Player.SIZE, sizes
    assert sizes[PRP] == PROPERTY_COUNT * Property.SIZE, sizes
    assert sizes[MSG] % Message.SIZE == 0, sizes
    players = read_players(folder)
    props = read_properties(folder)
    assert players[0].pack() == bytes(Player.SIZE), "record 0 is not the all-zero placeholder"
    for number, p in enumerate(players[1:], start=1):
        assert p.cash >= 0, f"player {number} {p.name!r} has cash {p.cash}"
        assert 0 <= p.property_count <= 10, f"player {number} count {p.property_count}"
        for place in p.owns():
            assert FIRST_PLACE <= place <= LAST_PLACE, f"player {number} lists place {place}"
            owner = props[place - FIRST_PLACE].owner
            assert owner == number, f"player {number} lists {place}, owned by {owner}"
        assert len(set(p.owns())) == len(p.owns()), f"player {number} lists a place twice"
    for i, prop in enumerate(props):
        place = i + FIRST_PLACE
        if prop.owner:
            assert 0 < prop.owner < len(players), f"place {place} owner {prop.owner} is no player"
            assert place in players[prop.owner].owns(), \
                f"place {place} owned by {prop.owner}, who does not list it"
        assert 0 <= prop.lady_count <= 10, f"place {place} lady count {prop.lady_count}"
