"""The bulletin's web page in a real headless Chromium: what a person sees at 80 and at 40
columns' width and on a 360-pixel phone, not only the HTML source."""
import pytest

from chromium_lib import CHROMIUM, Chromium, png_size
from league_lib import Board, carry, rich
from sysop_lib import CLOCK, sysop

HUB, EAST = "1:100/1", "1:100/2"
# 80 columns of an 8-pixel font, 40 columns of a 9-pixel one, and a narrow phone.
WIDTHS = [(640, "80 columns"), (360, "40 columns, a 360-pixel phone"), (320, "a narrow phone")]

pytestmark = pytest.mark.skipif(not CHROMIUM, reason="needs Debian's chromium")


@pytest.fixture(scope="module")
def browser():
    b = Chromium()
    yield b
    b.close()


def pages(tmp_path):
    """The hub's standings page (both boards' players) and East's own Top Ten page."""
    hub = Board(tmp_path, "Hub Town", HUB, HUB, outbox=tmp_path / "to-east",
                players=[rich("Harry Hub", 700000)])
    east = Board(tmp_path, "East Side", EAST, HUB, outbox=tmp_path / "to-hub",
                 players=[rich("Caf\x82 Owner", 5000000), rich("Bert & <Co>", 20000),
                          rich("Nineteen Letters Ab", 2147483647)])
    for d in ("to-east", "to-hub"):
        (tmp_path / d).mkdir()
    hub.join()
    east.join()
    assert hub.league("member", "add", EAST, "East Side").code == 0
    assert east.league("send").code == 0
    for f in (tmp_path / "to-hub").iterdir():
        f.rename(hub.inbound / f.name)
    assert hub.league("toss").code == 0
    league = tmp_path / "league.html"
    own = tmp_path / "top.html"
    assert sysop(hub.folder, "bulletin", "--league", "--html", league, faketime=CLOCK).code == 0
    assert sysop(east.folder, "bulletin", "--html", own, faketime=CLOCK).code == 0
    return league, own


# What must be readable on each page: the names (code page 437 turned into Unicode, HTML's own
# characters as text) and the worths as the bulletin writes them.
READ = {
    "league": ["Night Owls Standings, January 5, 2026", "Café Owner", "$   5000000",
               "Bert & <Co>", "$     20000", "Nineteen Letters Ab", "$2147483647",
               "Harry Hub", "$    700000", "East Side", "Hub Town"],
    "top": ["Zentravo II on East Side: Top Ten List", "Café Owner", "$   5000000",
            "Bert & <Co>", "Nineteen Letters Ab", "$2147483647"],
}


def test_the_page_reads_at_every_width_without_sideways_scrolling(tmp_path, browser):
    league, own = pages(tmp_path)
    for page, path in [("league", league), ("top", own)]:
        source = path.read_text(encoding="utf-8")
        assert "<script" not in source.lower() and "http" not in source, "no scripts, no fetches"
        for width, what in WIDTHS:
            seen = browser.look(path.as_uri(), width)
            text = seen["text"]
            for words in READ[page]:
                # A line too long for the screen goes on below itself: a name and its worth
                # stay whole, each within the window.
                assert words in text.replace("\n    ", " ").replace("\n", " ") or words in text, \
                    (page, what, words, text)
            assert seen["page"] == seen["window"] == width, (page, what, seen["page"])
            assert seen["cut"] == 0, f"{page} at {what}: something reaches past the right edge"
            assert seen["font"] >= 12, (page, what)
            # The rules are lines across the page, not rows of characters.
            assert seen["rules"] and all(r >= width - 20 for r in seen["rules"]), seen["rules"]
            assert "\u2500" not in text and "---" not in text and "___" not in text, text
            shot_width, shot_height = png_size(seen["png"])
            assert shot_width == width, f"{page} at {what}: the whole page is {shot_width} wide"
            assert shot_height >= 200, "the page has its lines"
    assert browser.console_errors() == []
