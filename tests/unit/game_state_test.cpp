/*
 * Checks the random draws, their range and seeding, and that adding cash stops at the largest
 * 32-bit amount.
 */
#include <gtest/gtest.h>
#include <climits>
#include "game/state.h"

TEST(Random, StaysInRangeAndCoversIt)
{
    rnd_seed(12345);
    bool seen[7] = {};
    for (int i = 0; i < 2000; i++) {
        int r = rnd(7);
        // These must be ASSERTs: they leave the test before a bad draw could index outside seen.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        seen[r] = true;
    }
    for (int v = 0; v < 7; v++)
        EXPECT_TRUE(seen[v]) << v;
    EXPECT_EQ(rnd(0), 0) << "no range gives 0 instead of dividing by zero";
}

TEST(Random, NeighbouringSeedsDiffer)
{
    // The clock seeds a run; runs a second apart must not start with the same draws.
    int agree = 0;
    for (unsigned s = 1; s <= 200; s++) {
        rnd_seed(s);
        int a = rnd(2);
        rnd_seed(s + 1);
        agree += a == rnd(2);
    }
    // Unrelated draws of 0 or 1 agree in about 100 of 200 pairs; 60 and 140 leave wide room for
    // chance.
    EXPECT_GT(agree, 60);
    EXPECT_LT(agree, 140);
}

TEST(Cash, AddSaturates)
{
    struct Case {
        std::int32_t cash;
        std::int64_t add;
        std::int32_t want;
        const char*  why;
    };
    const Case cases[] = {
        {1000, 500, 1500, "an ordinary sum"},
        {INT32_MAX - 10, 10, INT32_MAX, "exactly the largest amount"},
        {INT32_MAX - 10, 11, INT32_MAX, "one past it holds instead of wrapping negative"},
        {2000000000, 2000000000, INT32_MAX, "two large amounts"},
    };
    for (const auto& c : cases) {
        PlayerRecord p{};
        p.cash = c.cash;
        // The amount is 64 bits wide, and 2000000000 twice makes 4000000000, beyond INT32_MAX, so
        // the sum must be limited before it is stored.
        add_cash(p, c.add);
        EXPECT_EQ(+p.cash, c.want) << c.why;
    }
}
