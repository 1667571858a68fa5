// Steering the random parts: a seed that makes the next draw come out as a test wants.
#pragma once
#include <gtest/gtest.h>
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
