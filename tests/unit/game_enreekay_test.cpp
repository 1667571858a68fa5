/*
 * Drives the shop menu with queued keystrokes and calls the attraction and street boom effects
 * directly, then checks the screen, the cash, the property table and the minutes spent. The game
 * state is global, so the table-driven menu tests call reset() for each row, set up a property and
 * cash, take any Snapshot, and only then run the keys. A Snapshot taken before the setup would
 * count the setup as a change. Tests of random results either sweep seeds and check the bounds, or
 * reseed and replay the same draws to predict the exact value.
 */
#include "game/enreekay.h"
#include "game/location.h"
#include "game/state.h"
#include "game/valuation.h"
#include "tests/unit/market_fixture.h"

using namespace market_test;

namespace {

class Enreekay : public MarketFixture {};

// Place codes run four to a street, so street 6 owns 24 to 27 and 26 is its third corner.
constexpr int           PLACE = 26;  // 6th & Qor, South West
// The shift yields an unsigned int, so the cast brings it back to the 16-bit width of the
// attractions mask. The index has to stay below 16: BIT(0) is 1 and BIT(7) is 128, but bit 16
// would be cut off to 0.
constexpr std::uint16_t BIT(int i) { return static_cast<std::uint16_t>(1u << i); }

}  // namespace

// The keys read as C for construct, 1 and Enter for the first listed property, then Y or N at the
// question. A row stops at the key where its refusal is due, so the row with 9999 dollars sends C
// alone.
TEST_F(Enreekay, ConstructionNeedsTheFullCost)
{
    struct Case {
        std::int32_t cash;
        std::int16_t size;
        const char*  keys;
        const char*  want;
        std::int16_t want_size;
        std::int32_t want_cash;
        const char*  why;
    };
    constexpr Case cases[] = {
        {10000, 0, "C1\rY", "Velvet has been built. It is 10 units in size.", 10, 0,
         "exactly the cost"},
        {9999, 0, "C",
         "You do not have enough money to start construction. The minimum construction\n"
         "cost is $10000.",
         0, 9999, "a dollar short: refused before the picker"},
        {50000, 10, "C1\r", "You already have a building on that property.", 10, 50000,
         "a building stands"},
        {50000, 0, "C1\rN", "Do you wish to pay for construction?", 0, 50000, "answered No"},
        {50000, 0, "C\r", "Select property on which to build.", 0, 50000, "gave up at the picker"},
    };
    for (const Case& c : cases) {
        reset();
        give(PLACE, ALICE, "Velvet");
        property_at(PLACE).size = c.size;
        player.cash = c.cash;
        // Taken after the row's own changes to the table, so table_same() reports only what the
        // menu did.
        const Snapshot before;
        run(enreekay_menu, c.keys);
        std::string s = screen();
        EXPECT_NE(s.find(c.want), std::string::npos) << c.why << "\n" << s;
        // The unary plus hands the macro a plain int value; without it GoogleTest would bind a
        // reference to the record's own field.
        EXPECT_EQ(+property_at(PLACE).size, c.want_size) << c.why;
        EXPECT_EQ(+player.cash, c.want_cash) << c.why;
        // A changed size marks the rows where construction went through. Only those cost time, 45
        // to 54 minutes; a refusal must leave both the clock and the table as they were.
        if (c.want_size != c.size) {
            EXPECT_GE(minutes_spent(), 45) << c.why;
            EXPECT_LE(minutes_spent(), 54) << c.why;
            EXPECT_FALSE(before.table_same()) << c.why;
        } else {
            EXPECT_EQ(minutes_spent(), 0) << c.why;
            EXPECT_TRUE(before.table_same()) << c.why;
        }
    }
}

TEST_F(Enreekay, ConstructionWithoutProperty)
{
    // Cash is ample, so the lack of a property is the only ground left for refusal.
    player.cash = 50000;
    run(enreekay_menu, "c");
    EXPECT_NE(screen().find("You do not own any properties on which to build."), std::string::npos);
}

// A unit costs 100 dollars and a building stops at 5000 units, so the offer is the smaller of cash
// / 100 and 5000 - size. With 250 dollars and size 10 that is 2; with a million dollars it is
// 4990.
TEST_F(Enreekay, ExpansionOffersWhatFitsAndWhatCanBePaid)
{
    struct Case {
        std::int16_t size;
        std::int32_t cash;
        // Serves both as the limit expected in the prompt and as the amount bought in the end.
        int          most;
        const char*  why;
    };
    constexpr Case cases[] = {
        {10, 250, 2, "whole units the cash pays for"},
        {10, 1000000, 4990, "up to the largest size"},
        {4999, 1000000, 1, "one unit short of the largest size"},
        {10, 100, 1, "cash for exactly one unit"},
    };
    for (const Case& c : cases) {
        reset();
        give(PLACE, ALICE, "Velvet");
        property_at(PLACE).size = c.size;
        player.cash = c.cash;
        // One unit too many asks again; then the most is taken.
        run(enreekay_menu,
            "X1\r" + std::to_string(c.most + 1) + "\r" + std::to_string(c.most) + "\r");
        std::string s = screen();
        std::string prompt =
            "Enter number of size units to expand by [" + std::to_string(c.most) + " MAX]: ";
        std::size_t first = s.find(prompt);
        EXPECT_NE(first, std::string::npos) << c.why << "\n" << s;
        // Searching from one past the first hit can only find a second prompt, which proves that
        // the excess amount was asked again and not quietly cut to the limit. If the first search
        // failed, first + 1 wraps to 0, but the check above has then already reported it.
        EXPECT_NE(s.find(prompt, first + 1), std::string::npos) << "asked again: " << c.why;
        EXPECT_EQ(+property_at(PLACE).size, c.size + c.most) << c.why;
        // Cash that does not pay for a whole unit stays with the player: 250 - 2 * 100 leaves 50.
        EXPECT_EQ(+player.cash, c.cash - c.most * 100) << c.why;
        EXPECT_NE(s.find("Velvet now has a size of " + std::to_string(c.size + c.most) + " units."),
                  std::string::npos)
            << c.why << "\n"
            << s;
        EXPECT_GE(minutes_spent(), 30) << c.why;
        EXPECT_LE(minutes_spent(), 34) << c.why;
    }
}

// Each row breaks one condition and has enough of the rest. The row with 99 dollars needs no
// property number, because that refusal comes before the picker; the row with amount 0 reaches the
// prompt and still buys nothing.
TEST_F(Enreekay, ExpansionRefusalsChangeNothing)
{
    struct Case {
        std::int16_t size;
        std::int32_t cash;
        const char*  keys;
        const char*  want;
        const char*  why;
    };
    constexpr Case cases[] = {
        {5000, 1000000, "X1\r", "That property is already at its maximum size.", "largest size"},
        {0, 1000000, "X1\r",
         "There currently is no building on that property. You must use the\n"
         "construct option before expanding.",
         "no building"},
        {10, 99, "X", "You do not have enough cash to expand on any of your properties.",
         "less than one unit's cost"},
        {10, 1000, "X1\r0\r", "Enter number of size units", "an amount of 0"},
    };
    for (const Case& c : cases) {
        reset();
        give(PLACE, ALICE, "Velvet");
        property_at(PLACE).size = c.size;
        player.cash = c.cash;
        Snapshot before;
        run(enreekay_menu, c.keys);
        std::string s = screen();
        EXPECT_NE(s.find(c.want), std::string::npos) << c.why << "\n" << s;
        EXPECT_TRUE(before.player_same()) << c.why;
        EXPECT_TRUE(before.table_same()) << c.why;
    }
}

// Three conditions guard a purchase: enough units, the attraction not already present, and enough
// cash. Rows refused for size or for a twin carry more cash than the price, so the message cannot
// come from a shortage of money.
TEST_F(Enreekay, AttractionNeedsSizeCashAndNoTwin)
{
    struct Case {
        std::int16_t  size;
        // Attractions the property already holds, one bit for each.
        std::uint16_t has;
        std::int32_t  cash;
        int           pick;  // list number at the attraction picker
        const char*   want;
        bool          bought;
        const char*   why;
    };
    constexpr Case cases[] = {
        {10, 0, 5000, 1, "Bar will cost $5000.", true,
         "a new building takes a Bar, with exact cash"},
        {10, 0, 100000, 2, "This property is not large enough for that attraction.", false,
         "a Lounge needs 50 units"},
        {50, 0, 100000, 2, "Lounge will cost $10000.", true, "50 units take a Lounge"},
        {4999, 0, 2000000, 8, "This property is not large enough for that attraction.", false,
         "Hotel Rooms need 5000 units"},
        {5000, 0, 1000000, 8, "Hotel Rooms will cost $1000000.", true,
         "5000 units take Hotel Rooms"},
        {0, 0, 100000, 1, "This property is not large enough for that attraction.", false,
         "no building takes nothing"},
        {10, BIT(ATTR_BAR), 100000, 1, "This property already has that attraction.", false,
         "each attraction once"},
        {10, 0, 4999, 1, "You do not have enough cash to purchase that attraction.", false,
         "a dollar short"},
    };
    for (const Case& c : cases) {
        reset();
        give(PLACE, ALICE, "Velvet");
        property_at(PLACE).size = c.size;
        property_at(PLACE).attractions = c.has;
        player.cash = c.cash;
        Snapshot before;
        // Y is sent only where the purchase question is expected. A refused row ends with the
        // Enter after its list number.
        run(enreekay_menu, "D1\r" + std::to_string(c.pick) + (c.bought ? "\rY" : "\r"));
        std::string s = screen();
        EXPECT_NE(s.find(c.want), std::string::npos) << c.why << "\n" << s;
        // The picker counts from 1, the table and the bit mask from 0: pick 8, Hotel Rooms, is
        // entry 7.
        int a = c.pick - 1;
        if (c.bought) {
            EXPECT_TRUE(property_at(PLACE).attractions & BIT(a)) << c.why;
            // The price comes from the game's own table while the expected screen text spells it
            // out, so a change to one without the other fails here.
            EXPECT_EQ(+player.cash, c.cash - AttractionTable[a].cost) << c.why;
            EXPECT_NE(s.find("value of properties in the vicinity.\""), std::string::npos) << c.why;
            EXPECT_GE(minutes_spent(), 50) << c.why;
            EXPECT_LE(minutes_spent(), 59) << c.why;
        } else {
            EXPECT_TRUE(before.player_same()) << c.why;
            EXPECT_TRUE(before.table_same()) << c.why;
        }
    }
}

TEST_F(Enreekay, AttractionAnsweredNoChangesNothing)
{
    // Size and cash both suffice for a Bar, so the N is all that stands between the player and the
    // purchase.
    give(PLACE, ALICE, "Velvet");
    property_at(PLACE).size = 10;
    player.cash = 100000;
    Snapshot before;
    run(enreekay_menu, "D1\r1\rN");
    EXPECT_TRUE(before.player_same());
    EXPECT_TRUE(before.table_same());
}

// Hotel Rooms multiply the rate by ten, add an hour up to a limit of ten, and raise loyalty by 2
// or 3 up to 100. The second lady starts at the edges: 497 becomes 4970, 10 hours stay 10, and 99
// loyalty stops at 100.
TEST_F(Enreekay, HotelRoomsLengthenHoursAndMultiplyRate)
{
    give(PLACE, ALICE, "Velvet");
    // A reference into the live table, so the checks below see what the menu changed without
    // fetching the record again.
    PropertyRecord& p = property_at(PLACE);
    p.size = MAX_BUILDING_SIZE;
    // The second argument is loyalty, the third hours and the last the rate.
    p.ladies[0] = lady(0, 50, 8, 0, 300);
    p.ladies[1] = lady(1, 99, 10, 0, 497);
    // The effect reaches only ladies inside the count, so filling the array is not enough.
    p.lady_count = 2;
    player.cash = 1000000;
    run(enreekay_menu, "D1\r8\rY");
    EXPECT_EQ(+p.ladies[0].rate, 3000);
    EXPECT_EQ(+p.ladies[0].hours, 9);
    EXPECT_GE(+p.ladies[0].loyalty, 52);
    EXPECT_LE(+p.ladies[0].loyalty, 53);
    EXPECT_EQ(+p.ladies[1].rate, 4970) << "the dearest lady still fits the field";
    EXPECT_EQ(+p.ladies[1].hours, 10) << "hours stop at ten";
    EXPECT_EQ(+p.ladies[1].loyalty, 100);
    EXPECT_EQ(+player.cash, 0);
}

// Calls the effect without the menu, so neither an owner nor cash is needed.
TEST_F(Enreekay, BarRaisesRateOfEveryLady)
{
    PropertyRecord& p = property_at(PLACE);
    for (int i = 0; i < 3; ++i)
        p.ladies[i] = lady(static_cast<std::uint8_t>(i), 40, 7, 0, 60);
    p.lady_count = 3;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        rnd_seed(seed);
        // The effect rewrites the record in place. Without putting 60 back, each seed would build
        // on the raised rate of the one before and soon leave the range.
        for (int i = 0; i < 3; ++i)
            p.ladies[i].rate = 60;
        apply_attraction_to_ladies(&p, ATTR_BAR, 0, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(+p.ladies[i].rate, 240) << "seed " << seed;
            EXPECT_LE(+p.ladies[i].rate, 259) << "seed " << seed;
            EXPECT_EQ(+p.ladies[i].hours, 7) << "a Bar leaves the hours";
        }
    }
}

// One draw decides whether the cap is reached and a second one sets the raise. From 97, a first
// draw of 1 gives 97 + 1 + 2 = 100 and loyalty becomes 100 at once. A first draw of 0 gives 99,
// below the cap, so a fresh draw adds 2 or 3 and the result is 99 or 100.
TEST_F(Enreekay, LoyaltyCapIsDecidedByTheFirstDraw)
{
    struct Case {
        int         first_draw;
        int         lo, hi;
        const char* why;
    };
    constexpr Case cases[] = {
        {1, 100, 100, "97 + 1 + 2 reaches the cap"},
        {0, 99, 100, "below the cap the second draw adds 2 or 3"},
    };
    for (const Case& c : cases) {
        PropertyRecord p{};
        p.ladies[0] = lady(0, 97);
        p.lady_count = 1;
        // Picks a seed whose first rnd(2) is the wanted value, then restarts the generator so that
        // the effect is the one to draw it.
        rnd_seed(seed_for_draw(2, c.first_draw));
        apply_attraction_to_ladies(&p, 3, 0, 1);
        EXPECT_GE(+p.ladies[0].loyalty, c.lo) << c.why;
        EXPECT_LE(+p.ladies[0].loyalty, c.hi) << c.why;
        // 80 is the rate lady() gives when none is passed.
        EXPECT_EQ(+p.ladies[0].rate, 80) << "Slot Machines change no rate";
    }
    // Both second draws occur among the seeds whose first draw is 0.
    bool seen[2] = {false, false};
    // Spread seeds: the low bits of neighbouring small seeds draw alike.
    for (unsigned i = 1; i < 200; ++i) {
        // The product wraps around in unsigned arithmetic, which is well defined and scatters the
        // seeds over the whole range.
        unsigned seed = i * 2654435761u;
        rnd_seed(seed);
        // This probe uses up the first draw, so the seed is set again below before the effect
        // runs.
        if (rnd(2) != 0) continue;
        PropertyRecord p{};
        p.ladies[0] = lady(0, 97);
        p.lady_count = 1;
        rnd_seed(seed);
        apply_attraction_to_ladies(&p, 3, 0, 1);
        int got = p.ladies[0].loyalty;
        // Only 99 and 100 map onto the two flags; another value would index outside the array and
        // is reported instead.
        if (got == 99 || got == 100)
            seen[got - 99] = true;
        else
            ADD_FAILURE() << "seed " << seed << " gave " << got;
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "99 and 100 both follow a first draw of 0";
}

// The call covers two ladies where the list holds one. The whole record is compared byte for byte,
// so lady 0 must stay as she was too, not just the empty entry after her.
TEST_F(Enreekay, AttractionEffectIgnoresLadiesBeyondTheList)
{
    PropertyRecord p{};
    p.ladies[0] = lady(0);
    p.lady_count = 1;
    PropertyRecord before = p;
    apply_attraction_to_ladies(&p, ATTR_HOTEL, 0, 2);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
}

// The new price is the old one in whole hundreds times 110 to 119. From 1799 that is 17 * 110 =
// 1870 up to 17 * 119 = 2023. From 899 it is 8 * 110 = 880 up to 952, so the lost remainder can
// outweigh the rise.
TEST_F(Enreekay, StreetBoomRecomputesTheFourCorners)
{
    struct Case {
        std::int32_t land;
        std::int32_t lo, hi;
        const char*  why;
    };
    constexpr Case cases[] = {
        {1799, 1870, 2023, "the remainder below 100 is dropped first"},
        {899, 880, 952, "a boom can lower a price"},
        {800, 880, 952, "the cheapest land"},
    };
    constexpr int STREET_FIRST = 24;  // street 6; PLACE is its South West corner
    for (const Case& c : cases) {
        bool low = false, high = false;
        for (unsigned seed = 1; seed <= 300; ++seed) {
            // Sets the four corners and one neighbour on each side, places 23 to 28. It has to be
            // repeated for each seed, because the boom changes prices in place.
            for (int place = STREET_FIRST - 1; place <= STREET_FIRST + 4; ++place)
                property_at(place).land_price = c.land;
            rnd_seed(seed);
            // Passes the third corner, so the boom must find the street's first corner by itself.
            street_boom(PLACE);
            for (int corner = 0; corner < 4; ++corner) {
                std::int32_t got = property_at(STREET_FIRST + corner).land_price;
                EXPECT_GE(got, c.lo) << c.why << ", corner " << corner;
                EXPECT_LE(got, c.hi) << c.why << ", corner " << corner;
                low = low || got == c.lo;
                high = high || got == c.hi;
            }
            EXPECT_EQ(+property_at(STREET_FIRST - 1).land_price, c.land) << "the street before";
            EXPECT_EQ(+property_at(STREET_FIRST + 4).land_price, c.land) << "the street after";
        }
        // Four corners over 300 seeds make 1200 draws from ten values, enough to expect both ends.
        // Bounds alone would not notice a range that had become narrower.
        EXPECT_TRUE(low && high) << c.why << ": both ends of the range occur";
    }
}

// Different prices give the corners the factors 10 to 13, so draws used in another order, or an
// extra draw between corners, would not fit. Corner 2 with a draw of 3 must cost 12 * 113 = 1356.
TEST_F(Enreekay, StreetBoomDrawsOncePerCornerInOrder)
{
    constexpr int STREET_FIRST = 24;
    for (int corner = 0; corner < 4; ++corner)
        property_at(STREET_FIRST + corner).land_price = 1000 + 100 * corner;
    rnd_seed(77);
    int draws[4];
    for (int& d : draws)
        d = rnd(10);
    // Restarts the same sequence that was just recorded, so street_boom() meets the same four
    // draws.
    rnd_seed(77);
    street_boom(STREET_FIRST + 3);
    for (int corner = 0; corner < 4; ++corner)
        EXPECT_EQ(+property_at(STREET_FIRST + corner).land_price,
                  (10 + corner) * (110 + draws[corner]))
            << "corner " << corner;
}

TEST_F(Enreekay, AttractionPricesTable)
{
    run(enreekay_menu, "$");
    std::string s = screen();
    EXPECT_NE(s.find("       Name         Cost to Build  Size Required\n"), std::string::npos) << s;
    // The leading line break pins the row to the start of a line, and the exact blanks check the
    // column widths.
    EXPECT_NE(s.find("\nBar                   $    5000        10 units\n"), std::string::npos)
        << s;
    EXPECT_NE(s.find("\nHotel Rooms           $ 1000000      5000 units\n"), std::string::npos)
        << s;
    EXPECT_EQ(minutes_spent(), 0);
}

TEST_F(Enreekay, MenuLabelsDifferFromTheMenuLine)
{
    run(enreekay_menu, "?");
    std::string s = screen();
    EXPECT_NE(s.find("[C] Construct Building  [D] Build Attractions\n"), std::string::npos) << s;
    give(PLACE, ALICE, "Velvet");
    run(enreekay_menu, "d\r");
    // rfind() with position 0 can match only at the very start, so this tests that the screen
    // begins with the label.
    EXPECT_EQ(screen().rfind("Build Attraction\n\nSelect property on which to build.", 0), 0u)
        << "lower case d, singular label";
}

// One call of the menu handles one choice and returns. The space queued after ? is therefore still
// waiting, while the price listing reads it, stops before its last row and leaves the queue empty.
TEST_F(Enreekay, SpaceStopsThePriceListingButNotTheMenu)
{
    struct Case {
        const char* keys;
        const char* last_line;
        bool        listing;
        const char* why;
    };
    constexpr Case cases[] = {
        {"? ", "[?] Help                [Q] Quit\n", false, "the menu is written as plain lines"},
        {"$ ", "Hotel Rooms", true, "the attraction prices are a listing"},
    };
    for (const Case& c : cases) {
        reset();
        testcon_keys(c.keys);
        enreekay_menu();
        std::string s = screen();
        EXPECT_EQ(has(s, c.last_line), !c.listing) << c.why << "\n" << s;
        EXPECT_EQ(trm_keyready(), c.listing ? 0 : 1) << "only a listing reads the space: " << c.why;
        // The stop flag is global, so it must be clear again once the menu returns.
        EXPECT_EQ(list_stop, 0) << c.why;
    }
}

TEST_F(Enreekay, ShopExitsPrintTheLabelAloneAndTakeTheWalk)
{
    struct Case {
        // A function pointer lets one loop drive the exits of both shops.
        void (*menu)();
        int         from;
        const char* key;
        const char* label;
        int         where;
        const char* why;
    };
    const Case cases[] = {
        {bigmo_menu, LOCATION_BIGMO, "e", "Visit Enreekay\n", LOCATION_ENREEKAY,
         "Big Mo's on to Enreekay's"},
        {bigmo_menu, LOCATION_BIGMO, "R", "Return to Streets\n", LOCATION_STREET,
         "Big Mo's back to the street"},
        {bigmo_menu, LOCATION_BIGMO, "p", "Visit Stiff Pete\n", LOCATION_PETE,
         "Big Mo's on to Stiff Pete's"},
        {enreekay_menu, LOCATION_ENREEKAY, "r", "Return to Streets\n", LOCATION_STREET,
         "Enreekay's back to the street"},
        {enreekay_menu, LOCATION_ENREEKAY, "B", "Visit Big Mo\n", LOCATION_BIGMO,
         "Enreekay's on to Big Mo's"},
        {enreekay_menu, LOCATION_ENREEKAY, "p", "Visit Stiff Pete\n", LOCATION_PETE,
         "Enreekay's on to Stiff Pete's"},
    };
    for (const Case& c : cases) {
        reset();
        current_location = static_cast<std::int16_t>(c.from);
        run(c.menu, c.key);
        // Compares the whole screen, so even one extra line break fails.
        EXPECT_EQ(screen(), c.label) << "no blank line after the label: " << c.why;
        EXPECT_EQ(current_location, c.where) << c.why;
        EXPECT_GE(minutes_spent(), 6) << c.why;
        EXPECT_LE(minutes_spent(), 8) << c.why;
    }
}

// The other tests accept a charge anywhere in its range; this one requires the lowest and the
// highest to occur. The setup lambdas capture nothing and work on global state. The construction
// starts with the exact cost, so a repeat without its setup would be refused.
TEST_F(Enreekay, DrawnChargesReachBothEnds)
{
    const DrawnCharge charges[] = {
        {"a construction",
         [] {
             give(PLACE, ALICE, "Velvet");
             player.cash = 10000;
         },
         enreekay_menu, "C1\rY", 45, 54},
        {"an expansion",
         [] {
             give(PLACE, ALICE, "Velvet");
             property_at(PLACE).size = 10;
             player.cash = 1000;
         },
         enreekay_menu, "X1\r1\r", 30, 34},
        {"an attraction",
         [] {
             give(PLACE, ALICE, "Velvet");
             property_at(PLACE).size = 10;
             player.cash = 1000000;
         },
         enreekay_menu, "D1\r1\rY", 50, 59},
    };
    expect_charges_reach_both_ends(*this, charges);
}

TEST_F(Enreekay, AttractionRaisesReachBothEnds)
{
    struct Case {
        const char* what;
        int         attraction;
        // Selects the field to measure, so rate and loyalty can share one loop.
        int (*field)(const LadyEntry&);
        long low, high;
    };
    const Case cases[] = {
        {"a Bar's rate on 60", ATTR_BAR, [](const LadyEntry& l) { return +l.rate; }, 240, 259},
        {"Slot Machines' loyalty on 40", 3, [](const LadyEntry& l) { return +l.loyalty; }, 42, 43},
    };
    for (const Case& c : cases)
        expect_both_ends(
            c.low, c.high,
            [&](unsigned seed) {
                // A fresh record for each seed keeps raises from adding up. Loyalty 40 is far from
                // the cap, so the plain raise of 2 or 3 shows.
                PropertyRecord p{};
                p.ladies[0] = lady(0, 40, 7, 0, 60);
                p.lady_count = 1;
                rnd_seed(seed);
                apply_attraction_to_ladies(&p, c.attraction, 0, 1);
                return std::vector<long>{c.field(p.ladies[0])};
            },
            c.what);
}
