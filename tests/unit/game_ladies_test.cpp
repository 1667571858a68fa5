/*
 * Plays the talk, fire, give and hire-agent commands at one property through scripted keys, and
 * checks the screen text, the property record, the player and the minutes spent. A typical case
 * resets the game, sets up the property, takes a Snapshot, seeds the random draws and only then
 * runs the command, so whatever differs afterwards came from the command. Draws are steered by
 * searching for a seed that yields the wanted values in the order the command asks for them. The
 * hiring chance, the protection and the list routines are also called directly, without keys or
 * screen. The last two tests ask that drawn amounts reach both ends of their ranges, which the
 * bounds checks before them would not notice.
 */
#include <cstdlib>
#include "game/ladies.h"
#include "game/state.h"
#include "game/valuation.h"
#include "tests/unit/market_fixture.h"

using namespace market_test;

namespace {

class Ladies : public MarketFixture {};

constexpr int           PLACE = 30;  // 7th & Qor, South West
// Attractions are kept as a bit mask, one bit per index, so 0xFF in the cases below stands for all
// eight.
constexpr std::uint16_t BIT(int i) { return static_cast<std::uint16_t>(1u << i); }

// Puts the player at PLACE, owned by owner, with the given number of ladies, which must not exceed
// MAX_LADIES. The reference returned points into the property table itself, so a test reads the
// command's changes through it. Name indexes repeat after five, but the last argument, 60 + i,
// still differs: ladies 0 and 5 share a name and have 60 and 65. Attractions are not set here, so
// a test that needs some sets them afterwards.
PropertyRecord& at_property(int owner, int ladies)
{
    give(PLACE, owner, "Velvet");
    PropertyRecord& p = property_at(PLACE);
    p.size = 10;
    for (int i = 0; i < ladies; ++i)
        p.ladies[i] =
            lady(static_cast<std::uint8_t>(i % 5), 40, 7, 0, static_cast<std::uint16_t>(60 + i));
    p.lady_count = static_cast<std::uint8_t>(ladies);
    current_place = PLACE;
    current_location = LOCATION_PROPERTY;
    return p;
}

}  // namespace

// The chance starts at 15 and each attraction adds its own amount: Bar and Hotel Rooms give 15 + 4
// + 11 = 30. A draw equal to the chance still hires, which is why 15 means 16 draws in 100.
TEST(LadiesRules, HiringChanceGrowsWithEachAttraction)
{
    struct Case {
        std::uint16_t attractions;
        int           chance;
        const char*   why;
    };
    constexpr Case cases[] = {
        {0, 15, "no attraction: hired on draws 0 to 15, 16 in 100"},
        {BIT(ATTR_BAR) | BIT(ATTR_HOTEL), 30, "Bar 4 and Hotel Rooms 11"},
        {BIT(ATTR_LOUNGE), 20, "the Lounge adds 5"},
        {0xFF, 75, "all eight"},
    };
    for (const Case& c : cases) {
        PropertyRecord p{};
        p.attractions = c.attractions;
        EXPECT_EQ(hiring_chance(p), c.chance) << c.why;
    }
}

// The cases fit seven points for each full ten condoms, with a floor of 20: 29 condoms would give
// only 14 and are lifted to 20, 30 give 21, and 100 give 70.
TEST(LadiesRules, AgentProtectionRisesWithCondoms)
{
    struct Case {
        std::uint8_t condoms;
        int          protection;
        const char*  why;
    };
    constexpr Case cases[] = {
        {0, 20, "no condoms still resist on draws 0 to 20"},
        {29, 20, "below 30 the floor holds"},
        {30, 21, "three tens give 21"},
        {100, 70, "a full supply: the agent wins on 71 to 99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(agent_protection(lady(0, 40, 7, c.condoms)), c.protection) << c.why;
}

// Each chance is tried with the draw that equals it and with the next one up, so a comparison that
// is off by one fails here.
TEST_F(Ladies, HiringDrawAtTheChanceHiresAndOneAboveRefuses)
{
    struct Case {
        std::uint16_t attractions;
        int           draw;
        bool          hired;
        const char*   why;
    };
    constexpr Case cases[] = {
        {0, 15, true, "the chance itself hires"},
        {0, 16, false, "one above the chance refuses"},
        {BIT(ATTR_BAR) | BIT(ATTR_HOTEL), 30, true, "Bar and Hotel Rooms: 30 hires"},
        {BIT(ATTR_BAR) | BIT(ATTR_HOTEL), 31, false, "Bar and Hotel Rooms: 31 refuses"},
    };
    for (const Case& c : cases) {
        reset();
        PropertyRecord& p = at_property(ALICE, 2);
        p.attractions = c.attractions;
        // Seeded after the setup, so that the command's first rnd(100), the hiring draw, is the
        // wanted one.
        rnd_seed(seed_for_draw(100, c.draw));
        run(talk_to_ladies, "");
        std::string s = screen();
        EXPECT_NE(
            s.find("candidate. You walk up to her and ask her if she is interested in working\n"
                   "for you.\n"),
            std::string::npos)
            << s;
        // The unary plus turns the byte into an int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(+p.lady_count, c.hired ? 3 : 2) << c.why;
        EXPECT_EQ(s.find("She says, \"All right") != std::string::npos, c.hired) << c.why << "\n"
                                                                                 << s;
        EXPECT_GE(minutes_spent(), 35) << "hired or not: " << c.why;
        EXPECT_LE(minutes_spent(), 42) << "hired or not: " << c.why;
    }
}

TEST_F(Ladies, RefusalAnswersFollowTheSecondDraw)
{
    struct Case {
        int         answer;
        const char* want;
    };
    constexpr Case cases[] = {
        {0,
         "She replies, \"No way in hell you pig. Just because I dress this way does not\n"
         "mean that I want to be a hooker.\""},
        {1, "She replies, \"I'm already taken. I work elsewhere and am very pleased.\""},
        {2, "She takes one look at you, laughs, and walks away."},
        {3, "She replies, \"This joint stinks. There are much better places to work.\""},
    };
    for (const Case& c : cases) {
        reset();
        at_property(ALICE, 0);
        // Zero means no seed found yet, which is why the search starts at 1 and the assertion
        // after it rejects 0.
        unsigned seed = 0;
        for (unsigned s = 1; s < 100000 && !seed; ++s) {
            rnd_seed(s);
            int hire_draw = rnd(100);
            // The answer is drawn only after a refusal, so the second draw counts only when the
            // first is above 15, the chance without attractions. The order of the two calls must
            // match the command's own.
            if (hire_draw > 15 && rnd(4) == c.answer) seed = s;
        }
        ASSERT_NE(seed, 0u);
        // The search has used up this seed's draws; seeding again lets the command see them from
        // the start.
        rnd_seed(seed);
        run(talk_to_ladies, "");
        std::string s = screen();
        EXPECT_NE(s.find(c.want), std::string::npos) << "answer " << c.answer << "\n" << s;
        EXPECT_EQ(+property_at(PLACE).lady_count, 0);
    }
}

// Bar, Lounge and Hotel Rooms bring the chance to 15 + 4 + 5 + 11 = 35. Many seeds are run, and
// those that hire are held to the lowest and highest values the draws and raises can give
// together.
TEST_F(Ladies, NewLadyIsRaisedByTheAttractionsAlreadyThere)
{
    int hires = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        reset();
        PropertyRecord& p = at_property(ALICE, 1);
        p.size = MAX_BUILDING_SIZE;
        p.attractions = BIT(ATTR_BAR) | BIT(ATTR_LOUNGE) | BIT(ATTR_HOTEL);
        // Kept as a copy, because the raise for existing attractions must go to the new lady alone
        // and not to those already there.
        LadyEntry      first = p.ladies[0];
        const Snapshot before;
        rnd_seed(seed);
        run(talk_to_ladies, "");
        EXPECT_EQ(std::memcmp(&p.ladies[0], &first, sizeof first), 0) << "seed " << seed;
        // A refused hire leaves nothing to measure; the count of hires after the loop makes sure
        // that not every seed ended here.
        if (p.lady_count == 1) continue;
        ++hires;
        const LadyEntry& l = p.ladies[1];
        EXPECT_GE(+l.loyalty, 30 + 6) << "seed " << seed;
        EXPECT_LE(+l.loyalty, 49 + 9) << "seed " << seed;
        EXPECT_GE(+l.hours, 7) << "Hotel Rooms add an hour; seed " << seed;
        EXPECT_LE(+l.hours, 9) << "seed " << seed;
        // The lowest rate is (60 + 180 + 180) * 10 = 4200 and the highest (99 + 199 + 199) * 10 =
        // 4970. The sums come before the multiplication, so the result must also divide by ten.
        EXPECT_GE(+l.rate, (60 + 180 + 180) * 10)
            << "Bar and Lounge before the tenfold; seed " << seed;
        EXPECT_LE(+l.rate, (99 + 199 + 199) * 10) << "seed " << seed;
        EXPECT_EQ(+l.rate % 10, 0) << "seed " << seed;
        EXPECT_EQ(+l.condoms, 0);
        EXPECT_LT(+l.name_index, lady_name_count);
        std::string s = screen();
        EXPECT_NE(s.find(std::string("the way, my name is ") + lady_names[l.name_index] + "."),
                  std::string::npos)
            << s;
        EXPECT_FALSE(before.table_same()) << "seed " << seed;
    }
    EXPECT_GT(hires, 0) << "a chance of 35 in 100 hires within 300 seeds";
}

// The whole screen is compared, not searched, so any approach or answer text after the refusal
// would fail the test.
TEST_F(Ladies, FullHouseRefusesWithoutCharge)
{
    at_property(ALICE, MAX_LADIES);
    Snapshot before;
    run(talk_to_ladies, "");
    EXPECT_EQ(screen(), "You already have enough ladies working here.\n");
    EXPECT_TRUE(before.player_same());
    EXPECT_TRUE(before.table_same());
}

TEST_F(Ladies, FiringKeepsTheOthersInOrder)
{
    PropertyRecord& p = at_property(ALICE, 3);
    // Copied before the command runs, since removing the first lady moves these two down one slot
    // and overwrites where they were.
    LadyEntry       second = p.ladies[1], third = p.ladies[2];
    const Snapshot  before;
    run(fire_lady, "1\rY");
    std::string s = screen();
    EXPECT_NE(s.find("You walk up to Anna and tell her that you are not pleased with how \n"),
              std::string::npos)
        << s;
    // An assertion that stops the test, as the slots compared next hold the expected ladies only
    // if exactly one has gone.
    ASSERT_EQ(+p.lady_count, 2);
    EXPECT_EQ(std::memcmp(&p.ladies[0], &second, sizeof second), 0);
    EXPECT_EQ(std::memcmp(&p.ladies[1], &third, sizeof third), 0);
    EXPECT_GE(minutes_spent(), 20);
    EXPECT_LE(minutes_spent(), 22);
    EXPECT_FALSE(before.table_same());
}

// Covers three ways out before anyone is removed. With no ladies there is no picker and no
// question, so that case needs no keys.
TEST_F(Ladies, FiringCancelledChangesNothing)
{
    struct Case {
        int         ladies;
        const char* keys;
        const char* want;
        const char* why;
    };
    constexpr Case cases[] = {
        {3, "2\rN", "Are you sure that you want to fire her?", "answered No"},
        {3, "\r", "Select lady to fire.", "gave up at the picker"},
        {0, "", "No ladies work at this establishment.", "nobody to fire"},
    };
    for (const Case& c : cases) {
        reset();
        at_property(ALICE, c.ladies);
        Snapshot before;
        run(fire_lady, c.keys);
        EXPECT_NE(screen().find(c.want), std::string::npos) << c.why;
        EXPECT_TRUE(before.player_same()) << c.why;
        EXPECT_TRUE(before.table_same()) << c.why;
    }
}

TEST_F(Ladies, CondomsLimitedByHerRoomAndThePlayersStock)
{
    struct Case {
        std::uint8_t  hers;
        std::uint16_t carried;
        // The smaller of the room left up to 100 and what the player carries: 100 - 95 = 5 against
        // 1000 gives 5, while 100 against 3 gives 3.
        int           most;
        const char*   why;
    };
    constexpr Case cases[] = {
        {95, 1000, 5, "room for five more"},
        {0, 3, 3, "the player carries only three"},
        {99, 1, 1, "one of each"},
    };
    for (const Case& c : cases) {
        reset();
        PropertyRecord& p = at_property(ALICE, 2);
        p.ladies[1].condoms = c.hers;
        player.condoms = c.carried;
        // Answers one too many first, then the most allowed. For 95 condoms the keys are 2, 6 and
        // 5: the 6 must bring the same prompt back, and the 5 is taken.
        run(give_condoms,
            "2\r" + std::to_string(c.most + 1) + "\r" + std::to_string(c.most) + "\r");
        std::string s = screen();
        std::string prompt =
            "Enter number of condoms to give Beth [" + std::to_string(c.most) + " MAX]: ";
        std::size_t first = s.find(prompt);
        EXPECT_NE(first, std::string::npos) << c.why << "\n" << s;
        // The search starts one past the first match, so only a second showing of the prompt can
        // satisfy it.
        EXPECT_NE(s.find(prompt, first + 1), std::string::npos) << "asked again: " << c.why;
        EXPECT_EQ(+p.ladies[1].condoms, c.hers + c.most) << c.why;
        EXPECT_EQ(+player.condoms, c.carried - c.most) << c.why;
        EXPECT_EQ(+p.ladies[0].condoms, 0) << c.why;
        EXPECT_NE(s.find("Beth thanks you for the protection."), std::string::npos) << c.why;
        EXPECT_GE(minutes_spent(), 10) << c.why;
        EXPECT_LE(minutes_spent(), 19) << c.why;
    }
}

// In the second case the limit is 0, so the answer 1 is turned down and only 0 ends the prompt.
// Giving 0 must leave the player and the table as they were, just like leaving the picker.
TEST_F(Ladies, CondomsRefusedOrNoneGiven)
{
    struct Case {
        std::uint8_t  hers;
        std::uint16_t carried;
        const char*   keys;
        const char*   want;
        const char*   why;
    };
    constexpr Case cases[] = {
        {100, 1000, "1\r", "Anna already has enough condoms.", "she is full"},
        {0, 0, "1\r1\r0\r", "[0 MAX]", "a player without condoms can only answer 0"},
        {50, 1000, "1\r0\r", "[50 MAX]", "an amount of 0"},
        {50, 1000, "\r", "Select lady to give condoms to.", "gave up at the picker"},
    };
    for (const Case& c : cases) {
        reset();
        PropertyRecord& p = at_property(ALICE, 1);
        p.ladies[0].condoms = c.hers;
        player.condoms = c.carried;
        Snapshot before;
        run(give_condoms, c.keys);
        std::string s = screen();
        EXPECT_NE(s.find(c.want), std::string::npos) << c.why << "\n" << s;
        EXPECT_TRUE(before.player_same()) << c.why;
        EXPECT_TRUE(before.table_same()) << c.why;
    }
}

// The price is a twentieth of the cash plus 500 plus a draw from 0 to 499. With 100000 that is
// 5000 + 500 = 5500 up to 5999; with no cash it is 500 to 999, which can never be paid.
TEST_F(Ladies, AgentPriceFollowsTheVisitorsCash)
{
    struct Case {
        std::int32_t cash;
        std::int32_t lo, hi;
        bool         affordable;
        const char*  why;
    };
    constexpr Case cases[] = {
        {0, 500, 999, false, "a visitor without cash is asked 500 to 999"},
        {100000, 5500, 5999, true, "a twentieth of the cash on top"},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 50; ++seed) {
            reset();
            at_property(BOB, 1);
            player.cash = c.cash;
            rnd_seed(seed);
            Snapshot before;
            // A visitor who cannot pay is turned away before the yes or no question, so no key is
            // given for it.
            run(hire_agent, c.affordable ? "1\rN" : "1\r");
            std::string s = screen();
            std::size_t at = s.find("there is a pinhole for $");
            ASSERT_NE(at, std::string::npos) << s;
            // The searched text is 24 characters long, so the number starts right behind its
            // dollar sign. Reading stops at the first character that is no digit, so the price has
            // to be printed without separators.
            long price = std::atol(s.c_str() + at + 24);
            EXPECT_GE(price, c.lo) << c.why;
            EXPECT_LE(price, c.hi) << c.why;
            EXPECT_EQ(s.find("Unfortunately you do not have enough money to pay him.") !=
                          std::string::npos,
                      !c.affordable)
                << c.why;
            EXPECT_TRUE(before.player_same()) << "refused or answered No: " << c.why;
            EXPECT_TRUE(before.table_same()) << c.why;
        }
    }
}

TEST_F(Ladies, AgentNewsGoesToAPlayerOwnerOnly)
{
    struct Case {
        int         owner;
        bool        succeeds;
        const char* why;
    };
    constexpr Case cases[] = {
        {BOB, true, "a rival hears of it"},
        {0, true, "Big Mo hears nothing"},
        {BOB, false, "she resisted: nobody hears anything"},
    };
    for (const Case& c : cases) {
        reset();
        PropertyRecord& p = at_property(c.owner, 3);
        // A full supply gives a protection of 70, so a draw of 70 is resisted and 71 is the first
        // that succeeds.
        p.ladies[1].condoms = 100;
        // When Beth goes, the third lady moves into her slot, where she is compared with this
        // copy.
        LadyEntry third = p.ladies[2];
        player.cash = 100000;
        // The price and the minutes take the first draws; the third decides against her
        // protection of 70.
        unsigned seed = 0;
        for (unsigned s = 1; s < 100000 && !seed; ++s) {
            rnd_seed(s);
            // These two draws are thrown away, but their ranges and order must stay those of the
            // command, or the third draw would not be the one that decides.
            rnd(500);
            rnd(20);
            int draw = rnd(100);
            if (c.succeeds ? draw == 71 : draw == 70) seed = s;
        }
        ASSERT_NE(seed, 0u);
        rnd_seed(seed);
        // Works out the price from the seed's first draw, just as the command will; the seed is
        // then set again because this used that draw up.
        std::int32_t price = 100000 / 20 + 500 + rnd(500);
        rnd_seed(seed);
        const Snapshot before;
        run(hire_agent, "2\rY");
        std::string s = screen();
        EXPECT_NE(s.find("The man smiles as he leaves your sight."), std::string::npos) << s;
        // The agent is paid and the time passes whether or not he succeeds.
        EXPECT_EQ(+player.cash, 100000 - price) << c.why;
        EXPECT_GE(minutes_spent(), 60) << c.why;
        EXPECT_LE(minutes_spent(), 79) << c.why;
        EXPECT_EQ(+p.lady_count, c.succeeds ? 2 : 3) << c.why;
        if (c.succeeds) {
            EXPECT_EQ(std::memcmp(&p.ladies[1], &third, sizeof third), 0) << c.why;
        }
        std::vector<std::string> news = news_for(BOB);
        if (c.succeeds && c.owner == BOB) {
            ASSERT_EQ(news.size(), 1u) << c.why;
            EXPECT_EQ(news[0], "Beth (Velvet) got pregnant last night.");
        } else {
            EXPECT_TRUE(news.empty()) << c.why;
        }
        EXPECT_TRUE(news_for(0).empty()) << c.why;
        EXPECT_EQ(s.find("pregnant"), std::string::npos) << "the visitor is not told: " << c.why;
        // After a failed attempt the property table is unchanged to the byte, so her condoms are
        // not used up either.
        EXPECT_EQ(before.table_same(), !c.succeeds)
            << c.why << ": the town changes only if she went";
    }
}

TEST_F(Ladies, AgentWithNoLadiesThere)
{
    at_property(BOB, 0);
    Snapshot before;
    run(hire_agent, "");
    EXPECT_EQ(screen(), "There are no ladies working at Velvet.\n");
    EXPECT_TRUE(before.player_same());
}

// Calls the list routines directly and without the fixture, so the table is cleared by hand first.
// A bad place, a full list and an index on either side of the list must each be ignored without
// touching a byte.
TEST(LadiesLists, AddAndRemoveIgnoreBadPlacesFullListsAndIndexes)
{
    std::memset(property_table, 0, sizeof property_table);
    const Snapshot empty;
    LadyEntry      l = lady(1);
    property_add_lady(&l, 3);
    property_remove_lady(0, 3);
    EXPECT_TRUE(empty.table_same()) << "place 3 is no place";

    for (int i = 0; i < MAX_LADIES; ++i) {
        // The name index serves as a mark here: each lady carries the slot she was added to, which
        // shows later who moved.
        l.name_index = static_cast<std::uint8_t>(i);
        property_add_lady(&l, PLACE);
    }
    PropertyRecord& p = property_at(PLACE);
    ASSERT_EQ(+p.lady_count, MAX_LADIES);
    EXPECT_FALSE(empty.table_same());
    const Snapshot full;
    property_add_lady(&l, PLACE);
    EXPECT_EQ(+p.lady_count, MAX_LADIES) << "an eleventh lady is not taken";
    property_remove_lady(MAX_LADIES, PLACE);
    EXPECT_EQ(+p.lady_count, MAX_LADIES) << "index past the list";
    property_remove_lady(-1, PLACE);
    EXPECT_TRUE(full.table_same());

    // Removing the last entry moves nobody; removing index 4 then closes the gap. Marks 0 to 3
    // stay in place and 5 to 8 move down, so slot 4 holds 5 and slot 7 holds 8.
    property_remove_lady(MAX_LADIES - 1, PLACE);
    property_remove_lady(4, PLACE);
    ASSERT_EQ(+p.lady_count, MAX_LADIES - 2);
    for (int i = 0; i < p.lady_count; ++i)
        EXPECT_EQ(+p.ladies[i].name_index, i < 4 ? i : i + 1) << "slot " << i;
    EXPECT_FALSE(full.table_same());
}

// Each row gives a setup, a command with its keys, and the fewest and most minutes it may take.
// The earlier tests would still pass if the time were drawn from a narrower range; this one asks
// for both ends.
TEST_F(Ladies, DrawnChargesReachBothEnds)
{
    const DrawnCharge charges[] = {
        {"Talk to Ladies", [] { at_property(ALICE, 0); }, talk_to_ladies, "", 35, 42},
        {"Fire Lady", [] { at_property(ALICE, 1); }, fire_lady, "1\rY", 20, 22},
        {"Give Condoms",
         [] {
             at_property(ALICE, 1);
             player.condoms = 10;
         },
         give_condoms, "1\r1\r", 10, 19},
        {"Hire Agent",
         [] {
             at_property(BOB, 1);
             player.cash = 100000;
         },
         hire_agent, "1\rY", 60, 79},
    };
    expect_charges_reach_both_ends(*this, charges);
}

TEST_F(Ladies, HiredLadyAndAgentPriceReachBothEnds)
{
    // With no attraction a new lady keeps what was drawn for her.
    struct Case {
        const char* what;
        // Reads one drawn value from the hired lady, so a single loop can serve all four.
        int (*field)(const LadyEntry&);
        long low, high;
    };
    const Case cases[] = {
        {"her name", [](const LadyEntry& l) { return +l.name_index; }, 0, 4},
        {"her rate", [](const LadyEntry& l) { return +l.rate; }, 60, 99},
        {"her hours", [](const LadyEntry& l) { return +l.hours; }, 6, 8},
        {"her loyalty", [](const LadyEntry& l) { return +l.loyalty; }, 30, 49},
    };
    for (const Case& c : cases)
        expect_both_ends(
            c.low, c.high,
            [&](unsigned seed) {
                reset();
                PropertyRecord& p = at_property(ALICE, 0);
                rnd_seed(seed);
                run(talk_to_ladies, "");
                // An empty result means this seed hired nobody and has no value to offer.
                return p.lady_count ? std::vector<long>{c.field(p.ladies[0])} : std::vector<long>{};
            },
            c.what, 300);  // hired on 16 draws in 100
    // With no cash the twentieth falls away, so the price shown is 500 plus the draw alone.
    expect_both_ends(
        500, 999,
        [&](unsigned seed) {
            reset();
            at_property(BOB, 1);
            player.cash = 0;
            rnd_seed(seed);
            run(hire_agent, "1\r");
            const std::string s = screen();
            const std::size_t at = s.find("there is a pinhole for $");
            return at == std::string::npos ? std::vector<long>{}
                                           : std::vector<long>{std::atol(s.c_str() + at + 24)};
        },
        "the agent's price with no cash");
}
