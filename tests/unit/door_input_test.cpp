/*
 * Runs the door's key, line, number and prompt routines against a simulated console and serial
 * line, then compares results, screen text and bytes sent. Console tests begin with local_call,
 * which resets the shared caller, list_stop and last_key_time; clock changes and queued keys come
 * after it. A dropped call surfaces as a DosExit thrown out of the routine, which exit_code_of
 * turns into a number. Tests on RemoteLine feed bytes through line_ and wait with ring_holds until
 * they have arrived. Several tests leave one more key queued and read it afterwards, to prove how
 * much input the routine took.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "door/bbs.h"
#include "door/serial.h"
#include "door/terminal.h"
#include "platform/com_host.h"
#include "platform/line_memory.h"
#include "platform/testcon.h"
#include "tests/unit/remote_line_fixture.h"

namespace {

// Must differ from the exit code 1 that the drops here give, or a call that went on would look
// like one that ended.
constexpr int NOT_DROPPED = -1;

const std::string kBs = "\b \b";  // what one trm_backspace leaves on the screen

// A local call at 10:00:00 whose last key was just taken; the screen starts empty.
void local_call()
{
    // The console comes first, because last_key_time below is read from its clock; the other order
    // would start the idle count from a stale time.
    testcon_install();
    caller = CallerInfo{};
    caller.ansi = 1;
    // A test may leave this at 1, as PauseDuringStoppedListing does, and a later trm_pause in the
    // same process would then return without reading a key.
    list_stop = 0;
    last_key_time = trm_daysecond();
}

// Runs f and gives the code of the DosExit that ended it, or NOT_DROPPED if f returned. Other
// exceptions, such as TestKeysExhausted, pass through and fail the test instead of counting as a
// drop.
template <class F> int exit_code_of(F&& f)
{
    try {
        f();
    } catch (const DosExit& e) {
        return e.code;
    }
    return NOT_DROPPED;
}

// Seconds since midnight, the unit of last_key_time and trm_daysecond: 10:02:01 gives 36000 + 120
// + 1 = 36121. The count starts again at 0 at midnight.
int daysecond(int h, int m, int s) { return h * 3600 + m * 60 + s; }

}  // namespace

// Pins the edge between 120 and 121 seconds, also where the plain difference is negative: from
// 23:59:30 to 00:01:30 it is 90 - 86370 = -86280, and adding the 86400 seconds of a day gives 120.
TEST(InputGuards, IdleLimit)
{
    struct Case {
        int         last_key;
        int         now;
        bool        dropped;
        const char* why;
    };
    const Case cases[] = {
        {daysecond(10, 0, 0), daysecond(10, 1, 59), false, "119 seconds"},
        {daysecond(10, 0, 0), daysecond(10, 2, 0), false, "120 seconds is still allowed"},
        {daysecond(10, 0, 0), daysecond(10, 2, 1), true, "121 seconds drops before the key"},
        {daysecond(23, 59, 30), daysecond(0, 1, 30), false, "120 seconds across midnight"},
        {daysecond(23, 59, 30), daysecond(0, 1, 31), true, "121 seconds across midnight"},
        {daysecond(0, 0, 0), daysecond(0, 0, 0), false, "a key in the same second"},
    };
    for (const auto& c : cases) {
        local_call();
        // Splits the second of the day back into a clock time: 36121 gives 10, then 602 % 60 = 2,
        // then 1.
        testcon_settime(c.now / 3600, c.now / 60 % 60, c.now % 60);
        // Set after local_call, which has just put the current time here.
        last_key_time = c.last_key;
        // The key is already waiting when trm_getkey starts, so the rows that drop prove that the
        // idle check comes before the key is taken.
        testcon_keys("k");
        char              got = 0;
        const int         code = exit_code_of([&] { got = trm_getkey(); });
        const std::string screen = testcon_screen();
        if (c.dropped) {
            EXPECT_EQ(code, 1) << c.why;
            EXPECT_NE(screen.find("\r\nInactive for 120 seconds. Hanging up."), std::string::npos)
                << c.why << ": " << screen;
        } else {
            EXPECT_EQ(code, NOT_DROPPED) << c.why;
            EXPECT_EQ(got, 'k') << c.why;
            EXPECT_EQ(last_key_time, c.now) << c.why << ": the key restarts the idle count";
        }
    }
}

// A wait that starts at 23:59:30 after a key at 23:59:00 ends at 00:01:01, no later.
TEST(InputGuards, IdleDropCrossesMidnight)
{
    local_call();
    testcon_settime(23, 59, 30);
    // The last key is at second 86340. The limit of 120 seconds is reached at 00:01:00, which is
    // still allowed, so the drop falls one second later, at 00:01:01.
    last_key_time = daysecond(23, 59, 0);
    testcon_idle_advances(1);
    EXPECT_EQ(exit_code_of([] { trm_getkey(); }), 1);
    EXPECT_EQ(trm_daysecond(), daysecond(0, 1, 1));
}

// A key wait that nothing wakes sleeps straight to its next deadline: the idle limit, with a
// look at the clock once a minute. Waking sooner costs the host; later drops the caller late.
TEST(InputGuards, KeyWaitSleepsToItsDeadline)
{
    // The times are hour, minute and second. The string waits lists the sleeps in milliseconds in
    // their order, each followed by a space.
    struct Case {
        int         last[3], now[3];
        const char* waits;
        int         dropped_at[3];
        const char* why;
    };
    // The sleeps add up to 121 seconds less the time already gone. In the first row that is 60 +
    // 60 + 1; in the second 110 seconds are gone and 11 remain; in the third 30 are gone, and the
    // 91 left split into 60 and 31.
    const Case cases[] = {
        {{10, 0, 0},
         {10, 0, 0},
         "60000 60000 1000 ",
         {10, 2, 1},
         "a fresh key: two minutes and a second"},
        {{10, 0, 0}, {10, 1, 50}, "11000 ", {10, 2, 1}, "late in the count: only what is left"},
        {{23, 59, 0}, {23, 59, 30}, "60000 31000 ", {0, 1, 1}, "the count runs on across midnight"},
        {{10, 0, 0}, {10, 2, 0}, "1000 ", {10, 2, 1}, "at 120 seconds the key is still taken"},
    };
    for (const Case& c : cases) {
        local_call();
        testcon_settime(c.now[0], c.now[1], c.now[2]);
        last_key_time = daysecond(c.last[0], c.last[1], c.last[2]);
        testcon_idle_sleeps();
        EXPECT_EQ(exit_code_of([] { trm_getkey(); }), 1) << c.why;
        // The whole list is compared, so an extra wake-up fails even when the caller is dropped at
        // the right second.
        EXPECT_EQ(testcon_idle_waits(), c.waits) << c.why;
        EXPECT_EQ(trm_daysecond(), daysecond(c.dropped_at[0], c.dropped_at[1], c.dropped_at[2]))
            << c.why;
    }
}

// Ctrl-A arrives in the middle of a line, so the drop has to leave trm_getline from within, after
// "ab" was echoed and with "cd" still queued.
TEST(InputGuards, CtrlAFromTheKeyboardDrops)
{
    local_call();
    testcon_keys(
        "ab\x01"
        "cd\r");
    char line[20];
    EXPECT_EQ(exit_code_of([&] { trm_getline(line, sizeof line, 15, 0); }), 1);
    const std::string screen = testcon_screen();
    // A search backwards from position 0 can match only there, so this asks whether the screen
    // begins with "ab".
    EXPECT_EQ(screen.rfind("ab", 0), 0u) << screen;
    EXPECT_NE(screen.find("\r\nHanging up on user."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("cd"), std::string::npos) << "no key after Ctrl-A is taken: " << screen;
}

TEST(InputGuards, DropShowsTheMessageOnce)
{
    local_call();
    EXPECT_EQ(exit_code_of([] { trm_dropcaller("Gone.", 1); }), 1);
    const std::string screen = testcon_screen();
    // Equal first and last positions mean one occurrence, but they are equal too when the text is
    // absent; the next check rules that out.
    EXPECT_EQ(screen.find("Gone."), screen.rfind("Gone.")) << screen;
    EXPECT_NE(screen.find("\r\nGone."), std::string::npos) << screen;
}

TEST(InputGuards, ExtendedKeysAreNoKeys)
{
    local_call();
    // Both keys are queued ahead of the z, so trm_getkey has to skip them and go on waiting rather
    // than return something for them.
    testcon_extkey(0x48);  // up arrow
    testcon_extkey(0x3B);  // F1
    testcon_keys("z");
    EXPECT_EQ(trm_getkey(), 'z');
}

// With no key coming the wait must block in dos_idle; a spinning loop would hang here.
TEST(InputGuards, EmptyWaitGoesIdle)
{
    local_call();
    EXPECT_THROW(trm_getkey(), TestKeysExhausted);
}

TEST(InputGuards, HotkeyIgnoresKeysOutsideTheSet)
{
    local_call();
    testcon_keys("x1 b");
    // The keys x, 1 and the space are used up without effect. The small b matches the capital B of
    // the set and comes back as the capital, so callers can compare with the letters they passed.
    EXPECT_EQ(trm_hotkey("AB"), 'B');
    EXPECT_EQ(testcon_screen(), "") << "nothing is echoed";
}

TEST(LineInput, KeysAndModes)
{
    // The result is 1 when the line holds text and 0 when it is empty. The echo is what was
    // written in total, so erased characters still appear in it, followed by their kBs.
    struct Case {
        std::string keys;
        int         size;
        int         options;
        std::string text;
        int         result;
        std::string echo;
        const char* why;
    };
    // The size counts the terminator. Refused keys leave no trace in the echo, and a backspace on
    // an empty line sends nothing, so the screen and the buffer stay in step. A lone * or ? needs
    // no Enter, yet the echo still ends with a line end.
    const std::vector<Case> cases = {
        {"john\r", 20, LINE_NAME, "JOHN", 1, "JOHN\r\n", "names show in capitals"},
        {"a1b*c?d\r", 20, LINE_NAME, "ABCD", 1, "ABCD\r\n", "names refuse digits, * and ?"},
        {std::string(25, 'q') + "\r", 20, LINE_NAME, std::string(19, 'Q'), 1,
         std::string(19, 'Q') + "\r\n", "size 20 holds 19 characters"},
        {"*", 20, 0, "*", 1, "*\r\n", "a lone * ends the line at once"},
        {"?", 20, 0, "?", 1, "?\r\n", "so does a lone ?"},
        {"a*\r", 20, 0, "a*", 1, "a*\r\n", "after a letter * is an ordinary character"},
        {"a\b*", 20, 0, "*", 1, "a" + kBs + "*\r\n", "* alone again after a backspace"},
        {"\r", 20, 0, "", 0, "\r\n", "Enter alone gives nothing"},
        {"a b\r", 20, LINE_NOSPACE, "ab", 1, "ab\r\n", "no spaces"},
        {"a b\r", 20, 0, "a b", 1, "a b\r\n", "spaces by default"},
        {"abc\r", 20, LINE_UPPER, "ABC", 1, "ABC\r\n", "capitals"},
        {"a1*\r", 20, LINE_UPPER, "A1*", 1, "A1*\r\n", "capitals alone refuse nothing"},
        {"abc\b\bd\r", 20, 0, "ad", 1, "abc" + kBs + kBs + "d\r\n", "backspace drops the last"},
        {"\b\bx\r", 20, 0, "x", 1, "x\r\n", "backspace with nothing held does nothing"},
        {"ab\r", 2, 0, "a", 1, "a\r\n", "size 2 holds one character"},
        {"a\x1b[2Jb\x07\x0c\x7f\t\x1a"
         "c\r",
         20, 0, "a[2Jbc", 1, "a[2Jbc\r\n", "control characters never enter the line"},
        {"\x8e\x99\x84\r", 20, LINE_NAME, "\x8e\x99\x84", 1, "\x8e\x99\x84\r\n",
         "code page 437 letters stay"},
        {"a_b\\n\x96"
         "12\xff\r",
         20, 0,
         "a_b\\n\x96"
         "12\xff",
         1,
         "a_b\\n\x96"
         "12\xff\r\n",
         "typed text echoes as it is: no line character, line end or colour"},
    };
    for (const auto& c : cases) {
        local_call();
        testcon_keys(c.keys);
        char buffer[32];
        // The filling leaves no zero byte in the buffer, so the terminator that ends the text
        // below has to come from trm_getline.
        std::memset(buffer, '#', sizeof buffer);
        // The size comes from the row and not from the buffer, so a new row must not ask for more
        // than the 32 bytes declared above.
        const int result = trm_getline(buffer, c.size, 15, c.options);
        EXPECT_EQ(result, c.result) << c.why;
        EXPECT_EQ(std::string(buffer), c.text) << c.why;
        EXPECT_EQ(testcon_screen(), c.echo) << c.why;
    }
}

// With no place for even one character the call must return 0 before it touches the buffer or the
// keyboard. Both are checked: the old text stays and the queued key can still be read.
TEST(LineInput, NoRoomReadsNothing)
{
    struct Case {
        bool        has_buffer;
        int         size;
        const char* why;
    };
    const Case cases[] = {
        {false, 20, "no buffer"},
        {true, 1, "room for the terminator only"},
        {true, 0, "no room at all"},
    };
    for (const auto& c : cases) {
        local_call();
        testcon_keys("k");
        char buffer[4] = "old";
        EXPECT_EQ(trm_getline(c.has_buffer ? buffer : nullptr, c.size, 15, 0), 0) << c.why;
        EXPECT_STREQ(buffer, "old") << c.why;
        EXPECT_EQ(trm_getkey(), 'k') << c.why << ": the key is still waiting";
    }
}

// The first number of a row is the most digits taken, not the largest value. Digits beyond it are
// dropped without echo, so "123" with 2 gives 12. Nine digits are the ceiling because 999999999
// fits in 32 bits, while ten digits might not.
TEST(NumberInput, DigitsAndQ)
{
    struct Case {
        std::string  keys;
        int          max;
        std::int32_t want;
        std::string  echo;
        const char*  why;
    };
    const std::vector<Case> cases = {
        {"123\r", 2, 12, "12\r\n", "two digits at most"},
        {"q", 2, 0, "Q\r\n", "Q gives 0 and shows Q"},
        {"4Q", 5, 0, "4Q\r\n", "Q after digits still gives 0"},
        {"12q", 2, 0, "12\r\n", "Q beyond the limit ends without showing"},
        {"\r", 5, 0, "\r\n", "Enter alone gives 0"},
        {"1234567890123\r", 12, 123456789, "123456789\r\n", "12 digits are treated as 9"},
        {"1\b2\r", 3, 2, "1" + kBs + "2\r\n", "backspace drops a digit"},
        {"\b7\r", 3, 7, "7\r\n", "backspace with no digit does nothing"},
        {"a-5 \r", 3, 5, "5\r\n", "other keys are ignored"},
        {"007\r", 3, 7, "007\r\n", "leading zeros"},
    };
    for (const auto& c : cases) {
        local_call();
        testcon_keys(c.keys);
        EXPECT_EQ(trm_getnumber(c.max), c.want) << c.why;
        EXPECT_EQ(testcon_screen(), c.echo) << c.why;
    }
}

// An answer above the limit is not cut down to it: the prompt is printed again and a new number
// read. With limit 5 the keys 6, Enter, 3, Enter show two prompts and give 3. As 0 is never above
// these limits, Enter alone or Q gets the caller out of the loop.
TEST(NumberInput, AskAgainAboveTheLimit)
{
    struct Case {
        std::string  keys;
        std::int32_t limit;
        std::int32_t want;
        std::string  screen;
        const char*  why;
    };
    const std::vector<Case> cases = {
        {"5\r", 5, 5, "Up to 5: 5\r\n", "the limit itself is taken"},
        {"6\r3\r", 5, 3, "Up to 5: 6\r\nUp to 5: 3\r\n", "above the limit the prompt comes again"},
        {"99\r\r", 5, 0, "Up to 5: 99\r\nUp to 5: \r\n", "0 after a refusal cancels"},
        {"q", 0, 0, "Up to 0: Q\r\n", "a limit of 0 still takes 0"},
    };
    for (const auto& c : cases) {
        local_call();
        // The z stands behind the answer as a marker; if trm_asknumber read one key too many, the
        // last check of the row would not find it.
        testcon_keys(c.keys + "z");
        // The limit is passed twice: once for the comparison and once as the argument of the
        // prompt's %d, which expects an int.
        EXPECT_EQ(trm_asknumber(c.limit, 2, "Up to %d: ", static_cast<int>(c.limit)), c.want)
            << c.why;
        EXPECT_EQ(testcon_screen(), c.screen) << c.why;
        EXPECT_EQ(trm_getkey(), 'z') << c.why << ": no key beyond the answer is taken";
    }
}

TEST(Prompts, PauseKeys)
{
    // Five characters are shown and then wiped by five backspaces, so nothing of the prompt stays
    // on the caller's screen.
    const std::string prompt = "[-*-]" + kBs + kBs + kBs + kBs + kBs;
    for (const char* key : {" ", "\x0c", "\x1b", "\r", "q", "Q", "x", "X"}) {
        // The key is named by its number, since several of them are control characters that would
        // garble a failure message.
        const std::string why = "key " + std::to_string(static_cast<int>(key[0]));
        local_call();
        // The keys a, b and 1 do not end the pause and must be used up by it; the z behind the
        // ending key must not be.
        testcon_keys(std::string("ab1") + key + "z");
        trm_pause();
        EXPECT_EQ(testcon_screen(), prompt) << why;
        EXPECT_EQ(trm_getkey(), 'z') << why << ": the pause takes keys up to its own";
    }
}

TEST(Prompts, PauseDuringStoppedListing)
{
    local_call();
    // Once a listing is stopped the pause returns at once, without prompt or key wait, so the
    // caller is not held up again by output already refused.
    list_stop = 1;
    testcon_keys("z");
    trm_pause();
    EXPECT_EQ(testcon_screen(), "");
    EXPECT_EQ(trm_getkey(), 'z') << "the pause read no key";
}

TEST(Prompts, YesNo)
{
    struct Case {
        const char* keys;
        int         want;
        const char* why;
    };
    // In the third row the a and the space are passed over and the first y answers; the Y after it
    // stays in the queue. Enter does not stand for a default, so the last row waits on for the n.
    constexpr Case cases[] = {
        {"y", 1, "small y"},
        {"N", 0, "capital N"},
        {"a yY", 1, "other keys are ignored"},
        {"\rn", 0, "Enter is no answer"},
    };
    for (const auto& c : cases) {
        local_call();
        testcon_keys(c.keys);
        EXPECT_EQ(trm_yesno(), c.want) << c.why;
        EXPECT_EQ(testcon_screen(), "\r\n") << c.why << ": the letter is not echoed";
    }
}

TEST(Prompts, AskAndAskWord)
{
    local_call();
    testcon_keys("n");
    EXPECT_EQ(trm_ask("Quit?"), 0);
    // Taking the screen also empties it, which is why the next comparison in this test holds
    // nothing of this question.
    EXPECT_EQ(testcon_take(), "Quit? [Y/N]\r\n");
    // The low four bits of a text attribute are the foreground colour; the mask keeps the
    // background out of the comparison.
    EXPECT_EQ(testcon_attr() & 0x0F, 13) << "the question is in colour 13";

    testcon_keys("y");
    EXPECT_EQ(trm_askword(), 1);
    EXPECT_EQ(testcon_take(), " [Y/N] Yes\r\n");
    testcon_keys("xn");
    EXPECT_EQ(trm_askword(), 0);
    EXPECT_EQ(testcon_take(), " [Y/N] No\r\n");
}

TEST(AnsiDetect, LocalCallIsAnsiAtOnce)
{
    local_call();
    // The queued key shows that detection on a local call does not read input: a reply parser
    // would have swallowed it.
    testcon_keys("k");
    EXPECT_EQ(trm_detectansi(), 1);
    EXPECT_EQ(testcon_screen(), "") << "no request goes out";
    EXPECT_EQ(trm_getkey(), 'k') << "no key was read";
}

// Bytes fed one by one: the index of the byte that completed a report (-1: none did), and the
// row and column it gave.
TEST(AnsiDetect, CursorReportIsTakenWhole)
{
    struct Case {
        std::string bytes;
        int         completes_at;
        int         row;
        int         column;
        const char* why;
    };
    // Positions count from 0, so "\x1b[1;1R" with its six bytes completes at 5. In the fourth row
    // the second ESC discards the 5 read so far, and the report gives row 7, not 57. In the last
    // row the row number stops at 9999 instead of overflowing, and the column is still read
    // correctly.
    const Case cases[] = {
        {"\x1b[1;1R", 5, 1, 1, "the shortest report"},
        {"\x1b[24;80R", 7, 24, 80, "numbers of two digits"},
        {"xy\x1b[3;2R", 7, 3, 2, "bytes before the ESC do not matter"},
        {"\x1b[5\x1b[7;9R", 8, 7, 9, "an ESC starts a report afresh"},
        {"\x1b[1;", -1, 0, 0, "half a report"},
        {"\x1b[1R", -1, 0, 0, "no column"},
        {"\x1b[;1R", -1, 0, 0, "no row digits"},
        {"\x1b[1;R", -1, 0, 0, "no column digits"},
        {"\x1b"
         "1;1R",
         -1, 0, 0, "no bracket"},
        {"\x1b[1;1H", -1, 0, 0, "another final letter"},
        {"\x1b[1x;1R", -1, 0, 0, "a stray byte inside the row"},
        {"[1;1R", -1, 0, 0, "no ESC"},
        {"\x1b[123456;7R", 10, 9999, 7, "a number too long for the field stays at its most"},
    };
    for (const auto& c : cases) {
        // The report carries the parser's state from byte to byte, so it starts from zero for each
        // row; a half-read report would otherwise run into the next one.
        CursorReport report{};
        int          completed = -1;
        for (std::size_t i = 0; i < c.bytes.size() && completed < 0; ++i)
            if (trm_cursorreport(&report, static_cast<std::uint8_t>(c.bytes[i])))
                completed = static_cast<int>(i);
        EXPECT_EQ(completed, c.completes_at) << c.why;
        // Row and column are compared only for a completed report, since a broken one may leave
        // partial numbers in them.
        if (c.completes_at >= 0) {
            EXPECT_EQ(report.row, c.row) << c.why;
            EXPECT_EQ(report.column, c.column) << c.why;
        }
    }
}

TEST_F(RemoteLine, SilentTerminalIsNotAnsi)
{
    // The detection has already run when the test body starts: the fixture kept what was sent and
    // the time of opening. The request is the ANSI cursor position query, and a terminal that
    // never answers must count as not ANSI.
    EXPECT_EQ(caller.ansi, 0);
    EXPECT_NE(open_sent_.find("\x1b[6n"), std::string::npos) << open_sent_;
    EXPECT_GE(trm_daysecond() - opened_at_, 2) << "the detection waits its full time";
}

// One way to lose a caller. The message is looked for on the local screen, while sent is
// everything the remote side received, and the two differ on purpose.
struct DropCase {
    const char* label;
    bool        carrier;
    int         idle_seconds;
    const char* local_keys;
    const char* message;
    const char* sent;
    const char* why;
};
// The last row meets two conditions at once and so fixes their order: with the idle check first,
// the message would be the wrong one and text would go to a line without carrier.
const DropCase kDrops[] = {
    {"CarrierLost", false, 0, "", "Remote user hangup. Returning to BBS.", "",
     "a lost carrier sends nothing at all, not even the form feed"},
    {"Idle", true, 121, "", "Inactive for 120 seconds. Hanging up.",
     "\fInactive for 120 seconds. Hanging up.", "the idle caller hears why"},
    {"CtrlA", true, 0, "\x01", "Hanging up on user.", "\f", "Ctrl-A sends only the clear"},
    {"CarrierLostWhileIdle", false, 121, "", "Remote user hangup. Returning to BBS.", "",
     "the carrier check comes before the idle one"},
};

// GoogleTest finds this by the argument type and prints the label; otherwise it would dump the
// bytes of the struct, which are mostly pointers.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.label; }

// One row per process: a drop ends the call, and the port is opened once per run.
class RemoteDrop : public RemoteLine, public ::testing::WithParamInterface<DropCase> {};

TEST_P(RemoteDrop, EndsTheCall)
{
    const DropCase& c = GetParam();
    // The conditions are set after the fixture has opened the line, so the call starts out
    // normally and the drop comes from the next trm_getkey.
    line_->set_carrier(c.carrier);
    last_key_time = trm_daysecond() - c.idle_seconds;
    testcon_keys(c.local_keys);
    EXPECT_EQ(exit_code_of([] { trm_getkey(); }), 1) << c.why;
    EXPECT_EQ(line_->sent(), c.sent) << c.why;
    EXPECT_NE(testcon_screen().find(c.message), std::string::npos) << c.why << testcon_screen();
    EXPECT_EQ(line_->dtr_drops(), 1) << c.why << ": DTR drops once";
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Guards, RemoteDrop, ::testing::ValuesIn(kDrops),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RemoteLine, LostCarrierDuringOutputSendsNothing)
{
    // The carrier goes before the first character is printed, so output has to check it before
    // sending: neither "hello" nor the farewell may reach the line.
    line_->set_carrier(false);
    EXPECT_EQ(exit_code_of([] { trm_print("hello"); }), 1);
    EXPECT_EQ(line_->sent(), "");
    EXPECT_NE(testcon_screen().find("Remote user hangup. Returning to BBS."), std::string::npos);
}

TEST_F(RemoteLine, ByteOneFromTheLineIsAKey)
{
    line_->inject("\x01");
    // Bytes injected into the line arrive a little later; without this wait the key might be asked
    // for before it is in the ring.
    ASSERT_TRUE(ring_holds(1));
    EXPECT_EQ(trm_getkey(), '\x01') << "Ctrl-A hangs up only from the local keyboard";
}

TEST_F(RemoteLine, LineInputDiscardsTypeAhead)
{
    line_->inject("zz");
    ASSERT_TRUE(ring_holds(2));
    // These keys come from the local keyboard and survive the clearing of the line's input, so
    // "ok" without a leading "zz" shows that just the ring was emptied.
    testcon_keys("ok\r");
    char buffer[20];
    EXPECT_EQ(trm_getline(buffer, sizeof buffer, 15, 0), 1);
    EXPECT_STREQ(buffer, "ok");
    EXPECT_EQ(com_waiting(), 0);
    // Both positions go back to 0; moving the read position up to the write position would also
    // leave nothing waiting but would fail here.
    EXPECT_EQ(receive_ring.read_pos, 0);
    EXPECT_EQ(receive_ring.write_pos, 0);
}

TEST_F(RemoteLine, YesNoUsesTypeAhead)
{
    // No local key is queued, so the answer has to come from the line: the x is passed over and
    // the y counts. Unlike trm_getline, trm_yesno keeps what was typed ahead.
    line_->inject("xy");
    ASSERT_TRUE(ring_holds(2));
    EXPECT_EQ(trm_yesno(), 1);
}
