// Steering the random parts: a seed that makes the next draw come out as a test wants.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "game/state.h"

// A seed whose first draw of rnd(n) is want, after `skip` draws of rnd(k).
inline unsigned seed_for_draw(int n, int want, int skip = 0, int k = 1)
{
    for (unsigned seed = 1; seed < 1000000; ++seed) {
        rnd_seed(seed);
        for (int i = 0; i < skip; ++i)
            rnd(k);
        if (rnd(n) == want) return seed;
    }
    ADD_FAILURE() << "no seed gives " << want << " from rnd(" << n << ")";
    return 1;
}

// Runs a scenario under seed after seed (it seeds and plays itself) and gathers the numbers it
// yields: a draw over [low, high] must reach both ends and never leave the range. A range check
// alone passes a draw narrowed to one value.
template <class Scenario>
void expect_both_ends(long low, long high, Scenario scenario, const std::string& what,
                      unsigned seeds_per_value = 40)
{
    // Forty yields per value: a fair draw misses an end with odds below e^-40. A scenario that
    // yields on a share of its seeds only asks for that many more.
    const unsigned most_seeds = seeds_per_value * static_cast<unsigned>(high - low + 1);
    bool           low_seen = false, high_seen = false;
    for (unsigned seed = 1; seed <= most_seeds && !(low_seen && high_seen); ++seed) {
        for (long got : scenario(seed)) {
            if (got < low || got > high) {
                ADD_FAILURE() << what << ": " << got << " is outside " << low << " to " << high
                              << " (seed " << seed << ")";
                return;
            }
            low_seen = low_seen || got == low;
            high_seen = high_seen || got == high;
        }
    }
    EXPECT_TRUE(low_seen) << what << ": never " << low << " in " << most_seeds << " seeds";
    EXPECT_TRUE(high_seen) << what << ": never " << high << " in " << most_seeds << " seeds";
}

// An action whose minutes are drawn: what the fixture's fresh visit needs first, the action, the
// keys it takes, and the fewest and most minutes it may cost.
struct DrawnCharge {
    const char* what;
    void (*prepare)();
    void (*action)();
    const char* keys;
    long        low, high;
};

// Plays each drawn charge on a fresh visit of the fixture under seed after seed: its minutes
// must reach both ends of the charge's range and never leave it.
template <class Fixture, std::size_t N>
void expect_charges_reach_both_ends(Fixture& fixture, const DrawnCharge (&charges)[N])
{
    for (const DrawnCharge& c : charges)
        expect_both_ends(
            c.low, c.high,
            [&](unsigned seed) { return std::vector<long>{fixture.charge_minutes(c, seed)}; },
            c.what);
}
