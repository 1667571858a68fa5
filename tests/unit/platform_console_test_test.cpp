// The unit tests' own console (platform/console_test.cpp, testcon.h): keys, clock, screen, exits.
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/testcon.h"

namespace {

// Shared by the steps below, each adding its letter, so it records which ran and in what order.
// Tests clear it before they register steps.
std::string exit_order;
void        step_a() { exit_order += 'a'; }
void        step_b() { exit_order += 'b'; }
// A step that ends the program again, as a fatal error inside an exit step would.
void step_exits()
{
    exit_order += 'x';
    // The test console's dos_exit throws DosExit instead of ending the process, so control leaves
    // this step here.
    dos_exit(7);
}

struct Clock {
    int y, mo, d, h, mi, s;
};

// Collects the date and time in one value; the hundredths are read because the call wants a place
// for them, then dropped.
Clock read_clock()
{
    Clock c{};
    int   hundredths;
    dos_getdate(&c.y, &c.mo, &c.d);
    dos_gettime(&c.h, &c.mi, &c.s, &hundredths);
    return c;
}

}  // namespace

// The thrown DosExit carries the exit code and lets the test go on to look at what the steps did.
TEST(TestConsole, ExitRunsStepsLastFirstOnceEach)
{
    testcon_install();
    exit_order.clear();
    dos_atexit(step_a);
    dos_atexit(step_b);
    try {
        dos_exit(3);
        FAIL() << "dos_exit came back";
    } catch (const DosExit& e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_EQ(exit_order, "ba");
    EXPECT_THROW(dos_exit(2), DosExit);
    EXPECT_EQ(exit_order, "ba") << "a second exit must not run the steps again";
}

// The steps run from the last registered: b, then x, whose own dos_exit must still run the
// remaining a. Code 7 from the inner call replaces the 1 the program began to exit with.
TEST(TestConsole, ExitFromInsideAStepFinishesTheOthers)
{
    testcon_install();
    exit_order.clear();
    dos_atexit(step_a);
    dos_atexit(step_exits);
    dos_atexit(step_b);
    int code = 0;
    try {
        dos_exit(1);
    } catch (const DosExit& e) {
        code = e.code;
    }
    EXPECT_EQ(exit_order, "bxa");
    EXPECT_EQ(code, 7) << "the inner exit ends the program with its own code";
}

// The second install must drop step_a, so no test inherits exit steps from the one before it.
TEST(TestConsole, InstallForgetsExitSteps)
{
    testcon_install();
    exit_order.clear();
    dos_atexit(step_a);
    testcon_install();
    EXPECT_THROW(dos_exit(1), DosExit);
    EXPECT_EQ(exit_order, "");
}

TEST(TestConsole, KeysComeInOrderThenRunOut)
{
    testcon_install();
    testcon_keys("a\r");
    testcon_extkey(0x48);
    // Asking whether a key is ready must not take it: the next read still returns 'a'.
    EXPECT_EQ(bios_keyready(), 1);
    EXPECT_EQ(bios_readkey(), 'a');
    EXPECT_EQ(bios_readkey(), '\r');
    EXPECT_EQ(bios_readkey(), 0x4800) << "an extended key is character 0 with its scan code";
    EXPECT_EQ(bios_keyready(), 0);
    EXPECT_THROW(bios_readkey(), TestKeysExhausted);
    EXPECT_THROW(dos_idle(), TestKeysExhausted) << "an idle wait with no key could only hang";
}

// The idle call must also leave the key in the queue for the read that follows.
TEST(TestConsole, IdleWithAKeyQueuedReturns)
{
    testcon_install();
    testcon_keys("x");
    EXPECT_NO_THROW(dos_idle());
    EXPECT_EQ(bios_readkey(), 'x');
}

// Each idle call adds the 30 seconds set above, so two calls move 10:00:00 to 10:01:00.
TEST(TestConsole, IdleStepMovesTheClock)
{
    testcon_install();
    testcon_settime(10, 0, 0);
    testcon_idle_advances(30);
    dos_idle();
    dos_idle();
    const Clock c = read_clock();
    EXPECT_EQ(c.h * 3600 + c.mi * 60 + c.s, 10 * 3600 + 60);
}

// The date is changed first, so the second install has to put the default back: 5 January 1995,
// 10:00:00.
TEST(TestConsole, DefaultClockAfterInstall)
{
    testcon_install();
    testcon_setdate(2001, 7, 7);
    testcon_install();
    const Clock c = read_clock();
    EXPECT_EQ(c.y, 1995);
    EXPECT_EQ(c.mo, 1);
    EXPECT_EQ(c.d, 5);
    EXPECT_EQ(c.h, 10);
    EXPECT_EQ(c.mi, 0);
    EXPECT_EQ(c.s, 0);
}

// Every case installs the console afresh, sets its start and moves the clock once. For example, 2
// * 86400 + 5 is 172805 seconds: two days on and five seconds later.
TEST(TestConsole, AdvanceCarriesAcrossMidnight)
{
    struct Case {
        Clock       from;
        int         seconds;
        Clock       want;
        const char* why;
    };
    const Case cases[] = {
        {{1995, 1, 5, 23, 59, 30}, 31, {1995, 1, 6, 0, 0, 1}, "into the next day"},
        {{1994, 12, 31, 23, 59, 59}, 1, {1995, 1, 1, 0, 0, 0}, "into the next year"},
        {{1996, 2, 28, 23, 0, 0}, 3600, {1996, 2, 29, 0, 0, 0}, "the real clock knows leap days"},
        {{1995, 2, 28, 23, 0, 0}, 3600, {1995, 3, 1, 0, 0, 0}, "no leap day in 1995"},
        {{1995, 1, 5, 10, 0, 0}, 2 * 86400 + 5, {1995, 1, 7, 10, 0, 5}, "several days at once"},
        {{1995, 1, 1, 0, 0, 10}, -20, {1994, 12, 31, 23, 59, 50}, "backwards too"},
    };
    for (const auto& c : cases) {
        testcon_install();
        testcon_setdate(c.from.y, c.from.mo, c.from.d);
        testcon_settime(c.from.h, c.from.mi, c.from.s);
        testcon_advance(c.seconds);
        const Clock got = read_clock();
        // Clock has no comparison of its own; tuples compare all six fields at once and print them
        // together on failure.
        EXPECT_EQ(std::make_tuple(got.y, got.mo, got.d, got.h, got.mi, got.s),
                  std::make_tuple(c.want.y, c.want.mo, c.want.d, c.want.h, c.want.mi, c.want.s))
            << c.why;
    }
}

// From 23:59:59, 1500 ms lead to 00:00:00.50 on the next day. That is the 6th because the
// installed date is the 5th, and the half second reads as 50 hundredths.
TEST(TestConsole, DelayMovesTheClockWithoutSleeping)
{
    testcon_install();
    testcon_settime(23, 59, 59);
    dos_delay(1500);
    const Clock c = read_clock();
    EXPECT_EQ(std::make_tuple(c.d, c.h, c.mi, c.s), std::make_tuple(6, 0, 0, 0));
    int h, m, s, hundredths;
    dos_gettime(&h, &m, &s, &hundredths);
    EXPECT_EQ(hundredths, 50);
}

// The captured screen holds the bytes as written, with no translation; clearing it appears as a
// form feed and neither erases the earlier text nor resets the attribute.
TEST(TestConsole, ScreenCapturesRawBytesAndAttribute)
{
    testcon_install();
    EXPECT_EQ(testcon_attr(), 7);
    bios_setattr(0x8C);
    for (char c : std::string("A\r\n\x07\xC4"))
        bios_putc(c);
    bios_cls();
    EXPECT_EQ(testcon_attr(), 0x8C);
    EXPECT_EQ(testcon_screen(), std::string("A\r\n\x07\xC4\f"));
    EXPECT_EQ(testcon_take(), std::string("A\r\n\x07\xC4\f"));
    EXPECT_EQ(testcon_screen(), "") << "take forgets what it returned";
}

// An impossible date and a valid one both get 0xFF, so the refusal does not depend on the values.
TEST(TestConsole, SetDateIsAlwaysRefused)
{
    testcon_install();
    EXPECT_EQ(dos_setdate(0x4445, 0x53, 0x51), 0xFF) << "the multitasker probe";
    EXPECT_EQ(dos_setdate(1995, 1, 5), 0xFF) << "the door never sets the clock";
}
