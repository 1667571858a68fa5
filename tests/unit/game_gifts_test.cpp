/*
 * Plays scripted keys into the two giving dialogs, give_to_player and write_message, and judges
 * the result by the screen, the records and the minutes charged. The giver is checked in memory
 * through player, but the receiver through ZNTV2.PLY, so a test that needs an unusual receiver has
 * to store that record before it calls run. Ownership is kept twice, in a player's list and in the
 * property's owner field, and both sides are checked after a transfer. Refusals are proved by
 * comparing the whole state before and after.
 */
#include <climits>

#include "game/gifts.h"
#include "game/state.h"
#include "tests/unit/market_fixture.h"

using namespace market_test;

namespace {

class Gifts : public MarketFixture {
protected:
    // A player's record as ZNTV2.PLY holds it now.
    static PlayerRecord stored(int number)
    {
        // Starting from zeros means that bytes a missing or short file cannot supply read as zero,
        // not as stray memory.
        PlayerRecord  rec{};
        std::ifstream in("ZNTV2.PLY", std::ios::binary);
        // Records lie back to back without a header and the player number is the index, so number
        // 2 starts two record lengths into the file.
        in.seekg(number * static_cast<std::streamoff>(sizeof rec));
        in.read(reinterpret_cast<char*>(&rec), sizeof rec);
        return rec;
    }
    static void store(int number, const PlayerRecord& rec)
    {
        // Opening with both in and out keeps the existing contents, so the other players' records
        // survive. It also means a missing file is not created.
        std::fstream io("ZNTV2.PLY", std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(number * static_cast<std::streamoff>(sizeof rec));
        io.write(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    // The personal messages stored in ZNTV2.MSG.
    static std::vector<MessageRecord> messages()
    {
        std::vector<MessageRecord> out;
        std::ifstream              in("ZNTV2.MSG", std::ios::binary);
        MessageRecord              rec{};
        // The loop ends at the first incomplete record, and slots of another kind, such as news,
        // are passed over.
        while (in.read(reinterpret_cast<char*>(&rec), sizeof rec))
            if (rec.kind == MSG_MESSAGE) out.push_back(rec);
        return out;
    }
};

// These stay clear of the numbers from 100 up that the tests hand to Bob, so the two holdings
// never overlap.
constexpr int A = 20, B = 24, C = 28;  // three of the caller's properties

}  // namespace

TEST_F(Gifts, CashUpToTheLimit)
{
    // With more cash than may be given at once, the fixed limit decides: 10000001 is refused,
    // 10000000 passes and 15000000 remains. C and Y act as single keys, without Enter.
    player.cash = 25000000;
    run(give_to_player, "BOB\rC10000001\r10000000\rY");
    std::string s = screen();
    EXPECT_TRUE(has(s, "Which do you want to give to Bob?")) << s;
    EXPECT_TRUE(has(s,
                    "Enter amount to give Bob [$10000000 MAX]: 10000001\n"
                    "Enter amount to give Bob [$10000000 MAX]: 10000000\n"))
        << "a larger amount asks again\n"
        << s;
    EXPECT_TRUE(has(s, "Are you sure you want to give $10000000 to Bob? [Y/N]")) << s;
    EXPECT_TRUE(has(s, "\nCash sent.")) << s;
    // The check takes its arguments by reference, which a field of a packed record cannot offer;
    // the unary plus hands over a temporary value instead.
    EXPECT_EQ(+player.cash, 15000000);
    EXPECT_EQ(+stored(BOB).cash, 10000000);
    EXPECT_EQ(news_for(BOB), std::vector<std::string>{"Alice gave you $10000000."});
    EXPECT_TRUE(news_for(ALICE).empty());
    // The charge is drawn, so a single run can only be held to its range.
    EXPECT_GE(minutes_spent(), 20);
    EXPECT_LE(minutes_spent(), 29);
}

TEST_F(Gifts, CashBelowTheLimitIsTheCashInHand)
{
    player.cash = 750;
    // Here Bob is picked by his roster number. The 750 in hand is below the fixed limit, so it
    // becomes the maximum, and giving all of it is allowed.
    run(give_to_player, "2\rC750\rY");
    EXPECT_TRUE(has(screen(), "[$750 MAX]"));
    EXPECT_EQ(+player.cash, 0);
    EXPECT_EQ(+stored(BOB).cash, 750);
}

TEST_F(Gifts, CashToARichReceiverIsHeldAtTheLargestAmount)
{
    PlayerRecord bob = stored(BOB);
    // Only 5 more fit, so a plain addition of 100 would overflow. Bob stops at INT32_MAX, yet
    // Alice still pays the full 100.
    bob.cash = INT32_MAX - 5;
    store(BOB, bob);
    player.cash = 100;
    run(give_to_player, "BOB\rC100\rY");
    EXPECT_EQ(+stored(BOB).cash, INT32_MAX);
    EXPECT_EQ(+player.cash, 0);
}

TEST_F(Gifts, CancelledOrRefusedChangesNothing)
{
    struct Case {
        std::int32_t cash;
        int          properties;
        const char*  keys;
        const char*  want;  // a line the caller sees; nullptr: nothing in particular
        const char*  why;
    };
    const Case cases[] = {
        {5000, 1, "\r", nullptr, "gave up at the roster"},
        {5000, 1, "BOB\rQ", nullptr, "Q at cash or property"},
        {5000, 1, "BOB\r\r", nullptr, "Enter at cash or property"},
        {0, 1, "BOB\rC", "You do not have any cash to give.", "no cash"},
        {5000, 1, "BOB\rC0\r", nullptr, "an amount of 0"},
        {5000, 1, "BOB\rCQ", nullptr, "Q at the amount"},
        {5000, 1, "BOB\rC100\rN", nullptr, "No to the cash question"},
        {5000, 0, "BOB\rP", "You do not have any properties to give.", "no property"},
        {5000, 1, "BOB\rP\r", "Select property to give to Bob.", "gave up at the property list"},
        {5000, 1, "BOB\rP1\rN", "Are you sure you want to give Alpha to Bob?",
         "No to the property question"},
    };
    for (const Case& c : cases) {
        // Without a fresh start, Alpha from one row would still belong to Alice in the row that
        // needs her to own nothing.
        reset();
        player.cash = c.cash;
        if (c.properties) give(A, ALICE, "Alpha");
        // Taken after the set-up and before the dialog, so any difference comes from the dialog
        // alone.
        Snapshot    before;
        std::string bob_before = read_file("ZNTV2.PLY");
        run(give_to_player, c.keys);
        std::string s = screen();
        if (c.want) {
            EXPECT_TRUE(has(s, c.want)) << c.why << "\n" << s;
        }
        EXPECT_TRUE(before.player_same()) << c.why;
        EXPECT_TRUE(before.table_same()) << c.why;
        EXPECT_EQ(read_file("ZNTV2.PLY"), bob_before) << c.why;
        EXPECT_TRUE(news_for(BOB).empty()) << c.why;
        EXPECT_FALSE(has(s, "sent.")) << c.why;
    }
}

TEST_F(Gifts, PropertyChangesHandsWithAllItHolds)
{
    give(A, ALICE, "Alpha");
    give(B, ALICE, "Beta");
    give(C, ALICE, "Gamma");
    PropertyRecord& beta = property_at(B);
    beta.size = 300;
    beta.attractions = 0x11;
    beta.ladies[beta.lady_count++] = lady(1, 60, 9, 3, 120);
    beta.ladies[beta.lady_count++] = lady(2);
    // This is a copy, while beta refers to the live table and will show the new owner after the
    // run.
    PropertyRecord beta_before = beta;
    PlayerRecord   bob = stored(BOB);
    // Bob already owns one property, which shows that a gift is appended: 100 stays first and B
    // comes second.
    bob.properties[bob.property_count++] = 100;
    property_at(100).owner = BOB;
    store(BOB, bob);

    run(give_to_player, "BOB\rPBETA\rY");
    std::string s = screen();
    EXPECT_TRUE(has(s, "Select property to give to Bob.\n")) << s;
    EXPECT_TRUE(has(s, "Are you sure you want to give Beta to Bob? [Y/N]")) << s;
    EXPECT_TRUE(has(s, "\nProperty sent.")) << s;

    EXPECT_EQ(player.property_count, 2);
    EXPECT_EQ(+player.properties[0], A);
    EXPECT_EQ(+player.properties[1], C) << "the giver's list closes up in order";
    PlayerRecord bob_after = stored(BOB);
    EXPECT_EQ(bob_after.property_count, 2);
    EXPECT_EQ(+bob_after.properties[0], 100);
    EXPECT_EQ(+bob_after.properties[1], B);
    EXPECT_EQ(+beta.owner, BOB);
    // Only the owner may differ, so it is set in the copy and the rest is compared byte for byte.
    beta_before.owner = BOB;
    EXPECT_EQ(std::memcmp(&beta, &beta_before, sizeof beta), 0)
        << "name, building, attractions and ladies travel with it";
    EXPECT_EQ(+property_at(A).owner, ALICE);
    EXPECT_EQ(+property_at(C).owner, ALICE);
    EXPECT_EQ(news_for(BOB), std::vector<std::string>{"Alice gave you Beta."});
    EXPECT_GE(minutes_spent(), 20);
    EXPECT_LE(minutes_spent(), 29);
}

TEST_F(Gifts, PropertyRefusedForAReceiverWithTen)
{
    give(A, ALICE, "Alpha");
    PlayerRecord bob = stored(BOB);
    // Bob gets 100 to 109, entered in his list and in the table alike, which leaves him no free
    // place.
    for (int i = 0; i < MAX_PROPERTIES; ++i) {
        bob.properties[bob.property_count++] = static_cast<std::int16_t>(100 + i);
        property_at(100 + i).owner = BOB;
    }
    store(BOB, bob);
    Snapshot    before;
    std::string file_before = read_file("ZNTV2.PLY");
    run(give_to_player, "BOB\rP");
    std::string s = screen();
    EXPECT_TRUE(has(s, "Bob already owns 10 properties and cannot take another.")) << s;
    EXPECT_FALSE(has(s, "Select property")) << "refused before the choice\n" << s;
    EXPECT_TRUE(before.player_same());
    EXPECT_TRUE(before.table_same());
    EXPECT_EQ(read_file("ZNTV2.PLY"), file_before);
    EXPECT_EQ(+property_at(A).owner, ALICE);
    EXPECT_TRUE(news_for(BOB).empty());
}

TEST_F(Gifts, MessageStoredWithItsSender)
{
    run(write_message, "BOB\rMeet me at 3rd & Qor\r");
    std::string s = screen();
    EXPECT_TRUE(has(s, "\nEnter message on following line.\n: Meet me at 3rd & Qor\n")) << s;
    EXPECT_TRUE(has(s, "\nMessage sent.")) << s;
    std::vector<MessageRecord> got = messages();
    // An assertion, because reading got[0] from an empty list would be undefined.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(+got[0].recipient, BOB);
    EXPECT_EQ(+got[0].sender, ALICE);
    EXPECT_STREQ(got[0].text, "Meet me at 3rd & Qor");
    EXPECT_TRUE(news_for(BOB).empty()) << "a message is not news";
    EXPECT_GE(minutes_spent(), 10);
    EXPECT_LE(minutes_spent(), 11);
}

TEST_F(Gifts, MessageLineIsCutToTheSlot)
{
    // Of the 80 characters typed, 69 are kept and 11 dropped, and the stored text still ends in a
    // zero.
    run(write_message, "BOB\r" + std::string(80, 'x') + "\r");
    std::vector<MessageRecord> got = messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got[0].text), std::string(69, 'x'));
}

TEST_F(Gifts, MessageNotSentCostsNothing)
{
    struct Case {
        const char* keys;
        const char* why;
    };
    const Case cases[] = {
        {"BOB\r\r", "an empty line"},
        {"\r", "gave up at the roster"},
    };
    for (const Case& c : cases) {
        reset();
        std::string msg_before = read_file("ZNTV2.MSG");
        run(write_message, c.keys);
        EXPECT_EQ(read_file("ZNTV2.MSG"), msg_before) << c.why;
        EXPECT_EQ(minutes_spent(), 0) << c.why;
        EXPECT_FALSE(has(screen(), "Message sent.")) << c.why;
    }
}

TEST_F(Gifts, DrawnChargesReachBothEnds)
{
    // The range checks above would also pass if a charge of 20 or 29 could never be drawn. Each
    // row gives the set-up, the dialog, its keys and the lowest and highest charge that must turn
    // up.
    const DrawnCharge charges[] = {
        {"cash given", [] { player.cash = 1000; }, give_to_player, "BOB\rC100\rY", 20, 29},
        {"a property given", [] { give(A, ALICE, "Alpha"); }, give_to_player, "BOB\rPALPHA\rY", 20,
         29},
        {"a message", [] {}, write_message, "BOB\rHello\r", 10, 11},
    };
    expect_charges_reach_both_ends(*this, charges);
}
