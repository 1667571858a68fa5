/*
 * Checks how a place number and a date become text. A place is its street times four plus a
 * corner, the corners 0 to 3 being North West, North East, South West and South East, so 54 is 13
 * * 4 + 2: 13RD, South West. Dates are filled in as year, day, month, and damaged values must
 * still give text.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "game/places.h"

TEST(Places, StreetAndCornerNames)
{
    struct Case {
        int         place;
        const char* street;
        const char* corner;
        const char* why;
    };
    constexpr Case cases[] = {
        {4, "1ST & QOR", "North West", "the first place"},
        {163, "40TH & QOR", "South East", "the last place; tens take TH"},
        {47, "11ST & QOR", "South East", "the suffix follows the last digit alone"},
        {49, "12ND & QOR", "North East", "twelve too"},
        {54, "13RD & QOR", "South West", "thirteen too"},
        {92, "23RD & QOR", "North West", "twenty-third"},
        {8, "2ND & QOR", "North West", "second street"},
        {16, "4TH & QOR", "North West", "other digits take TH"},
        {80, "20TH & QOR", "North West", "twenty"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(street_name(c.place), c.street) << c.why;
        EXPECT_STREQ(corner_name(c.place), c.corner) << c.why;
    }
}

TEST(Places, SeveralNamesInOnePrint)
{
    char line[128];
    Date a{1995, 5, 1}, b{1996, 31, 12};
    // The four pointers are obtained before snprintf reads the first, so calls within one print
    // must not share a buffer.
    std::snprintf(line, sizeof line, "%s|%s|%s|%s", street_name(4), street_name(163), date_text(&a),
                  date_text(&b));
    EXPECT_EQ(std::string(line), "1ST & QOR|40TH & QOR|January 5, 1995|December 31, 1996");
}

TEST(Places, DateText)
{
    struct Case {
        Date        d;
        const char* want;
        const char* why;
    };
    constexpr Case cases[] = {
        {{1995, 5, 1}, "January 5, 1995", "no leading zeros"},
        {{1995, 31, 12}, "December 31, 1995", "the last month"},
        {{2024, 29, 2}, "February 29, 2024", "a clock's leap day is shown as it is"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(date_text(&c.d), c.want) << c.why;
}

TEST(Places, DamagedValuesNameSomething)
{
    Date zero{0, 0, 0};
    Date thirteen{1995, 1, 13};
    EXPECT_STREQ(date_text(&zero), "Month 0 0, 0") << "an empty date reads past no table";
    EXPECT_STREQ(date_text(&thirteen), "Month 13 1, 1995") << "month 13 reads past no table";
    // Both low bits of -1 are set, giving corner 3; in C++ -1 % 4 is -1, which would index before
    // a table.
    EXPECT_STREQ(corner_name(-1), "South East") << "a negative code still names a corner";
}
