/*
 * Checks how the days that have passed change a player: collect_loan() settles or punishes a debt
 * that has fallen due, and nightly_processing() pays for the time since last_played. The tests
 * fill the player and property records, make the call, then compare cash, news and screen text.
 * Seeds and queued keys have to be set before the call, because the pay is drawn and the pauses
 * are read inside it. Tables of cases call reset() before each row, so no row builds on an earlier
 * one.
 */
#include <bit>
#include <climits>

#include "game/nightly.h"
#include "game/state.h"
#include "game/valuation.h"
#include "tests/unit/market_fixture.h"

using namespace market_test;

namespace {

class Nightly : public MarketFixture {};

// The fields are year, day and month, so this is January 25, 1995. The day counts in the tables
// are measured from it and hold only while the fixture sets `today` to the same date.
constexpr Date        TODAY{1995, 25, 1};
constexpr const char* INJURED = "Big Mo's men injured you for not having his money. ";

// A property of the caller's with the given attractions and ladies of 8 hours at 100.
void own_property(int place, const char* name, std::uint16_t attractions, int ladies)
{
    give(place, ALICE, name);
    PropertyRecord& p = property_at(place);
    p.size = 500;
    p.attractions = attractions;
    for (int i = 0; i < ladies; ++i)
        p.ladies[p.lady_count++] = lady(static_cast<std::uint8_t>(i), 40, 8, 0, 100);
}

}  // namespace

TEST_F(Nightly, CollectLoan)
{
    struct Case {
        std::int32_t cash;
        Date         due;
        std::int8_t  health;
        std::uint8_t rate;
        std::int32_t want_cash;
        std::int8_t  want_health;
        std::uint8_t want_rate;
        bool         paid;
        const char*  want_news;  // nullptr: none
        const char*  why;
    };
    // Paying needs more cash than the debt: 1100 against 1100 fails, 1101 pays and leaves 1. A
    // payment lowers the rate by one, down to 5, while rate 0 stays 0. A failed payment sets the
    // rate to 0 and halves health; from 4 days overdue the result is also capped at 10, and it
    // ends no lower than 5. So 100 gives 50 at 3 days and 10 at 4, 15 gives 7, and 8 gives 4,
    // raised to 5.
    const Case cases[] = {
        {1100, TODAY, 100, 10, 1100, 50, 0, false, INJURED,
         "cash equal to the amount does not pay"},
        {1101, TODAY, 100, 10, 1, 100, 9, true, "Big Mo collected his payment of $1100 today.",
         "one dollar more pays"},
        {5000, TODAY, 100, 5, 3900, 100, 5, true, "Big Mo collected his payment of $1100 today.",
         "rate 5 stays 5"},
        {5000, TODAY, 100, 6, 3900, 100, 5, true, "Big Mo collected his payment of $1100 today.",
         "rate 6 steps to 5"},
        {5000, TODAY, 100, 0, 3900, 100, 0, true, "Big Mo collected his payment of $1100 today.",
         "a credit risk stays at rate 0"},
        {0, {1995, 23, 1}, 100, 10, 0, 50, 0, false, INJURED, "2 days overdue: halved"},
        {0, {1995, 22, 1}, 100, 10, 0, 50, 0, false, INJURED, "3 days overdue: still halved"},
        {0, {1995, 21, 1}, 100, 10, 0, 10, 0, false, INJURED, "4 days overdue: held at 10"},
        {0, {1994, 30, 12}, 100, 10, 0, 10, 0, false, INJURED, "overdue across the year end"},
        {0,
         {1995, 21, 1},
         15,
         10,
         0,
         7,
         0,
         false,
         INJURED,
         "4 days overdue, 7 is below 10 already"},
        {0, TODAY, 8, 10, 0, 5, 0, false, INJURED, "8 halves to 4, raised to 5"},
        {0, {1995, 1, 1}, 9, 10, 0, 5, 0, false, INJURED, "long overdue and low: 5 is the floor"},
        {5000, {1995, 26, 1}, 100, 10, 5000, 100, 10, false, nullptr, "due tomorrow: left alone"},
        {0, {1995, 1, 2}, 100, 10, 0, 100, 10, false, nullptr, "due next month: left alone"},
    };
    for (const Case& c : cases) {
        reset();
        player.cash = c.cash;
        player.health = c.health;
        player.loan_rate = c.rate;
        player.loan_due = 1100;
        player.loan_due_date = c.due;
        // A non-zero fill makes clearing visible: a payment must zero these bytes, and without one
        // the first byte is checked to be still there.
        std::memset(player.reserved1, 0x5A, sizeof player.reserved1);
        collect_loan();
        EXPECT_EQ(+player.cash, c.want_cash) << c.why;
        EXPECT_EQ(player.health, c.want_health) << c.why;
        EXPECT_EQ(player.loan_rate, c.want_rate) << c.why;
        if (c.paid) {
            EXPECT_EQ(+player.loan_due, 0) << c.why;
            EXPECT_EQ(player.loan_due_date, Date{}) << c.why;
            for (std::uint8_t b : player.reserved1)
                EXPECT_EQ(b, 0) << c.why << ": the reserved bytes go with the loan";
        } else {
            EXPECT_EQ(+player.loan_due, 1100) << c.why;
            EXPECT_EQ(player.loan_due_date, c.due) << c.why;
            EXPECT_EQ(player.reserved1[0], 0x5A) << c.why;
        }
        // Comparing whole lists also catches a message sent twice, or one sent when nothing was
        // due.
        std::vector<std::string> want;
        if (c.want_news) want.emplace_back(c.want_news);
        EXPECT_EQ(news_for(ALICE), want) << c.why;
        EXPECT_TRUE(news_for(BOB).empty()) << c.why;
    }
}

TEST_F(Nightly, NoLoanNothingHappens)
{
    player.cash = 0;
    // The due date is 24 days past and there is no cash, so the zero amount is what keeps the
    // player from being punished.
    player.loan_due = 0;
    player.loan_due_date = Date{1995, 1, 1};
    Snapshot before;
    collect_loan();
    EXPECT_TRUE(before.player_same());
    EXPECT_TRUE(news_for(ALICE).empty());
}

TEST_F(Nightly, OddJobsWithoutProperty)
{
    struct Case {
        int          draw;  // random(500)
        Date         last;
        std::int32_t cash;
        std::int32_t want_earned;
        std::int32_t want_printed;
        const char*  why;
    };
    // Pay is days * (500 + draw), with one draw for the whole stretch: 3 * (500 + 499) is 2997,
    // and 365 * 500 is 182500. In the last row cash has room for 1000 more, so it stops at
    // INT32_MAX while the message still reports 2997.
    const Case cases[] = {
        {0, {1995, 22, 1}, 100, 1500, 1500, "three days, lowest draw"},
        {499, {1995, 22, 1}, 100, 2997, 2997, "three days, highest draw"},
        {250, {1995, 24, 1}, 0, 750, 750, "one night"},
        {0, {1994, 25, 1}, 0, 182500, 182500, "a year away"},
        {499, {1995, 22, 1}, INT32_MAX - 1000, 1000, 2997, "cash held at the largest amount"},
    };
    for (const Case& c : cases) {
        reset();
        player.cash = c.cash;
        player.last_played = c.last;
        // The seed fixes the first rnd(500), so the draw for the odd jobs has to come before other
        // draws.
        rnd_seed(seed_for_draw(500, c.draw));
        nightly_processing();
        std::string s = screen();
        EXPECT_EQ(+player.cash - c.cash, c.want_earned) << c.why;
        EXPECT_TRUE(
            has(s, "Last night you made $" + std::to_string(c.want_printed) + " in odd jobs.\n"))
            << c.why << "\n"
            << s;
        EXPECT_FALSE(has(s, "Profit report")) << c.why;
        EXPECT_FALSE(has(s, "[-*-]")) << c.why << ": no report, no pause";
    }
}

TEST_F(Nightly, SameDayDoesNothing)
{
    struct Case {
        Date        last;
        int         properties;
        const char* why;
    };
    // A last_played later than today counts as no time passed, so a clock set back neither pays
    // nor takes money away.
    const Case cases[] = {
        {TODAY, 0, "no day passed, no odd jobs"},
        {TODAY, 1, "no day passed, no report"},
        {{1995, 26, 1}, 0, "the clock was set back"},
    };
    for (const Case& c : cases) {
        reset();
        player.cash = 10;
        player.last_played = c.last;
        if (c.properties) own_property(20, "Bar None", 1, 1);
        Snapshot before;
        nightly_processing();
        EXPECT_TRUE(before.player_same()) << c.why;
        EXPECT_EQ(screen(), "") << c.why;
    }
}

TEST_F(Nightly, EarningsOfOneProperty)
{
    struct Case {
        std::uint16_t attractions;
        int           ladies;
        int           draw;  // random(20) of each attraction
        Date          last;
        std::int32_t  want;
        const char*   why;
    };
    // An attraction earns cost / 400 * days * (100 + draw), and a lady hours * rate * days. The
    // Bar at draw 19 brings 12 * 119 = 1428 and a lady 8 * 100 = 800. Bits of `attractions` follow
    // the table order: bit 5 is the Restaurant, 500 * 119 = 59500, and bit 7 the Hotel Rooms, 2500
    // * 100 = 250000. The last row shows that owning even an empty property rules out odd jobs.
    const Case cases[] = {
        {1, 1, 0, {1995, 24, 1}, 1200 + 800, "a Bar at the lowest draw and a lady"},
        {1, 1, 19, {1995, 24, 1}, 1428 + 800, "a Bar at the highest draw and a lady"},
        {1, 0, 0, {1995, 22, 1}, 3600, "three nights: days multiply the one draw"},
        {0, 2, 0, {1995, 22, 1}, 4800, "two ladies for three nights"},
        {1u << 5, 0, 19, {1995, 24, 1}, 59500, "a Restaurant at its best"},
        {1u << 7, 0, 0, {1995, 24, 1}, 250000, "Hotel Rooms"},
        {0, 0, 0, {1995, 20, 1}, 0, "neither attractions nor ladies: nothing, not odd jobs"},
    };
    for (const Case& c : cases) {
        reset();
        player.cash = 100;
        player.last_played = c.last;
        own_property(20, "Bar None", c.attractions, c.ladies);
        // One attraction at most, so the first draw is the only one.
        rnd_seed(seed_for_draw(20, c.draw));
        testcon_keys(" ");
        nightly_processing();
        EXPECT_EQ(+player.cash - 100, c.want) << c.why;
        std::string s = screen();
        char        total[32];
        std::snprintf(total, sizeof total, "$%8ld\n", long(c.want));
        EXPECT_TRUE(has(s, total)) << c.why << "\n" << s;
        EXPECT_FALSE(has(s, "odd jobs")) << c.why;
    }
}

TEST_F(Nightly, ReportRowsAndTitle)
{
    today = Date{1995, 5, 1};
    player.last_played = Date{1995, 4, 1};
    own_property(20, "Bar None", 1, 1);
    rnd_seed(seed_for_draw(20, 0));
    testcon_keys(" ");
    nightly_processing();
    std::string       s = screen();
    const std::string title = "Profit report for January 5, 1995\n\n";
    auto              at = s.find(title);
    ASSERT_NE(at, std::string::npos) << s;
    // The title has 33 characters, so (78 - 33) / 2 leaves 22 blanks. This check must come first,
    // because at - 22 is unsigned and would wrap if less text stood before the title.
    ASSERT_GE(at, 22u) << s;
    EXPECT_EQ(s.substr(at - 22, 22), std::string(22, ' ')) << "centred on 78 columns\n" << s;
    EXPECT_TRUE(at == 22 || s[at - 23] != ' ') << "exactly 22 blanks\n" << s;
    const char* rows =
        "      Property          Bar      Lounge     Tables      Slots     Ladies\n"
        "        Name           Stage    Restaur.    Betting   Hotel Rms    Total\n"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  "
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  "
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  "
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 \n"
        "Bar None             $    1200  $       0  $       0  $       0  $     800\n"
        "                     $       0  $       0  $       0  $       0  $    2000\n";
    // The rule under the headings may be drawn with the character 0xC4 or with minus signs, and
    // either form is accepted.
    std::string dashes = rows;
    std::string minus = rows;
    for (char& ch : minus)
        if (ch == '\xC4') ch = '-';
    EXPECT_TRUE(has(s, dashes) || has(s, minus)) << s;
    EXPECT_EQ(count_of(s, "[-*-]"), 1) << "the pause before the report only";
}

// Every attraction draws once, in table order, and lands in its own column.
TEST_F(Nightly, EveryAttractionInItsColumn)
{
    const int days = 2;
    player.last_played = Date{1995, 23, 1};
    own_property(20, "Full House", 0xFF, 2);
    // A seed whose eight draws all differ, so a draw or a column out of place shows.
    int      draw[ATTRACTION_COUNT] = {};
    unsigned seed = 1;
    // rnd(20) stays below 20, so a draw maps to one bit of `seen`. A repeated draw sets no new
    // bit, and the count reaches 8 only when no two are equal.
    for (;; ++seed) {
        rnd_seed(seed);
        std::uint32_t seen = 0;
        for (int& d : draw) {
            d = rnd(20);
            seen |= 1u << d;
        }
        if (std::popcount(seen) == ATTRACTION_COUNT) break;
    }
    long       amount[ATTRACTION_COUNT];
    long       total = 2 * 8 * 100 * days;  // two ladies, 8 hours at 100
    const long ladies = total;
    for (int i = 0; i < ATTRACTION_COUNT; ++i) {
        // The days scale the factor: a draw of 7 gives 2 * 107 = 214 times the whole part of cost
        // / 400.
        amount[i] = long(AttractionTable[i].cost / 400) * (days * (100 + draw[i]));
        total += amount[i];
    }
    // The search has used up draws from this seed, so it is set again to let nightly_processing()
    // take the same eight.
    rnd_seed(seed);
    player.cash = 0;
    testcon_keys(" ");
    nightly_processing();
    char rows[256];
    std::snprintf(rows, sizeof rows,
                  "Full House           $%8ld  $%8ld  $%8ld  $%8ld  $%8ld\n"
                  "                     $%8ld  $%8ld  $%8ld  $%8ld  $%8ld\n",
                  amount[0], amount[1], amount[2], amount[3], ladies, amount[4], amount[5],
                  amount[6], amount[7], total);
    std::string s = screen();
    EXPECT_TRUE(has(s, rows)) << "want\n" << rows << "in\n" << s;
    EXPECT_EQ(+player.cash, total);
}

TEST_F(Nightly, PauseAfterTheSixthProperty)
{
    struct Case {
        int         properties;
        int         pauses;
        const char* why;
    };
    const Case cases[] = {
        {5, 1, "the pause before the report only"},
        {6, 2, "a pause after the sixth, which is the last"},
        {7, 2, "a pause after the sixth, none after the seventh"},
        {10, 2, "one pause in the middle of ten"},
    };
    for (const Case& c : cases) {
        reset();
        player.last_played = Date{1995, 24, 1};
        for (int i = 0; i < c.properties; ++i) {
            char name[20];
            std::snprintf(name, sizeof name, "Place %c", 'A' + i);
            own_property(40 + 4 * i, name, 1, 0);
        }
        // Exactly as many spaces as expected pauses are queued, so a missing pause would leave a
        // key for trm_keyready() to find.
        testcon_keys(std::string(c.pauses, ' '));
        nightly_processing();
        std::string s = screen();
        EXPECT_EQ(count_of(s, "[-*-]"), c.pauses) << c.why;
        EXPECT_FALSE(trm_keyready()) << c.why;
        if (c.properties >= 7) {
            auto sixth = s.find("Place F");
            // The search starts at Place F to pass over the pause that comes before the report.
            auto pause = s.find("[-*-]", sixth);
            auto seventh = s.find("Place G");
            EXPECT_LT(sixth, pause) << c.why;
            EXPECT_LT(pause, seventh) << c.why;
        }
    }
}

TEST_F(Nightly, EarningsHeldAtTheLargestAmount)
{
    struct Case {
        std::uint16_t attractions;
        int           ladies;
        std::uint16_t rate;
        Date          last;
        std::int32_t  cash;
        const char*   why;
    };
    // In the second row one lady earns 8 * 65535 * 1850 days = 969918000, which fits 32 bits, but
    // ten make 9699180000, which does not. In the last row the Bar brings at least 1200 where cash
    // has room for 10, so no seed is needed.
    const Case cases[] = {
        {0xFF, 0, 0, {1, 1, 1}, 0, "every attraction since year 1 overflows one amount"},
        {0, 10, 65535, {1990, 1, 1}, 0, "ten ladies at the top rate for five years"},
        {1, 0, 0, {1995, 24, 1}, INT32_MAX - 10, "a small night on top of the largest cash"},
    };
    for (const Case& c : cases) {
        reset();
        player.cash = c.cash;
        player.last_played = c.last;
        own_property(20, "Gold", c.attractions, c.ladies);
        // own_property() gives the ladies a rate of 100, so the row's rate is written over it
        // afterwards.
        for (int i = 0; i < c.ladies; ++i)
            property_at(20).ladies[i].rate = c.rate;
        testcon_keys(" ");
        nightly_processing();
        EXPECT_EQ(+player.cash, INT32_MAX) << c.why;
        std::string s = screen();
        EXPECT_FALSE(has(s, "$-")) << c.why << ": no amount wrapped negative";
        // strtoll skips the blanks that pad an amount and reads 64 bits, so a figure too large for
        // 32 bits is seen in full.
        for (auto at = s.find('$'); at != std::string::npos; at = s.find('$', at + 1))
            EXPECT_LE(std::strtoll(s.c_str() + at + 1, nullptr, 10), INT32_MAX)
                << c.why << ": every amount shown fits 32 bits\n"
                << s;
    }
}
