/*
 * Runs start-up, rerolls, configuration, the folder lock and the storing of steps against real
 * files, then compares exit codes, screen text and file bytes. Start-up ends in one of three ways
 * here: code 3 after creating files, code 5 on a fatal problem, or a plain return when everything
 * is in place. Most start-up tests build a complete game with prepare_game, remove or damage part
 * of it and check that the rest is untouched. The later tests open a step with node_step_begin,
 * which holds the lock file until node_step_end, and look at what reaches the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <vector>
#include "door/bbs.h"
#include "game/files.h"
#include "game/install.h"
#include "game/nodes.h"
#include "game/state.h"
#include "platform/lock.h"
#include "tests/unit/gamefolder_fixture.h"
#include "tests/unit/seeds.h"

namespace {

const std::string SMALL_DAT = "%1\nnames\n\nAlpha\nBeta\n%%\n";

class Install : public GameFolder {
protected:
    // This also runs after tests that took no step or already ended theirs, so node_step_end must
    // accept being called with nothing held.
    void TearDown() override
    {
        node_step_end();  // the start-up checks took the folder
        GameFolder::TearDown();
    }

    // A game in play: every file present, with contents a reroll would not write.
    void prepare_game()
    {
        write_file("ZNTV2.DAT", SMALL_DAT);
        GameConfig cfg{};
        std::strcpy(cfg.bbs_name, "Kept BBS");
        cfg.restore_interrupt = 1;
        write_file("ZNTV2.CFG", bytes_of(cfg));
        PlayerRecord p{};
        std::strcpy(p.name, "Kept Player");
        // A zero record of 105 bytes comes first, which makes Kept Player number 1 and the file
        // 210 bytes long.
        write_file("ZNTV2.PLY", std::string(105, '\0') + bytes_of(p));
        PropertyRecord prp[PROPERTY_COUNT]{};
        // A price of 5 lies outside the fresh range of 800 to 1799, so a table that was not
        // rerolled cannot pass for a new one.
        for (auto& r : prp)
            r.land_price = 5;
        std::strcpy(prp[0].name, "Kept Place");
        write_file("ZNTV2.PRP", std::string(reinterpret_cast<char*>(prp), sizeof prp));
        MessageRecord m{};
        m.kind = MSG_NEWS;
        m.recipient = 1;
        std::strcpy(m.text, "kept news");
        // Two slots make 150 bytes. That tells a reroll, which leaves one slot of 75, from
        // clearing, which keeps both slots and zeroes them.
        write_file("ZNTV2.MSG", bytes_of(m) + bytes_of(m));
    }

    int run_startup()
    {
        // The exit arrives here as an exception, so the test can go on and look at the files
        // afterwards. Any other exception passes through and fails the test.
        try {
            startup_checks();
        } catch (const DosExit& e) {
            return e.code;
        }
        return -1;  // returned: every file was there
    }

    // A failed size assertion leaves only this helper, not the calling test. It comes first
    // because the loop reads all 160 records of 117 bytes without further checks.
    static void expect_fresh_properties(const std::string& prp)
    {
        ASSERT_EQ(prp.size(), 18720u);
        for (int i = 0; i < PROPERTY_COUNT; ++i) {
            PropertyRecord r;
            std::memcpy(&r, prp.data() + i * sizeof r, sizeof r);
            EXPECT_GE(+r.land_price, 800) << "record " << i;
            EXPECT_LE(+r.land_price, 1799) << "record " << i;
            // Once the price has been checked it is cleared, so a single comparison covers every
            // other byte of the record, including owner, name and ladies.
            r.land_price = 0;
            EXPECT_EQ(bytes_of(r), std::string(sizeof r, '\0')) << "record " << i << " not zero";
        }
    }
};

}  // namespace

TEST_F(Install, FirstRunAsksCreatesAndExitsThree)
{
    write_file("ZNTV2.DAT", SMALL_DAT);
    // The name needs Enter, while N answers the interrupt question as a single key.
    testcon_keys("The Pit BBS\rN");
    EXPECT_EQ(run_startup(), 3);

    const std::string screen = testcon_take();
    EXPECT_NE(screen.find("Zentravo II Reroll"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Enter BBS name: "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Return interrupt to system when game finished?"), std::string::npos);
    const char* order[] = {"ZNTV2.CFG rerolled.", "ZNTV2.PRP rerolled.", "ZNTV2.PLY rerolled.",
                           "ZNTV2.MSG rerolled.", "Zentravo II is now ready to be played!"};
    std::size_t at = 0;
    for (const char* line : order) {
        // Each search starts where the previous line was found, so a line printed too early counts
        // as missing.
        at = screen.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << screen;
    }

    const std::string cfg = read_file("ZNTV2.CFG");
    ASSERT_EQ(cfg.size(), 121u);
    GameConfig c;
    std::memcpy(&c, cfg.data(), sizeof c);
    EXPECT_STREQ(c.bbs_name, "The Pit BBS");
    EXPECT_EQ(c.restore_interrupt, 0) << "N leaves the vector alone";
    // The two answered fields are cleared after their own checks, which lets the remaining bytes
    // be compared with zeros in one go.
    c.restore_interrupt = 0;
    std::memset(c.bbs_name, 0, sizeof c.bbs_name);
    EXPECT_EQ(bytes_of(c), std::string(121, '\0'))
        << "everything else of a new configuration is zero";
    // A new player file is not empty: it holds the zero record in front of player 1. The message
    // file likewise starts with one zero slot.
    EXPECT_EQ(read_file("ZNTV2.PLY"), std::string(105, '\0'));
    EXPECT_EQ(read_file("ZNTV2.MSG"), std::string(75, '\0'));
    expect_fresh_properties(read_file("ZNTV2.PRP"));
}

TEST_F(Install, MissingFilesRerollWhatBelongsTogether)
{
    struct Case {
        std::vector<std::string> removed;
        std::vector<std::string> rerolled;  // in the order printed
        const char*              keys;
        const char*              why;
    };
    // Properties name their owners and players list their properties, so neither file makes sense
    // without the other and losing one renews both. Rows with no keys expect no question to be
    // asked.
    const Case cases[] = {
        {{"ZNTV2.MSG"}, {"ZNTV2.MSG"}, "", "only the news and messages start over"},
        {{"ZNTV2.PLY"}, {"ZNTV2.PRP", "ZNTV2.PLY"}, "", "players lost: properties go too"},
        {{"ZNTV2.PRP"}, {"ZNTV2.PRP", "ZNTV2.PLY"}, "", "properties lost: players go too"},
        {{"ZNTV2.CFG"}, {"ZNTV2.CFG"}, "New BBS\rY", "only the configuration is asked again"},
        {{"ZNTV2.CFG", "ZNTV2.MSG"},
         {"ZNTV2.CFG", "ZNTV2.MSG"},
         "New BBS\rN",
         "two unrelated files"},
    };
    const char* all[] = {"ZNTV2.CFG", "ZNTV2.PRP", "ZNTV2.PLY", "ZNTV2.MSG"};
    for (const auto& c : cases) {
        prepare_game();
        // The contents are read before anything is removed, since they are what the surviving
        // files are compared with.
        std::vector<std::string> before;
        for (const char* f : all)
            before.push_back(read_file(f));
        for (const auto& f : c.removed)
            std::filesystem::remove(f);
        testcon_take();
        testcon_keys(c.keys);

        EXPECT_EQ(run_startup(), 3) << c.why;
        const std::string screen = testcon_take();
        // The count catches a file rerolled without need, which the ordered search below would not
        // notice.
        EXPECT_EQ(count_of(screen, " rerolled."), static_cast<int>(c.rerolled.size()))
            << c.why << screen;
        std::size_t at = 0;
        for (const auto& f : c.rerolled) {
            at = screen.find(f + " rerolled.", at);
            EXPECT_NE(at, std::string::npos) << c.why << ": " << f << "\n" << screen;
        }
        for (int i = 0; i < 4; ++i) {
            bool rerolled = false;
            for (const auto& f : c.rerolled)
                rerolled = rerolled || f == all[i];
            const bool players_new =
                std::find(c.rerolled.begin(), c.rerolled.end(), "ZNTV2.PLY") != c.rerolled.end();
            // This covers the two rows where players are renewed but ZNTV2.MSG was present. Its
            // 150 bytes must all become zero with the length unchanged, because old mail addressed
            // to number 1 would otherwise reach the next player with that number.
            if (!rerolled && std::string(all[i]) == "ZNTV2.MSG" && players_new) {
                EXPECT_EQ(read_file(all[i]), std::string(before[i].size(), '\0'))
                    << c.why << ": the old players' mail goes with them, the slots stay";
            } else if (!rerolled) {
                EXPECT_EQ(read_file(all[i]), before[i]) << c.why << ": " << all[i] << " changed";
            } else if (std::string(all[i]) == "ZNTV2.PRP") {
                expect_fresh_properties(read_file(all[i]));
            }
        }
    }
}

TEST_F(Install, EachInstallationDrawsItsOwnLandPrices)
{
    std::string drawn[2];
    for (int run = 0; run < 2; ++run) {
        prepare_game();
        std::filesystem::remove("ZNTV2.PRP");
        // The clock reads 10:15:00 for the first start and 10:15:01 for the second. With the seed
        // set to 1 both times, only the clock can make the two tables differ.
        testcon_settime(10, 15, run);  // two starts one second apart
        rnd_seed(1);                   // each a fresh program, as the visit leaves it here
        EXPECT_EQ(run_startup(), 3);
        drawn[run] = read_file("ZNTV2.PRP");
        expect_fresh_properties(drawn[run]);
    }
    EXPECT_NE(drawn[0], drawn[1]) << "the land prices follow the clock, not a fixed sequence";
}

TEST_F(Install, AllFilesPresentGoesOnQuietly)
{
    prepare_game();
    const std::string before = read_file("ZNTV2.PRP") + read_file("ZNTV2.PLY");
    testcon_take();
    EXPECT_EQ(run_startup(), -1);
    EXPECT_EQ(testcon_take(), "");
    EXPECT_EQ(read_file("ZNTV2.PRP") + read_file("ZNTV2.PLY"), before);
}

TEST_F(Install, MissingTextFileIsFatalAndTouchesNothing)
{
    // The folder is empty, so the record files are missing as well. The text file must be checked
    // before them, or a reroll would already have created files.
    EXPECT_EQ(run_startup(), 5);
    EXPECT_NE(testcon_take().find("ZNTV2 Error: ZNTV2.DAT is required for game to execute."),
              std::string::npos);
    EXPECT_EQ(listing(), "") << "no game file is created";
}

TEST_F(Install, DamagedRecordFilesAreRefusedAndLeftAlone)
{
    struct Case {
        const char* file;
        long        bytes;  // -1: a folder stands there instead
        const char* want;
    };
    // A town and a configuration have one exact size, so even 242 bytes, two whole configurations,
    // are refused. Players and messages may grow, so they need at least one record and then whole
    // multiples: 211 is two player records and one byte, 151 two slots and one byte.
    const Case cases[] = {
        {"ZNTV2.PRP", 7181, "ZNTV2.PRP has 7181 bytes; a whole town is 18720."},
        {"ZNTV2.PRP", 0, "ZNTV2.PRP has 0 bytes; a whole town is 18720."},
        {"ZNTV2.PRP", 18720 + 117, "ZNTV2.PRP has 18837 bytes; a whole town is 18720."},
        {"ZNTV2.CFG", 120, "ZNTV2.CFG has 120 bytes; a configuration is 121."},
        {"ZNTV2.CFG", 242, "ZNTV2.CFG has 242 bytes; a configuration is 121."},
        {"ZNTV2.PLY", 0, "ZNTV2.PLY has 0 bytes; its placeholder record alone is 105."},
        {"ZNTV2.PLY", 104, "ZNTV2.PLY has 104 bytes; its placeholder record alone is 105."},
        {"ZNTV2.PLY", 211, "ZNTV2.PLY has 211 bytes, not whole records of 105."},
        {"ZNTV2.MSG", 0, "ZNTV2.MSG has 0 bytes; one slot alone is 75."},
        {"ZNTV2.MSG", 151, "ZNTV2.MSG has 151 bytes, not whole slots of 75."},
        {"ZNTV2.PRP", -1, "ZNTV2.PRP is a folder, not a file."},
        {"ZNTV2.PLY", -1, "ZNTV2.PLY is a folder, not a file."},
        {"ZNTV2.MSG", -1, "ZNTV2.MSG is a folder, not a file."},
        {"ZNTV2.CFG", -1, "ZNTV2.CFG is a folder, not a file."},
    };
    const char* all[] = {"ZNTV2.CFG", "ZNTV2.PRP", "ZNTV2.PLY", "ZNTV2.MSG"};
    for (const auto& c : cases) {
        prepare_game();
        std::filesystem::remove(c.file);
        if (c.bytes < 0) {
            std::filesystem::create_directory(c.file);
        } else {
            // The contents are whatever is at hand, cut or filled up with x to the wanted length,
            // because the size alone is to decide.
            std::string kept = read_file("ZNTV2.PRP") + read_file("ZNTV2.PLY");
            kept.resize(static_cast<std::size_t>(c.bytes), 'x');
            write_file(c.file, kept);
        }
        std::vector<std::string> before;
        // A folder has no bytes to compare, so it gets an empty entry and is checked further down
        // by its type.
        for (const char* f : all)
            before.push_back(c.bytes < 0 && std::string(f) == c.file ? "" : read_file(f));
        // It is made before the listing is taken, so a lock file created by the start-up checks
        // cannot look like a change.
        write_file("ZNTV2.LCK", "");  // as a game that has been played has it
        const std::string names = listing();
        testcon_take();

        EXPECT_EQ(run_startup(), 5) << c.want;
        EXPECT_NE(testcon_take().find(std::string("ZNTV2 Error: ") + c.want), std::string::npos)
            << c.want;
        for (int i = 0; i < 4; ++i) {
            if (c.bytes < 0 && std::string(all[i]) == c.file)
                EXPECT_TRUE(std::filesystem::is_directory(all[i])) << c.want;
            else
                EXPECT_EQ(read_file(all[i]), before[i]) << c.want << ": " << all[i] << " changed";
        }
        EXPECT_EQ(listing(), names) << c.want << ": a file was made or removed";

        // The same check is also called directly. It returns the number of problems and calls back
        // once for each, with the counter passed through ctx because a plain function pointer
        // cannot capture it.
        int reported = 0;
        EXPECT_EQ(check_record_files(
                      [](const char* problem, void* ctx) {
                          EXPECT_NE(problem, nullptr);
                          ++*static_cast<int*>(ctx);
                      },
                      &reported),
                  1)
            << c.want;
        EXPECT_EQ(reported, 1) << c.want;
        // A folder left here would stand in the way when prepare_game writes a file of the same
        // name for the next row.
        std::filesystem::remove_all(c.file);
    }
}

TEST_F(Install, EveryDamagedFileIsNamed)
{
    prepare_game();
    // Two files are damaged at once to show that the check goes on after the first problem and
    // reports the property file before the messages.
    write_file("ZNTV2.PRP", "");
    write_file("ZNTV2.MSG", std::string(10, 'm'));
    std::vector<std::string> seen;
    EXPECT_EQ(check_record_files(
                  [](const char* problem, void* ctx) {
                      static_cast<std::vector<std::string>*>(ctx)->push_back(problem);
                  },
                  &seen),
              2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "ZNTV2.PRP has 0 bytes; a whole town is 18720.");
    EXPECT_EQ(seen[1], "ZNTV2.MSG has 10 bytes; one slot alone is 75.");
    std::filesystem::remove("ZNTV2.PRP");
    // With the property file gone, only the short message file still counts. No callback is given,
    // so the problems are merely counted.
    EXPECT_EQ(check_record_files(nullptr, nullptr), 1)
        << "a missing file is for the reroll, no fault";
}

TEST_F(Install, DiskSpaceArithmetic)
{
    struct Case {
        DosDiskFree   df;
        std::uint32_t bytes;
        bool          enough;
        const char*   why;
    };
    // The result is the product of the first, third and fourth numbers, as in 25 * 512 * 4 =
    // 51200. The largest row, 65535 * 512 * 128 = 4294901760, still fits 32 unsigned bits but
    // would turn negative if signed. In the last row the 1000 adds nothing, since no cluster is
    // free.
    constexpr Case cases[] = {
        {{97, 0, 512, 1}, 49664, false, "97 sectors of 512 fall short"},
        {{49999, 0, 1, 1}, 49999, false, "one byte short of 50000"},
        {{50000, 0, 1, 1}, 50000, true, "exactly 50000 is enough"},
        {{25, 0, 512, 4}, 51200, true, "clusters of four sectors"},
        {{65535, 0, 512, 128}, 4294901760u, true, "beyond a signed 32-bit product"},
        {{0, 1000, 512, 64}, 0, false, "a full disk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(disk_free_bytes(&c.df), c.bytes) << c.why;
        EXPECT_EQ(disk_free_bytes(&c.df) >= MIN_FREE_BYTES, c.enough) << c.why;
    }
}

TEST_F(Install, ConfigureTakesFortyNineCharactersAndRepeatsEmpty)
{
    const std::string sixty(60, 'x');
    // The first Enter gives an empty name and brings the question back. Of the sixty characters 49
    // are kept, and the other 11 must not spill into the next question, where Y has to arrive as
    // the answer.
    testcon_keys("\r" + sixty + "\rY");
    configure_game();
    const std::string screen = testcon_take();
    EXPECT_EQ(count_of(screen, "Enter BBS name: "), 2) << "Enter alone asks again\n" << screen;
    EXPECT_EQ(std::string(config.bbs_name), std::string(49, 'x'));
    EXPECT_EQ(config.restore_interrupt, 1);
    GameConfig        stored;
    const std::string cfg = read_file("ZNTV2.CFG");
    ASSERT_EQ(cfg.size(), sizeof stored);
    std::memcpy(&stored, cfg.data(), sizeof stored);
    EXPECT_EQ(std::string(stored.bbs_name), std::string(49, 'x'));
    EXPECT_EQ(stored.restore_interrupt, 1);
}

TEST_F(Install, RerollsReplaceLongerFiles)
{
    // The old files hold seven player records and nine slots. Writing over them in place would
    // leave the old tail behind, so the new length matters as much as the zeros.
    write_file("ZNTV2.PLY", std::string(105 * 7, 'p'));
    write_file("ZNTV2.MSG", std::string(75 * 9, 'm'));
    write_file("ZNTV2.PRP", std::string(18720, 'r'));
    reroll_players();
    reroll_messages();
    reroll_properties();
    EXPECT_EQ(read_file("ZNTV2.PLY"), std::string(105, '\0'));
    EXPECT_EQ(read_file("ZNTV2.MSG"), std::string(75, '\0'));
    expect_fresh_properties(read_file("ZNTV2.PRP"));
    // This ties the last place number to the last of the 160 table entries, so a numbering that is
    // off by one would show.
    EXPECT_EQ(+property_table[159].land_price, +property_at(LAST_PLACE).land_price);
    EXPECT_GE(+property_table[0].land_price, 800) << "the table in memory is the new one";
}

TEST_F(Install, LockIsOneVisitAtATime)
{
    const int first = dos_lock("ZNTV2.LCK", 0);
    ASSERT_GE(first, 0);
    // Both attempts come from the same process, so the lock has to refuse a second open even there
    // and not just between programs.
    EXPECT_EQ(dos_lock("ZNTV2.LCK", 0), DOS_LOCK_BUSY) << "a second open waits its turn";
    EXPECT_EQ(dos_lock("zntv2.lck", 0), DOS_LOCK_BUSY) << "the name is matched without case";
    dos_unlock(first);
    const int again = dos_lock("ZNTV2.LCK", 0);
    EXPECT_GE(again, 0) << "free once the holder let go";
    dos_unlock(again);
    EXPECT_EQ(listing(), "ZNTV2.LCK ") << "one lock file, kept";
}

TEST_F(Install, LockFoundInOtherLetterCase)
{
    // Where file names are case-sensitive, ZNTV2.LCK would be a second file, and two visits could
    // each hold a lock of their own.
    write_file("zntv2.lck", "");
    player_number = 0;
    const SharedSteps shared;
    node_step_begin();
    EXPECT_EQ(listing(), "zntv2.lck ") << "the existing file is used, no second one made";
}

// A step holds the folder only until its end; the sysop's tool then gets it at once.
TEST_F(Install, StepLetsGoOfTheFolderAtItsEnd)
{
    player_number = 0;
    // The object needs a name: an unnamed temporary would be gone before the step begins.
    const SharedSteps shared;
    node_step_begin();
    EXPECT_EQ(dos_lock("ZNTV2.LCK", 0), DOS_LOCK_BUSY) << "held while the step runs";
    node_step_end();
    const int tool = dos_lock("ZNTV2.LCK", 0);
    EXPECT_GE(tool, 0) << "free once the step ended";
    dos_unlock(tool);
    EXPECT_EQ(listing(), "ZNTV2.LCK ") << "no game file touched";
}

// Storing finds what a step changed by comparing with what it read, so a record changed by no
// routine that knows about storing still reaches the disk, and an unchanged town is not written.
TEST_F(Install, StepStoresWhatItChangedWithoutBeingTold)
{
    struct Case {
        void (*step)();
        bool        stored;
        const char* why;
    };
    const Case cases[] = {
        {[] { property_at(FIRST_PLACE + 5).size = 77; }, true, "a building's size set directly"},
        {[] { property_at(LAST_PLACE).ladies[0].condoms = 3; }, true,
         "a lady's field set directly"},
        {[] { property_at(FIRST_PLACE).name[0] = 'k'; }, true, "one letter of a name"},
        {[] {}, false, "nothing changed"},
        {[] {
             PropertyRecord& p = property_at(FIRST_PLACE + 9);
             p.size = 5;
             p.size = 0;
         },
         false, "changed and changed back"},
    };
    for (const Case& c : cases) {
        prepare_game();
        load_config();
        player_number = 1;
        ASSERT_EQ(read_player(&player, 1, 0, nullptr), 1) << "the visit's own player, as stored";
        const SharedSteps shared;
        node_step_begin();
        // Read once the step has begun, so only the row's own change can explain a difference
        // later.
        const std::string before = read_file("ZNTV2.PRP");
        struct stat       was {};
        ASSERT_EQ(stat("ZNTV2.PRP", &was), 0);
        PropertyRecord want[PROPERTY_COUNT];
        c.step();
        // The copy is made after the change and before storing, so it would also reveal a store
        // that altered the table on its way to the disk.
        std::memcpy(want, property_table, sizeof want);
        EXPECT_EQ(node_step_store(), nullptr) << c.why;
        const std::string after = read_file("ZNTV2.PRP");
        ASSERT_EQ(after.size(), sizeof want) << c.why;
        EXPECT_EQ(std::memcmp(after.data(), want, sizeof want), 0)
            << c.why << ": the town as stored";
        struct stat now {};
        ASSERT_EQ(stat("ZNTV2.PRP", &now), 0);
        EXPECT_EQ(after != before, c.stored) << c.why;
        // The changed places go in place: the town as long as before keeps its file.
        EXPECT_EQ(now.st_ino, was.st_ino) << c.why << ": the file was replaced";
        // Equal bytes cannot show whether the file was rewritten with the same contents, so the
        // modification time is compared down to the nanosecond.
        if (!c.stored) {
            EXPECT_TRUE(now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
                        now.st_mtim.tv_nsec == was.st_mtim.tv_nsec)
                << c.why << ": the unchanged town was written";
        }
    }
}

TEST_F(Install, LandPricesReachBothEnds)
{
    // Each fresh table draws 160 prices, so a few seeds reach both ends.
    expect_both_ends(
        800, 1799,
        [](unsigned seed) {
            // The seed fixes the whole table, so a failure can be repeated. The prices are then
            // taken from the table in memory, which create_property_file fills as well.
            rnd_seed(seed);
            create_property_file();
            std::vector<long> prices;
            for (const PropertyRecord& p : property_table)
                prices.push_back(p.land_price);
            return prices;
        },
        "a new game's land prices", 1);
    // The same draw prices what the sysop's repair gives a property back.
    expect_both_ends(
        800, 1799,
        [](unsigned seed) {
            rnd_seed(seed);
            // Each seed yields one price here instead of 160, so far more seeds are needed to meet
            // both 800 and 1799.
            return std::vector<long>{fresh_land_price()};
        },
        "a repaired property's land price");
}
