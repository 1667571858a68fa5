// The game files on real files in a fresh folder.
#include <cstring>
#include <string>
#include <vector>
#include "game/files.h"
#include "game/state.h"
#include "tests/unit/gamefolder_fixture.h"
#include "util/util.h"

namespace {

// Fields not set here are zero. The BBS name starts at byte 0, the game name at 25 and the date at
// 45, so the texts must stay below 25 and 20 characters.
PlayerRecord make_player(const char* bbs_name, const char* name)
{
    PlayerRecord p{};
    std::strcpy(p.bbs_name, bbs_name);
    std::strcpy(p.name, name);
    p.cash = 15000;
    p.health = 100;
    return p;
}

class Files : public GameFolder {
protected:
    // Record 0 as zeros, then these players as 1, 2, ...
    static void write_players(const std::vector<PlayerRecord>& players)
    {
        // Starts with the zeroed record 0, so the first player in the list gets number 1.
        std::string bytes(sizeof(PlayerRecord), '\0');
        for (const auto& p : players)
            bytes += bytes_of(p);
        write_file("ZNTV2.PLY", bytes);
    }
    // Messages have no placeholder: the first kind in the list is slot 0. Recipient 9 differs from
    // the one the test posts to, which keeps old and new records apart.
    static void write_messages(const std::vector<int>& kinds)
    {
        std::string bytes;
        for (int k : kinds) {
            MessageRecord m{};
            m.kind = static_cast<std::uint8_t>(k);
            m.recipient = 9;
            bytes += bytes_of(m);
        }
        write_file("ZNTV2.MSG", bytes);
    }
    void TearDown() override
    {
        // The name table is a global, so it is released before the next test can see it.
        free_lady_names();
        GameFolder::TearDown();
    }
};

// A want of 0 stands for not found, which works because record 0 never takes part in a search.
struct SearchCase {
    int         by_bbs_name;
    const char* text;
    int         want;
    const char* why;
};

// Number 0 asks read_player() to search by text. Only the letters a to z are folded, on both
// sides, and the whole name must agree. The byte E9 therefore matches itself but not C9.
TEST_F(Files, SearchByName)
{
    write_players({make_player("John Doe", "Smith"), make_player("Mary Major", "O'Brien"),
                   make_player("Ann Ode", "\xE9lan")});
    const SearchCase cases[] = {
        {0, "smith", 1, "a to z fold to capitals"},
        {0, "O'BRIEN", 2, "the fold works both ways"},
        {1, "JOHN doe", 1, "the BBS name when the flag is set"},
        {1, "Smith", 0, "the flag picks the field"},
        {0, "Smit", 0, "a prefix is no match"},
        {0, "Smithy", 0, "a longer text is no match"},
        {0, "", 0, "record 0, the empty placeholder, is never compared"},
        {0, "\xC9LAN", 0, "only a to z are folded"},
        {0, "\xE9LAN", 3, "other bytes compare exactly"},
    };
    for (const auto& c : cases) {
        PlayerRecord got{};
        EXPECT_EQ(read_player(&got, 0, c.by_bbs_name, c.text), c.want) << c.why;
        if (c.want) {
            // The buffer started as zeros, so the cash can only come from the file.
            EXPECT_EQ(+got.cash, 15000) << c.why << ": the record is copied";
        }
    }
    EXPECT_EQ(player_name_in_use("mary major"), 0) << "the in-use test looks at the game name";
    EXPECT_EQ(player_name_in_use("o'brien"), 2);
    // The count includes record 0: three players make four records.
    EXPECT_EQ(player_file_records(), 4);
}

TEST_F(Files, ReadByNumber)
{
    write_players({make_player("A", "One"), make_player("B", "Two")});
    // Adds 50 bytes of a 105-byte record, so number 3 begins inside the file but is not complete.
    write_file("ZNTV2.PLY", read_file("ZNTV2.PLY") + std::string(50, '\x7F'));
    const struct {
        int         number;
        int         want;
        const char* why;
    } cases[] = {
        {1, 1, "the first player"},
        {2, 2, "the last whole record"},
        {3, 0, "a cut-off record beyond the end"},
        {-1, 0, "no negative numbers"},
    };
    for (const auto& c : cases) {
        PlayerRecord got;
        // Fills the buffer with a pattern, so a failed read that still wrote something would show.
        std::memset(&got, 0xAB, sizeof got);
        EXPECT_EQ(read_player(&got, c.number, 0, nullptr), c.want) << c.why;
        if (c.want) {
            EXPECT_STREQ(got.name, c.want == 1 ? "One" : "Two") << c.why;
        } else {
            // The cast is needed where char is signed: there the byte AB would compare as a
            // negative number.
            EXPECT_EQ(static_cast<unsigned char>(got.name[0]), 0xAB) << c.why << ": untouched";
        }
    }
    EXPECT_EQ(player_file_records(), 3) << "a cut-off record does not count";
}

// Number 0 asks for a new record, and the result is the number it got. A number equal to the
// record count appends as well, but one past that would leave a gap, so with three records 3 is
// accepted and 4 gives 0.
TEST_F(Files, AppendAndRefuseBeyondTheEnd)
{
    write_players({});
    // A null buffer is allowed when only the number is wanted; the search at the end of this test
    // does the same.
    EXPECT_EQ(read_player(nullptr, 0, 0, "Anyone"), 0);
    PlayerRecord first = make_player("First", "First");
    EXPECT_EQ(write_player(&first, 0), 1) << "the first new player is number 1";
    PlayerRecord second = make_player("Second", "Second");
    EXPECT_EQ(write_player(&second, 0), 2);
    const std::string before = read_file("ZNTV2.PLY");
    ASSERT_EQ(before.size(), 3 * sizeof(PlayerRecord));

    PlayerRecord far = make_player("Far", "Far");
    EXPECT_EQ(write_player(&far, 4), 0) << "beyond the end is refused";
    EXPECT_EQ(read_file("ZNTV2.PLY"), before) << "and writes nothing";

    PlayerRecord again = first;
    again.cash = 777;
    EXPECT_EQ(write_player(&again, 1), 1);
    const std::string after = read_file("ZNTV2.PLY");
    // Record 1 begins one record size into the file, after record 0.
    EXPECT_EQ(after.substr(sizeof(PlayerRecord), sizeof(PlayerRecord)), bytes_of(again));
    EXPECT_EQ(after.substr(2 * sizeof(PlayerRecord)), before.substr(2 * sizeof(PlayerRecord)))
        << "a rewrite touches only its own record";

    EXPECT_EQ(write_player(&far, 3), 3) << "exactly at the end appends";
    EXPECT_EQ(read_player(nullptr, 0, 0, "far"), 3);
}

// Two whole records end at byte 210 and the remnant runs to 240. The new player must start at 210,
// over the remnant, because number 2 is read from 2 * 105. Appending at the true end would put the
// record where no number reaches it.
TEST_F(Files, NewPlayerLandsOnAWholeRecord)
{
    write_players({make_player("A", "One")});
    write_file("ZNTV2.PLY", read_file("ZNTV2.PLY") + std::string(30, '\x7F'));
    PlayerRecord p = make_player("New", "New");
    ASSERT_EQ(write_player(&p, 0), 2);
    PlayerRecord got{};
    EXPECT_EQ(read_player(&got, 2, 0, nullptr), 2) << "the number given back reads the record";
    EXPECT_STREQ(got.name, "New");
}

// write_player() corrects the record it is given as well as the file, so the caller's copy and the
// stored one agree afterwards.
TEST_F(Files, NegativeCashAndHealthAreClamped)
{
    write_players({make_player("A", "One")});
    const struct {
        std::int32_t cash;
        std::int8_t  health;
        std::int32_t want_cash;
        std::int8_t  want_health;
        const char*  why;
    } cases[] = {
        {-5, 50, 0, 50, "negative cash becomes 0"},
        {100, -3, 100, 0, "negative health becomes 0"},
        {0, 0, 0, 0, "zero stays"},
        {2147483647, 100, 2147483647, 100, "the largest cash stays"},
    };
    for (const auto& c : cases) {
        // Built anew for each row, since the write may change the record.
        PlayerRecord p = make_player("A", "One");
        p.cash = c.cash;
        p.health = c.health;
        ASSERT_EQ(write_player(&p, 1), 1);
        EXPECT_EQ(+p.cash, c.want_cash) << c.why << " (the caller's copy)";
        EXPECT_EQ(+p.health, c.want_health) << c.why << " (the caller's copy)";
        PlayerRecord stored{};
        ASSERT_EQ(read_player(&stored, 1, 0, nullptr), 1);
        EXPECT_EQ(+stored.cash, c.want_cash) << c.why;
        EXPECT_EQ(+stored.health, c.want_health) << c.why;
    }
}

TEST_F(Files, PlayerRecordRoundTripsItsBytes)
{
    // Lays the record out by hand, independently of the struct, so a moved or padded field shows
    // up as a wrong value. Numbers are stored low byte first: EA 07 is 07EA, which is 2026, and FE
    // FF is -2.
    unsigned char raw[105] = {};
    std::memcpy(raw, "John Doe", 8);
    std::memcpy(raw + 25, "Johnny", 6);
    const unsigned char last_played[] = {0xEA, 0x07, 5, 1};  // 2026, day 5, month 1
    std::memcpy(raw + 45, last_played, 4);
    raw[49] = 7;                     // position 7
    raw[51] = 2;                     // location 2
    raw[53] = 0xFE, raw[54] = 0xFF;  // minutes_left -2
    // Cash takes four bytes from an odd offset, 55, so the struct must have no padding before it.
    // Low byte first, they read as 12345678 in hex.
    raw[55] = 0x78, raw[56] = 0x56, raw[57] = 0x34, raw[58] = 0x12;
    raw[59] = 88;                    // health
    raw[60] = 0xE8, raw[61] = 0x03;  // condoms 1000
    raw[70] = 0x11;                  // reserved, carried along
    raw[74] = 2;
    // Each property takes two bytes, so the second starts at 77; the high bytes between stay zero.
    raw[75] = 7, raw[77] = 163;  // properties 7 and 163
    raw[95] = 10, raw[96] = 12;
    raw[104] = 0x5A;  // reserved, carried along
    // The length is passed because the record contains zero bytes, which would end a plain C
    // string early.
    const std::string fixture(reinterpret_cast<const char*>(raw), sizeof raw);
    write_file("ZNTV2.PLY", std::string(105, '\0') + fixture);

    PlayerRecord p{};
    ASSERT_EQ(read_player(&p, 1, 0, nullptr), 1);
    EXPECT_STREQ(p.bbs_name, "John Doe");
    EXPECT_STREQ(p.name, "Johnny");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Date{p.last_played}, (Date{2026, 5, 1}));
    EXPECT_EQ(+p.position, 7);
    EXPECT_EQ(+p.location, 2);
    EXPECT_EQ(+p.minutes_left, -2);
    EXPECT_EQ(+p.cash, 0x12345678);
    EXPECT_EQ(+p.health, 88);
    EXPECT_EQ(+p.condoms, 1000);
    EXPECT_EQ(p.property_count, 2);
    EXPECT_EQ(+p.properties[0], 7);
    EXPECT_EQ(+p.properties[1], 163);
    EXPECT_EQ(p.clothing_count, 10);
    EXPECT_EQ(p.loan_rate, 12);
    ASSERT_EQ(write_player(&p, 1), 1);
    EXPECT_EQ(read_file("ZNTV2.PLY").substr(105), fixture) << "every byte comes back";
}

// Slots 1 and 3 are free at first, and the message must go into slot 1. Without a free slot it is
// added at the end.
TEST_F(Files, MessagesReuseTheFirstFreeSlot)
{
    write_messages({MSG_NEWS, MSG_FREE, MSG_MESSAGE, MSG_FREE});
    MessageRecord m{};
    m.kind = MSG_NEWS;
    m.recipient = 3;
    std::strcpy(m.text, "Your lady ran away.");
    post_message(&m);
    std::string file = read_file("ZNTV2.MSG");
    ASSERT_EQ(file.size(), 4 * sizeof m) << "a free slot is used, the file keeps its size";
    EXPECT_EQ(file.substr(sizeof m, sizeof m), bytes_of(m)) << "the first free slot";
    // The kind is the first byte of a message, so this looks at slot 3 without decoding it.
    EXPECT_EQ(file[3 * sizeof m], MSG_FREE) << "the later free slot stays free";

    write_messages({MSG_NEWS, MSG_MESSAGE});
    post_message(&m);
    file = read_file("ZNTV2.MSG");
    ASSERT_EQ(file.size(), 3 * sizeof m) << "no free slot: the file grows by one";
    EXPECT_EQ(file.substr(2 * sizeof m), bytes_of(m));
}

// The same name stands at 9 and 163, so the result shows which end the search starts from. A
// result of 0 means the name is free, and a mere beginning of a name does not count.
TEST_F(Files, PropertyNamesFoldLikePlayerNames)
{
    std::memset(property_table, 0, sizeof property_table);
    std::strcpy(property_at(9).name, "The Lucky");
    std::strcpy(property_at(163).name, "THE LUCKY");
    std::strcpy(property_at(4).name, "Dive");
    EXPECT_EQ(property_name_in_use("the lucky"), 9) << "the first in place-code order";
    EXPECT_EQ(property_name_in_use("DIVE"), 4);
    EXPECT_EQ(property_name_in_use("Div"), 0);
}

TEST_F(Files, WholeFilesRoundTrip)
{
    std::memset(property_table, 0, sizeof property_table);
    for (int place = FIRST_PLACE; place <= LAST_PLACE; ++place)
        property_at(place).land_price = 800 + place;
    save_properties();
    EXPECT_EQ(read_file("ZNTV2.PRP").size(), 18720u);
    // Clears the table between saving and loading; otherwise the old values in memory would pass
    // the check.
    std::memset(property_table, 0, sizeof property_table);
    load_properties();
    EXPECT_EQ(+property_at(163).land_price, 963);

    config = GameConfig{};
    std::strcpy(config.bbs_name, "Test BBS");
    config.restore_interrupt = 1;
    save_config();
    EXPECT_EQ(read_file("ZNTV2.CFG"), bytes_of(config));
    config = GameConfig{};
    load_config();
    EXPECT_STREQ(config.bbs_name, "Test BBS");
    EXPECT_EQ(listing(), "ZNTV2.CFG ZNTV2.PRP ") << "no temporary file is left behind";
}

// The two near misses, %10 and %1 with a blank, stand before the real %1, so a loose comparison
// would stop at the wrong section. Two lines follow each marker before the content, and %% ends a
// page.
const char* const DAT =
    "%10\r\nskip\r\nskip\r\nTen\r\n"
    "%1 \r\nskip\r\nskip\r\nTrailing blank\r\n"
    "%1\r\nskip\r\nskip\r\nCherry Blaze\r\nAnastasia Montgomery\r\n%%\r\n"
    "%2\r\nskip\r\nskip\r\n%%\r\n";

// A found section comes back as an open file placed on its first content line, which the caller
// must close. A missing one gives a null pointer.
TEST_F(Files, DataSectionsMatchTheMarkerExactly)
{
    write_file("ZNTV2.DAT", DAT);
    const struct {
        int         section;
        const char* first_line;  // nullptr: not found
        const char* why;
    } cases[] = {
        {1, "Cherry Blaze", "%10 and a marker with a trailing blank are no %1"},
        {10, "Ten", "two digits"},
        {2, "%%", "an empty page starts at its end line"},
        {3, nullptr, "no such marker"},
    };
    for (const auto& c : cases) {
        std::FILE* f = open_data_section(c.section);
        if (!c.first_line) {
            EXPECT_EQ(f, nullptr) << c.why;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.why;
        char line[1024];
        // The line arrives without its line ending, so it can be compared as plain text.
        utl_readline(line, sizeof line, f);
        EXPECT_STREQ(line, c.first_line) << c.why;
        std::fclose(f);
    }
}

// Anastasia Montgomery keeps 14 characters: nine, the blank and Mont.
TEST_F(Files, LadyNamesAreCutToFourteen)
{
    write_file("ZNTV2.DAT", DAT);
    load_lady_names();
    ASSERT_EQ(lady_name_count, 2) << "a short section loads what it has, up to its end line";
    EXPECT_STREQ(lady_names[0], "Cherry Blaze");
    EXPECT_STREQ(lady_names[1], "Anastasia Mont");
    free_lady_names();
    EXPECT_EQ(lady_names, nullptr);

    // Stands in for a table the loader did not create. free_lady_names() must leave such a pointer
    // alone, since releasing a static array would be an error.
    static char borrowed[MAX_LADY_NAMES][LADY_NAME_SIZE] = {"Anna"};
    lady_names = borrowed;
    lady_name_count = 1;
    free_lady_names();
    EXPECT_EQ(lady_names, borrowed) << "names the loader did not reserve are not released";
    // Takes the borrowed table out of the global before later tests run.
    lady_names = nullptr;
}

// The section has 60 names and no end line, so only the limit can stop the loading. The last one
// kept is number 49, counted from 0.
TEST_F(Files, AtMostFiftyLadyNames)
{
    std::string dat = "%1\nskip\nskip\n";
    for (int i = 0; i < 60; ++i)
        dat += "Lady " + std::to_string(i) + "\n";
    write_file("ZNTV2.DAT", dat);
    load_lady_names();
    ASSERT_EQ(lady_name_count, MAX_LADY_NAMES);
    EXPECT_STREQ(lady_names[49], "Lady 49");
}

// Without names the loader ends the program with code 5, which arrives here as a DosExit
// exception. The three rows are a missing section, an empty one, and a file that stops before its
// content.
TEST_F(Files, NoLadyNamesIsFatal)
{
    const struct {
        const char* dat;
        const char* why;
    } cases[] = {
        {"%2\r\nx\r\nx\r\npage\r\n", "no section 1"},
        {"%1\r\nx\r\nx\r\n%%\r\n", "a section 1 without names"},
        {"%1\r\nx\r\nx\r\n", "the file ends after the marker"},
    };
    for (const auto& c : cases) {
        write_file("ZNTV2.DAT", c.dat);
        testcon_take();
        try {
            load_lady_names();
            // Reached only if the loader returned normally, which is the failure this test looks
            // for.
            ADD_FAILURE() << c.why << ": loaded " << lady_name_count << " names";
        } catch (const DosExit& e) {
            EXPECT_EQ(e.code, 5) << c.why;
            EXPECT_NE(testcon_take().find("ZNTV2 Error: ZNTV2.DAT has no"), std::string::npos)
                << c.why;
        }
        // Clears whatever a row left behind, so the next one starts without names.
        free_lady_names();
    }
}

}  // namespace
