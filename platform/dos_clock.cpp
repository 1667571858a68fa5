// The DOS date and time of day, read from the console's clock.
#include "platform/console.h"
#include "platform/dos.h"

void dos_getdate(int* year, int* month, int* day)
{
    DosClock now{};
    con_current().clock(&now);
    if (year) *year = now.year;
    if (month) *month = now.month;
    if (day) *day = now.day;
}

void dos_gettime(int* hour, int* minute, int* second, int* hundredths)
{
    DosClock now{};
    con_current().clock(&now);
    if (hour) *hour = now.hour;
    if (minute) *minute = now.minute;
    if (second) *second = now.second;
    if (hundredths) *hundredths = now.hundredths;
}
