/*
 * Covers the end of an adventure, from the moment a player wins to the reroll that starts the next
 * one. winning_test is run on a visit that meets every condition, then on visits with one
 * condition spoiled, and end_of_adventure is run on a stored, finished game before and after its
 * reroll date. Both may end the program, so they go through exit_code_of, which turns the DosExit
 * exception into a number. Results are read back from the game files as well as from the globals,
 * because the next visit starts from the files.
 */
#include "game/state.h"
#include "game/valuation.h"
#include "game/winning.h"
#include "tests/unit/market_fixture.h"

using namespace market_test;

namespace {

constexpr int HOME = 40;  // the winner's one property

class Winning : public MarketFixture {
protected:
    void SetUp() override
    {
        // The base class must go first: its reset() replaces `player` and clears the property
        // table, which would wipe out the winning position.
        MarketFixture::SetUp();
        ready_to_win();
    }

    // Every condition met: 50 million, one Restaurant-only property without ladies, the
    // whole wardrobe, no loan.
    void ready_to_win()
    {
        // leave_game releases the names it loaded; these tests loaded none.
        lady_names = nullptr;
        lady_name_count = 0;
        // The fixture's reset() does not touch config, so a win recorded by an earlier case would
        // still be in it.
        config = GameConfig{};
        std::snprintf(config.bbs_name, sizeof config.bbs_name, "Test BBS");
        std::snprintf(player.bbs_name, sizeof player.bbs_name, "Alice Smith");
        // Exactly the threshold; a dollar less is one of the failing cases below.
        player.cash = 50000000;
        player.clothing_count = 10;
        player.loan_due = 0;
        // Appends to the player's list, so this routine needs a freshly reset player. A second
        // call without reset() would leave two entries and no longer a winning position.
        give(HOME, ALICE, "Chez Alice");
        property_at(HOME).size = 500;
        property_at(HOME).attractions = 1u << ATTR_RESTAURANT;
    }

    // Runs a routine that may end the program; the exit code, or -1 when it returned.
    static int exit_code_of(void (*routine)())
    {
        try {
            routine();
        } catch (const DosExit& e) {
            return e.code;
        }
        // Cannot be mistaken for an exit code used here, as leaving the game gives 2.
        return -1;
    }

    static GameConfig stored_config()
    {
        // Zeroed before the read, so a file that is absent or empty yields an empty configuration
        // and not leftover memory.
        GameConfig    c{};
        std::ifstream in("ZNTV2.CFG", std::ios::binary);
        in.read(reinterpret_cast<char*>(&c), sizeof c);
        return c;
    }

    // A finished adventure as ZNTV2.CFG and the visit hold it.
    void finished(Date reroll)
    {
        // reset() points lady_names at a static array, which leave_game must not try to release.
        lady_names = nullptr;
        lady_name_count = 0;
        config = GameConfig{};
        std::snprintf(config.bbs_name, sizeof config.bbs_name, "Test BBS");
        config.adventure_over = 1;
        std::snprintf(config.winner_name, sizeof config.winner_name, "Velvet");
        std::snprintf(config.winner_bbs_name, sizeof config.winner_bbs_name, "Vera Lynn");
        config.reroll_date = reroll;
        // Saved last, once config is complete, so that memory and disk agree. The property table
        // is written as it stands, so any property a test wants in the file has to be given before
        // this call.
        write_file("ZNTV2.CFG", &config, sizeof config);
        write_file("ZNTV2.PRP", property_table, sizeof property_table);
    }
};

}  // namespace

TEST_F(Winning, WinnerIsRecordedAndLeaves)
{
    // Answers the [-*-] pause that the winning text ends with.
    testcon_keys(" ");
    EXPECT_EQ(exit_code_of(winning_test), 2);
    std::string s = screen();
    EXPECT_TRUE(
        has(s,
            "\nFlaming Sheinen walks up to you and asks you if you are interested in making\n"
            "Chez Alice the new Flaming Sheinen's.\n"
            "\n"
            "You quickly respond that you would like that offer greatly! Congradulations, \n"
            "you have won the game.\n"
            "\n"))
        << s;
    EXPECT_TRUE(has(s, "[-*-]")) << s;
    EXPECT_TRUE(has(s, "Now returning you to Test BBS...")) << s;
    // Read from ZNTV2.CFG and not from the global, to show that the win was really saved.
    GameConfig saved = stored_config();
    EXPECT_EQ(saved.adventure_over, 1);
    EXPECT_STREQ(saved.winner_name, "Alice");
    EXPECT_STREQ(saved.winner_bbs_name, "Alice Smith");
    // Date holds year, day, month: this is 27 January 1995, two days after the fixture's 25
    // January.
    EXPECT_EQ(saved.reroll_date, (Date{1995, 27, 1}));
    EXPECT_STREQ(saved.bbs_name, "Test BBS") << "the rest of the configuration stays";
    // The unary plus hands over a plain copy of the value, since EXPECT_EQ takes its arguments by
    // reference.
    EXPECT_EQ(+player.cash, 50000000) << "nothing of the winner changes";
    EXPECT_EQ(+property_at(HOME).owner, ALICE);
}

TEST_F(Winning, NoWinWhenAConditionFails)
{
    struct Case {
        // Works on the globals, after ready_to_win() has set them, and breaks a single condition.
        void (*spoil)();
        const char* why;
    };
    const Case cases[] = {
        {[] { player.cash = 49999999; }, "one dollar short"},
        {[] { player.cash = -1; }, "negative cash"},
        {[] { property_at(HOME).attractions |= 1u << ATTR_BAR; }, "a Bar beside the Restaurant"},
        {[] { property_at(HOME).attractions = 0; }, "no Restaurant"},
        {[] { property_at(HOME).ladies[property_at(HOME).lady_count++] = lady(0); },
         "a lady working"},
        {[] { player.clothing_count = 9; }, "nine pieces"},
        {[] { player.loan_due = 1; }, "the smallest loan"},
        {[] { give(HOME + 1, ALICE, "Second"); }, "two properties"},
        {[] { player.property_count = 0; },
         "no property left, though the old list still names the Restaurant"},
    };
    for (const Case& c : cases) {
        reset();
        ready_to_win();
        c.spoil();
        // Copied after the spoiling step, so the comparison shows only what winning_test itself
        // changed.
        GameConfig before = config;
        EXPECT_EQ(exit_code_of(winning_test), -1) << c.why;
        EXPECT_EQ(screen(), "") << c.why;
        EXPECT_EQ(std::memcmp(&config, &before, sizeof config), 0) << c.why;
        // reset() keeps the folder and does not delete this file, so a file written by one case
        // would make the later ones fail too.
        EXPECT_FALSE(std::filesystem::exists("ZNTV2.CFG")) << c.why;
    }
}

TEST_F(Winning, RerollTwoDaysAfterTheWin)
{
    struct Case {
        Date        win;
        Date        reroll;
        const char* why;
    };
    // Read as year, day, month. 30 December 1994 plus two days is 1 January 1995, and 27 February
    // 1995 plus two is 1 March, so the day, the month and the year each have to carry.
    const Case cases[] = {
        {{1995, 5, 1}, {1995, 7, 1}, "within the month"},
        {{1994, 30, 12}, {1995, 1, 1}, "across the year end"},
        {{1995, 27, 2}, {1995, 1, 3}, "February has 28 days"},
    };
    for (const Case& c : cases) {
        reset();
        ready_to_win();
        // Set after reset(), which puts 25 January back. The console's own date stays at 25
        // January, so the expected dates can come only from `today`.
        today = c.win;
        testcon_keys(" ");
        EXPECT_EQ(exit_code_of(winning_test), 2) << c.why;
        EXPECT_EQ(stored_config().reroll_date, c.reroll) << c.why;
    }
}

TEST_F(Winning, EndTextsBeforeTheRerollDate)
{
    // The last day before the reroll. Its day and month are both larger than those of 1 January
    // 1995, so only a comparison that starts with the year finds it earlier.
    today = Date{1994, 31, 12};
    finished(Date{1995, 1, 1});
    // Read after finished() has written its files, to show that showing the end text changes
    // neither players nor configuration.
    std::string players = read_file("ZNTV2.PLY");
    std::string cfg = read_file("ZNTV2.CFG");
    testcon_keys(" ");
    EXPECT_EQ(exit_code_of([] { end_of_adventure(); }), 2);
    std::string s = screen();
    EXPECT_TRUE(has(s,
                    "This adventure of Zentravo II has come to an end. When Velvet\n"
                    "amassed enough capital, Flaming Sheinen sold the rights to his name.\n"
                    "Now that Velvet owns the rights to the name, no one will ever be\n"
                    "any competition for his business. Let's have a big hand for our \n"
                    "winner, Vera Lynn!\n\n"
                    "This game will automatically reroll on January 1, 1995.\n\n"))
        << s;
    EXPECT_TRUE(has(s, "[-*-]")) << s;
    EXPECT_FALSE(has(s, "rerolled")) << s;
    EXPECT_EQ(read_file("ZNTV2.PLY"), players);
    EXPECT_EQ(read_file("ZNTV2.CFG"), cfg);
}

TEST_F(Winning, RerollOnOrAfterTheDate)
{
    struct Case {
        Date        today;
        const char* why;
    };
    const Case cases[] = {
        {{1995, 1, 1}, "on the date"},
        {{1995, 9, 3}, "weeks later"},
    };
    for (const Case& c : cases) {
        reset();
        // Has to precede finished(), which saves the table, so that ZNTV2.PRP holds an owned
        // property for the reroll to clear.
        give(HOME, BOB, "Bob's");
        today = c.today;
        finished(Date{1995, 1, 1});
        // No key is queued here, unlike in the test of the end text: the reroll goes through to
        // the exit without one.
        EXPECT_EQ(exit_code_of([] { end_of_adventure(); }), 2) << c.why;
        std::string s = screen();
        auto        players = s.find("ZNTV2.PLY rerolled.");
        auto        messages = s.find("ZNTV2.MSG rerolled.");
        auto        properties = s.find("ZNTV2.PRP rerolled.");
        // find gives npos, the largest value, for a missing text. A missing players or messages
        // line therefore fails one of the two order checks below, but a missing properties line
        // would pass them, so it is checked by itself.
        EXPECT_NE(properties, std::string::npos) << c.why << "\n" << s;
        EXPECT_LT(players, messages) << c.why << ": players, messages, properties\n" << s;
        EXPECT_LT(messages, properties) << c.why << "\n" << s;
        EXPECT_TRUE(has(s, "Now returning you to Test BBS...")) << c.why;
        EXPECT_FALSE(has(s, "come to an end")) << c.why;
        // reset() wrote three records: a blank one, Alice and Bob. One record left means that only
        // the blank at index 0 remains.
        EXPECT_EQ(read_file("ZNTV2.PLY").size(), sizeof(PlayerRecord)) << c.why << ": no players";
        EXPECT_EQ(+property_at(HOME).owner, 0) << c.why;
        GameConfig saved = stored_config();
        // With the flag and the date cleared the game is open again, while the winner's names stay
        // in the configuration.
        EXPECT_EQ(saved.adventure_over, 0) << c.why;
        EXPECT_EQ(saved.reroll_date, Date{}) << c.why;
        EXPECT_STREQ(saved.winner_name, "Velvet") << c.why << ": the champion is kept";
        EXPECT_STREQ(saved.winner_bbs_name, "Vera Lynn") << c.why;
    }
}
