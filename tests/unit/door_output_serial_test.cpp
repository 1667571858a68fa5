// What the caller's terminal receives, byte for byte, for texts with colour codes: door/output.cpp
// through the serial driver (door/serial.cpp) to the line.
#include <string>
#include "tests/unit/serial_fixture.h"

class SerialOutput : public SerialCall {
protected:
    void SetUp() override
    {
        SerialCall::SetUp();
        caller.ansi = 1;
        list_stop = 0;
        trm_setattr(7);
        caller_sees();  // the grey's own sequence, whatever attribute an earlier test left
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

struct DataCase {
    std::int16_t ansi;
    const char*  name;
    std::string  shown;  // the name's bytes on the line and on the local screen
    const char*  why;
};
const DataCase kDataTexts[] = {
    {1,
     "Ev\x96"
     "12Mo",
     "Ev\x96"
     "12Mo",
     "the colour-code byte and its digits are characters"},
    {1,
     "Ev\x96"
     "00",
     "Ev\x96"
     "00",
     "black on black never comes"},
    {1, "Il\\nzed", "Il\\nzed", "backslash n is no line end"},
    {1, "zed_x", "zed_x", "an underscore is no line character with ANSI"},
    {0, "zed_x", "zed_x", "nor a minus sign without it"},
    {1, "\x80\x8f\x9b\x9f\xff", "\x80\x8f\x9b\x9f\xff", "upper bytes are code page 437 characters"},
    {1, "a\x1b[2J\r\n\x07\x7f", "a?[2J????", "a stored control byte shows as ?"},
};

// What a name shows between game texts whose own codes still act: the bright red before it
// and the yellow line character after it.
TEST_F(SerialOutput, DataTextsReachTheCallerAsTheirCharacters)
{
    for (const auto& c : kDataTexts) {
        caller.ansi = 1;
        trm_setattr(7);
        caller.ansi = c.ansi;
        caller_sees();
        testcon_take();
        trm_print(CC(12) "<" TXT "%s" CC(14) "_>", c.name);
        const std::string red = c.ansi ? "\x1b[0;31;40;1m" : "";
        const std::string yellow = c.ansi ? "\x1b[33m" : "";
        const std::string line = c.ansi ? "\xc4" : "-";
        EXPECT_EQ(caller_sees(), red + "<" + c.shown + yellow + line + ">") << c.why;
        EXPECT_EQ(testcon_take(), "<" + c.shown + line + ">") << c.why << ": the local screen";
    }
}
