/*
 * Runs the actions open to a player on the street: resting, moving, the rankings and lists,
 * entering a property, and looking at assets, the past champion or another player. Each test
 * prepares the shared globals (player, current place, property table, player file), queues the
 * keys, calls the action, and then checks the screen, the position and the minutes spent. Charges
 * drawn at random are checked as a range, and the last test covers both ends of those ranges. The
 * helpers at the top build players of a given worth and read the ranking back from the screen.
 */
#include "game/state.h"
#include "game/street_actions.h"
#include "tests/unit/street_fixture.h"

using namespace street_test;

namespace {

class StreetActions : public StreetFixture {};

// Enough keys for every pause of a long listing: the listing itself reads away and drops
// each key it finds waiting, and a pause takes one.
const std::string kPauseKeys(3000, '\r');

// With no property and no debt, the net worth of this record is simply its cash.
PlayerRecord worth(const char* name, int cash)
{
    PlayerRecord rec = named_player(name);
    rec.cash = cash;
    return rec;
}

// The names of the Top Ten table in the order shown.
std::vector<std::string> top_names(const std::string& s)
{
    std::vector<std::string> names;
    const std::string        rule = "--------------------   -----------\n";
    auto                     at = s.find(rule);
    if (at == std::string::npos) return names;
    at += rule.size();
    while (at < s.size()) {
        auto end = s.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = s.substr(at, end - at);
        if (line.size() < 20 || line.find('$') == std::string::npos) break;
        // The name fills the first 20 columns, so the search for its last letter starts at column
        // 19. For a blank name it gives npos, and npos + 1 wraps to 0, which makes an empty
        // string.
        auto last = line.find_last_not_of(' ', 19);
        names.push_back(line.substr(0, last + 1));
        at = end + 1;
    }
    return names;
}

}  // namespace

TEST_F(StreetActions, RestLimits)
{
    struct Case {
        int         health, minutes;
        const char* keys;
        const char* prompt;
        int         want_health, want_minutes;
        const char* why;
    };
    // The limit is the smaller of the hours needed, ten points each and rounded up, and the whole
    // hours left, but at least 1. Health 40 needs 6 hours and 150 minutes hold 2, so [2 MAX]; two
    // hours then give 60 health and leave 30 minutes. With 30 minutes left the division gives 0,
    // which is raised to 1.
    const Case cases[] = {
        {95, 300, "1\r", "Enter number of hours to rest [1 MAX]: ", 100, 240,
         "one hour mends five points"},
        {40, 150, "3\r2\r", "Enter number of hours to rest [2 MAX]: ", 60, 30,
         "needed 6, available 2; 3 asks again"},
        {40, 30, "1\r", "Enter number of hours to rest [1 MAX]: ", 50, -30,
         "under an hour left still rests one, into negative minutes"},
        {10, 900, "9\r", "Enter number of hours to rest [9 MAX]: ", 100, 360,
         "health 10 needs nine hours"},
        {41, 900, "6\r", "Enter number of hours to rest [6 MAX]: ", 100, 540,
         "a part of ten counts as a whole hour"},
        {40, 150, "0\r", "Enter number of hours to rest [2 MAX]: ", 40, 150, "0 rests nothing"},
    };
    for (const Case& c : cases) {
        reset();
        player.health = static_cast<std::int8_t>(c.health);
        player.minutes_left = static_cast<std::int16_t>(c.minutes);
        run(rest, c.keys);
        const std::string s = screen();
        EXPECT_TRUE(has(s, c.prompt)) << c.why << "\n" << s;
        // Rest has happened exactly when minutes were used, so an answer of 0 must not print the
        // message.
        EXPECT_EQ(has(s, "\nAfter that rest you feel very refreshed.\n"),
                  c.want_minutes != c.minutes)
            << c.why << "\n"
            << s;
        // The unary plus turns the small integer into an int; an int8_t would otherwise be printed
        // as a character when the check fails.
        EXPECT_EQ(+player.health, c.want_health) << c.why;
        EXPECT_EQ(+player.minutes_left, c.want_minutes) << c.why;
    }
}

TEST_F(StreetActions, RestAtPerfectHealth)
{
    struct Case {
        int         health;
        const char* why;
    };
    // 120 still fits the signed 8-bit health field. It must be brought down to 100 in the record,
    // not only on the screen.
    const Case cases[] = {{100, "full health"}, {120, "above 100 is taken as 100"}};
    for (const Case& c : cases) {
        reset();
        player.health = static_cast<std::int8_t>(c.health);
        run(rest, "");
        EXPECT_EQ(screen(), "You have perfect health. There is no need to rest.\n") << c.why;
        EXPECT_EQ(+player.health, 100) << c.why;
        EXPECT_EQ(minutes_spent(), 0) << c.why;
    }
}

TEST_F(StreetActions, MoveStreet)
{
    struct Case {
        const char* keys;
        int         want_place, prompts;
        bool        charged;
        const char* why;
    };
    // A move goes to corner 0 of the street, so 5 becomes place 5 * 4 = 20 and 40 becomes 160. Q
    // needs no Enter after it, unlike the numbers.
    const Case cases[] = {
        {"0\r", START_PLACE, 1, false, "0 stays and costs nothing"},
        {"41\r5\r", 20, 2, true, "41 asks again; the move lands on the North West corner"},
        {"99\r40\r", 160, 2, true, "the last street"},
        {"3\r", 12, 1, true, "the street the player stands on is allowed too"},
        {"q", START_PLACE, 1, false, "Q gives up like 0"},
    };
    for (const Case& c : cases) {
        reset();
        run(move_street, c.keys);
        const std::string s = screen();
        // Counting the prompts shows that a street out of range was refused and asked for again,
        // not quietly limited.
        EXPECT_EQ(count_of(s, "Enter street to move to [1-40]: "), c.prompts) << c.why << "\n" << s;
        EXPECT_EQ(current_place, c.want_place) << c.why;
        if (c.charged) {
            EXPECT_GE(minutes_spent(), 5) << c.why;
            EXPECT_LE(minutes_spent(), 6) << c.why;
        } else {
            EXPECT_EQ(minutes_spent(), 0) << c.why;
        }
    }
}

TEST_F(StreetActions, TopTenOrder)
{
    struct Case {
        std::vector<PlayerRecord> players;
        std::vector<std::string>  want;
        const char*               why;
    };
    std::vector<PlayerRecord> eleven;
    std::vector<std::string>  eleven_top;
    for (int i = 1; i <= 11; ++i) {
        char name[8];
        // P01 and P02 get 100 each and P03 to P11 get 3000 to 11000, so ten places leave exactly
        // one of the equal pair out.
        std::snprintf(name, sizeof name, "P%02d", i);
        // P01 and P02 share the lowest worth; the others rise with their number.
        eleven.push_back(worth(name, i <= 2 ? 100 : i * 1000));
    }
    // P11 down to P03 take nine places in falling order; the tenth is added below.
    for (int i = 11; i >= 3; --i)
        eleven_top.push_back(eleven[i - 1].name);
    eleven_top.push_back("P02");
    std::vector<PlayerRecord> debtor{worth("Owes", 1000), worth("Poor", 0)};
    // The debt must be set before cases is built, since the table copies the vector. Owes then has
    // 1000 - 5000, counted as 0, which ties with Poor; the later record comes first.
    debtor[0].loan_due = 5000;
    const Case cases[] = {
        {{worth("Ann", 5000), worth("Ben", 5000), worth("Cat", 200)},
         {"Ben", "Ann", "Cat"},
         "the later of equal worths comes first"},
        {eleven, eleven_top, "of the two lowest the earlier is left out"},
        {debtor, {"Poor", "Owes"}, "a debtor is worth 0 and ties with an empty purse"},
    };
    for (const Case& c : cases) {
        reset();
        write_players(c.players);
        run(top_ten_list, "");
        const std::string s = screen();
        // Only the names and their order are compared here; the amounts and column widths are left
        // to TopTenLayout.
        EXPECT_EQ(top_names(s), c.want) << c.why << "\n" << s;
        EXPECT_GE(minutes_spent(), 20) << c.why;
        EXPECT_LE(minutes_spent(), 27) << c.why;
    }
}

TEST_F(StreetActions, TopTenLayout)
{
    PlayerRecord rich = worth("Alice", 15000);
    rich.property_count = 1;
    // The land adds 1000 to the 15000 in cash, which makes the 16000 shown. The place must also be
    // in the property table, where its price is looked up.
    rich.properties[0] = 8;  // on land of 1000 without a building
    name_property(8, "Shack", ALICE);
    write_players({rich, worth("Bob", 7)});
    run(top_ten_list, "");
    EXPECT_EQ(screen(),
              "    Player Name         Net Worth\n"
              "--------------------   -----------\n"
              "Alice                  $     16000\n"
              "Bob                    $         7\n");
}

TEST_F(StreetActions, ListPropertiesPausesEvery18Lines)
{
    struct Case {
        int         named, pauses;
        const char* why;
    };
    // A pause follows each full page of 18 rows, so the count is named / 18 rounded down: 40 gives
    // 2, 18 gives 1 and 17 gives 0.
    const Case cases[] = {
        {40, 2, "after the 18th and the 36th"},
        {17, 0, "under a page"},
        {18, 1, "a page exactly: the pause comes after its last line"},
    };
    for (const Case& c : cases) {
        reset();
        for (int i = 0; i < c.named; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "P%02d", i + 1);
            // A step of 3 visits the four corners in turn, and every other property has owner 0,
            // so a listing limited to the players' own properties would come out short.
            name_property(FIRST_PLACE + 3 * i, name, i % 2 ? BOB : 0);
        }
        testcon_keys(kPauseKeys);
        list_properties();
        const std::string s = screen();
        EXPECT_EQ(count_of(s, "[-*-]"), c.pauses) << c.why << "\n" << s;
        // " & Qor " occurs once in a row and not in the heading, so it counts the rows.
        EXPECT_EQ(count_of(s, " & Qor "), c.named) << c.why << ": every named property is listed";
        if (c.named > 18) {
            // The pause must come straight after the 18th row; a matching count alone would not
            // show where it stands.
            EXPECT_TRUE(has(s, "  P18\n[-*-]")) << c.why << "\n" << s;
            EXPECT_TRUE(has(s, "  P36\n[-*-]")) << c.why << "\n" << s;
        }
        EXPECT_GE(minutes_spent(), 15) << c.why;
        EXPECT_LE(minutes_spent(), 19) << c.why;
    }
}

TEST_F(StreetActions, ListPropertiesLines)
{
    name_property(5, "Dock");
    // Place 163 is named before 47, yet the list must run by place number: 5, 47, 163.
    name_property(163, "Velvet", BOB);
    name_property(47, "Shack", ALICE);
    run(list_properties, "");
    EXPECT_EQ(screen(),
              "  Street and Corner       Property Name\n"
              "---------------------  -------------------\n"
              " 1st & Qor North East  Dock\n"
              "11st & Qor South East  Shack\n"
              "40th & Qor South East  Velvet\n");
}

TEST_F(StreetActions, ListPropertiesStoppedOrEmpty)
{
    // Nothing named means no charge either, unlike the stopped listing below, which still costs
    // its full time.
    run(list_properties, "");
    EXPECT_EQ(screen(), "There are no owned properties in this game.\n");
    EXPECT_EQ(minutes_spent(), 0);

    for (int i = 0; i < 30; ++i)
        name_property(FIRST_PLACE + i, "Named");
    // The space is already waiting when the listing starts, so it stops before the first name. 30
    // rows would otherwise have brought one pause.
    run(list_properties, " ");
    const std::string s = screen();
    EXPECT_EQ(count_of(s, "[-*-]"), 0) << "a stopped listing does not pause\n" << s;
    EXPECT_FALSE(has(s, "Named")) << s;
    EXPECT_EQ(list_stop, 0);
    EXPECT_GE(minutes_spent(), 15);
    EXPECT_LE(minutes_spent(), 19);
}

TEST_F(StreetActions, EnterProperty)
{
    struct Case {
        std::vector<int> named;  // corners of the crossing with a named property
        const char*      keys;
        int              want_place;
        bool             entered;
        const char*      want_text;
        const char*      why;
    };
    // The numbers in the list count only the named corners. With corners 0 and 2 named, answer 2
    // means corner 2, place 12 + 2 = 14, not the second corner of the crossing.
    const Case cases[] = {
        {{3},
         "1\r",
         15,
         true,
         "Select property at this intersection to enter.\n\n[PROPERTY LIST]: 1\n",
         "only the South East corner is named"},
        {{0, 2}, "2\r", 14, true, "[PROPERTY LIST]: 2\n", "the list keeps corner order"},
        {{1}, "corner1\r", 13, true, "[PROPERTY LIST]: CORNER1\n", "by name"},
        {{},
         "",
         START_PLACE,
         false,
         "There are no properties at this intersection.\n",
         "nothing named here"},
        {{0, 1}, "\r", START_PLACE, false, "[PROPERTY LIST]: \n", "gave up at the list"},
    };
    for (const Case& c : cases) {
        reset();
        // Corner 0 belongs to nobody but Big Mo and must still be listed; if it were left out,
        // answer 2 in the {0, 2} row would find no entry.
        const int owners[] = {0, BOB, ALICE, BOB};
        for (int corner : c.named) {
            char name[12];
            std::snprintf(name, sizeof name, "Corner%d", corner);
            name_property(12 + corner, name, owners[corner]);
        }
        // Place 16 is the first corner of the next street, right behind this crossing's 12 to 15,
        // so a search going one place too far would pick it up.
        name_property(16, "NextStreet");
        run(enter_property, c.keys);
        const std::string s = screen();
        EXPECT_TRUE(has(s, c.want_text)) << c.why << "\n" << s;
        EXPECT_EQ(current_place, c.want_place) << c.why;
        // The location decides which menu the player gets next, so giving up has to leave it on
        // the street along with the place.
        EXPECT_EQ(current_location, c.entered ? LOCATION_PROPERTY : LOCATION_STREET) << c.why;
        if (c.entered) {
            EXPECT_GE(minutes_spent(), 6) << c.why;
            EXPECT_LE(minutes_spent(), 8) << c.why;
        } else {
            EXPECT_EQ(minutes_spent(), 0) << c.why;
        }
    }
}

TEST_F(StreetActions, EnterPropertyListsOnlyThisCrossing)
{
    name_property(15, "Here");
    name_property(16, "NextStreet");
    // "*" prints the list and the prompt comes back. With no key left the next read throws, which
    // ends the action, and the output up to that point can still be examined.
    testcon_keys("*");
    EXPECT_THROW(enter_property(), TestKeysExhausted);
    const std::string s = screen();
    EXPECT_TRUE(has(s, "[ 1] Here                      \n\n[PROPERTY LIST]: ")) << s;
    EXPECT_FALSE(has(s, "NextStreet")) << s;
}

TEST_F(StreetActions, SummaryOfAssets)
{
    // The player owns nothing yet, so this must run before the properties below are added.
    run(summary_of_assets, "");
    EXPECT_EQ(screen(), "You do not own any assets at this time.\n");

    name_property(40, "Velvet", ALICE);
    PropertyRecord& p = property_at(40);
    p.size = 5000;
    p.lady_count = 3;
    p.attractions = 1u << 0 | 1u << 7;  // Bar and Hotel Rooms
    name_property(41, "Shack", ALICE);
    // The summary goes by the player's own list, so the two places are entered there as well as in
    // the property table.
    player.property_count = 2;
    player.properties[0] = 40;
    player.properties[1] = 41;
    run(summary_of_assets, "");
    // Kept in a string of its own, because a hex escape takes in any hex digits that follow it in
    // the same literal.
    const std::string tick = "\xFB";
    // Attraction columns are 5 wide. From Bar, bit 0, to Hotl, bit 7, is 7 * 5 = 35 columns, so 34
    // spaces stand between the two marks.
    EXPECT_EQ(screen(),
              "   Property Name      Size  Ladies  Bar  Lnge Game Slot Stag Rest OTB  Hotl \n"
              "--------------------  ----  ------  ---- ---- ---- ---- ---- ---- ---- ---- \n"
              "Velvet                5000     3     " +
                  tick + std::string(34, ' ') + tick +
                  "   \n"
                  "Shack                    0     0                                            \n");
    EXPECT_EQ(minutes_spent(), 0);
}

TEST_F(StreetActions, ChampionOfGame)
{
    // With no winner's name in the configuration the text speaks of a first game; filling in the
    // names below switches to the other sentence.
    run(champion_of_game, "");
    EXPECT_EQ(screen(), "This is the first game of Zentravo II on Test BBS.\n");
    std::snprintf(config.winner_name, sizeof config.winner_name, "Velvet Joe");
    std::snprintf(config.winner_bbs_name, sizeof config.winner_bbs_name, "Joe Caller");
    run(champion_of_game, "");
    EXPECT_EQ(screen(), "The last adventure of Zentravo II was won by Velvet Joe (Joe Caller).\n");
    EXPECT_EQ(minutes_spent(), 0);
}

TEST_F(StreetActions, ExaminePlayer)
{
    // The name is typed in small letters, echoed in capitals and still finds Bob. The statistics
    // screen itself is free, so the 20 to 29 minutes are charged by this action.
    run(examine_player, "bob\r");
    std::string s = screen();
    EXPECT_TRUE(has(s, "[PLAYER ROSTER]: BOB\n\nPlayer Statistics\n")) << s;
    EXPECT_TRUE(has(s, "Name: Bob (Bob) \n")) << s;
    EXPECT_GE(minutes_spent(), 20);
    EXPECT_LE(minutes_spent(), 29);

    // Clears the minutes from the first run, which would otherwise hide whether giving up is free.
    reset();
    run(examine_player, "\r");
    s = screen();
    EXPECT_FALSE(has(s, "Player Statistics")) << s;
    EXPECT_EQ(minutes_spent(), 0) << "giving up costs nothing";
}

TEST_F(StreetActions, DrawnChargesReachBothEnds)
{
    // The keys must carry each action through to its charge: an empty property list or a move to
    // street 0 costs nothing, hence the named Dock and the answer 3.
    const DrawnCharge charges[] = {
        {"Examine Player", [] {}, examine_player, "bob\r", 20, 29},
        {"List Properties", [] { name_property(5, "Dock"); }, list_properties, "", 15, 19},
        {"Move Street", [] {}, move_street, "3\r", 5, 6},
        {"Top Ten", [] {}, top_ten_list, "", 20, 27},
    };
    expect_charges_reach_both_ends(*this, charges);
}
