/*
 * Follows a caller from the door into the game: the check of a typed name, joining as a new
 * player, recognising a returning one, and turning a visit away. A test adds stored players, sets
 * the caller's name and queues the keys before it calls enter(), since entry reads all three. It
 * then examines the screen, the global player state and the player file. A visit that is turned
 * away ends in a DosExit exception, which enter() turns into an exit code.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "door/bbs.h"
#include "game/entry.h"
#include "game/state.h"
#include "tests/unit/gamefolder_fixture.h"
#include "tests/unit/seeds.h"

namespace {

class Entry : public GameFolder {
protected:
    void SetUp() override
    {
        // The base class goes first, because write_file() below needs its folder.
        GameFolder::SetUp();
        std::memset(&player, 0, sizeof player);
        player_number = 0;
        new_day = 0;
        current_place = 0;
        current_location = 0;
        // A Date is written as year, day, month, so this is 10 June 1995 and {1995, 9, 6} is the
        // day before.
        today = {1995, 10, 6};
        std::memset(&caller, 0, sizeof caller);
        // 105 zero bytes are one PlayerRecord, the empty record 0. It has to be there for the
        // first real player to be number 1.
        write_file("ZNTV2.PLY", std::string(105, '\0'));
    }

    // Position, location and minutes get recognisable values, so a test can tell that the visit
    // resumed from the file. The names are copied without a length check and must fit their
    // fields.
    static PlayerRecord stored(const char* bbs, const char* name, Date last, std::int16_t minutes)
    {
        PlayerRecord p{};
        std::strcpy(p.bbs_name, bbs);
        std::strcpy(p.name, name);
        p.last_played = last;
        p.minutes_left = minutes;
        p.position = 42;
        p.location = LOCATION_BIGMO;
        p.health = 70;
        p.cash = 1234;
        return p;
    }
    // Appends at the end, so the order of calls decides the numbers: the first player added is 1,
    // the next 2.
    void add_player(const PlayerRecord& p)
    {
        write_file("ZNTV2.PLY", read_file("ZNTV2.PLY") + bytes_of(p));
    }
    static PlayerRecord record_at(int k)
    {
        PlayerRecord      p{};
        const std::string all = read_file("ZNTV2.PLY");
        // If the file is too short for record k, the caller gets a zeroed record back.
        if (all.size() >= (k + 1) * sizeof p) std::memcpy(&p, all.data() + k * sizeof p, sizeof p);
        return p;
    }
    static int enter()  // the exit code when player entry ended the visit, else 0
    {
        try {
            enter_player();
        } catch (const DosExit& e) {
            return e.code;
        }
        return 0;
    }
};

}  // namespace

// The check works in place: a refused name is emptied, an accepted one stays as typed. A null word
// marks a row that must pass without a message.
TEST_F(Entry, ForbiddenWords)
{
    struct Case {
        const char* typed;
        const char* word;
        const char* why;
    };
    constexpr Case cases[] = {
        {"PETER", "PETE", "Peter holds PETE"},
        {"FLAMER", "FLAME", "Flamer holds FLAME but not FLAMING"},
        {"BIG MOMMA", "BIG MO", "Big Momma holds BIG MO"},
        {"FLAMING PETE", "FLAMING", "the first word in the list is named"},
        {"MRSHEINEN", "SHEINEN", "anywhere in the name"},
        {"STIFFY", "STIFF", "STIFF"},
        {"BIGMO", nullptr, "Bigmo has no space, so it passes"},
        {"pete", nullptr, "compared exactly: the name input has made letters capitals"},
        {"JOHN SMITH", nullptr, "an ordinary name"},
        {"", nullptr, "an empty text passes untouched"},
    };
    for (const auto& c : cases) {
        // Holds 19 characters and the ending zero, so longer texts must not be added to the table.
        char text[20];
        std::strcpy(text, c.typed);
        // Throws away earlier output, so the text taken after the call belongs to this row alone.
        testcon_take();
        check_name_words(text);
        const std::string screen = testcon_take();
        if (c.word) {
            EXPECT_STREQ(text, "") << c.why;
            EXPECT_NE(screen.find(std::string("You can not use '") + c.word + "' in the name."),
                      std::string::npos)
                << c.why << "\n"
                << screen;
        } else {
            EXPECT_STREQ(text, c.typed) << c.why;
            EXPECT_EQ(screen, "") << c.why;
        }
    }
}

// The keys answer Y to joining, try two names that are refused, give a good one and end the final
// pause. That makes three name prompts, one for each attempt. The accepted name is typed in small
// letters and stored as John Smith.
TEST_F(Entry, NewPlayerJoinsAsNumberOne)
{
    std::strcpy(caller.caller_name, "Joe Caller");
    // Refused names first: a forbidden word, then Enter alone, then the name taken.
    testcon_keys(
        "Y"
        "peter\r"
        "\r"
        "john smith\r"
        " ");
    ASSERT_EQ(enter(), 0);
    EXPECT_FALSE(trm_keyready()) << "the pause after the options hint takes the last key";
    const std::string screen = testcon_take();
    EXPECT_NE(screen.find("You can not use 'PETE' in the name."), std::string::npos) << screen;
    EXPECT_EQ(count_of(screen, "Enter your pimp name: "), 3) << screen;
    EXPECT_NE(screen.find("Press '?' at any prompt for an options list."), std::string::npos);

    EXPECT_EQ(player_number, 1);
    EXPECT_STREQ(player.name, "John Smith");
    EXPECT_EQ(new_day, 0) << "a first visit is never a new day";
    EXPECT_GE(+player.minutes_left, 800);
    EXPECT_LE(+player.minutes_left, 879);
    EXPECT_EQ(current_place, FIRST_PLACE);
    EXPECT_EQ(current_location, LOCATION_STREET);

    // The empty record 0 and the new player.
    EXPECT_EQ(read_file("ZNTV2.PLY").size(), 2 * sizeof(PlayerRecord));
    // Reads the file and not the global player, which proves that joining saved the record.
    const PlayerRecord rec = record_at(1);
    EXPECT_STREQ(rec.name, "John Smith");
    EXPECT_STREQ(rec.bbs_name, "Joe Caller");
    EXPECT_EQ(+rec.cash, 15000);
    EXPECT_EQ(rec.health, 100);
    EXPECT_EQ(rec.loan_rate, 10);
    EXPECT_EQ(rec.property_count, 0);
}

// The stored player belongs to another caller. With the same BBS name, the newcomer would be
// recognised as that player and never asked for a name.
TEST_F(Entry, NameInUseInOtherCaseIsRefused)
{
    add_player(stored("Somebody Else", "John Smith", {1995, 10, 6}, 300));
    std::strcpy(caller.caller_name, "Newcomer");
    testcon_keys(
        "Y"
        "JOHN SMITH\r"
        "jane\r"
        " ");
    ASSERT_EQ(enter(), 0);
    EXPECT_NE(testcon_take().find("Name in use, please select another."), std::string::npos);
    EXPECT_EQ(player_number, 2);
    EXPECT_STREQ(record_at(2).name, "Jane");
    EXPECT_STREQ(record_at(1).name, "John Smith") << "the first player is untouched";
}

// Answering N ends the visit with code 2 before anything is added, so record 0 remains the only
// one.
TEST_F(Entry, DecliningLeavesTheFileAlone)
{
    std::strcpy(caller.caller_name, "Shy Caller");
    testcon_keys("N");
    EXPECT_EQ(enter(), 2);
    EXPECT_EQ(read_file("ZNTV2.PLY").size(), sizeof(PlayerRecord));
}

// A visit counts as a new day only if today is later than the stored date; an equal or later
// stored date is the same day. On the same day at least one minute must be left, while on a new
// day the stored minutes do not matter for admission.
TEST_F(Entry, ReturningPlayer)
{
    struct Case {
        Date         last;
        std::int16_t minutes;
        int          exit_code;  // 0: admitted
        std::int16_t new_day;
        const char*  why;
    };
    constexpr Case cases[] = {
        {{1995, 10, 6}, 0, 2, 0, "same day with no minutes left is refused"},
        {{1995, 10, 6}, -30, 2, 0, "same day overspent is refused"},
        {{1995, 10, 6}, 1, 0, 0, "same day with a minute left plays on"},
        {{1995, 9, 6}, 0, 0, 1, "the day before: a new day, whatever the minutes"},
        {{1994, 30, 12}, -5, 0, 1, "last year"},
        {{1995, 11, 6}, 0, 2, 0, "a clock set back is the same day: refused"},
        {{1995, 11, 6}, 200, 0, 0, "a clock set back with minutes left plays on"},
    };
    for (const auto& c : cases) {
        write_file("ZNTV2.PLY", std::string(105, '\0'));
        // Another player comes first, so the search has to go past record 1 and find Mary as
        // number 2.
        add_player(stored("Other Caller", "Other", {1995, 1, 1}, 100));
        add_player(stored("Mary Caller", "Mary", c.last, c.minutes));
        const std::string before = read_file("ZNTV2.PLY");
        std::strcpy(caller.caller_name, "MARY CALLER");  // matched regardless of case
        new_day = 0;
        testcon_take();

        EXPECT_EQ(enter(), c.exit_code) << c.why;
        const std::string screen = testcon_take();
        // The refusal text must appear in the rows that exit with 2 and in no others.
        EXPECT_EQ(screen.find("Everyone is hard at work.") != std::string::npos, c.exit_code == 2)
            << c.why << "\n"
            << screen;
        EXPECT_EQ(player_number, 2) << c.why;
        EXPECT_EQ(new_day, c.new_day) << c.why;
        EXPECT_EQ(read_file("ZNTV2.PLY"), before) << c.why << ": entry itself writes nothing";
        if (c.exit_code == 0) {
            EXPECT_EQ(current_place, 42) << c.why;
            EXPECT_EQ(current_location, LOCATION_BIGMO) << c.why;
            // Entry grants no new minutes even on a new day: the row from last year comes in with
            // -5 and still has -5 here.
            EXPECT_EQ(+player.minutes_left, c.minutes) << c.why << ": the stored budget carries on";
        }
    }
}

// The stored name has exactly 20 letters. The longer caller name is cut to the same length,
// matches regardless of case, and keeps its own small letters in the global.
TEST_F(Entry, CallerNameIsCutToTwenty)
{
    add_player(stored("ABCDEFGHIJKLMNOPQRST", "Long Name", {1995, 9, 6}, 0));
    std::strcpy(caller.caller_name, "abcdefghijklmnopqrstUVWXYZ and more");
    ASSERT_EQ(enter(), 0);
    EXPECT_EQ(player_number, 1) << "names that agree in their first 20 characters share a player";
    EXPECT_STREQ(caller.caller_name, "abcdefghijklmnopqrst");
}

TEST_F(Entry, NewPlayersFirstDayReachesBothEnds)
{
    // Full health gives eight minutes a point, and a draw of 0 to 79 more.
    expect_both_ends(
        800, 879,
        [&](unsigned seed) {
            // Each seed must start without the player the last one created, or Joe Caller would be
            // recognised as returning and draw no first day.
            std::memset(&player, 0, sizeof player);
            player_number = 0;
            write_file("ZNTV2.PLY", std::string(105, '\0'));
            std::strcpy(caller.caller_name, "Joe Caller");
            testcon_keys("Yjohn smith\r ");
            // Seeded last, right before entry, so that no setup step can use up a draw.
            rnd_seed(seed);
            EXPECT_EQ(enter(), 0);
            testcon_take();
            return std::vector<long>{player.minutes_left};
        },
        "a new player's first day");
}
