/*
 * Checks the money rules against sums worked out by hand: property value, minimum profit, sale
 * offer, net worth and loan limit. The tests write records straight into the global property_table
 * and call the valuation functions on a place code, or on a player record that lists such codes.
 * SetUp clears the whole table before each test, and set_property clears one record before each
 * case that reuses a place. Divisions are on integers, so several cases are there to pin the
 * rounding down.
 */
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include "game/state.h"
#include "game/valuation.h"

namespace {

// The eight low bits, attraction indexes 0 to 7. The expected sums below take their costs together
// as 1885000.
constexpr std::uint16_t ALL_ATTRACTIONS = 0xFF;
// Turns an attraction index into its mask, so index 3 gives 8. An index above 15 would be lost in
// the cast to 16 bits.
constexpr std::uint16_t BIT(int i) { return static_cast<std::uint16_t>(1u << i); }

void set_property(int place, std::int32_t land, std::int16_t size, std::uint16_t attractions)
{
    PropertyRecord& p = property_at(place);
    // Wipes the entire record, ladies included, so a case inherits nothing from the one before.
    // For the same reason add_lady has to come after this call.
    std::memset(&p, 0, sizeof p);
    p.land_price = land;
    p.size = size;
    p.attractions = attractions;
}

void add_lady(int place, std::uint8_t hours, std::uint16_t rate)
{
    PropertyRecord& p = property_at(place);
    // lady_count is both the number of ladies and the next free slot, so it goes up only after the
    // slot is filled.
    p.ladies[p.lady_count].hours = hours;
    p.ladies[p.lady_count].rate = rate;
    ++p.lady_count;
}

class Valuation : public ::testing::Test {
protected:
    // The table is global and outlives a test; without this, the records NoPlaceIsWorthNothing
    // puts everywhere would leak into later tests.
    void SetUp() override { std::memset(property_table, 0, sizeof property_table); }
};

}  // namespace

TEST_F(Valuation, PropertyValue)
{
    struct Case {
        std::int32_t  land;
        std::int16_t  size;
        std::uint16_t attractions;
        std::int32_t  want;
        const char*   why;
    };
    // For size 5000 the first ten units give 10 x 1000 = 10000 and the other 4990 give 499000,
    // together 509000. Size 500 gives 10000 + 49000 = 59000 in the same way. The Bar case is 1799
    // + 10000 + 5000 = 16799.
    constexpr Case cases[] = {
        {1234, 0, 0, 1234, "bare land is worth its price"},
        {1234, 0, BIT(ATTR_BAR), 1234, "attraction bits count only with a building"},
        {800, 10, 0, 10800, "a new building adds 10 x 1000"},
        {800, 11, 0, 10900, "each unit past the first ten adds 100, not 1000"},
        {1799, 10, BIT(ATTR_BAR), 16799, "a Bar adds its cost"},
        {1000, 5000, ALL_ATTRACTIONS, 1000 + 509000 + 1885000,
         "largest building, every attraction"},
        {1000, 500, BIT(ATTR_RESTAURANT) | BIT(ATTR_HOTEL), 1000 + 59000 + 1200000,
         "two attractions far apart in the table"},
    };
    for (const auto& c : cases) {
        set_property(47, c.land, c.size, c.attractions);
        EXPECT_EQ(property_value(47), c.want) << c.why;
    }
}

TEST_F(Valuation, NoPlaceIsWorthNothing)
{
    struct Case {
        int         place;
        const char* why;
    };
    constexpr Case cases[] = {
        {0, "place 0 is no place"},
        {3, "the last code below the first street"},
        {-4, "a negative code"},
        {LAST_PLACE + 1, "past 40TH & QOR, South East"},
    };
    // Every record gets a price, attractions and a working lady, so a bad code that still landed
    // on some record would give a figure above zero.
    for (auto& p : property_table) {
        p.land_price = 999;
        p.size = 10;
        p.attractions = ALL_ATTRACTIONS;
        p.lady_count = 1;
        p.ladies[0] = {0, 50, 8, 0, 100, {0, 0}};
    }
    for (const auto& c : cases) {
        EXPECT_EQ(property_value(c.place), 0) << c.why;
        EXPECT_EQ(property_min_profit(c.place), 0) << c.why;
        EXPECT_EQ(sale_offer(c.place), 0) << c.why;
    }
    // Both ends of the range are real places. These checks also rule out that the zeros above come
    // from functions that return zero for everything.
    EXPECT_GT(property_value(FIRST_PLACE), 0) << "the first real place is valued";
    EXPECT_GT(property_value(LAST_PLACE), 0) << "the last real place is valued";
}

TEST_F(Valuation, MinProfit)
{
    struct Lady {
        std::uint8_t  hours;
        std::uint16_t rate;
    };
    struct Case {
        std::int16_t  size;
        std::uint16_t attractions;
        int           ladies;
        // Only the first `ladies` entries are used; the rest are zero.
        Lady          lady[3];
        std::int32_t  want;
        const char*   why;
    };
    // Attractions bring a quarter of their cost, 5000 / 4 = 1250 for the Bar, and each lady adds
    // hours times rate: 8 x 300 + 6 x 60 = 2760. The land price of 1500 set in the loop appears in
    // no expected figure.
    const Case cases[] = {
        {10, BIT(ATTR_BAR), 0, {}, 1250, "a Bar alone earns a quarter of its cost"},
        {5000, BIT(ATTR_BAR), 0, {}, 1250, "the size is not consulted"},
        {0, 0, 2, {{8, 300}, {6, 60}}, 2400 + 360, "ladies earn hours times rate"},
        {5000,
         ALL_ATTRACTIONS,
         1,
         {{10, 4970}},
         1885000 / 4 + 49700,
         "every attraction and a hotel lady's rate"},
        {10, 0, 0, {}, 0, "an empty building earns nothing"},
    };
    for (const auto& c : cases) {
        set_property(100, 1500, c.size, c.attractions);
        for (int i = 0; i < c.ladies; ++i)
            add_lady(100, c.lady[i].hours, c.lady[i].rate);
        EXPECT_EQ(property_min_profit(100), c.want) << c.why;
    }
}

TEST_F(Valuation, SaleOfferDividesFirst)
{
    struct Case {
        std::int32_t land;
        std::int32_t want;
        const char*  why;
    };
    // The order of the operations shows in the result: 1799 / 10 = 179, times 9 is 1611, while
    // multiplying first would give 1619.
    constexpr Case cases[] = {
        {10009, 9000, "10009 / 10 = 1000, times 9; not 9008"},
        {9, 0, "worth below ten brings nothing"},
        {1799, 1611, "179 times 9"},
    };
    for (const auto& c : cases) {
        // With size 0 the property is worth exactly its land price, so the offer depends on that
        // number alone.
        set_property(8, c.land, 0, 0);
        EXPECT_EQ(sale_offer(8), c.want) << c.why;
    }
}

TEST_F(Valuation, NetWorthAndLoanLimit)
{
    set_property(4, 1000, 0, 0);      // worth 1000
    set_property(5, 2000, 10, 0);     // worth 12000
    set_property(163, 500000, 0, 0);  // worth 500000, listed past the count below
    struct Case {
        std::int32_t cash;
        std::uint8_t count;
        std::int32_t loan;
        std::int32_t worth;
        std::int32_t limit;
        const char*  why;
    };
    // Worth is cash plus the listed properties minus the loan, never below 0, and the limit is a
    // fifth of it rounded down. With two properties, 100 + 1000 + 12000 = 13100 and 13100 / 5 =
    // 2620; a loan of 13000 leaves 100 and a limit of 20. In the last case adding 13000 would
    // overflow 32 bits, so the sum has to stop at INT32_MAX.
    constexpr Case cases[] = {
        {1000, 0, 5000, 0, 0, "debt above everything owned is worth 0, not -4000"},
        {4, 0, 0, 4, 0, "a worth of 4 lends nothing"},
        {15000, 0, 0, 15000, 3000, "a new player's cash alone"},
        {100, 2, 0, 13100, 2620, "cash plus the first two properties; the third is not counted"},
        {100, 2, 13000, 100, 20, "the loan comes off"},
        {INT32_MAX, 2, 0, INT32_MAX, INT32_MAX / 5, "cash at the ceiling stays rich, never wraps"},
    };
    for (const auto& c : cases) {
        PlayerRecord rec{};
        rec.cash = c.cash;
        rec.property_count = c.count;
        // All three places are listed in every case, and property_count alone decides how many of
        // them count.
        rec.properties[0] = 4;
        rec.properties[1] = 5;
        rec.properties[2] = 163;
        rec.loan_due = c.loan;
        EXPECT_EQ(player_net_worth(&rec), c.worth) << c.why;
        EXPECT_EQ(loan_limit(&rec), c.limit) << c.why;
    }
}
