/*
 * Drives pete_menu() with scripted keys and checks what each choice costs in cash, health and
 * time. The first accepted key picks the menu entry and later keys answer its prompts, so "NY"
 * asks for a wardrobe piece and accepts it. After the call the tests read the screen text, the
 * caller's record, minutes_spent() and, for a hired beating, the stored player records. Time
 * charges are drawn at random, so most tests accept a range, and the last one varies the seed to
 * see both ends of the ranges reached.
 */
#include "game/location.h"
#include "game/state.h"
#include "tests/unit/street_fixture.h"

using namespace street_test;

namespace {

class Pete : public StreetFixture {
protected:
    // The base class prepares the game first and the location is set on top of that. SetUp() runs
    // once for a test, so loops that call reset() set the location again for each row.
    void SetUp() override
    {
        StreetFixture::SetUp();
        current_location = LOCATION_PETE;
    }
};

}  // namespace

TEST_F(Pete, NewWardrobePiece)
{
    struct Case {
        int         clothing, cash, health;
        const char* keys;
        const char* want_text;
        int         want_clothing, want_cash, want_health;
        bool        charged;
        const char* why;
    };
    // The next piece is number clothing + 1 and costs 5000 times the square of that number: the
    // fourth costs 5000 * 16 = 80000, leaving 20000 of 100000. A purchase adds 5 to health up to
    // 100, so 60 becomes 65 and 97 becomes 100. Where cash is short or the wardrobe is full no
    // question follows, and "N" is the whole script.
    const Case cases[] = {
        {0, 4999, 100, "N", "You can not afford anything that Stiff Pete has to offer.", 0, 4999,
         100, false, "a dollar short of the first piece"},
        {0, 5000, 60, "NY", "Stiff Pete offers you a Pink Button Shirt. It costs $5000.\n", 1, 0,
         65, true, "exactly the price: the cash goes to 0"},
        {0, 5000, 60, "NN", "Do you wish to purchase it? [Y/N]", 0, 5000, 60, false, "answered No"},
        {3, 100000, 97, "NY",
         "You feel better and much safer now that you own the White Tassel Shoes.", 4, 20000, 100,
         true, "health 97 plus a piece is capped at 100"},
        {9, 500000, 100, "NY", "Stiff Pete offers you a Pimpvision Sunglasses. It costs $500000.",
         10, 0, 100, true, "the tenth piece"},
        {10, 9999999, 100, "N", "You already own everything Stiff Pete has too offer.", 10, 9999999,
         100, false, "after the tenth piece nothing more is sold"},
    };
    for (const Case& c : cases) {
        reset();
        current_location = LOCATION_PETE;
        player.clothing_count = static_cast<std::uint8_t>(c.clothing);
        player.cash = c.cash;
        player.health = static_cast<std::int8_t>(c.health);
        run(pete_menu, c.keys);
        const std::string s = screen();
        EXPECT_TRUE(has(s, "New Wardrobe Piece\n\n")) << c.why << "\n" << s;
        EXPECT_TRUE(has(s, c.want_text)) << c.why << "\n" << s;
        // The plus promotes the one-byte count to int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(+player.clothing_count, c.want_clothing) << c.why;
        EXPECT_EQ(+player.cash, c.want_cash) << c.why;
        EXPECT_EQ(+player.health, c.want_health) << c.why;
        if (c.charged) {
            EXPECT_GE(minutes_spent(), 40) << c.why;
            EXPECT_LE(minutes_spent(), 49) << c.why;
        } else {
            EXPECT_EQ(minutes_spent(), 0) << c.why;
        }
    }
}

TEST_F(Pete, PurchaseCondomsLimit)
{
    struct Case {
        int         cash, condoms;
        const char* keys;
        const char* want_text;
        int         want_cash, want_condoms;
        bool        charged;
        const char* why;
    };
    // The limit in the prompt is the smaller of cash / 10 and 1000 - condoms. With 95 in cash it
    // is 9, and nine cost 90, leaving 5; with 995 in stock it is 5 however much cash there is.
    // Cash is looked at before stock, so 5 in cash with 1200 in stock gives the message about
    // money.
    const Case cases[] = {
        {95, 0, "P10\r9\r", "[9 MAX]", 5, 9, true, "the cash pays for nine; ten asks again"},
        {1000000, 995, "P5\r", "[5 MAX]", 999950, 1000, true, "room for five more in the stock"},
        {50000, 0, "P1000\r", "[1000 MAX]", 40000, 1000, true, "the whole stock at once"},
        {5, 1200, "P", "You can not afford any condoms.", 5, 1200, false,
         "too little cash is told before a full stock"},
        {100, 1000, "P", "You have plenty of condoms already.", 100, 1000, false, "a full stock"},
        {9, 0, "P", "You can not afford any condoms.", 9, 0, false, "a dollar short of one"},
        {500, 10, "P0\r", "Each condom costs $10.\n", 500, 10, false, "a 0 answer buys nothing"},
    };
    for (const Case& c : cases) {
        reset();
        current_location = LOCATION_PETE;
        player.cash = c.cash;
        player.condoms = static_cast<std::uint16_t>(c.condoms);
        run(pete_menu, c.keys);
        const std::string s = screen();
        EXPECT_TRUE(has(s, c.want_text)) << c.why << "\n" << s;
        EXPECT_EQ(+player.cash, c.want_cash) << c.why;
        EXPECT_EQ(+player.condoms, c.want_condoms) << c.why;
        if (c.charged) {
            EXPECT_GE(minutes_spent(), 15) << c.why;
            EXPECT_LE(minutes_spent(), 20) << c.why;
        } else {
            EXPECT_EQ(minutes_spent(), 0) << c.why;
        }
    }
}

TEST_F(Pete, CondomPromptRepeatsAboveTheLimit)
{
    // 95 in cash buys nine, so 10 is above the limit. The prompt comes back with no refusal in
    // between, which is why both lines are matched as one string.
    player.cash = 95;
    run(pete_menu, "P10\r9\r");
    const std::string s = screen();
    EXPECT_EQ(count_of(s, "Enter number of condoms to purchase [9 MAX]: "), 2) << s;
    EXPECT_TRUE(has(s,
                    "Enter number of condoms to purchase [9 MAX]: 10\n"
                    "Enter number of condoms to purchase [9 MAX]: 9\n"))
        << s;
}

TEST_F(Pete, ArsonProtectionGrowsWithTheWardrobe)
{
    struct Case {
        int         clothing, health, draw;
        bool        punished;
        const char* why;
    };
    // Protection is 30 plus 5 for each piece, and a draw above it punishes: four pieces give 30 +
    // 20 = 50, so 50 spares Bob and 51 does not. A beating takes 6 to 9 points but leaves at least
    // 5, which lifts an accused who had 3.
    const Case cases[] = {
        {10, 100, 80, false, "all ten pieces protect up to a draw of 80"},
        {10, 100, 81, true, "and no further"},
        {0, 100, 30, false, "no wardrobe still protects up to 30"},
        {0, 100, 31, true, "31 punishes a bare accused"},
        {4, 100, 50, false, "four pieces: protection 50"},
        {4, 100, 51, true, "four pieces: 51 punishes"},
        {0, 8, 99, true, "health 8 falls to no less than 5"},
        {0, 3, 99, true, "an accused below 5 is raised to 5"},
    };
    for (const Case& c : cases) {
        reset();
        current_location = LOCATION_PETE;
        PlayerRecord bob = named_player("Bob");
        bob.clothing_count = static_cast<std::uint8_t>(c.clothing);
        bob.health = static_cast<std::int8_t>(c.health);
        write_players({player, bob});
        // The draw compared with the protection has to be the first one after seeding. The size of
        // the beating and the minutes are not chosen here, so they are checked as ranges.
        rnd_seed(seed_for_draw(100, c.draw));
        run(pete_menu, "Hbob\r");
        const std::string s = screen();
        EXPECT_TRUE(has(s, "Stiff Pete says, \"I will make sure that he pays for this!\""))
            << c.why << s;
        // Pete's answer on the screen is the same whether or not Bob is beaten, so the outcome is
        // read from the stored record.
        const PlayerRecord after = read_players().at(BOB);
        if (!c.punished) {
            EXPECT_EQ(+after.health, c.health) << c.why;
        } else if (c.health - 9 < 5) {
            // Rows that come here need a health of 11 or less, so that even the smallest loss ends
            // at 5 or below: 8 - 6 is 2, raised to 5.
            EXPECT_EQ(+after.health, 5) << c.why;
        } else {
            EXPECT_GE(+after.health, c.health - 9) << c.why;
            EXPECT_LE(+after.health, c.health - 6) << c.why;
        }
        EXPECT_STREQ(after.name, "Bob") << c.why << ": the rest of the record is kept";
        EXPECT_EQ(+after.clothing_count, c.clothing) << c.why;
        EXPECT_GE(minutes_spent(), 60) << c.why << ": charged whether or not he was punished";
        EXPECT_LE(minutes_spent(), 69) << c.why;
        EXPECT_EQ(count_of(s, "\x96"), 0) << "no colour code reaches the screen";
    }
}

TEST_F(Pete, HireWithoutAnAccusedCostsNothing)
{
    struct Case {
        std::vector<PlayerRecord> players;
        const char*               keys;
        const char*               want;
        const char*               why;
    };
    // The story is told before the roster is opened, so both rows expect it. In the second row a
    // bare Enter leaves the roster without a choice.
    const Case cases[] = {
        {{named_player("Alice")},
         "H",
         "You are currently the only player in the game.",
         "a game of one player"},
        {{named_player("Alice"), named_player("Bob")},
         "H\r",
         "[PLAYER ROSTER]: \n",
         "gave up at the roster"},
    };
    for (const Case& c : cases) {
        reset();
        current_location = LOCATION_PETE;
        write_players(c.players);
        // Comparing the raw file around the call shows a change in any field of any record, not
        // just in health.
        const std::string before = read_file("ZNTV2.PLY");
        run(pete_menu, c.keys);
        const std::string s = screen();
        EXPECT_TRUE(
            has(s,
                "You walk up to Stiff Pete and tell him that Flaming Sheinen's was destroyed\n"
                "by arson instead of an accident with a Flame Burger. He axiously awaits to\n"
                "hear who you say caused the fire.\n"))
            << c.why << "\n"
            << s;
        EXPECT_TRUE(has(s, c.want)) << c.why << "\n" << s;
        EXPECT_FALSE(has(s, "Stiff Pete says")) << c.why;
        EXPECT_EQ(minutes_spent(), 0) << c.why;
        EXPECT_EQ(read_file("ZNTV2.PLY"), before) << c.why;
    }
}

TEST_F(Pete, PricesOfClothes)
{
    testcon_keys("$");
    pete_menu();
    const std::string s = screen();
    // These prices have to agree with those charged by New Wardrobe Piece: row 4 is 80000 here and
    // in its table.
    EXPECT_TRUE(has(s,
                    "Prices of Clothes\n\n"
                    "            Name               Price\n"
                    "---------------------------  -----------\n"
                    "Pink Button Shirt             $    5000\n"
                    "Black Pants                   $   20000\n"
                    "Silver Tie                    $   45000\n"
                    "White Tassel Shoes            $   80000\n"
                    "Gold Ring                     $  125000\n"
                    "Cigar                         $  180000\n"
                    "Panama Jack Hat               $  245000\n"
                    "Gold Chain                    $  320000\n"
                    "Pink Pinstriped Sportscoat    $  405000\n"
                    "Pimpvision Sunglasses         $  500000\n"))
        << s;
    EXPECT_GE(minutes_spent(), 10);
    EXPECT_LE(minutes_spent(), 14);
}

TEST_F(Pete, PricesChargeEvenWhenStopped)
{
    // The space queued behind the menu key is read while the list is printed and stops it. The
    // time is charged all the same, in the range that the full list has.
    run(pete_menu, "$ ");
    const std::string s = screen();
    EXPECT_FALSE(has(s, "Black Pants")) << "the space stopped the list in its first line\n" << s;
    // The stop request has to be cleared by the time the menu returns, so that it does not outlast
    // its own list.
    EXPECT_EQ(list_stop, 0);
    EXPECT_GE(minutes_spent(), 10);
    EXPECT_LE(minutes_spent(), 14);
}

TEST_F(Pete, MenuKeysAndLabels)
{
    struct Case {
        const char* keys;
        const char* want;
        int         want_location;
        int         least, most;
        const char* why;
    };
    // A call handles one choice and returns. Going to another place costs 6 to 8 minutes, while
    // the credits and a refused exit are free. Keys outside the menu leave no trace on the screen,
    // so the "ZX5!e" row still begins with the label for E.
    const Case cases[] = {
        {"r", "Return to Streets\n", LOCATION_STREET, 6, 8, "lower case r; no blank line"},
        {"E", "Visit Enreekay\n", LOCATION_ENREEKAY, 6, 8, "to Enreekay's"},
        {"b", "Visit Big Mo\n", LOCATION_BIGMO, 6, 8, "to Big Mo's"},
        {"ZX5!e", "Visit Enreekay\n", LOCATION_ENREEKAY, 6, 8, "keys outside the set are ignored"},
        {"*", "Credits\n\nZentravo II v1.00c.\n\n", LOCATION_PETE, 0, 0, "credits cost nothing"},
        {"QN", "Quit\n\nDo you want to exit? [Y/N]\n", LOCATION_PETE, 0, 0, "No to the exit"},
    };
    for (const Case& c : cases) {
        reset();
        current_location = LOCATION_PETE;
        run(pete_menu, c.keys);
        const std::string s = screen();
        // rfind from position 0 can match at the start alone, so this asks whether the screen
        // begins with the label; later text is not checked.
        EXPECT_EQ(s.rfind(c.want, 0), 0u) << c.why << "\n" << s;
        EXPECT_EQ(current_location, c.want_location) << c.why;
        EXPECT_GE(minutes_spent(), c.least) << c.why;
        EXPECT_LE(minutes_spent(), c.most) << c.why;
    }
}

TEST_F(Pete, HelpShowsTheMenu)
{
    run(pete_menu, "?");
    // The whole screen is compared, so a menu entry that is added or renamed has to be changed
    // here too.
    EXPECT_EQ(screen(),
              "Help!\n\n"
              "          Stiff Pete's Options\n"
              "          --------------------\n"
              "[E] Visit Enreekay      [B] Visit Big Mo\n"
              "[R] Return to Streets   [T] Talk with Stiff Pete\n"
              "[P] Purchase Condoms    [N] New Wardrobe Piece\n"
              "[$] Prices of Clothes   [H] Hire Stiff Pete\n"
              "          --------------------\n"
              "[I] Information         [O] Online Documentation\n"
              "[*] Credits             [A] ANSI Toggle\n"
              "[?] Help                [Q] Quit\n");
    EXPECT_EQ(minutes_spent(), 0);
}

TEST_F(Pete, DrawnChargesAndBeatingReachBothEnds)
{
    // Each entry holds a label, a preparation, the call, its keys and the two ends of the charge.
    // The preparations capture nothing, so they can reach globals such as `player` but no member
    // of the fixture. 5000 is exactly the price of the first piece; with less there would be no
    // offer and no charge to measure.
    const DrawnCharge charges[] = {
        {"New Wardrobe Piece",
         [] {
             current_location = LOCATION_PETE;
             player.cash = 5000;
         },
         pete_menu, "NY", 40, 49},
        {"Purchase Condoms", [] { current_location = LOCATION_PETE; }, pete_menu, "P1\r", 15, 20},
        {"Hire Stiff Pete", [] { current_location = LOCATION_PETE; }, pete_menu, "Hbob\r", 60, 69},
        {"Prices of Clothes", [] { current_location = LOCATION_PETE; }, pete_menu, "$ ", 10, 14},
    };
    expect_charges_reach_both_ends(*this, charges);
    // A beaten accused loses 6 to 9 points of health; a protected one none, and is left out.
    expect_both_ends(
        6, 9,
        [&](unsigned seed) {
            // reset() has to give Bob back the health of 100 that the subtraction below starts
            // from. The seed is set after it, right before the menu draws.
            reset();
            current_location = LOCATION_PETE;
            rnd_seed(seed);
            run(pete_menu, "Hbob\r");
            const long lost = 100 - read_players().at(BOB).health;
            // A beating takes at least 6 points, so a loss of 0 means Bob was protected. The empty
            // result keeps that 0 from counting as an amount below the range.
            return lost ? std::vector<long>{lost} : std::vector<long>{};
        },
        "the beating", 60);  // punished on 69 draws in 100
}
