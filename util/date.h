// The 4-byte date of every record file: year, then day, then month.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Date {
    std::uint16_t year;   // full year, e.g. 1994
    std::uint8_t  day;    // 1 to 31
    std::uint8_t  month;  // 1 to 12; all three zero means no date
};
#pragma pack(pop)
static_assert(sizeof(Date) == 4);
static_assert(offsetof(Date, year) == 0);
static_assert(offsetof(Date, day) == 2);
static_assert(offsetof(Date, month) == 3);

inline bool operator==(const Date& a, const Date& b)
{
    return a.year == b.year && a.day == b.day && a.month == b.month;
}
