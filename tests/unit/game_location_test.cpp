// The step of the day and the change of location (game/location.cpp).
#include <cstdio>
#include <string>
#include "game/location.h"
#include "game/state.h"
#include "tests/unit/location_fixture.h"

using namespace street_test;

namespace {

// The clock of the prompt for the minutes left, as the game day runs to 23:30.
std::string clock_for(int minutes_left)
{
    // 1410 is 23:30 in minutes since midnight. With 90 minutes left this gives 1320, hour 22, and
    // the text "[10:00 PM]".
    const int   at = 1410 - minutes_left;
    int         hour = at / 60;
    // Chosen while the hour still counts to 24; after the step below, 22 would be 10 and look like
    // morning. Hour 12 is not reduced and stays 12 PM.
    const char* suffix = hour < 12 ? "AM" : "PM";
    if (hour > 12) hour -= 12;
    char text[32];  // room for any int the compiler cannot rule out
    std::snprintf(text, sizeof text, "[%02d:%02d %s]", hour, at % 60, suffix);
    return text;
}

}  // namespace

TEST_F(Location, PromptLabelByKind)
{
    struct Case {
        int         kind, place;
        const char* label;
        int         want_kind;
        const char* why;
    };
    // The street number agrees with the place divided by 4, remainder dropped: 47 gives 11, 160
    // gives 40, 4 gives 1 and 2 gives 0. The last row stands at place 2, while the test names a
    // property at 47 alone, so the step must fall back to the street.
    const Case cases[] = {
        {LOCATION_STREET, 47, "[11ST & QOR]: ", LOCATION_STREET, "the street in capitals"},
        {LOCATION_PROPERTY, 47, "[Velvet]: ", LOCATION_PROPERTY, "the property's name"},
        {LOCATION_BIGMO, 47, "[BIG MO'S]: ", LOCATION_BIGMO, "Big Mo's"},
        {LOCATION_ENREEKAY, 47, "[ENREEKAY'S]: ", LOCATION_ENREEKAY, "Enreekay's"},
        {LOCATION_PETE, 47, "[STIFF PETE'S]: ", LOCATION_PETE, "Stiff Pete's"},
        {7, 160, "[40TH & QOR]: ", LOCATION_STREET, "a kind above 5 is the street corner"},
        {0, 4, "[1ST & QOR]: ", LOCATION_STREET, "a kind below 1 is the street corner too"},
        {LOCATION_PROPERTY, 2, "[0TH & QOR]: ", LOCATION_STREET,
         "a property visit without a property is the street"},
    };
    for (const Case& c : cases) {
        reset();
        name_property(47, "Velvet", ALICE);
        current_location = static_cast<std::int16_t>(c.kind);
        current_place = static_cast<std::int16_t>(c.place);
        // Taken after the setup and before the step, so the comparison sees changes made by the
        // step alone.
        const TownBefore before;
        run(location_step, "*");
        const std::string want =
            "\n" + clock_for(MINUTES) + c.label + "Credits\n\nZentravo II v1.00c.\n\n";
        EXPECT_EQ(screen(), want) << c.why;
        EXPECT_EQ(current_location, c.want_kind) << c.why;
        EXPECT_TRUE(before.same()) << c.why;
        EXPECT_EQ(minutes_spent(), 0) << c.why;
    }
}

TEST_F(Location, ReturnToStreetsShowsTheSameStreet)
{
    current_location = LOCATION_BIGMO;
    current_place = 47;
    run(location_step, "r");
    const std::string first = screen();
    EXPECT_EQ(first, "\n" + clock_for(MINUTES) + "[BIG MO'S]: Return to Streets\n")
        << "no blank line after the label";
    EXPECT_EQ(current_location, LOCATION_STREET);
    EXPECT_EQ(current_place, 47);
    EXPECT_GE(minutes_spent(), 6);
    EXPECT_LE(minutes_spent(), 8);

    // The walk costs 6 to 8 minutes, not a fixed number, so the clock of the next prompt has to be
    // worked out from what is really left.
    const int left = player.minutes_left;
    run(location_step, "i");
    EXPECT_EQ(screen(),
              "\n" + clock_for(left) +
                  "[11ST & QOR]: Information\n\n"
                  "You are currently on the street corner of 11st & Qor. There are a total\n"
                  "of 40 streets that intersect QOR Street.\n");
    // The plus sign makes a plain value of the field, so the macro does not bind a reference to
    // it.
    EXPECT_EQ(+player.minutes_left, left) << "the corner description costs nothing";
}

TEST_F(Location, GoToLocationKeepsThePlace)
{
    // Counts through the kinds of location, which relies on their constants running in sequence
    // from the street to Stiff Pete's.
    for (int kind = LOCATION_STREET; kind <= LOCATION_PETE; ++kind) {
        reset();
        go_to_location(kind);
        EXPECT_EQ(current_location, kind);
        EXPECT_EQ(current_place, START_PLACE);
        EXPECT_GE(minutes_spent(), 6) << kind;
        EXPECT_LE(minutes_spent(), 8) << kind;
    }
}
