// A location's menu from its table and the options every location shares (game/menu.cpp).
#include "game/location.h"
#include "game/menu.h"
#include "game/state.h"
#include "game/visit.h"
#include "tests/unit/location_fixture.h"

using namespace street_test;

namespace {

// Enough keys for every pause of a long page: the listing reads away and drops each key it
// finds waiting, and a pause takes one.
const std::string kPauseKeys(3000, '\r');

}  // namespace

TEST_F(Location, DataPageCharges)
{
    struct Case {
        int         section;
        const char* keys;
        const char* want;
        int         least, most;
        const char* why;
    };
    // A talk page costs 15 to 17 minutes, so those rows give a range; for the free pages both ends
    // are 0. In the row with a space the key is already waiting when the page starts, and one
    // letter gets out before it stops the listing.
    const Case cases[] = {
        {2, "", "Documentation line\n", 0, 0, "the online documentation is free"},
        {3, "", "Big Mo's information\n", 0, 0, "an information page is free"},
        {4, "", "Enreekay's information\n", 0, 0, "two lines after the marker are skipped"},
        {6, "", "Big Mo talks\nand talks\n", 15, 17, "a talk page"},
        {6, " ", "B\n", 15, 17, "a talk page stopped in its first line still charges"},
        {7, "", "Enreekay talks\n", 15, 17, "a page that ends with the file"},
        {8, "", "", 0, 0, "a missing section shows nothing and costs nothing"},
        {9, "", "", 0, 0, "no such section"},
    };
    for (const Case& c : cases) {
        reset();
        write_data_file();
        testcon_keys(c.keys);
        show_data_page(c.section);
        EXPECT_FALSE(trm_keyready()) << c.why << ": keys left over";
        EXPECT_EQ(screen(), c.want) << c.why;
        // A stop must not outlive its page, or the next listing would begin already stopped.
        EXPECT_EQ(list_stop, 0) << c.why;
        EXPECT_GE(minutes_spent(), c.least) << c.why;
        EXPECT_LE(minutes_spent(), c.most) << c.why;
    }
}

TEST_F(Location, LongPagePausesAfterLines20And40)
{
    write_data_file();
    list_stop = 1;  // a page starts by clearing a stop left from before
    // The number of keys has to be generous, since those found waiting are thrown away as the page
    // runs and just two are taken by the pauses.
    testcon_keys(kPauseKeys);
    show_data_page(5);
    const std::string s = screen();
    // The page has 45 lines, so it pauses after 20 and 40 and the five that remain end without a
    // third pause.
    EXPECT_EQ(count_of(s, "[-*-]"), 2) << s;
    EXPECT_TRUE(has(s, "L20\n[-*-]")) << s;
    EXPECT_TRUE(has(s, "L40\n[-*-]")) << s;
    EXPECT_TRUE(has(s, "L45\n")) << s;
    EXPECT_FALSE(has(s, "end of the long page")) << "the end line is not shown";
    EXPECT_FALSE(has(s, "not shown")) << s;
    EXPECT_EQ(list_stop, 0);
    EXPECT_EQ(minutes_spent(), 0);
}

TEST_F(Location, ToggleAnsi)
{
    caller.ansi = 1;
    toggle_ansi();
    EXPECT_EQ(screen(), "ANSI Characters Off.\n");
    EXPECT_EQ(caller.ansi, 0);
    EXPECT_EQ(testcon_attr(), 15) << "bright white reached the screen before colour went off";

    trm_color(12);
    EXPECT_EQ(testcon_attr(), 15) << "with ANSI off the local screen keeps its colour";
    toggle_ansi();
    EXPECT_EQ(screen(), "ANSI Characters On!\n");
    EXPECT_EQ(caller.ansi, 1);
    EXPECT_EQ(testcon_attr(), 15) << "the message ends in bright white";
}

TEST_F(Location, ConfirmQuit)
{
    run(confirm_quit, "n");
    EXPECT_EQ(screen(), "Do you want to exit? [Y/N]\n");
    EXPECT_EQ(minutes_spent(), 0);

    testcon_keys("y");
    // Leaving the game arrives here as an exception, so a return from the call is itself the
    // failure. The farewell is checked after the catch, as it is printed before the exit.
    try {
        confirm_quit();
        ADD_FAILURE() << "Yes must leave the game";
    } catch (const DosExit& e) {
        EXPECT_EQ(e.code, 2);
    }
    EXPECT_TRUE(has(screen(), "Now returning you to Test BBS..."));
}

namespace {

// A menu of its own: what each row did, and whether its one hidden row is offered.
std::string          menu_log;
// These live at namespace scope because the table's lambdas capture nothing and can reach no local
// variable of a test.
bool                 hidden_offered;
// The last two parts of a row may be left out: without minutes it is free, and without a condition
// it is offered at all times. In the minutes the first number is the least and the second the
// number of values that can be drawn, so {6, 3} costs 6 to 8 and {50, 0} exactly 50.
constexpr MenuAction kTestMenu[] = {
    {'W', "Walk", false, [] { menu_log += "walked;"; }, {6, 3}},
    {'L', "Look", true, [] { menu_log += "looked;"; }},
    {'H', "Hidden", true, [] { menu_log += "hidden;"; }, {50, 0}, [] { return hidden_offered; }},
};

}  // namespace

TEST_F(Location, MenuTableGivesKeysLabelsAndMinutes)
{
    struct Case {
        const char* keys;
        bool        hidden;
        const char* shown;
        const char* done;
        int         least, most;
        const char* why;
    };
    // In the third row x is not in the table and h is there but not offered; both are dropped
    // without a trace on the screen, and l is the key that counts.
    const Case cases[] = {
        {"w", false, "Walk\n", "walked;", 6, 8,
         "a small letter is its key; no blank line; the row's minutes"},
        {"L", false, "Look\n\n", "looked;", 0, 0, "a blank line when the row asks; free"},
        {"xhl", false, "Look\n\n", "looked;", 0, 0,
         "keys off the table and rows not offered are passed over"},
        {"h", true, "Hidden\n\n", "hidden;", 50, 50, "an offered row is a key like any other"},
    };
    for (const Case& c : cases) {
        reset();
        menu_log.clear();
        hidden_offered = c.hidden;
        run([] { run_menu(kTestMenu); }, c.keys);
        EXPECT_EQ(screen(), c.shown) << c.why;
        EXPECT_EQ(menu_log, c.done) << c.why << ": exactly one action, once";
        EXPECT_GE(minutes_spent(), c.least) << c.why;
        EXPECT_LE(minutes_spent(), c.most) << c.why;
    }
}

TEST_F(Location, MenuTableChargesAfterTheAction)
{
    // Static, so that the lambda can write to it without a capture. It records the minutes as the
    // action sees them, before the row's 10 are taken.
    static int                  left_when_run;
    static constexpr MenuAction menu[] = {
        {'T', "Time", false, [] { left_when_run = player.minutes_left; }, {10, 0}},
    };
    run([] { run_menu(menu); }, "t");
    EXPECT_EQ(left_when_run, MINUTES) << "the action runs before its minutes are taken";
    EXPECT_EQ(minutes_spent(), 10);
}

namespace {

// The keys a menu screen offers: every "[K]" in it.
std::string offered_keys(const std::string& screen)
{
    std::string keys;
    // A key is one character between brackets, so the clock of the prompt and the pause mark
    // "[-*-]" do not count. The length check keeps a bracket near the end of the screen from
    // reading past it.
    for (std::size_t at = screen.find('['); at != std::string::npos; at = screen.find('[', at + 1))
        if (at + 2 < screen.size() && screen[at + 2] == ']') keys += screen[at + 1];
    return keys;
}

// Puts the player on a property at the starting place. The owner and the size decide which rows
// the menu offers: a size of 0 stands for no building.
void stand_in_property(int owner, int size)
{
    name_property(START_PLACE, "Velvet", owner);
    property_at(START_PLACE).size = static_cast<std::int16_t>(size);
    current_location = LOCATION_PROPERTY;
}

}  // namespace

// The screen's keys and the keys the handler takes must not drift apart.
TEST_F(Location, EveryMenuTakesTheKeysItsScreenShows)
{
    struct Case {
        const char* name;
        void (*menu)();
        void (*setup)();
    };
    // The property menu comes three times because its rows depend on owner and building, and the
    // screen and the handler have to agree in each state.
    const Case cases[] = {
        {"street corner", street_menu, [] {}},
        {"Big Mo's", bigmo_menu, [] { current_location = LOCATION_BIGMO; }},
        {"Enreekay's", enreekay_menu, [] { current_location = LOCATION_ENREEKAY; }},
        {"Stiff Pete's", pete_menu, [] { current_location = LOCATION_PETE; }},
        {"own property with a building", property_menu, [] { stand_in_property(ALICE, 10); }},
        {"own property without one", property_menu, [] { stand_in_property(ALICE, 0); }},
        {"someone else's property", property_menu, [] { stand_in_property(BOB, 10); }},
    };
    for (const Case& c : cases) {
        reset();
        c.setup();
        run(c.menu, "?");
        const std::string keys = offered_keys(screen());
        ASSERT_GE(keys.size(), 8u) << c.name << ": the common keys at least";
        // Tries the printable characters from '!' to '~', so a key that is taken but not shown is
        // found as well as one that is shown but not taken.
        for (int k = '!'; k <= '~'; ++k) {
            if (k >= 'a' && k <= 'z') continue;  // the capital's case covers it
            reset();
            c.setup();
            // A key passed over leaves the next one to be taken: Help, or Credits after "?".
            const bool        help = k == '?';
            const std::string next = help ? "Credits\n" : "Help!\n";
            // The tested key goes first and a key with a known answer second. If the screen opens
            // with that answer, the first was passed over: Z before "?" gives "Help!" at the start
            // when no row has Z.
            testcon_keys(std::string(1, static_cast<char>(k)) + (help ? "*" : "?"));
            // A key that is taken may go on to ask for more keys than are loaded, or leave the
            // game. Both end in an exception and neither matters here, as what was printed first
            // already tells whether the key was taken.
            try {
                c.menu();
            } catch (const TestKeysExhausted&) {
            } catch (const DosExit&) {
            }
            const std::string s = screen();
            const bool        taken = s.rfind(next, 0) != 0;
            EXPECT_EQ(taken, keys.find(static_cast<char>(k)) != std::string::npos)
                << c.name << ": key " << static_cast<char>(k) << "\n"
                << s;
        }
    }
}

TEST_F(Location, WalksAndTalkPagesReachBothEnds)
{
    // The other tests accept any charge within its range, so a draw stuck at one value would pass
    // them. Here the lowest and the highest minute must both turn up, for a direct walk, for the
    // same walk from a menu row, and for a talk page, whose data file is written first.
    const DrawnCharge charges[] = {
        {"a walk", [] {}, [] { go_to_location(LOCATION_BIGMO); }, "", 6, 8},
        {"a menu row's walk", [] {}, street_menu, "B", 6, 8},
        {"a talk page", [] { write_data_file(); }, [] { show_data_page(6); }, "", 15, 17},
    };
    expect_charges_reach_both_ends(*this, charges);
}
