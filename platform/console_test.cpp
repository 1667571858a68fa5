// The unit tests' console: scripted keys, a captured screen, a clock that moves only when
// told, and exits that come back to the test as DosExit.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include "platform/console.h"
#include "platform/testcon.h"

namespace {

// Stands in for the machine's console so that a test can drive the program without a terminal or
// real time. The testcon_ functions load keys and set the clock of one shared TestConsole, which
// the program then reaches through the Console interface. Output gathers in a string that the test
// reads back. Time is a day number plus milliseconds, turned into a calendar date only when the
// clock is read. testcon_install comes first, since it wipes that shared state and selects this
// console.
constexpr std::int64_t MS_PER_DAY = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back: the DOS clock knows leap years.
std::int64_t days_from_civil(int y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int          yoe = static_cast<int>(y - era * 400);
    // Years start on 1 March here, so a leap day falls last: 5 January gives (153 * 10 + 2) / 5 +
    // 5 - 1 = 310.
    const int          doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int          doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int* y, int* m, int* d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int          doe = static_cast<int>(z - era * 146097);
    // The corrections keep the result within 0 to 399: for the last day, 146096, they give 145999
    // / 365 = 399, where plain division gives 400.
    const int          yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int          doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int          mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = static_cast<int>(yoe + era * 400) + (*m <= 2);
}

class TestConsole final : public Console {
public:
    std::deque<std::uint16_t> keys;
    std::string               screen;
    std::uint8_t              attr = 7;
    std::int64_t              day = 0;  // days since 1970-01-01
    std::int64_t              ms = 0;   // milliseconds into the day
    // Seconds that each idle() call adds; 0 leaves the clock alone.
    int                       idle_step = 0;
    bool                      idle_sleeps = false;
    std::string               idle_waits;

    void reset()
    {
        keys.clear();
        screen.clear();
        attr = 7;
        day = days_from_civil(1995, 1, 5);
        ms = 10 * 3600000LL;
        idle_step = 0;
        idle_sleeps = false;
        idle_waits.clear();
    }

    void advance_ms(std::int64_t amount)
    {
        std::int64_t total = ms + amount;
        std::int64_t carry = total / MS_PER_DAY;
        total %= MS_PER_DAY;
        // Division truncates toward zero, so going back needs a borrow: 1000 ms less 2000 gives
        // -1000, which becomes 86399000 on the day before.
        if (total < 0) {
            total += MS_PER_DAY;
            --carry;
        }
        ms = total;
        day += carry;
    }

    int keyready() override { return keys.empty() ? 0 : 1; }

    std::uint16_t readkey() override
    {
        // The scripted keys are all there will ever be: waiting for more would hang.
        if (keys.empty()) throw TestKeysExhausted{};
        const std::uint16_t key = keys.front();
        keys.pop_front();
        return key;
    }

    void setattr(std::uint8_t a) override { attr = a; }
    void putc(char c) override { screen.push_back(c); }
    void cls() override { screen.push_back('\f'); }  // a clear shows in the capture as FF

    void idle(int timeout_ms) override
    {
        // This mode wins over idle_step. A negative timeout means no limit, so the wait is
        // recorded and then ends the test instead of hanging.
        if (idle_sleeps) {
            idle_waits += std::to_string(timeout_ms) + " ";
            if (timeout_ms < 0) throw TestKeysExhausted{};
            advance_ms(timeout_ms);
            return;
        }
        // The timeout is ignored and an empty key queue does not throw, so the caller's loop must
        // end by its own deadline.
        if (idle_step > 0) {
            advance_ms(idle_step * 1000LL);
            return;
        }
        if (keys.empty()) throw TestKeysExhausted{};
    }

    void delay(int milliseconds) override
    {
        if (milliseconds > 0) advance_ms(milliseconds);
    }

    void clock(DosClock* now) override
    {
        civil_from_days(day, &now->year, &now->month, &now->day);
        now->hour = static_cast<int>(ms / 3600000);
        now->minute = static_cast<int>(ms / 60000 % 60);
        now->second = static_cast<int>(ms / 1000 % 60);
        now->hundredths = static_cast<int>(ms / 10 % 100);
    }

    void keep_off(const struct stat&) override {}

    // The sysop's line goes to standard error as on the host, and shows on the screen.
    void report(const char* text) override
    {
        std::fprintf(stderr, "%s\n", text);
        screen += text;
        screen += "\n";
    }

    // The exception leaves dos_exit after the exit steps have run and before its abort.
    [[noreturn]] void end(int code) override { throw DosExit{code}; }
};

TestConsole test_console;

}  // namespace

void testcon_install()
{
    // A test that ended in DosExit leaves the exit code and ending flag set; the calls below clear
    // them and drop unrun exit steps.
    test_console.reset();
    con_clear_exit_steps();
    con_reset_signals();
    con_select(&test_console);
}

void testcon_keys(const std::string& keys)
{
    // Unsigned, since a signed char of 0xE9 would be queued as 0xFFE9.
    for (unsigned char c : keys)
        test_console.keys.push_back(c);
}

void testcon_extkey(std::uint8_t scan) { test_console.keys.push_back(std::uint16_t(scan << 8)); }

std::string testcon_screen() { return test_console.screen; }

std::string testcon_take()
{
    std::string s;
    s.swap(test_console.screen);
    return s;
}

std::uint8_t testcon_attr() { return test_console.attr; }

void testcon_setdate(int year, int month, int day)
{
    // The time of day stays. Dates are not checked: 30 February 1995 becomes 2 March.
    test_console.day = days_from_civil(year, month, day);
}

void testcon_settime(int hour, int minute, int second)
{
    test_console.ms = ((hour * 60LL + minute) * 60 + second) * 1000;
}

void testcon_advance(int seconds) { test_console.advance_ms(seconds * 1000LL); }

void testcon_idle_advances(int seconds) { test_console.idle_step = seconds; }

void testcon_idle_sleeps() { test_console.idle_sleeps = true; }

std::string testcon_idle_waits() { return test_console.idle_waits; }
