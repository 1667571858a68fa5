// The BBS's time for the call: the minutes left that the drop file gives, counted down in
// real time from the door's start when the sysop sets ZNTV2_TIME=bbs.
#include <cstdlib>
#include <cstring>
#include <string>
#include "door/bbs.h"
#include "util/dayclock.h"
#include "util/util.h"

namespace {

constexpr std::int32_t MINUTES_MAX = 100000;  // over two months: no call lasts that long
constexpr int          MINUTES_DIGITS = 6;

struct Moment {
    Date         date;
    std::int32_t second;  // of the day
};

Moment      door_start;
int         time_kept;
std::string entry_time_setting;  // ZNTV2_TIME as the door's entry gave it

// The date first: a midnight between the two reads then gives too little time, never too much.
Moment now()
{
    Moment m{};
    if (!utl_getdate(&m.date)) return m;
    m.second = utl_dayclock().second();
    return m;
}

}  // namespace

std::int32_t bbs_minutes = BBS_NO_MINUTES;

std::int32_t bbs_minutesfield(const char* text)
{
    while (*text == ' ')
        ++text;
    std::size_t digits = std::strspn(text, "0123456789");
    const char* rest = text + digits;
    while (*rest == ' ')
        ++rest;
    if (digits == 0 || *rest != '\0') return BBS_NO_MINUTES;
    std::int32_t minutes = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (i >= MINUTES_DIGITS) return MINUTES_MAX;
        minutes = minutes * 10 + (text[i] - '0');
    }
    return minutes > MINUTES_MAX ? MINUTES_MAX : minutes;
}

void bbs_markstart()
{
    door_start = now();
    bbs_minutes = BBS_NO_MINUTES;
    time_kept = 0;
    entry_time_setting.clear();
}

void bbs_settimesetting(const char* value) { entry_time_setting = value; }

void bbs_keeptime()
{
    const char* setting =
        entry_time_setting.empty() ? std::getenv(BBS_TIME_SETTING) : entry_time_setting.c_str();
    time_kept = setting && std::strcmp(setting, "bbs") == 0 && bbs_minutes >= 0;
}

std::int32_t bbs_secondsleft()
{
    if (!time_kept) return BBS_TIME_UNKEPT;
    const Moment at = now();
    std::int32_t elapsed = utl_daysbetween(&door_start.date, &at.date) * SECONDS_PER_DAY +
                           at.second - door_start.second;
    if (elapsed < 0)  // a clock set back counts as no time passed
        elapsed = 0;
    return bbs_minutes * 60 - elapsed;
}
