// The time of day as the DOS clock gives it, in seconds and in hundredths, and spans of it that
// cross midnight.
#pragma once
#include <cstdint>

constexpr std::int32_t SECONDS_PER_DAY = 86400;
constexpr std::int32_t CENTISECONDS_PER_DAY = SECONDS_PER_DAY * 100;

struct DayClock {
    std::int32_t centisecond;  // of the day, 0 to CENTISECONDS_PER_DAY - 1
    std::int32_t second() const { return centisecond / 100; }
};

DayClock utl_dayclock();  // one read of the clock

// From start to now, both of the day in one unit, across at most one midnight: a now below
// start is on the next day.
std::int32_t        utl_dayspan(std::int32_t start, std::int32_t now, std::int32_t per_day);
inline std::int32_t utl_secondsspan(std::int32_t start, std::int32_t now)
{
    return utl_dayspan(start, now, SECONDS_PER_DAY);
}
