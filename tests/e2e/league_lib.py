"""Boards of a league on one machine: a game folder and the mailer's folders for each, packets
made by hand as a foreign board would send them, and a carrier that does what a mailer does
with a BinkleyTerm-style outbound."""
import shutil
import zlib
from pathlib import Path

import gamefiles as gf
from harness import game_dir
from sysop_lib import CLOCK, TODAY, sysop

LEAGUE = "Night Owls"
PACKET_MAX = 4096  # a board's daily packet


class Board:
    """One board: its game (installed, with these players) and its mailer's folders."""

    def __init__(self, root, name, address, hub, players=(), default_zone=None, outbox=None):
        self.name, self.address, self.hub = name, address, hub
        self.root = Path(root) / name.replace(" ", "-").lower()
        self.folder = game_dir(self.root)
        gf.fresh_game(self.folder, bbs_name=name, players=players, seed=1)
        self.inbound = self.root / "inbound"
        self.inbound.mkdir()
        self.zone = int(address.split(":")[0])
        self.default_zone = default_zone or self.zone
        self.outbound = self.root / "outbound"
        self.outbound.mkdir()
        self.outbox = outbox

    def join(self, league=LEAGUE, *extra):
        route = (["--outbox", self.outbox] if self.outbox else
                 ["--outbound", self.outbound, "--default-zone", self.default_zone])
        done = self.league("join", "--board", self.name, "--address", self.address,
                           "--league", league, "--hub", self.hub, "--inbound", self.inbound,
                           *route, *extra)
        assert done.code == 0, done
        return done

    def league(self, *args, faketime=CLOCK, **kw):
        return sysop(self.folder, "league", *args, faketime=faketime, **kw)

    def standings(self):
        path = self.folder / "ZNTV2.LGS"
        return path.read_bytes() if path.exists() else None


def flow_address(flo, outbound, default_zone):
    """The address a flow file is for: its zone from its folder, net and node from its name."""
    folder = flo.parent.name.lower()
    base = Path(outbound).name.lower()
    zone = default_zone if folder == base else int(folder[len(base) + 1:], 16)
    return f"{zone}:{int(flo.stem[:4], 16)}/{int(flo.stem[4:], 16)}"


def carry(sender, boards):
    """What the mailer does in a session: each file a flow file names goes to the inbound of the
    board with the flow file's address; a "^" file is removed once sent; the flow file goes."""
    by_address = {b.address: b for b in boards}
    sent = []
    for flo in sorted(Path(sender.outbound).parent.glob(Path(sender.outbound).name + "*/*.flo")):
        to = by_address[flow_address(flo, sender.outbound, sender.default_zone)]
        for line in flo.read_text().splitlines():
            path = Path(line.lstrip("^#~"))
            shutil.copy(path, to.inbound / path.name)
            sent.append((to.name, path.name))
            if line.startswith("^"):
                path.unlink()
        flo.unlink()
    return sent


def seal(body):
    return body + b"END %08x\r\n" % zlib.crc32(body)


def packet(kind="SCORES", league=LEAGUE, frm="1:100/2", to="1:100/1", date=TODAY, serial=1,
           board_name="East Side", players=(), news=(), version=1, champion=None):
    """A packet as docs/league.md describes it, sealed with its checksum; players are
    (name, worth) of the board frm, in order of worth."""
    day = f"{date.year:04d}-{date.month:02d}-{date.day:02d}"
    lines = [f"ZNTV2 LEAGUE {version}", f"KIND {kind}", f"LEAGUE {league}", f"FROM {frm}",
             f"TO {to}", f"DATE {day}", f"SERIAL {serial}",
             f"BOARD {frm} {serial} 1 {day} {board_name}"]
    if champion:
        lines.append(f"CHAMPION {frm} {champion}")
    lines += [f"TOP {frm} {worth} {name}" for name, worth in players]
    lines += [f"NEWS {frm} {line}" for line in news]
    return seal("".join(line + "\r\n" for line in lines).encode("cp437"))


def rich(name, cash):
    """A player worth exactly his cash: no property, no loan."""
    return gf.new_player(name, name, cash=cash, last_played=TODAY, health=100)
