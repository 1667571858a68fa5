/*
 * Plays Big Mo's menu from strings of typed keys and checks what buying, selling, borrowing and
 * listing prices do to the screen, the player, the property table and the clock. A test first puts
 * the global state in place, takes a Snapshot where nothing may change, lets run feed the keys to
 * bigmo_menu and then reads the text with screen(). Tables of cases call reset() before each row,
 * since player and table are shared and a purchase or loan would carry over. The order matters: a
 * Snapshot taken before the preparation would report the preparation as a change. One test calls
 * the list functions directly, without the menu.
 */
#include "game/bigmo.h"
#include "game/location.h"
#include "game/state.h"
#include "tests/unit/market_fixture.h"

using namespace market_test;

namespace {

class BigMo : public MarketFixture {};

// A place is street * 4 + corner - 1, so 3 * 4 + 1 - 1 = 12. The first street starts at place 4
// and the twentieth at 80, which the price table test relies on.
constexpr int PLACE = 12;  // 3rd & Qor, North West: street 3, corner 1 at the picker

}  // namespace

TEST_F(BigMo, BuyAtExactCashLeavesNothing)
{
    property_at(PLACE).land_price = 1500;
    // Price and cash are equal, so a check that asked for more than the price would refuse here.
    player.cash = 1500;
    const Snapshot before;
    // B opens the purchase, 3 and 1 pick street and corner, Y agrees and the rest is the name,
    // which is stored with capitals as "Gold Mine".
    run(bigmo_menu, "B3\r1\rYgold mine\r");
    std::string s = screen();
    EXPECT_NE(s.find("The price of the property on the North West corner of 3rd & Qor is $1500.\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("You now own the property."), std::string::npos) << s;
    // The unary plus hands the macro a promoted copy of the field, so a byte-sized value prints as
    // a number and not as a character.
    EXPECT_EQ(+player.cash, 0);
    EXPECT_EQ(+player.property_count, 1);
    EXPECT_EQ(+player.properties[0], PLACE);
    EXPECT_EQ(+property_at(PLACE).owner, ALICE);
    EXPECT_STREQ(property_at(PLACE).name, "Gold Mine");
    // The charge is drawn at random, so a single run can only be held to its range; the last test
    // of the file looks at the two ends.
    EXPECT_GE(minutes_spent(), 50);
    EXPECT_LE(minutes_spent(), 59);
    EXPECT_FALSE(before.table_same());
}

TEST_F(BigMo, BuyRefusalsChangeNothing)
{
    // prepare is a plain function pointer, which a lambda without captures converts to; it works
    // on the global player and table.
    struct Case {
        void (*prepare)();
        const char* keys;
        const char* want;
        const char* why;
    };
    const Case cases[] = {
        {[] { give(PLACE, ALICE, "Mine"); }, "B3\r1\r", "Sorry that property is already owned.",
         "one's own property is owned too"},
        {[] { give(PLACE, BOB, "Rival"); }, "B3\r1\r", "Sorry that property is already owned.",
         "another player's property"},
        {[] { player.cash = 999; }, "B3\r1\r",
         "You don't have enough cash to purchase that property.", "a dollar short"},
        {[] {
             // Places 100 to 109 fill the list to its limit, all of them away from PLACE.
             for (int i = 0; i < MAX_PROPERTIES; ++i)
                 give(100 + i, ALICE, "Mine");
         },
         "B", "You can only own 10 properties.", "ten properties: no picker at all"},
        {[] {}, "B3\r1\rN", "Do you wish to purchase?", "answered No"},
        {[] {}, "B0\r", "Enter street", "gave up at the street"},
        {[] {}, "B3\r0\r", "Enter corner", "gave up at the corner"},
    };
    for (const Case& c : cases) {
        reset();
        // Set before prepare, so that the row about too little cash can replace it with 999
        // against a price of 1000.
        player.cash = 10000;
        c.prepare();
        // Taken after prepare, because the properties and cash given there belong to the starting
        // state.
        Snapshot before;
        run(bigmo_menu, c.keys);
        std::string s = screen();
        EXPECT_NE(s.find(c.want), std::string::npos) << c.why << "\n" << s;
        EXPECT_TRUE(before.player_same()) << c.why;
        EXPECT_TRUE(before.table_same()) << c.why;
    }
}

TEST_F(BigMo, ResoldPropertyKeepsItsNameAndShowsStatistics)
{
    player.cash = 50000;
    // The first purchase gives the place its name; the sale below must take away the owner but
    // leave that name.
    run(bigmo_menu, "B3\r1\rYvelvet\r");
    ASSERT_STREQ(property_at(PLACE).name, "Velvet");
    run(bigmo_menu, "S1\rY");
    EXPECT_EQ(+property_at(PLACE).owner, 0);
    EXPECT_EQ(+player.property_count, 0);
    EXPECT_STREQ(property_at(PLACE).name, "Velvet");
    // Called only to throw away the text so far. The searches below for the price line and the
    // name prompt must not find those of the first purchase.
    screen();

    // No name is typed this time: a place that already has one goes from Y straight to the new
    // owner.
    run(bigmo_menu, "B3\r1\rY");
    std::string s = screen();
    EXPECT_NE(s.find("Property Statistics"), std::string::npos) << s;
    EXPECT_NE(s.find("Velvet"), std::string::npos) << s;
    EXPECT_EQ(s.find("The price of the property"), std::string::npos) << s;
    EXPECT_EQ(s.find("Enter name for property"), std::string::npos) << s;
    EXPECT_STREQ(property_at(PLACE).name, "Velvet");
    EXPECT_EQ(+property_at(PLACE).owner, ALICE);
}

TEST_F(BigMo, NamingRefusesTakenAndForbiddenNames)
{
    // The taken name belongs to another player's property at another place, and it is typed in
    // lower case below, so the comparison has to see past capitals.
    give(40, BOB, "Velvet");
    player.cash = 5000;
    // After Y come four answers: velvet is taken, stiff drinks holds a forbidden word, the bare
    // return is empty and silk is accepted.
    run(bigmo_menu, "B3\r1\rYvelvet\rstiff drinks\r\rsilk\r");
    std::string s = screen();
    EXPECT_NE(s.find("Name in use, please select another."), std::string::npos) << s;
    EXPECT_NE(s.find("You can not use 'STIFF' in the name."), std::string::npos) << s;
    std::size_t prompts = 0;
    // Goes on one character after each hit, so the same prompt is not counted twice.
    for (std::size_t at = s.find("Enter name for property: "); at != std::string::npos;
         at = s.find("Enter name for property: ", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, 4u) << "taken, forbidden and empty names each ask again\n" << s;
    EXPECT_STREQ(property_at(PLACE).name, "Silk");
    EXPECT_STREQ(property_at(40).name, "Velvet");
}

TEST_F(BigMo, SaleBringsNineTenthsOfWholeTens)
{
    struct Case {
        std::int32_t cash;
        std::int32_t worth;
        std::int32_t want_cash;
        const char*  why;
    };
    // 10009 is cut to 1000 tens, which pay 9000. 1799 has 179 tens, 179 * 9 = 1611, and with the
    // 100 in hand 1711. In the last row 2147480000 + 9000 would pass the largest 32-bit amount, so
    // the cash stops at 2147483647.
    constexpr Case cases[] = {
        {0, 10009, 9000, "the worth is cut to whole tens before nine of them are paid"},
        {100, 1799, 1711, "179 whole tens of bare land bring 1611"},
        {2147480000, 10009, 2147483647, "cash holds at the largest amount instead of wrapping"},
    };
    for (const Case& c : cases) {
        reset();
        property_at(PLACE).land_price = c.worth;
        give(8, ALICE, "First");
        // Sold from between two others, at number 2 of the list, so the entry behind it has to
        // move up: 8, 12, 20 becomes 8, 20.
        give(PLACE, ALICE, "Middle");
        give(20, ALICE, "Last");
        player.cash = c.cash;
        run(bigmo_menu, "S2\rY");
        std::string s = screen();
        EXPECT_NE(
            s.find("Big Mo offers you $" + std::to_string(c.worth / 10 * 9) + " for the property."),
            std::string::npos)
            << c.why << "\n"
            << s;
        EXPECT_NE(s.find("Do you wish to sell Middle?"), std::string::npos) << s;
        EXPECT_EQ(+player.cash, c.want_cash) << c.why;
        EXPECT_EQ(+property_at(PLACE).owner, 0) << c.why;
        EXPECT_STREQ(property_at(PLACE).name, "Middle") << c.why;
        ASSERT_EQ(+player.property_count, 2) << c.why;
        EXPECT_EQ(+player.properties[0], 8) << "the others keep their order";
        EXPECT_EQ(+player.properties[1], 20) << "the others keep their order";
        EXPECT_GE(minutes_spent(), 50);
        EXPECT_LE(minutes_spent(), 59);
    }
}

TEST_F(BigMo, SaleAnsweredNoOrWithNothingToSell)
{
    // The player owns nothing yet, so the menu answers at once and asks for no number.
    run(bigmo_menu, "s");
    EXPECT_NE(screen().find("You do not have any properties to sell."), std::string::npos)
        << "lower case s works like S";

    give(PLACE, ALICE, "Keep");
    Snapshot before;
    run(bigmo_menu, "XZS1\rN");
    std::string s = screen();
    // X and Z are no menu keys; if either were taken for a choice, the S behind them would not
    // reach the sale.
    EXPECT_NE(s.find("Sell Property"), std::string::npos) << "keys outside the set are ignored\n"
                                                          << s;
    EXPECT_TRUE(before.player_same());
    EXPECT_TRUE(before.table_same());
}

TEST_F(BigMo, LoanIsDueOnWholeHundredsTenDaysLater)
{
    // A Date is written year, day, month: {1995, 25, 1} is January 25 and {1995, 4, 2} February 4.
    struct Case {
        std::int32_t amount;
        Date         today;
        std::int32_t want_due;
        Date         want_date;
        const char*  want_text;
        const char*  why;
    };
    // The due sum is 110 for each whole hundred, so 150 counts as one hundred and 1000 as ten.
    // January 25 + 10 is day 35, less 31 days February 4; December 27 + 10 is day 37, less 31
    // January 6 of the next year.
    const Case cases[] = {
        {150,
         {1995, 25, 1},
         110,
         {1995, 4, 2},
         "Big Mo will expect $110 on February 4, 1995.",
         "the fifty above the hundred is not repaid"},
        {1000,
         {1995, 25, 1},
         1100,
         {1995, 4, 2},
         "Big Mo will expect $1100 on February 4, 1995.",
         "ten hundreds with ten percent each"},
        {1000,
         {1995, 27, 12},
         1100,
         {1996, 6, 1},
         "Big Mo will expect $1100 on January 6, 1996.",
         "across the year's end"},
    };
    for (const Case& c : cases) {
        reset();
        today = c.today;
        // This cash puts the limit at 4000, which makes the 5000 typed first too much and the
        // amount after it acceptable.
        player.cash = 20000;
        // An amount over the limit of 4000 asks again.
        run(bigmo_menu, "G5000\r" + std::to_string(c.amount) + "\rY");
        std::string s = screen();
        EXPECT_NE(s.find("I will loan you up to $4000 at 10%. I expect full"), std::string::npos)
            << s;
        EXPECT_NE(s.find(c.want_text), std::string::npos) << c.why << "\n" << s;
        EXPECT_NE(s.find("Big Mo smiles and says, \"I expect prompt repayment.\""),
                  std::string::npos);
        // The player receives the full amount typed, 150 in the first row, although only its whole
        // hundred is counted for repayment.
        EXPECT_EQ(+player.cash, 20000 + c.amount) << c.why;
        EXPECT_EQ(+player.loan_due, c.want_due) << c.why;
        EXPECT_TRUE(player.loan_due_date == c.want_date) << c.why;
        EXPECT_GE(minutes_spent(), 30);
        EXPECT_LE(minutes_spent(), 39);

        // The statistics are opened in a second visit, so they show what the player record holds
        // and not what the loan dialogue printed.
        run(bigmo_menu, "L");
        s = screen();
        EXPECT_NE(s.find("Amount Due: $" + std::to_string(c.want_due)), std::string::npos) << s;
        EXPECT_NE(s.find("Rate: 10%"), std::string::npos) << s;
    }
}

TEST_F(BigMo, LoanRefusalsChangeNothing)
{
    struct Case {
        std::int32_t cash;
        std::int32_t loan_due;
        std::uint8_t rate;
        const char*  keys;
        const char*  want;
        const char*  why;
    };
    // Due sums count whole hundreds, so 99 and 1 hold none and would come to $0. The worth of 4 is
    // this player's cash, too little for any limit above 0.
    constexpr Case cases[] = {
        {20000, 500, 10, "G", "You already have a loan.", "a running loan, its date long past"},
        {20000, 0, 0, "G", "Big Mo considers you a credit risk and will not give you a loan.",
         "rate 0 after a failed collection"},
        {4, 0, 10, "G", "You are worth nothing, so Big Mo will not give you a loan.",
         "a worth of 4 gives a limit of 0"},
        {20000, 0, 10, "G0\r", "Enter amount for loan", "an amount of 0"},
        {20000, 0, 10, "G1000\rN", "Do you agree to these terms?", "answered No"},
        {20000, 0, 10, "G99\r", "Enter amount for loan", "$99 would be due as $0: giving up"},
        {20000, 0, 10, "G1\r", "Enter amount for loan", "$1 would be due as $0: giving up"},
    };
    for (const Case& c : cases) {
        reset();
        player.cash = c.cash;
        player.loan_due = c.loan_due;
        // Written for each row, but it matters only where a loan is running: a date long past does
        // not open the way to a new one.
        player.loan_due_date = Date{1994, 1, 1};
        player.loan_rate = c.rate;
        Snapshot before;
        run(bigmo_menu, c.keys);
        std::string s = screen();
        EXPECT_NE(s.find(c.want), std::string::npos) << c.why << "\n" << s;
        // That sentence closes a granted loan, so its absence shows that the dialogue ended before
        // the loan was made.
        EXPECT_EQ(s.find("Big Mo smiles"), std::string::npos) << c.why << "\n" << s;
        EXPECT_TRUE(before.player_same()) << c.why;
    }
}

TEST_F(BigMo, LoanStatisticsWithoutLoan)
{
    run(bigmo_menu, "l");
    EXPECT_NE(screen().find("Loan Statistics\n\nYou do not currently have a loan."),
              std::string::npos);
    // Looking at the statistics takes no game time.
    EXPECT_EQ(minutes_spent(), 0);
}

TEST_F(BigMo, PriceTableRowsAndFirstPause)
{
    // Place 4 is the north-west corner of the first street, and 5 beside it the north-east one, so
    // both changes show in the first row; 80 opens the twentieth. The star marks a property that
    // has an owner.
    property_at(4).land_price = 1799;
    give(5, BOB, "Rival");
    give(80, ALICE, "Mine");
    property_at(80).size = 10;
    // The listing reads away queued keys, so the pause after street 20 finds none and waits.
    testcon_keys("$");
    // Called directly and not through run, because the exception is the expected end: it shows
    // that the pause asked for a key when none was left.
    EXPECT_THROW(bigmo_menu(), TestKeysExhausted);
    std::string s = screen();
    EXPECT_NE(s.find("  Street     North West  North East  South West  South East\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\n 1st & Qor   $    1799   $    1000*  $    1000   $    1000   \n"),
              std::string::npos)
        << "Big Mo's land and a rival's property\n"
        << s;
    EXPECT_NE(s.find("\n20th & Qor   $   11000*  $    1000   $    1000   $    1000   \n[-*-]"),
              std::string::npos)
        << "an owned building shows its full worth; the pause follows\n"
        << s;
    // The next street must not be there yet, or the pause would have come too late.
    EXPECT_EQ(s.find("21st & Qor"), std::string::npos) << s;
    EXPECT_EQ(minutes_spent(), 0) << "charged only once the table is through";
}

TEST_F(BigMo, SpaceStopsPriceTableWithoutPauses)
{
    // The space behind $ is read by the listing itself and ends the table early, before the first
    // pause.
    run(bigmo_menu, "$ ");
    std::string s = screen();
    EXPECT_EQ(s.find("[-*-]"), std::string::npos) << s;
    EXPECT_EQ(s.find("40th & Qor"), std::string::npos) << s;
    EXPECT_EQ(list_stop, 0) << "the flag is cleared after the table";
    // Stopping the table does not save its time: the charge is made for a table cut short too.
    EXPECT_GE(minutes_spent(), 15);
    EXPECT_LE(minutes_spent(), 16);
}

TEST(BigMoLists, AddAndRemoveKeepOwnerAndListInStep)
{
    // This test has no fixture to prepare the table, so it clears the owners itself before taking
    // the first Snapshot.
    std::memset(property_table, 0, sizeof property_table);
    PlayerRecord rec{};
    Snapshot     untouched;
    // The second argument is the owner's number and the third the place. Places begin at 4, so 3
    // must leave both record and table alone.
    player_add_property(&rec, 3, 3);
    EXPECT_EQ(+rec.property_count, 0) << "place 3 is no place";
    EXPECT_TRUE(untouched.table_same());
    for (int place : {10, 11, 12})
        player_add_property(&rec, 3, place);
    EXPECT_FALSE(untouched.table_same());
    EXPECT_EQ(+property_at(11).owner, 3);

    const PlayerRecord listed = rec;
    const Snapshot     owned;
    // With three entries the valid indexes are 0 to 2, so 3 is the first one past the end.
    player_remove_property(&rec, 3);
    EXPECT_EQ(+rec.property_count, 3) << "index past the list";
    EXPECT_EQ(std::memcmp(&rec, &listed, sizeof rec), 0);
    EXPECT_TRUE(owned.table_same());
    // Removing the first entry moves 11 and 12 up by one and frees place 10 in the table, so list
    // and owners still agree.
    player_remove_property(&rec, 0);
    ASSERT_EQ(+rec.property_count, 2);
    EXPECT_EQ(+rec.properties[0], 11);
    EXPECT_EQ(+rec.properties[1], 12);
    EXPECT_EQ(+property_at(10).owner, 0) << "back to Big Mo";
    EXPECT_EQ(+property_at(11).owner, 3);

    // Two properties are left, so eight more, places 20 to 27, bring the list to its limit of ten.
    for (int place = 20; rec.property_count < MAX_PROPERTIES; ++place)
        player_add_property(&rec, 3, place);
    // A refused property must not get an owner either, or the table would name a player whose list
    // does not hold it.
    player_add_property(&rec, 3, 60);
    EXPECT_EQ(+rec.property_count, MAX_PROPERTIES);
    EXPECT_EQ(+property_at(60).owner, 0) << "an eleventh property is not taken";
}

TEST_F(BigMo, SpaceStopsTheMenuAndTheLoanListing)
{
    struct Case {
        const char* keys;
        const char* last_line;
        const char* why;
    };
    // Each last_line stands near the end of its listing; since the space behind the menu key stops
    // the output early, it must not appear.
    constexpr Case cases[] = {
        {"? ", "[?] Help                [Q] Quit", "the menu is a listing"},
        {"L ", "Rate:", "the loan statistics are a listing"},
    };
    for (const Case& c : cases) {
        reset();
        // A running loan is needed for the second row: without one the statistics have no Rate
        // line, and its absence would prove nothing.
        player.loan_due = 1100;
        player.loan_due_date = Date{1995, 4, 2};
        run(bigmo_menu, c.keys);
        std::string s = screen();
        EXPECT_FALSE(has(s, c.last_line)) << c.why << "\n" << s;
        EXPECT_EQ(list_stop, 0) << "the flag is cleared afterwards: " << c.why;
    }
}

TEST_F(BigMo, DrawnChargesReachBothEnds)
{
    // Each row gives a label, the preparation, the menu, the keys and the lowest and highest
    // minutes. The ranges are those the tests above accept for a single run; here both limits have
    // to turn up, so a draw that is one short at either end is noticed.
    const DrawnCharge charges[] = {
        {"a purchase", [] { player.cash = 1500; }, bigmo_menu, "B3\r1\rYgold mine\r", 50, 59},
        {"a sale", [] { give(PLACE, ALICE, "Middle"); }, bigmo_menu, "S1\rY", 50, 59},
        {"a loan", [] { player.cash = 20000; }, bigmo_menu, "G1000\rY", 30, 39},
        {"Property Prices", [] {}, bigmo_menu, "$ ", 15, 16},
    };
    expect_charges_reach_both_ends(*this, charges);
}
