// SERLATCH's own computations, compiled here from its sources: it links nothing of the door.
// The parse and the registers are portlock/latch.cpp; SerlatchHost tests portlock/tty.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "portlock/latch.cpp"
#include "portlock/tty.cpp"

// want counts only when ok is 1; the refused rows carry a 0 that is not compared.
struct NumberCase {
    const char* text;
    int         ok;
    long        want;
    const char* why;
};
// The hexadecimal row works out as 2*4096 + 5*256 + 8*16 = 9600. The range of a port or speed is
// not judged here but in latch_parse, which is why -1 and 65537 are read successfully.
constexpr NumberCase kNumbers[] = {
    {"9600", 1, 9600, "plain decimal"},
    {"+5", 1, 5, "a plus sign is allowed"},
    {"-1", 1, -1, "a minus sign is read, the range check refuses it later"},
    {"$2580", 1, 9600, "dollar introduces hexadecimal"},
    {"$fF", 1, 255, "hexadecimal digits in either case"},
    {"-$10", 1, -16, "a sign before the dollar"},
    {"007", 1, 7, "leading zeros"},
    {"65537", 1, 65537, "kept at full value, not cut to 16 bits"},
    {"12x", 0, 0, "a letter after the digits"},
    {"", 0, 0, "empty"},
    {"-", 0, 0, "a sign alone"},
    {"$", 0, 0, "a dollar alone"},
    {"$1g", 0, 0, "not a hexadecimal digit"},
    {"1A", 0, 0, "hexadecimal digits need the dollar"},
    {" 1", 0, 0, "a leading blank"},
    {"1.0", 0, 0, "a decimal point"},
    {"+-1", 0, 0, "two signs"},
    {"99999999999999999999", 0, 0, "too large for any range, never wrapped"},
    {"$10000000000000009", 0, 0, "wraps to 9 in 64 bits; refused"},
};

TEST(SerlatchNumber, ReadsSignDecimalAndHex)
{
    for (const auto& c : kNumbers) {
        // Starts at a value no row wants, so a call that reports success without storing a number
        // fails the comparison.
        long got = 12345;
        EXPECT_EQ(latch_read_number(c.text, &got), c.ok) << c.why << " (" << c.text << ")";
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.why;
        }
    }
}

// The parameters are a vector so that rows can have too few or too many of them.
struct ParseCase {
    std::vector<const char*> params;
    int                      ok;
    const char*              why;
};

TEST(SerlatchParse, RefusesBadLines)
{
    // Several rows would pass if a number were cut to 16 bits before its range check: 140672 is
    // 2*65536 + 9600 and 65537 is 65536 + 1. The rows at 49, 50, 115200 and 115201 fix both ends
    // of the speed range.
    const ParseCase cases[] = {
        {{"1", "9600", "n", "8"}, 0, "four parameters"},
        {{"1", "9600", "n", "8", "1", "x"}, 0, "six parameters"},
        {{}, 0, "no parameters"},
        {{"1", "49", "n", "8", "1"}, 0, "speed below 50"},
        {{"1", "50", "n", "8", "1"}, 1, "speed 50 is the lowest"},
        {{"1", "115200", "n", "8", "1"}, 1, "speed 115200 is the highest"},
        {{"1", "115201", "n", "8", "1"}, 0, "speed above 115200"},
        {{"1", "140672", "n", "8", "1"}, 0, "would be 9600 if cut to 16 bits"},
        {{"1", "9600", "n", "9", "1"}, 0, "data bits 9"},
        {{"1", "9600", "n", "4", "1"}, 0, "data bits 4"},
        {{"1", "9600", "n", "8", "0"}, 0, "stop bits 0"},
        {{"1", "9600", "n", "8", "3"}, 0, "stop bits 3"},
        {{"5", "9600", "n", "8", "1"}, 0, "port 5"},
        {{"0", "9600", "n", "8", "1"}, 0, "port 0"},
        {{"65537", "9600", "n", "8", "1"}, 0, "port 65537 is not port 1"},
        {{"-1", "9600", "n", "8", "1"}, 0, "negative port"},
        {{"12x", "9600", "n", "8", "1"}, 0, "port not a number"},
        {{"1", "96OO", "n", "8", "1"}, 0, "speed not a number"},
        {{"1", "9600", "n", "8x", "1"}, 0, "data bits not a number"},
        {{"1", "9600", "n", "8", "1.0"}, 0, "stop bits not a number"},
        {{"$4", "$2580", "q", "+8", "$2"}, 1, "hexadecimal and signs; parity is not checked"},
        {{"4", "9600", "", "8", "1"}, 1, "an empty parity word is no parity"},
    };
    for (const auto& c : cases) {
        LatchLine line{};
        // The row without parameters passes a count of 0, and data() of an empty vector may be
        // null. The count has to be checked before a parameter is read.
        EXPECT_EQ(latch_parse(static_cast<int>(c.params.size()), c.params.data(), &line), c.ok)
            << c.why;
    }
}

// The first four fields are the words from the command line, the next two the register values they
// must produce.
struct LineCase {
    const char*   speed;
    const char*   parity;
    const char*   data;
    const char*   stop;
    std::uint8_t  lcr;
    std::uint16_t divisor;
    const char*   why;
};
// The line control value holds data bits minus 5 in bits 0 and 1, two stop bits in bit 2, parity
// on in bit 3 and its kind in bits 4 and 5. For 7E1 that is 0x02 + 0x08 + 0x10 = 0x1A. The divisor
// is 115200 divided by the speed, rounded to the nearest whole number with halves going up, so
// 2000 gives 57.6 and then 58.
constexpr LineCase kLines[] = {
    {"9600", "n", "8", "1", 0x03, 12, "8N1 at 9600"},
    {"2400", "e", "7", "1", 0x1A, 48, "7E1 at 2400"},
    {"50", "Odd", "8", "2", 0x0F, 2304, "odd parity, two stop bits, slowest speed"},
    {"110", "mark", "7", "1", 0x2A, 1047, "mark parity; 1047.27 rounds down"},
    {"300", "S", "6", "1", 0x39, 384, "space parity, 6 bits"},
    {"38400", "N", "5", "2", 0x04, 3, "5 bits, 2 stop bits"},
    {"115200", "n", "8", "1", 0x03, 1, "the fastest speed"},
    {"57600", "x", "8", "1", 0x03, 2, "an unknown parity letter is none"},
    {"19200", "e", "8", "1", 0x1B, 6, "even parity, 8 bits"},
    {"150", "n", "8", "1", 0x03, 768, "exact division"},
    {"2000", "n", "8", "1", 0x03, 58, "57.6 rounds up"},
    {"76800", "n", "8", "1", 0x03, 2, "1.5 is an exact half and rounds up"},
};

TEST(SerlatchLine, LineControlAndDivisor)
{
    for (const auto& c : kLines) {
        // The port stays at 1 since it has no part in either register value.
        const char* params[] = {"1", c.speed, c.parity, c.data, c.stop};
        LatchLine   line{};
        // Stops the test on a refused line, as the registers would then mean nothing.
        ASSERT_EQ(latch_parse(5, params, &line), 1) << c.why;
        EXPECT_EQ(line.line_control, c.lcr) << c.why;
        EXPECT_EQ(line.divisor, c.divisor) << c.why;
    }
}

// Goes the opposite way to LineCase: from register values to the host's speed code and control
// flags.
struct TtyCase {
    std::uint8_t  lcr;
    std::uint16_t divisor;
    speed_t       code;
    tcflag_t      cflag;
    const char*   why;
};
// The speed is 115200 divided by the divisor, matched to the nearest the host offers. A divisor of
// 58 gives 1986, which is 186 away from 1800 but 414 from 2400. A divisor of 0 counts as 65536 and
// gives under 2 bps, so the slowest speed, B50, is chosen.
const TtyCase kTty[] = {
    {0x03, 12, B9600, CS8, "8N1"},
    {0x1A, 48, B2400, CS7 | PARENB, "7E1"},
    {0x0B, 1, B115200, CS8 | PARENB | PARODD, "odd"},
    {0x2B, 3, B38400, CS8 | PARENB | CMSPAR | PARODD, "mark: stick parity bit always 1"},
    {0x3B, 6, B19200, CS8 | PARENB | CMSPAR, "space: stick parity bit always 0"},
    {0x07, 2304, B50, CS8 | CSTOPB, "two stop bits at 50"},
    {0x00, 1047, B110, CS5, "5 bits; 110.03 bps is 110"},
    {0x01, 2, B57600, CS6, "6 bits"},
    {0x03, 58, B1800, CS8, "1986 bps has no host speed; nearest is 1800"},
    {0x03, 0, B50, CS8, "divisor 0 divides by 65536"},
};

TEST(SerlatchHost, TranslatesRegistersToTermios)
{
    for (const auto& c : kTty) {
        TtySetting s = tty_setting(c.lcr, c.divisor);
        EXPECT_EQ(s.code, c.code) << c.why;
        EXPECT_EQ(s.cflag, c.cflag) << c.why;
        // The flags already matched exactly, so this tests the mask: it must cover each flag a row
        // can set.
        EXPECT_EQ(s.cflag & ~TTY_CFLAG_MASK, 0u) << c.why;
    }
}

struct DeviceCase {
    const char* value;  // nullptr: unset
    const char* want;   // nullptr: no device
    const char* why;
};
// An unset COM variable falls back to the serial device numbered one lower, so COM3 is /dev/ttyS2.
// Values that name a stream, a socket or a descriptor give no device, because there is no serial
// port to set.
constexpr DeviceCase kDevices[] = {
    {nullptr, "/dev/ttyS2", "unset: the port the door opens"},
    {"", "/dev/ttyS2", "empty, as the door takes it"},
    {"stdio", nullptr, "the door's standard input and output"},
    {"listen:127.0.0.1:2323", nullptr, "a socket the door listens on"},
    {"fd:3", nullptr, "an inherited descriptor"},
    {"/dev/ttyS0", "/dev/ttyS0", "a serial device"},
    {"/tmp/odd:name", "/tmp/odd:name", "a path with a colon is still a path"},
};

TEST(SerlatchHost, MapsComVariableToDevice)
{
    // The environment belongs to the whole process, so each row must overwrite or remove what the
    // row before left in COM3.
    for (const auto& c : kDevices) {
        if (c.value)
            setenv("COM3", c.value, 1);
        else
            unsetenv("COM3");
        const char* got = tty_device(3);
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr) << c.why;
        } else {
            EXPECT_STREQ(got, c.want) << c.why;
        }
    }
    unsetenv("COM3");
    const char* kFirstFour[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    for (int com = 1; com <= 4; ++com) {
        // The variable may already be set where the tests are run, which would hide the default
        // being checked.
        unsetenv(("COM" + std::to_string(com)).c_str());
        EXPECT_STREQ(tty_device(com), kFirstFour[com - 1]) << "COM" << com << " unset";
    }
}

TEST(SerlatchHost, PortWithoutItsDeviceIsToldWhy)
{
    struct Case {
        const char* value;
        TtyResult   result;
        const char* step;
        const char* reason;
        const char* why;
    };
    // Two outcomes are kept apart: a device that was named but could not be used, and a setting
    // that names no device at all. /dev/null can be opened, yet it is reported under the same step
    // "open" because it is no terminal.
    const Case cases[] = {
        {"/nonexistent/serial", TTY_FAILED, "open", "No such file or directory",
         "the device does not exist"},
        {"/dev/null", TTY_FAILED, "open", "not a terminal", "opens, but is no terminal"},
        {"stdio", TTY_NO_DEVICE, nullptr, nullptr, "a mapping of the door names no device"},
        {"listen:127.0.0.1:2323", TTY_NO_DEVICE, nullptr, nullptr, "nor does a socket"},
    };
    for (const Case& c : cases) {
        setenv("COM2", c.value, 1);
        // The values 0x03 and 12 stand for 8N1 at 9600, a valid setting, so a failure can only
        // come from the device.
        TtyOutcome got = tty_apply(2, 0x03, 12, 0x0B);
        EXPECT_EQ(got.result, c.result) << c.why;
        // Device, step and reason are compared only for a failure. For TTY_NO_DEVICE the device
        // must be null.
        if (c.result == TTY_FAILED) {
            EXPECT_STREQ(got.device, c.value) << c.why;
            EXPECT_STREQ(got.step, c.step) << c.why;
            // The missing file is reported in the C library's own words for that error, so the
            // comparison depends on its English text.
            EXPECT_STREQ(got.reason, c.reason) << c.why;
        } else {
            EXPECT_EQ(got.device, nullptr) << c.why;
        }
    }
    unsetenv("COM2");
}
