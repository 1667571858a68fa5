// The printed names of streets, corners and dates.
#include "game/places.h"
#include <cstdio>

namespace {

// Each call fills the next buffer, so several names can stand in one print.
constexpr int NAME_BUFFERS = 8;
constexpr int NAME_SIZE = 32;

char* next_buffer()
{
    static char buffers[NAME_BUFFERS][NAME_SIZE];
    static int  next = 0;
    char*       b = buffers[next];
    next = (next + 1) % NAME_BUFFERS;
    return b;
}

constexpr const char* CornerNames[4] = {"North West", "North East", "South West", "South East"};

constexpr const char* MonthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

// The suffix goes by the last digit alone: 11ST, 12ND and 13RD, as the town signs read.
const char* street_pattern(int street)
{
    switch (street % 10) {
    case 1: return "%dST & QOR";
    case 2: return "%dND & QOR";
    case 3: return "%dRD & QOR";
    default: return "%dTH & QOR";
    }
}

}  // namespace

const char* street_name(int place)
{
    const int street = place / 4;
    char*     b = next_buffer();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"  // the pattern is one of four above
    std::snprintf(b, NAME_SIZE, street_pattern(street), street);
#pragma GCC diagnostic pop
    return b;
}

// Masked rather than taken modulo, so a damaged negative code still names a corner.
const char* corner_name(int place) { return CornerNames[place & 3]; }

const char* date_text(const Date* d)
{
    char* b = next_buffer();
    if (d->month >= 1 && d->month <= 12)
        std::snprintf(b, NAME_SIZE, "%s %d, %d", MonthNames[d->month - 1], d->day, d->year);
    else  // no month of a damaged or empty date indexes past the table
        std::snprintf(b, NAME_SIZE, "Month %d %d, %d", d->month, d->day, d->year);
    return b;
}
