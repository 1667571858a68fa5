// The clock of the game day, the two ways a visit ends, and the title (game/visit.cpp).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "door/bbs.h"
#include "door/terminal.h"
#include "game/files.h"
#include "game/state.h"
#include "game/visit.h"
#include "platform/testcon.h"
#include "tests/unit/gamefolder_fixture.h"
#include "tests/unit/location_fixture.h"

namespace {

class Visit : public GameFolder {
protected:
    void SetUp() override
    {
        // Has to run first: it enters the temporary folder and installs the test console. The
        // lines after it reset globals that would otherwise keep the values of an earlier test.
        GameFolder::SetUp();
        caller = CallerInfo{};
        caller.ansi = 1;
        text_attribute = 7;
        list_stop = 0;
        player = PlayerRecord{};
    }
};

TEST_F(Visit, ClockCountsBackFromHalfPastEleven)
{
    // The time is 1410, the minutes from midnight to 23:30, less minutes_left: 1410 - 810 = 600 is
    // 10:00. With -100 left it is 1510, hour 25, shown as 13 PM. With 1411 left, -1 becomes 65535
    // as an unsigned 16-bit number, which is hour 1092 and minute 15; less 12 that prints 1080:15.
    const struct {
        std::int16_t minutes_left;
        const char*  want;
        const char*  why;
    } cases[] = {
        {810, "[10:00 AM]", "morning"},
        {690, "[12:00 PM]", "noon is 12 PM"},
        {60, "[10:30 PM]", "evening"},
        {879, "[08:51 AM]", "the earliest first prompt, two-digit hour"},
        {1410, "[00:00 AM]", "midnight reads as 0"},
        {-100, "[13:10 PM]", "an overspent day runs past midnight unwrapped"},
        {1411, "[1080:15 PM]", "the time of day is a 16-bit unsigned number"},
    };
    for (const auto& c : cases) {
        player.minutes_left = c.minutes_left;
        // Empties the console, so the comparison below sees the clock's output and nothing else.
        testcon_take();
        show_clock();
        EXPECT_EQ(testcon_take(), c.want) << c.why;
    }
    EXPECT_EQ(text_attribute, 6) << "the clock ends in brown";
}

TEST_F(Visit, LeaveGamePrintsTheBannerAndExitsTwo)
{
    const std::string line(12, '\xC4');
    const struct {
        int         ansi;
        std::string rule;
        const char* why;
    } cases[] = {
        {1, line, "line characters with ANSI"},
        {0, std::string(12, '-'), "minus signs without"},
    };
    for (const auto& c : cases) {
        testcon_install();
        caller.ansi = static_cast<std::int16_t>(c.ansi);
        std::strcpy(config.bbs_name, "Test BBS");
        // Gives the file one name in its first section. Each case must load it again, since
        // leave_game released the names of the case before.
        write_file("ZNTV2.DAT", "%1\r\n\r\n\r\nCherry Blaze\r\n%%\r\n");
        load_lady_names();
        // Makes sure names really were loaded; otherwise the null pointer checked at the end would
        // prove nothing.
        ASSERT_EQ(lady_name_count, 1);
        testcon_take();
        try {
            leave_game();
            ADD_FAILURE() << c.why << ": leave_game returned";
        } catch (const DosExit& e) {
            EXPECT_EQ(e.code, 2) << c.why;
        }
        // Compared with the carriage returns left in, so the exact mix of \n and \r\n matters.
        EXPECT_EQ(testcon_take(), "\n" + c.rule +
                                      "> Play some of Velkor's other online games today! <" +
                                      c.rule + "\n\r\nNow returning you to Test BBS...\n\r\n    ")
            << c.why;
        EXPECT_EQ(text_attribute, 15) << c.why;
        EXPECT_EQ(lady_names, nullptr) << c.why << ": the names are released";
    }
}

TEST_F(Visit, FatalErrorClearsReportsAndExitsFive)
{
    try {
        fatal_error("Not enough memory to execute.");
        ADD_FAILURE() << "fatal_error returned";
    } catch (const DosExit& e) {
        // Code 5 tells an error apart from an ordinary leave, which ends with 2.
        EXPECT_EQ(e.code, 5);
    }
    EXPECT_EQ(testcon_take(), "\fZNTV2 Error: Not enough memory to execute.\r\n\r\n");
}

}  // namespace

// The title is shown as the visit starts; the location fixture gives it a caller with ANSI.
using street_test::Location;

TEST_F(Location, TitleScreen)
{
    show_title();
    // The frame is 76 columns wide: 74 line characters between two corners. The title row matches
    // it with 32 blanks, 11 letters and 31 blanks, so the title sits half a column right of the
    // middle.
    const std::string rule(74, '\xC4');
    EXPECT_EQ(screen(),
              "\f\n"
              "\xDA" +
                  rule +
                  "\xBF\n"
                  "\xB3" +
                  std::string(32, ' ') + "Zentravo II" + std::string(31, ' ') +
                  "\xB3\n"
                  "\xC0" +
                  rule +
                  "\xD9\n"
                  "\n");
    EXPECT_EQ(text_attribute, 15);
}
