/*
 * Drives the property menu with scripted keys and judges it by the screen text, the keys left
 * over, the minutes charged and the stored records. The VISITS rows vary owner and building size,
 * prepare() puts the player inside the matching property, and each row is then run against the
 * keys and the menu lines it should offer. The later tests follow single keys: renaming, the lady
 * table, the way back to the street and the effect of a space on output.
 */
#include "game/location.h"
#include "game/state.h"
#include "tests/unit/market_fixture.h"

using namespace market_test;

namespace {

class PropertyMenu : public MarketFixture {};

constexpr int PLACE = 14;  // 3rd & Qor, South West

// The keys only some players get, each with what its action then reads, and its label.
struct ExtraKey {
    char        key;
    const char* answers;  // all outside the key set, so a refused key leaves them unused too
    const char* label;
};
// Answer N declines the rename and Enter answers a picker's list, so an accepted action finishes
// by itself and the "?" queued behind it stays unread.
constexpr ExtraKey EXTRA_KEYS[] = {
    {'C', "N", "Change Name"}, {'L', "", "Lady Statistics"}, {'T', "", "Talk to Ladies"},
    {'F', "\r", "Fire Lady"},  {'G', "\r", "Give Condoms"},  {'H', "\r", "Hire Agent"},
};

struct Visit {
    int          owner;
    std::int16_t size;
    const char*  accepted;  // of the keys above
    bool         menu_owner_lines;
    bool         menu_agent_line;
    const char*  why;
};
constexpr Visit VISITS[] = {
    {ALICE, 10, "CLTFG", true, false, "own property with a building"},
    {ALICE, 0, "", false, false, "own property without a building"},
    {BOB, 10, "H", false, true, "a rival's property with a building"},
    {0, 0, "H", false, false, "Big Mo's bare land: H works though the menu hides it"},
};

// Puts the player straight into the property, whoever owns it, so property_menu() can be called
// without entering from the street. Only the owner and size of the row are used here; the other
// fields are expectations for the tests.
void prepare(const Visit& v)
{
    give(PLACE, v.owner, "Velvet");
    PropertyRecord& p = property_at(PLACE);
    p.size = v.size;
    // Ten ladies: Talk refuses at once, and the pickers have someone to offer.
    for (int i = 0; i < MAX_LADIES; ++i)
        p.ladies[i] = lady(static_cast<std::uint8_t>(i % 5));
    p.lady_count = MAX_LADIES;
    current_place = PLACE;
    current_location = LOCATION_PROPERTY;
}

}  // namespace

TEST_F(PropertyMenu, KeySetsFollowOwnerAndBuilding)
{
    for (const Visit& v : VISITS) {
        for (const ExtraKey& k : EXTRA_KEYS) {
            // Both loops change the same global game state and key queue, so without a reset one
            // key's leftovers would decide the next result.
            reset();
            prepare(v);
            bool accepted = std::strchr(v.accepted, k.key) != nullptr;
            // A refused key and its answers are passed over, and "?" shows the menu instead.
            testcon_keys(std::string(1, k.key) + k.answers + "?");
            property_menu();
            std::string s = screen();
            std::string want = accepted ? k.label : "Help!";
            // Searching backwards from position 0 can match only at the very start, so the label
            // must be the first thing printed, not merely appear somewhere.
            EXPECT_EQ(s.rfind(want + "\n", 0), 0u) << v.why << ", key " << k.key << "\n" << s;
            // The leftover key is the second proof: after an accepted key the "?" is still
            // waiting, while a refused one lets the menu read on and consume it.
            EXPECT_EQ(trm_keyready(), accepted ? 1 : 0) << v.why << ", key " << k.key;
        }
    }
}

TEST_F(PropertyMenu, MenuShowsOnlyTheLinesOfTheKeysOffered)
{
    for (const Visit& v : VISITS) {
        reset();
        prepare(v);
        run(property_menu, "?");
        std::string s = screen();
        EXPECT_NE(s.find("[R] Return to Streets   [S] Property Statistics\n"), std::string::npos)
            << v.why << "\n"
            << s;
        // Comparing the search result with the flag checks both directions: the lines must be
        // there for an owner with a building and missing for the other visits.
        EXPECT_EQ(s.find("[C] Change Name         [L] Lady Statistics \n") != std::string::npos,
                  v.menu_owner_lines)
            << v.why << "\n"
            << s;
        EXPECT_EQ(s.find("[G] Give Condoms\n") != std::string::npos, v.menu_owner_lines) << v.why;
        EXPECT_EQ(s.find("[H] Hire Agent\n") != std::string::npos, v.menu_agent_line) << v.why;
        EXPECT_NE(s.find("[?] Help                [Q] Quit\n"), std::string::npos) << v.why;
        EXPECT_EQ(minutes_spent(), 0);
    }
}

TEST_F(PropertyMenu, DescriptionTellsWhetherBuildingHasBegun)
{
    struct Case {
        std::int16_t size;
        const char*  want;
        const char*  why;
    };
    constexpr Case cases[] = {
        {0,
         "You are currently at Velvet on the South West corner of\n"
         "3rd & Qor. Construction of the building here has not yet begun.\n",
         "bare land"},
        {10, "You are currently at Velvet on the South West corner of\n3rd & Qor. \n",
         "a building"},
    };
    for (const Case& c : cases) {
        reset();
        // Only the owner and the size matter to prepare(), so the remaining fields are left blank.
        prepare(Visit{BOB, c.size, "", false, false, ""});
        run(property_menu, "i");
        std::string s = screen();
        EXPECT_NE(s.find(c.want), std::string::npos) << c.why << "\n" << s;
        EXPECT_EQ(minutes_spent(), 0) << c.why;
    }
}

TEST_F(PropertyMenu, RenameAnsweredNoCostsNothing)
{
    prepare(VISITS[0]);
    // Taken after prepare(), so that the setup itself does not count as a change.
    Snapshot before;
    run(property_menu, "CN");
    EXPECT_TRUE(before.player_same());
    EXPECT_TRUE(before.table_same());
}

TEST_F(PropertyMenu, RenameAsksAgainUntilANameIsAllowed)
{
    prepare(VISITS[0]);
    give(40, BOB, "Silk Road");
    const Snapshot before;
    // C picks the rename and Y confirms it; then come an empty name, one holding PETE in small
    // letters, and one already used at place 40. The last is accepted and stored with capitals as
    // "Silk Road".
    run(property_menu, "CY\rpeter's\rsilk road\r");
    std::string s = screen();
    EXPECT_NE(s.find("You can not use 'PETE' in the name."), std::string::npos) << s;
    std::size_t prompts = 0;
    // Moving on by one character after each hit finds every prompt, and the loop ends once find()
    // gives npos.
    for (std::size_t at = s.find("Enter new name for property: "); at != std::string::npos;
         at = s.find("Enter new name for property: ", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, 3u) << "an empty and a forbidden name each ask again\n" << s;
    EXPECT_STREQ(property_at(PLACE).name, "Silk Road") << "a rename may repeat another's name";
    EXPECT_FALSE(before.table_same());
    EXPECT_GE(minutes_spent(), 15);
    EXPECT_LE(minutes_spent(), 19);
}

TEST_F(PropertyMenu, LadyStatisticsListsEveryLadyInOrder)
{
    prepare(VISITS[0]);
    PropertyRecord& p = property_at(PLACE);
    // The arguments show up in the row as Cleo, 100% loyalty, 9 hours, 45 condoms and $3000, which
    // fixes their order.
    p.ladies[0] = lady(2, 100, 9, 45, 3000);
    run(property_menu, "L");
    std::string s = screen();
    EXPECT_NE(s.find("   Lady Name        Rate         Time       Protection   Loyalty\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\nCleo             $ 3000/hour   9 hours/day   45 Condoms    100%\n"),
              std::string::npos)
        << s;
    std::size_t rows = 0;
    // "/hour" stands once in a row, after the rate; "hours/day" does not match, so the hits count
    // ladies.
    for (std::size_t at = s.find("/hour"); at != std::string::npos; at = s.find("/hour", at + 1))
        ++rows;
    EXPECT_EQ(rows, 10u) << "ten ladies, no pause\n" << s;
    EXPECT_EQ(minutes_spent(), 0);

    // The ladies' records stay filled in; the count alone must make the table empty.
    p.lady_count = 0;
    run(property_menu, "L");
    EXPECT_NE(screen().find("No ladies work at this establishment."), std::string::npos);
}

TEST_F(PropertyMenu, ReturnToStreetsKeepsThePlace)
{
    prepare(VISITS[2]);
    run(property_menu, "r");
    EXPECT_EQ(screen(), "Return to Streets\n");
    EXPECT_EQ(current_location, LOCATION_STREET);
    // The place must survive leaving, because the street actions start from the corner it names.
    EXPECT_EQ(current_place, PLACE);
    EXPECT_GE(minutes_spent(), 6);
    EXPECT_LE(minutes_spent(), 8);
}

TEST_F(PropertyMenu, SpaceStopsTheMenuButNotTheLadyTable)
{
    struct Case {
        const char* keys;
        const char* last_line;
        bool        listing;
        const char* why;
    };
    // Eve closes the table because the tenth lady has i = 9 and 9 % 5 = 4, the fifth kind. Seeing
    // her row shows that the table ran to its end.
    constexpr Case cases[] = {
        {"? ", "[?] Help                [Q] Quit", true, "the menu is a listing"},
        {"L ", "Eve              $   80/hour   7 hours/day    0 Condoms     40%\n", false,
         "the lady table is written as plain lines"},
    };
    for (const Case& c : cases) {
        reset();
        prepare(VISITS[0]);
        testcon_keys(c.keys);
        property_menu();
        std::string s = screen();
        EXPECT_EQ(has(s, c.last_line), !c.listing) << c.why << "\n" << s;
        EXPECT_EQ(trm_keyready(), c.listing ? 0 : 1) << "only a listing reads the space: " << c.why;
        // The stop flag has to be cleared again even after a stopped listing, or the next listing
        // would be cut off as well.
        EXPECT_EQ(list_stop, 0) << c.why;
    }
}

TEST_F(PropertyMenu, RenameChargeReachesBothEnds)
{
    // A row holds a label, the setup, the action, its keys, and the lowest and highest charge in
    // minutes.
    const DrawnCharge charges[] = {
        {"a new name", [] { prepare(VISITS[0]); }, property_menu, "CY\rsilk road\r", 15, 19},
    };
    expect_charges_reach_both_ends(*this, charges);
}
