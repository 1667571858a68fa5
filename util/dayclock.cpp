/*
 * Packs the clock reading into one number and measures spans by subtraction.
 */
#include "util/dayclock.h"
#include "platform/dos.h"

DayClock utl_dayclock()
{
    int hour, minute, second, hundredths;
    dos_gettime(&hour, &minute, &second, &hundredths);
    return DayClock{((hour * 60 + minute) * 60 + second) * 100 + hundredths};
}

std::int32_t utl_dayspan(std::int32_t start, std::int32_t now, std::int32_t per_day)
{
    // With 86400 a day, 86390 to 10 gives 20.
    return now < start ? now + per_day - start : now - start;
}
