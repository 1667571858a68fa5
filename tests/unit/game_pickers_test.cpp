/*
 * Tests the prompts that let a player choose an attraction, lady, property, other player or street
 * corner. Keys are queued first, the picker reads them until it has a valid answer or the user
 * gives up, and the tests check the result and the text shown. The list pickers return an index
 * from 0, with 8 for no attraction and 10 for no lady or property; pick_player() counts from 1 and
 * returns 0 for nobody. Where a script runs out at a prompt, TestKeysExhausted ends the call and
 * the text printed so far can still be read.
 */
#include "game/pickers.h"
#include "game/state.h"
#include "tests/unit/street_fixture.h"

using namespace street_test;

namespace {

class Pickers : public StreetFixture {};

constexpr const char* REFUSAL = "\nInvalid name or number. Please try again.\n\n";
// The place after this one has to stay without ladies, since LADY_PLACE + 1 serves as the empty
// case.
constexpr int         LADY_PLACE = 20;

// Nine ladies on one property; their names come from the fixture's five, over and over.
void nine_ladies()
{
    PropertyRecord& p = property_at(LADY_PLACE);
    p.lady_count = 9;
    // The indexes run 0 to 4 and then 0 to 3, so four names occur twice. Cleo is at 2 and again at
    // 7, and choosing her by name has to give the first.
    for (int i = 0; i < 9; ++i)
        p.ladies[i].name_index = static_cast<std::uint8_t>(i % 5);
}

std::vector<PlayerRecord> players_named(int count)
{
    std::vector<PlayerRecord> all;
    for (int i = 1; i <= count; ++i) {
        char name[20];
        std::snprintf(name, sizeof name, "Player%02d", i);
        // The caller's record keeps the name Alice; the others carry their number, so the 37th is
        // Player37.
        all.push_back(named_player(i == ALICE ? "Alice" : name));
    }
    return all;
}

}  // namespace

TEST_F(Pickers, ListPickers)
{
    // Static, so that the lambdas in the table can use it without a capture; with one they would
    // not convert to the plain function pointer `pick`.
    static const std::int16_t kPlaces[] = {40, 41, 42};
    struct Case {
        int (*pick)();
        const char* keys;
        int         want;
        int         refusals;
        const char* why;
    };
    // Typed numbers count from 1 and results from 0, so "8" gives 7. Up to four digits are read as
    // a number and five as a name, which is how the property called 12345 is found. For a lady,
    // "10" is refused and the 0 after it returns 10, the value for giving up, so the count of
    // refusals is what shows that the number was not accepted.
    const Case cases[] = {
        {pick_attraction, "bar\r", 0, 0, "lower case name"},
        {pick_attraction, "BAR\r", 0, 0, "capitals"},
        {pick_attraction, "Bar\r", 0, 0, "name case"},
        {pick_attraction, "hotel rooms\r", 7, 0, "a name of two words"},
        {pick_attraction, "8\r", 7, 0, "the last number"},
        {pick_attraction, "9\r\r", 8, 1, "the last number plus one is refused; Enter gives up"},
        {pick_attraction, "0\r", 8, 0, "0 gives up"},
        {pick_attraction, "\r", 8, 0, "an empty line gives up"},
        {pick_attraction, "00001\r\r", 8, 1, "five digits are a name, and nothing bears it"},
        {pick_attraction, "0001\r", 0, 0, "four digits are still a number"},
        {pick_attraction, "ba\r\r", 8, 1, "a name must match whole"},
        {[] { return pick_lady(LADY_PLACE); }, "9\r", 8, 0, "nine ladies: 9 chooses the last"},
        {[] { return pick_lady(LADY_PLACE); }, "10\r0\r", 10, 1, "nine ladies: 10 is refused"},
        {[] { return pick_lady(LADY_PLACE); }, "cleo\r", 2, 0, "a lady by name"},
        {[] { return pick_lady(LADY_PLACE); }, "0\r", 10, 0, "0 gives up"},
        {[] { return pick_lady(LADY_PLACE + 1); }, "", 10, 0, "no ladies: no prompt at all"},
        {[] { return pick_lady(3); }, "", 10, 0, "no place: no prompt at all"},
        {[] { return pick_property(3, kPlaces); }, "12345\r", 1, 0,
         "five digits name a property called so"},
        {[] { return pick_property(3, kPlaces); }, "3\r", 2, 0, "by number"},
        {[] { return pick_property(3, kPlaces); }, "4\r\r", 10, 1, "one past the list"},
        {[] { return pick_property(3, kPlaces); }, "the DOCKS\r", 2, 0, "by name in any case"},
        {[] { return pick_property(0, kPlaces); }, "", 10, 0, "an empty list: no prompt at all"},
    };
    for (const Case& c : cases) {
        reset();
        nine_ladies();
        name_property(40, "Velvet");
        name_property(41, "12345");
        name_property(42, "The Docks");
        testcon_keys(c.keys);
        EXPECT_EQ(c.pick(), c.want) << c.why;
        EXPECT_FALSE(trm_keyready()) << c.why << ": keys left over";
        const std::string s = screen();
        EXPECT_EQ(count_of(s, REFUSAL), c.refusals) << c.why << "\n" << s;
        // An empty script marks the rows with nothing to choose from, where the picker must return
        // without printing.
        if (!c.keys[0]) {
            EXPECT_EQ(s, "") << c.why;
        }
        EXPECT_EQ(minutes_spent(), 0) << c.why << ": choosing costs nothing";
    }
}

TEST_F(Pickers, HintAndListOfAttractions)
{
    // A listing reads away the keys queued behind it, so the prompt after it waits for more.
    testcon_keys("?*");
    EXPECT_THROW(pick_attraction(), TestKeysExhausted);
    // Both keys act without Enter, and the prompt is printed again after the hint and after the
    // list. Names are padded to 26 columns, so the blanks before the newlines count.
    EXPECT_EQ(screen(),
              "[ATTRACTION LIST]: ?\n"
              "\nEnter attraction name or number. '*' will list all attractions.\n\n"
              "[ATTRACTION LIST]: *\n"
              "\nAttraction List\n"
              "---------------\n"
              "[ 1] Bar                       \n"
              "[ 2] Lounge                    \n"
              "[ 3] Casino Game Tables        \n"
              "[ 4] Slot Machines             \n"
              "[ 5] Performance Stage         \n"
              "[ 6] Restaurant                \n"
              "[ 7] Off Track Betting         \n"
              "[ 8] Hotel Rooms               \n"
              "\n"
              "[ATTRACTION LIST]: ");
}

TEST_F(Pickers, PromptsAndHintsOfLadiesAndProperties)
{
    static const std::int16_t kPlaces[] = {40};
    nine_ladies();
    name_property(40, "Velvet");
    // Each expected text below holds just what its own step printed, so the order of keys, pick
    // and screen() has to be kept.
    testcon_keys("?\r");
    EXPECT_EQ(pick_lady(LADY_PLACE), 10);
    EXPECT_EQ(screen(),
              "[LADY LIST]: ?\n\nEnter lady name or number. '*' will list all ladies.\n\n"
              "[LADY LIST]: \n");
    testcon_keys("?\r");
    EXPECT_EQ(pick_property(1, kPlaces), 10);
    EXPECT_EQ(screen(),
              "[PROPERTY LIST]: ?\n\nEnter property name or number. '*' will list all assets.\n\n"
              "[PROPERTY LIST]: \n");
    testcon_keys("*");
    EXPECT_THROW(pick_property(1, kPlaces), TestKeysExhausted);
    EXPECT_EQ(screen(),
              "[PROPERTY LIST]: *\n\nProperty List\n-------------\n"
              "[ 1] Velvet                    \n\n"
              "[PROPERTY LIST]: ");
}

TEST_F(Pickers, LadyNamesAreCutToTheInputSize)
{
    nine_ladies();
    // Fourteen characters fit the lady prompt; the fifteenth key is not taken.
    std::snprintf(lady_names[4], LADY_NAME_SIZE, "Abcdefghijklmn");
    // Sixteen letters are typed for a name of fourteen. If the last two were taken, the name would
    // not match whole and Enter would bring a refusal. Name 4 belongs to a single lady, so the
    // index is certain.
    testcon_keys("abcdefghijklmnop\r");
    EXPECT_EQ(pick_lady(LADY_PLACE), 4);
}

TEST_F(Pickers, PlayerRoster)
{
    struct Case {
        const char* keys;
        int         want;
        int         refusals;
        const char* why;
    };
    // Results are record numbers from 1 and 0 means nobody, so unlike in the other lists a typed 0
    // is refused, and a bare Enter is needed to leave.
    const Case cases[] = {
        {"bob\r", 3, 0, "by name, letters in any case"},
        {"3\r", 3, 0, "by number"},
        {"0\r\r", 0, 1, "0 is refused at the roster"},
        {"alice\r\r", 0, 1, "the caller's own name is refused"},
        {"1\r\r", 0, 1, "the caller's own number is refused"},
        {"4\r\r", 0, 1, "the last number plus one is refused"},
        {"00003\r\r", 0, 1, "five digits are a name"},
        {"2\r", 2, 0, "another player"},
        {"\r", 0, 0, "an empty line gives up"},
    };
    for (const Case& c : cases) {
        reset();
        // Carol is second and Bob third here, unlike the fixture's own roster, where Bob is number
        // 2.
        write_players({player, named_player("Carol"), named_player("Bob")});
        // Zeroed, so that an empty name afterwards shows that a failed pick copied nothing.
        PlayerRecord got{};
        testcon_keys(c.keys);
        EXPECT_EQ(pick_player(&got), c.want) << c.why;
        EXPECT_FALSE(trm_keyready()) << c.why << ": keys left over";
        const std::string s = screen();
        EXPECT_EQ(count_of(s, REFUSAL), c.refusals) << c.why << "\n" << s;
        if (c.want) {
            EXPECT_STREQ(got.name, c.want == 3 ? "Bob" : "Carol") << c.why;
        } else {
            EXPECT_EQ(got.name[0], 0) << c.why << ": nothing copied";
        }
    }
}

TEST_F(Pickers, PlayerRosterOfOnePlayer)
{
    write_players({player});
    PlayerRecord got{};
    EXPECT_EQ(pick_player(&got), 0);
    EXPECT_EQ(screen(), "You are currently the only player in the game.\n");
}

TEST_F(Pickers, PlayerRosterOfTwoPlayersListsBoth)
{
    testcon_keys("?*");
    // The keys run out before a player is chosen, so there is no record to fill and nullptr will
    // do.
    EXPECT_THROW(pick_player(nullptr), TestKeysExhausted);
    EXPECT_EQ(screen(),
              "[PLAYER ROSTER]: ?\n"
              "\nEnter player name or number. '*' will list all names.\n\n"
              "[PLAYER ROSTER]: *\n"
              "\nPlayer Roster\n-------------\n"
              "[ 1] Alice                      [ 2] Bob\n"
              "\n"
              "[PLAYER ROSTER]: ");
    PlayerRecord got{};
    testcon_keys("2\r");
    EXPECT_EQ(pick_player(&got), BOB);
    EXPECT_STREQ(got.name, "Bob");
}

TEST_F(Pickers, RosterEndingOnAnOddPlayerClosesItsLine)
{
    // Two names go on a line, so the third leaves its line half full, and the picker has to end it
    // before the blank line that closes the list.
    write_players({player, named_player("Bob"), named_player("Carol")});
    testcon_keys("*");
    EXPECT_THROW(pick_player(nullptr), TestKeysExhausted);
    const std::string s = screen();
    EXPECT_TRUE(has(s,
                    "[ 1] Alice                      [ 2] Bob\n"
                    "[ 3] Carol                      \n"
                    "\n"
                    "[PLAYER ROSTER]: "))
        << s;
}

TEST_F(Pickers, RosterPausesAfterEvery38Players)
{
    // Forty players leave two beyond the first page, which is 19 lines of two names.
    write_players(players_named(40));
    // The roster reads away queued keys, so its pause finds none and waits.
    testcon_keys("*");
    EXPECT_THROW(pick_player(nullptr), TestKeysExhausted);
    const std::string s = screen();
    EXPECT_TRUE(has(s, "[37] Player37                   [38] Player38\n[-*-]")) << s;
    EXPECT_FALSE(has(s, "Player39")) << s;
}

TEST_F(Pickers, Corner)
{
    struct Case {
        const char* keys;
        int         want;
        int         street_prompts, corner_prompts;
        const char* why;
    };
    // The result is 4 * street + corner - 1: street 3 with corner 2 is 13, and street 40 with
    // corner 4 is 163. The smallest is 4, which leaves 0 free to mean giving up. A number out of
    // range repeats its own prompt, and a wrong corner keeps the street already given. Q acts
    // without Enter.
    const Case cases[] = {
        {"3\r2\r", 13, 1, 1, "street 3, North East"},
        {"41\r40\r4\r", 163, 2, 1, "41 asks again; the last corner of the town"},
        {"1\r5\r1\r", 4, 1, 2, "corner 5 asks again"},
        {"0\r", 0, 1, 0, "0 at the street gives up"},
        {"7\r0\r", 0, 1, 1, "0 at the corner gives up"},
        {"q", 0, 1, 0, "Q at the street gives up"},
    };
    for (const Case& c : cases) {
        reset();
        testcon_keys(c.keys);
        EXPECT_EQ(pick_corner(), c.want) << c.why;
        EXPECT_FALSE(trm_keyready()) << c.why << ": keys left over";
        const std::string s = screen();
        EXPECT_EQ(count_of(s, "Enter street [1-40]: "), c.street_prompts) << c.why << "\n" << s;
        EXPECT_EQ(count_of(s, "Enter corner [1-4]: "), c.corner_prompts) << c.why << "\n" << s;
        // The corner list appears once a street has been accepted, so rows that stop at the street
        // have none to check.
        if (c.corner_prompts) {
            EXPECT_TRUE(has(s,
                            "\n\nCorner List\n-----------\n[1] North West\n[2] North East\n"
                            "[3] South West\n[4] South East\n\nEnter corner [1-4]: "))
                << c.why << "\n"
                << s;
        }
    }
}
