// Calendar arithmetic of fixed month lengths: the game's dates know no leap years.
#include "platform/dos.h"
#include "util/util.h"

namespace {

// February always has 28 days; a clock's February 29 is day 29 of a 28-day month.
constexpr std::int16_t MONTH_LENGTH[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A month outside the table (a damaged record) counts as no month at all.
int month_length(int month) { return month >= 1 && month <= 12 ? MONTH_LENGTH[month] : 0; }

}  // namespace

int utl_getdate(Date* d)
{
    if (!d) return 0;
    int year, month, day;
    dos_getdate(&year, &month, &day);
    d->year = static_cast<std::uint16_t>(year);
    d->month = static_cast<std::uint8_t>(month);
    d->day = static_cast<std::uint8_t>(day);
    return 1;
}

void utl_adddays(const Date* from, Date* to, int days)
{
    *to = *from;
    to->day = static_cast<std::uint8_t>(to->day + days);
    const int length = month_length(to->month);
    if (to->day > length) {  // one carry only: the game adds at most 28 days
        to->day = static_cast<std::uint8_t>(to->day - length);
        ++to->month;
    }
    if (to->month == 13) {
        to->month = 1;
        ++to->year;
    }
}

int utl_datecmp(const Date* a, const Date* b)
{
    if (a->year != b->year) return a->year > b->year ? 1 : -1;
    if (a->month != b->month) return a->month > b->month ? 1 : -1;
    if (a->day != b->day) return a->day > b->day ? 1 : -1;
    return 0;
}

std::int32_t utl_daysbetween(const Date* from, const Date* to)
{
    if (utl_datecmp(from, to) == 1) return 0;
    std::int32_t days = 0;
    if (to->year > from->year) days = (std::int32_t(to->year) - from->year) * 365;
    if (from->month < to->month) {
        for (int m = from->month; m < to->month; ++m)
            days += month_length(m);
    } else {
        for (int m = to->month; m < from->month; ++m)
            days -= month_length(m);
    }
    return days - from->day + to->day;
}
