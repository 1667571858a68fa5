// Calendar arithmetic and the DOS date (util/calendar.cpp).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "platform/testcon.h"
#include "util/util.h"

namespace {

// Date is filled as year, day, month but shown as year-month-day, so {1994, 25, 12} gives
// "1994-12-25". The tests compare these texts, which makes a failed date readable.
std::string show(const Date& d)
{
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

}  // namespace

TEST(Calendar, AddDays)
{
    struct Case {
        Date        from;
        int         days;
        Date        want;
        const char* why;
    };
    // A carry takes off the length of the month being left: 25 December plus 10 is 35, less 31
    // gives 4 January. Day 29 of February plus 2 is 31, less 28 gives 3 March. In the last row 250
    // plus 10 is 260, which wraps to 4 in eight bits, so the month stays May.
    const Case cases[] = {
        {{1994, 25, 12}, 10, {1995, 4, 1}, "carries into the next year"},
        {{1994, 27, 2}, 2, {1994, 1, 3}, "February always has 28 days"},
        {{1996, 27, 2}, 2, {1996, 1, 3}, "leap years too"},
        {{1996, 29, 2}, 2, {1996, 3, 3}, "a clock's leap day is day 29 of a 28-day month"},
        {{1995, 28, 2}, 2, {1995, 2, 3}, "from the last day of February"},
        {{1995, 31, 1}, 2, {1995, 2, 2}, "January has 31 days"},
        {{1995, 20, 4}, 10, {1995, 30, 4}, "a month's last day is no carry"},
        {{1995, 21, 4}, 10, {1995, 1, 5}, "April has 30 days"},
        {{1995, 31, 12}, 0, {1995, 31, 12}, "no days added"},
        {{1995, 10, 3}, 28, {1995, 7, 4}, "the largest step the game takes"},
        {{1995, 250, 5}, 10, {1995, 4, 5}, "the day is added in eight bits"},
    };
    for (const auto& c : cases) {
        Date got{};
        utl_adddays(&c.from, &got, c.days);
        EXPECT_EQ(show(got), show(c.want)) << c.why;
    }
}

TEST(Calendar, AddDaysWritesIntoItsSource)
{
    // With one object as source and target, a field written too early would spoil the rest of the
    // sum.
    Date d{1994, 25, 12};
    utl_adddays(&d, &d, 10);
    EXPECT_EQ(show(d), show(Date{1995, 4, 1}));
}

TEST(Calendar, DateCompare)
{
    struct Case {
        Date        a, b;
        int         want;
        const char* why;
    };
    // The results are compared exactly, so another positive or negative number would fail.
    const Case cases[] = {
        {{1995, 1, 1}, {1994, 31, 12}, 1, "the year decides before month and day"},
        {{1994, 31, 12}, {1995, 1, 1}, -1, "earlier year"},
        {{1995, 1, 3}, {1995, 28, 2}, 1, "the month decides before the day"},
        {{1995, 5, 3}, {1995, 6, 3}, -1, "same month: the day decides"},
        {{1995, 5, 3}, {1995, 5, 3}, 0, "equal"},
        {{0, 0, 0}, {1995, 5, 3}, -1, "no date is earlier than any date"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utl_datecmp(&c.a, &c.b), c.want) << c.why;
}

TEST(Calendar, DaysBetween)
{
    struct Case {
        Date         from, to;
        std::int32_t want;
        const char*  why;
    };
    // The start day is not counted: 30 December to 2 January is 1 day to the 31st and 2 more. From
    // 15 June to 10 March there are 199 days to the year's end, then 31, 28 and 10, which makes
    // 268.
    const Case cases[] = {
        {{1994, 30, 12}, {1995, 2, 1}, 3, "across the year end"},
        {{1995, 5, 3}, {1995, 5, 3}, 0, "a date with itself"},
        {{1995, 1, 3}, {1995, 1, 2}, 0, "from is later: none"},
        {{1995, 1, 2}, {1995, 1, 3}, 28, "February has 28 days"},
        {{1996, 1, 2}, {1996, 1, 3}, 28, "in leap years too"},
        {{1995, 10, 6}, {1995, 25, 6}, 15, "within one month"},
        {{1995, 1, 1}, {1995, 31, 12}, 364, "a whole year's months"},
        {{1994, 1, 1}, {1996, 1, 1}, 730, "whole years count 365 days"},
        {{1994, 15, 6}, {1995, 10, 3}, 268, "a later year but an earlier month"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utl_daysbetween(&c.from, &c.to), c.want) << c.why;
}

TEST(Calendar, GetDateReadsTheDosClock)
{
    testcon_install();
    // The console takes year, month, day, whereas the Date below is written year, day, month.
    testcon_setdate(1996, 2, 29);
    Date d{};
    EXPECT_EQ(utl_getdate(&d), 1);
    EXPECT_EQ(show(d), show(Date{1996, 29, 2}));
    EXPECT_EQ(utl_getdate(nullptr), 0) << "no date to fill is reported, not a crash";
    EXPECT_EQ(testcon_screen(), "") << "the calendar itself shows nothing";
}
