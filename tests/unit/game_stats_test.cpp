/*
 * Compares the player and property statistics screens with the exact text they should print. Each
 * test fills in a record, calls the screen function and reads back what was printed; the two
 * whole-screen tests fix the layout, and the tables beside them cover lines that come and go. The
 * sums shown, net worth, minimum profit and total value, are worked out from the same records, so
 * a change of price shows up here. The player screen is free, while the property screen charges
 * minutes.
 */
#include "game/state.h"
#include "game/stats.h"
#include "tests/unit/street_fixture.h"

using namespace street_test;

namespace {

class Stats : public StreetFixture {};

}  // namespace

TEST_F(Stats, PlayerScreenWhole)
{
    PlayerRecord rec = named_player("Bob");
    std::snprintf(rec.bbs_name, sizeof rec.bbs_name, "Robert Smith");
    rec.last_played = Date{1995, 5, 1};
    rec.cash = 12345;
    rec.loan_due = 2000;
    rec.condoms = 17;
    rec.health = 90;
    rec.clothing_count = 3;
    rec.property_count = 2;
    rec.properties[0] = 47;  // 11st & Qor, South East
    rec.properties[1] = 4;
    name_property(47, "Velvet", BOB);
    // The player record lists only place numbers; names, sizes and prices come from the property
    // table, so both sides have to be filled in.
    name_property(4, "Dock", BOB);
    property_at(4).size = 10;
    // The property at 4 counts 1000 for land, 10 * 100 for its units and 9000 for having a
    // building, 11000 in all, while the bare one at 47 counts 1000.
    show_player_statistics(&rec);
    EXPECT_EQ(screen(),
              "Player Statistics\n"
              "-----------------\n"
              "         Name: Bob (Robert Smith) \n"
              "  Last Played: January 5, 1995\n"
              "         Cash: $12345\n"
              "         Debt: $2000\n"
              "      Condoms: 17\n"
              "       Health: 90%\n"
              "Best Clothing: Silver Tie\n"
              "   Properties: Velvet (11st & Qor South East)\n"
              "               Dock (1st & Qor North West)\n"
              // 12345 cash + 1000 land + 11000 with its building - 2000 debt
              "    Net Worth: $22345\n");
    EXPECT_EQ(minutes_spent(), 0) << "the screen itself costs nothing";
}

TEST_F(Stats, PlayerScreenLines)
{
    struct Case {
        int         clothing, cash, debt, properties;
        const char* want;
        const char* absent;
        const char* why;
    };
    // In the last two rows 1000 cash plus 1000 land less 5000 debt is -3000, which must be shown
    // as 0. One row rules out a minus sign and the other requires the plain $0.
    const Case cases[] = {
        {0, 100, 0, 0, "Health: 100%\n    Net Worth: $100\n", "Best Clothing",
         "no wardrobe, no property"},
        {10, 100, 0, 0, "Best Clothing: Pimpvision Sunglasses\n", nullptr, "the whole wardrobe"},
        {1, 100, 0, 0, "Best Clothing: Pink Button Shirt\n", nullptr, "the first piece"},
        {0, 1000, 5000, 1, "Debt: $5000\n", "Net Worth: $-", "worth never below 0"},
        {0, 1000, 5000, 1, "    Net Worth: $0\n", nullptr, "debt above cash and property"},
    };
    for (const Case& c : cases) {
        reset();
        PlayerRecord rec = named_player("Bob");
        rec.clothing_count = static_cast<std::uint8_t>(c.clothing);
        rec.cash = c.cash;
        rec.loan_due = c.debt;
        rec.property_count = static_cast<std::uint8_t>(c.properties);
        // Set even for the rows with no property: property_count alone decides what is listed and
        // counted, so the first row keeps a worth of $100.
        rec.properties[0] = 8;
        name_property(8, "Shack", BOB);
        show_player_statistics(&rec);
        const std::string s = screen();
        EXPECT_TRUE(has(s, c.want)) << c.why << "\n" << s;
        // A null absent means the row has nothing to rule out, and it must not reach has().
        if (c.absent) {
            EXPECT_FALSE(has(s, c.absent)) << c.why << "\n" << s;
        }
        EXPECT_EQ(has(s, "Properties:"), c.properties > 0) << c.why;
    }
}

TEST_F(Stats, PropertyScreenWhole)
{
    PropertyRecord& p = property_at(47);
    name_property(47, "Velvet", BOB);
    p.size = 600;
    // Bit n of attractions stands for the attraction with index n, so bits 0 and 5 print two
    // lines.
    p.attractions = 1u << 0 | 1u << 5;  // Bar and Restaurant
    p.land_price = 1500;
    p.lady_count = 2;
    p.ladies[0].hours = 8;
    p.ladies[0].rate = 100;
    p.ladies[1].hours = 5;
    p.ladies[1].rate = 20;
    // The ladies earn 8 * 100 + 5 * 20 = 900 and a quarter of the attractions' 205000 is 51250,
    // together 52150. The value is 1500 land + 600 * 100 + 9000 + 205000 = 275500.
    show_property_statistics(47);
    EXPECT_EQ(screen(),
              "Property Statistics\n"
              "-------------------\n"
              "       Name: Velvet (11st & Qor South East)\n"
              "      Owner: Bob\n"
              "       Size: 600 units\n"
              "Attractions: Bar\n"
              "             Restaurant\n"
              "     Ladies: 2\n"
              // a quarter of each attraction's cost, and hours times rate of each lady
              " Min Profit: $52150\n"
              // land, the building's 100 per unit plus 9000, and both attractions
              "Total Value: $275500\n");
    EXPECT_GE(minutes_spent(), 10);
    EXPECT_LE(minutes_spent(), 11);
}

TEST_F(Stats, PropertyScreenLines)
{
    struct Case {
        int         owner, size, attractions, ladies;
        const char* want;
        const char* absent;
        const char* why;
    };
    // Owner 0 is printed as Big Mo. The wanted texts run over several lines, so they also prove
    // that no other line stands between them.
    const Case cases[] = {
        {0, 200, 1 << 3, 3,
         "      Owner: Big Mo\n       Size: 200 units\nAttractions: Slot Machines\n"
         "     Ladies: 3\n",
         nullptr, "sold back to Big Mo: name, building, attractions and ladies are kept"},
        {0, 0, 0, 0,
         "       Size: (Building not yet constructed)\n     Ladies: 0\n Min Profit: $0\n",
         "Attractions", "bare land"},
        {BOB, 10, 0, 0, "       Size: 10 units\n     Ladies: 0\n", "Attractions",
         "a new building has no attraction line"},
    };
    for (const Case& c : cases) {
        reset();
        PropertyRecord& p = property_at(30);
        name_property(30, "Shack", c.owner);
        p.size = static_cast<std::int16_t>(c.size);
        p.attractions = static_cast<std::uint16_t>(c.attractions);
        p.lady_count = static_cast<std::uint8_t>(c.ladies);
        show_property_statistics(30);
        const std::string s = screen();
        // Place 30 is 7 * 4 + 2, the South West corner of 7th.
        EXPECT_TRUE(has(s, "       Name: Shack (7th & Qor South West)\n")) << c.why << "\n" << s;
        EXPECT_TRUE(has(s, c.want)) << c.why << "\n" << s;
        if (c.absent) {
            EXPECT_FALSE(has(s, c.absent)) << c.why << "\n" << s;
        }
    }
}

TEST_F(Stats, PropertyScreenChargeReachesBothEnds)
{
    // The setup runs apart from the action, so the charge measured belongs to the screen alone.
    const DrawnCharge charges[] = {
        {"Property Statistics", [] { name_property(47, "Velvet", BOB); },
         [] { show_property_statistics(47); }, "", 10, 11},
    };
    expect_charges_reach_both_ends(*this, charges);
}
