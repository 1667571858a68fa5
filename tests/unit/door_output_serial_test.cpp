// What the caller's terminal receives, byte for byte, for texts with colour codes: door/output.cpp
// through the serial driver (door/serial.cpp) to the line.
#include <string>
#include "tests/unit/serial_fixture.h"

#define CC(n) "\x96" #n

class SerialOutput : public SerialCall {
protected:
    void SetUp() override
    {
        SerialCall::SetUp();
        caller.ansi = 1;
        list_stop = 0;
        trm_setattr(7);
        line_->take_sent();
    }
};

struct ColourCase {
    const char* text;
    const char* sent;
    const char* why;
};
// Applied in turn from the initial grey: each row starts where the one before ended.
const ColourCase kColourRun[] = {
    {CC(12), "\x1b[0;31;40;1m", "bright red from grey resets first"},
    {CC(14), "\x1b[33m", "only the foreground changes"},
    {CC(15), "\x1b[37m", "still bright"},
    {CC(02), "\x1b[0;32;40m", "bright goes off: reset"},
    {CC(09), "\x1b[0;34;40;1m", "bright comes on: reset, then bold"},
    {CC(28), "\x1b[0;31;40;1;5m", "blink comes on"},
    {CC(15), "\x1b[0;37;40;1m", "blink goes off"},
    {CC(15), "", "the same attribute again sends nothing"},
    {CC(10), "\x1b[32m", "foreground only"},
};

TEST_F(SerialOutput, ColourCodesBecomeTheShortestSequence)
{
    for (const auto& c : kColourRun) {
        trm_print("%s", c.text);
        EXPECT_EQ(caller_sees(), c.sent) << c.why;
    }
}

struct TextCase {
    std::int16_t ansi;
    const char*  text;
    const char*  sent;
    const char*  why;
};
const TextCase kTexts[] = {
    {1, CC(12) "A_B",
     "\x1b[0;31;40;1mA\xc4"
     "B",
     "underscore is a line character with ANSI"},
    {0, CC(12) "A_B", "A-B", "without ANSI: no sequence, a minus sign"},
    {1, CC(06) CC(02) "[LIST", "\x1b[33m\x1b[32m[LIST", "two codes in a row, each sent"},
    {1, "x\\ny", "x\r\ny", "backslash n is a line end"},
};

TEST_F(SerialOutput, TextsReachTheCallerByteForByte)
{
    for (const auto& c : kTexts) {
        caller.ansi = 1;
        trm_setattr(7);
        caller.ansi = c.ansi;
        caller_sees();
        trm_print("%s", c.text);
        EXPECT_EQ(caller_sees(), c.sent) << c.why;
    }
}

TEST_F(SerialOutput, AScreenLeavesInOneHostWrite)
{
    const int writes = line_->write_calls();
    for (int i = 0; i < 20; ++i)
        trm_println(CC(14) "%2d. " CC(10) "a line of the listing_", i);
    const std::string sent = caller_sees();
    EXPECT_GT(sent.size(), 600u);
    // One per byte would be hundreds; a scheduling hiccup on a busy host may split it once.
    EXPECT_LE(line_->write_calls() - writes, 2) << "gathered until the program looked at the line";
}
