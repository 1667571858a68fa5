/*
 * Feeds queued keys to street_menu and compares what comes out: the start of the screen text, the
 * location, the minutes charged, and whether the town's records stayed as they were. One table
 * walks through the keys, and every case starts from reset() so that no charge or move carries
 * over to the next. The help page is compared whole. Leaving the game is tested apart, because it
 * arrives as a DosExit exception and not as a return from the menu.
 */
#include "game/location.h"
#include "game/state.h"
#include "tests/unit/street_fixture.h"

using namespace street_test;

namespace {

class Street : public StreetFixture {};

}  // namespace

TEST_F(Street, KeysAndLabels)
{
    struct Case {
        const char* keys;
        // Compared as a prefix only, so whatever the screen shows after this text is left open.
        const char* starts;
        int         want_location;
        // Both bounds are inclusive: 6, 8 accepts a charge of 6, 7 or 8 minutes, while 0, 0
        // demands that no time passes.
        int         least, most;
        const char* why;
    };
    // Keys after the menu letter answer the prompts that follow: in "m8\r" the m picks the move
    // and 8 with Enter names the street. That move costs 5 or 6 minutes yet leaves
    // current_location at LOCATION_STREET.
    const Case cases[] = {
        {"E", "Visit Enreekay\n", LOCATION_ENREEKAY, 6, 8, "a visit has no blank line"},
        {"b", "Visit Big Mo\n", LOCATION_BIGMO, 6, 8, "lower case works as the capital"},
        {"p", "Visit Stiff Pete\n", LOCATION_PETE, 6, 8, "to Stiff Pete's"},
        {"Z9hk!p", "Visit Stiff Pete\n", LOCATION_PETE, 6, 8, "keys outside the set, digits too"},
        {"i",
         "Information\n\nYou are currently on the street corner of 3rd & Qor. There are a total\n"
         "of 40 streets that intersect QOR Street.\n",
         LOCATION_STREET, 0, 0, "the corner description is free"},
        {"*", "Credits\n\nZentravo II v1.00c.\n\n", LOCATION_STREET, 0, 0, "credits"},
        {"c", "Champion of Game\n\nThis is the first game", LOCATION_STREET, 0, 0, "champion"},
        {"s", "Summary of Assets\n\nYou do not own any assets", LOCATION_STREET, 0, 0, "summary"},
        {"y", "Your Statistics\n\nPlayer Statistics\n", LOCATION_STREET, 0, 0, "own statistics"},
        {"r", "Rest\n\nYou have perfect health.", LOCATION_STREET, 0, 0, "rest refused"},
        {"m0\r", "Move Street\n\nEnter street to move to [1-40]: 0\n", LOCATION_STREET, 0, 0,
         "move given up"},
        {"m8\r", "Move Street\n\n", LOCATION_STREET, 5, 6, "a move"},
        {"n", "Enter Property\n\nThere are no properties", LOCATION_STREET, 0, 0,
         "nothing to enter"},
        {"x\r", "Examine Player\n\n[PLAYER ROSTER]: \n", LOCATION_STREET, 0, 0, "examine given up"},
        {"t", "Top Ten List\n\n    Player Name", LOCATION_STREET, 20, 27, "top ten"},
        {"l", "List Properties\n\nThere are no owned properties", LOCATION_STREET, 0, 0,
         "nothing to list"},
        {"a", "ANSI Toggle\n\nANSI Characters On!\n", LOCATION_STREET, 0, 0, "ANSI toggle"},
        {"qn", "Quit\n\nDo you want to exit? [Y/N]\n", LOCATION_STREET, 0, 0, "No to the exit"},
    };
    for (const Case& c : cases) {
        reset();
        // Taken after reset() and before the menu runs; earlier, it would hold the previous case's
        // state.
        const TownBefore before;
        run(street_menu, c.keys);
        const std::string s = screen();
        // With start position 0, rfind can match only at the very beginning and gives npos
        // otherwise, whereas find would accept the label anywhere.
        EXPECT_EQ(s.rfind(c.starts, 0), 0u) << c.why << "\n" << s;
        EXPECT_EQ(current_location, c.want_location) << c.why;
        EXPECT_GE(minutes_spent(), c.least) << c.why;
        EXPECT_LE(minutes_spent(), c.most) << c.why;
        EXPECT_TRUE(before.same()) << c.why;
    }
}

TEST_F(Street, HelpShowsTheMenuAndCostsNothing)
{
    const PlayerRecord before = player;
    run(street_menu, "?");
    EXPECT_EQ(screen(),
              "Help!\n\n"
              "          Street Corner Options\n"
              "          ---------------------\n"
              "[E] Visit Enreekay     [B] Visit Big Mo\n"
              "[P] Visit Stiff Pete   [N] Enter Property\n"
              "[Y] Your Statistics    [X] Examine Player\n"
              "[S] Summary of Assets  [M] Move Street\n"
              "[W] Write Message      [L] List Properties\n"
              "[G] Give to Player     [R] Rest\n"
              "[C] Champion of Game   [T] Top Ten List\n"
              "          ---------------------\n"
              "[I] Information        [O] Online Documentation\n"
              "[*] Credits            [A] ANSI Toggle\n"
              "[?] Help               [Q] Quit\n");
    EXPECT_EQ(std::memcmp(&before, &player, sizeof player), 0)
        << "nothing about the player changed";
    // These two are globals outside PlayerRecord, so the memcmp above does not cover them.
    EXPECT_EQ(current_place, START_PLACE);
    EXPECT_EQ(list_stop, 0);
}

TEST_F(Street, QuitLeavesTheGame)
{
    testcon_keys("QY");
    try {
        street_menu();
        // Reached only if street_menu returns, which after Q and Y counts as a failure.
        ADD_FAILURE() << "Yes must leave the game";
    } catch (const DosExit& e) {
        EXPECT_EQ(e.code, 2);
    }
    EXPECT_EQ(minutes_spent(), 0);
}
