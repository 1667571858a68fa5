"""Callers on several nodes of one game folder at the same time, over TCP: each step sees what
the others did, nothing of one node's moves is undone by another's, and a win on one node
ends the others' visits at their next step."""
import random
import re
import threading

import pytest

import gamefiles as gf
from adventure_lib import LineVisit

DAY = "2026-01-05"
NEXT_DAY = "2026-01-06"
TODAY = gf.Date.of(2026, 1, 5)
BIGMO = gf.LOCATION_BIGMO
WAITING = "Waiting for another node to finish with the game files..."
BOUGHT = "Someone bought that property while you were deciding."
FULL = "That player can take no more properties; nothing was done."


def player(first, name, **changes):
    fields = dict(last_played=TODAY, minutes_left=810, cash=100000)
    fields.update(changes)
    return gf.new_player(f"{first} Lee", name, **fields)


def call(folder, first):
    return LineVisit(folder, ["/L", "1", "1", first, "Lee"], DAY)


def test_same_unowned_property_picked_at_once_goes_to_one(folder):
    """Both callers stand at the Y/N of the same unowned property and answer Y together:
    neither is told to wait; the first to store owns it and paid, the other is told it was
    bought meanwhile and paid nothing."""
    gf.fresh_game(folder, seed=9, players=[player("Ann", "Annie", location=BIGMO),
                                           player("Bob", "Bobby", location=BIGMO)])
    price = gf.read_properties(folder)[0].land_price  # 1st & Qor, North West, no building
    with call(folder, "Ann") as ann, call(folder, "Bob") as bob:
        for v in (ann, bob):
            v.prompt()
            v.key("B")
            v.expect("Enter street [1-40]: ")
            v.answer(1)
            v.expect("Enter corner [1-4]: ")
            v.answer(1)
            v.expect("Do you wish to purchase? [Y/N]")
        for v in (ann, bob):
            v.key("Y")
        for v in (ann, bob):
            v.expect("Enter name for property: ")
        for v, name in ((ann, "first come"), (bob, "second come")):
            v.answer(name)
        outcome = {}
        for v in (ann, bob):
            v.expect_re(f"You now own the property\\.|{re.escape(BOUGHT)}")
            outcome[v] = "owns" if "You now own" in v.text()[-200:] else "told"
            v.prompt()
        assert sorted(outcome.values()) == ["owns", "told"], outcome
        for v in (ann, bob):
            assert WAITING not in v.text(), "a caller at a question holds nothing"
            v.quit()
    won = 1 if outcome[ann] == "owns" else 2
    lost = 3 - won
    players = gf.read_players(folder)
    assert gf.read_properties(folder)[0].owner == won
    assert gf.read_properties(folder)[0].name == ("First Come" if won == 1 else "Second Come")
    assert players[won].owns() == [4] and players[won].cash == 100000 - price, "paid once"
    assert players[lost].owns() == [] and players[lost].cash == 100000, "paid nothing"
    gf.check_consistency(folder)


def test_gifts_reach_a_player_in_the_middle_of_his_visit(folder):
    home = gf.Property(name="Bobs Place", owner=2, land_price=1000)
    gf.fresh_game(folder, seed=9, properties={8: home}, players=[
        player("Ann", "Annie"), player("Bob", "Bobby", property_count=1, properties=[8])])
    with call(folder, "Ann") as ann:
        ann.prompt()
        ann.key("N")  # a step of her own before the gifts: Enter Property, nothing here
        ann.prompt()
        with call(folder, "Bob") as bob:
            bob.prompt()
            bob.key("G")
            bob.expect("[PLAYER ROSTER]: ")
            bob.answer("annie")
            bob.key("C")
            bob.expect("Enter amount to give Annie")
            bob.answer(2500)
            bob.ask("Are you sure you want to give $2500 to Annie?")
            bob.expect("Cash sent.")
            bob.prompt()
            bob.key("G")
            bob.expect("[PLAYER ROSTER]: ")
            bob.answer("annie")
            bob.key("P")
            bob.expect("[PROPERTY LIST]: ")
            bob.answer("bobs place")
            bob.ask("Are you sure you want to give Bobs Place to Annie?")
            bob.expect("Property sent.")
            bob.prompt()
            bob.quit()
        ann.key("S")  # Summary of Assets: her next step sees the gift
        ann.expect("Bobs Place")
        ann.prompt()
        ann.key("M")  # and her own spending goes on from there
        ann.expect("Enter street to move to [1-40]: ")
        ann.answer(2)
        ann.prompt()
        spent = 810 - ann.minutes_left
        annie = gf.read_players(folder)[1]
        assert annie.cash == 102500 and annie.owns() == [8], "in her record after her step"
        ann.quit()
    annie, bobby = gf.read_players(folder)[1:]
    assert annie.cash == 102500 and annie.owns() == [8], "never overwritten by her own save"
    assert annie.minutes_left == 810 - spent and annie.position == 8, "her own moves kept"
    assert bobby.cash == 97500 and bobby.owns() == []
    assert gf.read_properties(folder)[8 - gf.FIRST_PLACE].owner == 1
    gf.check_consistency(folder)


def test_win_on_one_node_ends_the_other_at_its_next_step(folder):
    home = gf.Property(name="Chez Wally", owner=1, size=500, attractions=32, land_price=1000)
    wally = gf.new_player("Wally Lee", "Wally", cash=50000000, clothing_count=10,
                          last_played=gf.Date.of(2026, 1, 4), property_count=1, properties=[8])
    gf.fresh_game(folder, seed=9, properties={8: home}, players=[wally, player("Ann", "Annie")])
    with call(folder, "Ann") as ann:
        ann.prompt()
        before = gf.read_players(folder)[2]
        with call(folder, "Wally") as winner:
            winner.expect("you have won the game.")
            winner.expect("[-*-]")
            winner.answer(" ", enter=False)
            winner.ended(2)
        ann.key("M")  # her next step: the end of the adventure instead of the move
        ann.expect("This adventure of Zentravo II has come to an end.")
        ann.expect("This game will automatically reroll on")
        ann.expect("[-*-]")
        ann.answer(" ", enter=False)
        ann.expect("Now returning you to Test BBS...")
        ann.ended(2)
        assert "Enter street to move to" not in ann.text()
    config = gf.read_config(folder)
    assert config.adventure_over == 1 and config.winner_name == "Wally"
    assert gf.read_players(folder)[2] == before, "nothing saved over the finished adventure"


def random_day(v, me, names, rng, steps, ledger, lock, first_step=0):
    """Random steps of one caller: buying on three shared streets, gifts of cash and of
    properties to the others, messages. Writes what each step did into ledger[me]."""
    mine = ledger[me]
    for step in range(first_step, first_step + steps):
        what = rng.choice(["buy", "buy", "cash", "property", "message"])
        others = [n for n in names if n != me]
        if what == "buy":
            v.key("B")  # from the street corner to Big Mo's, and back after the buy
            v.prompt()
            v.key("B")
            got = v.expect_re(r"Select street and corner|You can only own 10")
            if got.group(0) != "Select street and corner":
                v.prompt()
                v.key("R")
                v.prompt()
                continue
            v.expect("Enter street [1-40]: ")
            v.answer(rng.randint(1, 3))
            v.expect("Enter corner [1-4]: ")
            v.answer(rng.randint(1, 4))
            got = v.expect_re(r"Sorry that property is already owned\.|is \$(\d+)\.")
            if got.group(1):
                v.ask("Do you wish to purchase?")
                v.expect("Enter name for property: ")
                # Names typed in name mode take letters only.
                name = f"{'abcdefgh'[names.index(me)]} place {'abcdefghijklmnopqrstuvwxyz'[step]}"
                v.answer(name)
                # Another caller may have bought it while this one typed: told, paid nothing.
                done = v.expect_re(f"You now own the property\\.|{re.escape(BOUGHT)}")
                if done.group(0) == BOUGHT:
                    v.prompt()
                    v.key("R")
                    v.prompt()
                    continue
                with lock:
                    mine["cash"] -= int(got.group(1))
                    mine["owns"].add(name.title())
                    mine["steps"] += 1
            v.prompt()
            v.key("R")
        elif what == "cash":
            to = rng.choice(others)
            amount = rng.randint(1, 900)
            v.key("G")
            v.expect("[PLAYER ROSTER]: ")
            v.answer(to.lower())
            v.key("C")
            v.expect(f"Enter amount to give {to}")
            v.answer(amount)
            v.ask(f"Are you sure you want to give ${amount} to {to}?")
            v.expect("Cash sent.")
            with lock:
                mine["cash"] -= amount
                ledger[to]["cash"] += amount
                mine["steps"] += 1
        elif what == "property":
            with lock:
                owned = sorted(mine["owns"])
            if not owned:
                continue
            to, name = rng.choice(others), rng.choice(owned)
            v.key("G")
            v.expect("[PLAYER ROSTER]: ")
            v.answer(to.lower())
            v.key("P")
            got = v.expect_re(r"\[PROPERTY LIST\]: |cannot take another")
            if got.group(0) != "[PROPERTY LIST]: ":
                v.prompt()
                continue
            v.answer(name.lower())
            v.ask(f"Are you sure you want to give {name} to {to}?")
            # The receiver may have filled his list meanwhile: told, nothing given.
            if v.expect_re(f"Property sent\\.|{re.escape(FULL)}").group(0) == FULL:
                v.prompt()
                continue
            with lock:
                mine["owns"].discard(name)
                ledger[to]["owns"].add(name)
                mine["steps"] += 1
        else:
            to = rng.choice(others)
            v.key("W")
            v.expect("[PLAYER ROSTER]: ")
            v.answer(to.lower())
            v.expect("Enter message on following line.")
            v.answer(f"from {me} step {step}")
            v.expect("Message sent.")
            with lock:
                mine["steps"] += 1
                ledger[to]["mail"] += 1
        v.prompt()


@pytest.mark.parametrize("nodes", [2, 4, 8])
def test_callers_at_once_lose_nothing(folder, nodes):
    names = [f"Node{n}" for n in range(1, nodes + 1)]
    gf.fresh_game(folder, seed=nodes, players=[
        gf.new_player(f"{n} Caller", n, last_played=TODAY, minutes_left=1400, cash=100000)
        for n in names])
    ledger = {n: {"cash": 100000, "owns": set(), "steps": 0, "mail": 0} for n in names}
    lock = threading.Lock()
    failures = []

    def play(i, name, day, first_step, steps):
        try:
            with LineVisit(folder, ["/L", "1", "1", name, "Caller"], day, timeout=60) as v:
                # News, messages and (on a new day) the night, before the first prompt.
                v.through_pauses()
                entry = v.text()
                odd_jobs = re.search(r"Last night you made \$(\d+) in odd jobs\.", entry)
                with lock:
                    ledger[name]["mail"] -= entry.count("- from Node")  # shown, so gone
                    if odd_jobs:
                        ledger[name]["cash"] += int(odd_jobs.group(1))
                random_day(v, name, names, random.Random(i * 7919 + nodes + first_step),
                           steps, ledger, lock, first_step)
                v.quit()
        except BaseException as e:  # noqa: B902 - reported below, with the others
            failures.append(f"{name} on {day}: {e}")

    # A day of play, then the next day's calls with their nights (no attraction and no lady
    # earns anything, and a player without property does odd jobs), all nodes at once.
    for day, first_step, steps in ((DAY, 0, 12), (NEXT_DAY, 12, 6)):
        threads = [threading.Thread(target=play, args=(i, n, day, first_step, steps))
                   for i, n in enumerate(names)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=240)
        assert not failures, "\n\n".join(failures)
    gf.check_consistency(folder)  # every owner lists his places and nobody else does
    players = gf.read_players(folder)[1:]
    props = gf.read_properties(folder)
    for number, p in enumerate(players, start=1):
        mine = ledger[p.name]
        assert p.cash == mine["cash"], f"{p.name}: cash {p.cash}, his steps add up to {mine['cash']}"
        owned = {props[place - gf.FIRST_PLACE].name for place in p.owns()}
        assert owned == mine["owns"], f"{p.name} owns {owned}, his screens say {mine['owns']}"
    owners = [pr.owner for pr in props if pr.owner]
    assert len(owners) == sum(len(p.owns()) for p in players), "a place owned twice"
    waiting = [m.recipient for m in gf.read_messages(folder) if m.kind == gf.MSG_MESSAGE]
    for number, p in enumerate(players, start=1):
        assert waiting.count(number) == ledger[p.name]["mail"], f"{p.name}'s messages"
