"""Callers on several nodes of one game folder at the same time, over TCP: each step sees what
the others did, nothing of one node's moves is undone by another's, and a win on one node
ends the others' visits at their next step."""
import gamefiles as gf
from adventure_lib import LineVisit

DAY = "2026-01-05"
TODAY = gf.Date.of(2026, 1, 5)
BIGMO = gf.LOCATION_BIGMO
WAITING = "Waiting for another node to finish with the game files..."
OWNED = "Sorry that property is already owned."


def player(first, name, **changes):
    fields = dict(last_played=TODAY, minutes_left=810, cash=100000)
    fields.update(changes)
    return gf.new_player(f"{first} Lee", name, **fields)


def call(folder, first):
    return LineVisit(folder, ["/L", "1", "1", first, "Lee"], DAY)


def test_same_unowned_property_picked_at_once_goes_to_one(folder):
    gf.fresh_game(folder, seed=9, players=[player("Ann", "Annie", location=BIGMO),
                                           player("Bob", "Bobby", location=BIGMO)])
    price = gf.read_properties(folder)[0].land_price  # 1st & Qor, North West, no building
    with call(folder, "Ann") as ann, call(folder, "Bob") as bob:
        for v in (ann, bob):
            v.prompt()
        ann.key("B")
        bob.key("B")
        # One step takes the folder; the other waits at its key, told so, for the whole buy.
        first = second = None
        while first is None:
            for v, other in ((ann, bob), (bob, ann)):
                v.caller._pull(0.05)
                if "Select street and corner" in v.text():
                    first, second = v, other
                    break
        first.expect("Enter street [1-40]: ")
        first.answer(1)
        first.expect("Enter corner [1-4]: ")
        first.answer(1)
        first.ask("Do you wish to purchase?")
        second.expect(WAITING)
        first.expect("Enter name for property: ")
        first.answer("first come")
        first.expect("You now own the property.")
        first.prompt()

        second.expect("Enter street [1-40]: ")
        second.answer(1)
        second.expect("Enter corner [1-4]: ")
        second.answer(1)
        second.expect(OWNED)
        second.prompt()
        for v in (ann, bob):
            v.quit()
    players = gf.read_players(folder)
    won = 1 if first is ann else 2
    lost = 3 - won
    assert gf.read_properties(folder)[0].owner == won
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
