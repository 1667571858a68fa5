// The local side of terminal output: colour codes, underscores, backslashes, listings.
#include <gtest/gtest.h>
#include <string>
#include "door/bbs.h"
#include "door/terminal.h"
#include "platform/testcon.h"

namespace {

// A string and not a char, so that "A" + LINE + "B" joins text; a char added to a literal would
// only move its pointer.
const std::string LINE(1, '\xC4');

class Output : public ::testing::Test {
protected:
    // The caller, the attribute and the stop flag are globals that outlive a test, so a stop or a
    // colour left by one would change what the next one sees.
    void SetUp() override
    {
        testcon_install();
        caller = CallerInfo{};
        caller.ansi = 1;
        // Grey is the start the stop tests count on: they expect 7 to be still there after output
        // that must not change the colour.
        text_attribute = 7;
        list_stop = 0;
    }
};

struct ScanCase {
    const char* text;
    int         ansi;
    std::string want;
    const char* why;
};

TEST_F(Output, ScanWritesTheLocalScreen)
{
    // Each row starts from an unstopped listing and compares only its own text; the colour it
    // leaves behind does not matter here.
    const ScanCase cases[] = {
        {"A_B", 1, "A" + LINE + "B", "an underscore is a line character with ANSI"},
        {"A_B", 0, "A-B", "an underscore is a minus sign without ANSI"},
        {"x\\ny", 1, "x\r\ny", "backslash n is a line end"},
        {"x\\qy", 1, "xy", "any other backslash pair is dropped"},
        {"ab\\", 1, "ab", "a lone backslash at the end ends the output"},
        {"ab" CC(1), 1, "ab", "a colour code cut short ends the output"},
        {CC(06) "[" CC(02) "LIST", 1, "[LIST", "colour codes write nothing themselves"},
        {"a\nb", 1, "a\nb", "a line-feed byte in the text is written as it is"},
        {"\\\\n", 1, "n", "a backslash pair is dropped before its second character is looked at"},
    };
    for (const auto& c : cases) {
        caller.ansi = static_cast<std::int16_t>(c.ansi);
        // Empties the screen first, so that a failing row cannot spill its text into the
        // comparison of the next.
        testcon_take();
        trm_print("%s", c.text);
        EXPECT_EQ(testcon_take(), c.want) << c.why;
    }
}

// want_attr is the attribute the program keeps in text_attribute, want_console the one the local
// screen really has. They differ where a background is kept (0x1C against 0x0C) or where ANSI is
// off (0x0C against 0x07).
struct ColorCase {
    std::uint8_t start;
    const char*  text;
    int          ansi;
    std::uint8_t want_attr;
    std::uint8_t want_console;
    std::string  want_screen;
    const char*  why;
};

TEST_F(Output, ColourCodesSetTheAttribute)
{
    // The code byte stands in a literal of its own because a hex escape takes in every hex digit
    // after it: written in one piece, the 1 of "1x" would become part of the escape. The number
    // holds the colour in its low four bits and blink as 16, so 28 is 16 + 12 and gives 0x80 +
    // 0x0C = 0x8C.
    const ColorCase cases[] = {
        {7, CC(12) "A", 1, 0x0C, 0x0C, "A", "bright red"},
        {7, CC(28), 1, 0x8C, 0x8C, "", "16 is blink"},
        {0x1F, CC(12), 1, 0x1C, 0x0C, "", "background kept, but the local one is black"},
        {7,
         "\x96"
         " 9"
         "X",
         1, 0x09, 0x09, "X", "a leading blank is skipped"},
        {7,
         "\x96"
         "1x"
         "Y",
         1, 0x01, 0x01, "Y", "reading stops at a non-digit, x is still eaten"},
        {7,
         "\x96"
         "ab"
         "Z",
         1, 0x00, 0x00, "Z", "no digit reads as 0"},
        {7, CC(12) "A", 0, 0x0C, 0x07, "A", "without ANSI the local colour stays"},
        {7, "ab" CC(1), 1, 0x07, 0x07, "ab", "a colour code cut short sets nothing"},
    };
    for (const auto& c : cases) {
        // Installing again for each row brings the console back to attribute 7. The row without
        // ANSI needs that: the row before it leaves 0x00 on the console, and 0x07 is expected to
        // stay.
        testcon_install();
        caller.ansi = static_cast<std::int16_t>(c.ansi);
        text_attribute = c.start;
        trm_print("%s", c.text);
        EXPECT_EQ(text_attribute, c.want_attr) << c.why;
        EXPECT_EQ(testcon_attr(), c.want_console) << c.why;
        EXPECT_EQ(testcon_take(), c.want_screen) << c.why;
    }
}

TEST_F(Output, ListStopSilencesListingsButNotPrint)
{
    // Set by hand, as if the caller had already stopped a listing; no key is involved.
    list_stop = 1;
    trm_listprintln("listing");
    trm_listprint("more");
    trm_listnewline();
    trm_cls();
    trm_backspace();
    EXPECT_EQ(testcon_take(), "");
    EXPECT_EQ(text_attribute, 7) << "trm_cls sets no colour while stopped";

    // The flag is still 1 here, so this shows that trm_print and trm_newline write their text
    // regardless of it, while the colour code only reaches text_attribute.
    trm_print(CC(12) "ab");
    trm_newline();
    EXPECT_EQ(testcon_take(), "ab\r\n");
    EXPECT_EQ(testcon_attr(), 7) << "no colour change reaches the screen";
    EXPECT_EQ(text_attribute, 0x0C) << "the attribute asked for is still recorded";
}

TEST_F(Output, StoppedListingTakesOnlyItsLeadingColours)
{
    list_stop = 1;
    // Reading ends at the n of "name": 12 and then 14 are recorded and the later one stays, 0x0E,
    // while the 10 behind the text is not reached.
    trm_listprint(CC(12) CC(14) "name" CC(10));
    EXPECT_EQ(testcon_take(), "");
    EXPECT_EQ(text_attribute, 0x0E) << "the codes before the first character are recorded";
    EXPECT_EQ(testcon_attr(), 7) << "but none reaches the screen";

    list_stop = 0;
    // The space is found once the a is out, so the line end follows at once and the code for 12
    // behind it is not read.
    testcon_keys(" ");
    trm_listprint("a" CC(12) "b");
    EXPECT_EQ(testcon_take(), "a\r\n");
    EXPECT_EQ(text_attribute, 0x0E) << "a code after the stopping character is never read";
}

TEST_F(Output, LocalSpaceStopsTheListing)
{
    testcon_keys(" ");
    trm_listprintln("abcdef");
    EXPECT_EQ(list_stop, 1);
    EXPECT_EQ(testcon_take(), "a\r\n") << "one line end after the space, nothing more";
    // The flag outlives the call that set it, so a second listing stays silent until something
    // clears it.
    trm_listprintln("later");
    EXPECT_EQ(testcon_take(), "");

    list_stop = 0;
    testcon_keys("x");
    trm_listprintln("abc");
    EXPECT_EQ(list_stop, 0);
    EXPECT_EQ(testcon_take(), "abc\r\n") << "another key is read and dropped";
    EXPECT_EQ(trm_keyready(), 0);
}

TEST_F(Output, ListingScopeEndsAStopWithItsListing)
{
    // Entering the scope has to clear this, or "shown" would not appear.
    list_stop = 1;  // a stop left over from an earlier listing
    {
        const ListingScope listing;
        trm_listprintln("shown");
        // Queued only after the first line is out, so the stop falls into "cut" after its c; a key
        // queued earlier would cut "shown" instead.
        testcon_keys(" ");
        trm_listprintln("cut");
        trm_listprintln("silent");
        EXPECT_EQ(list_stop, 1) << "inside, the stop holds";
    }
    EXPECT_EQ(list_stop, 0) << "leaving ends it";
    trm_listprintln("next");
    EXPECT_EQ(testcon_take(), "shown\r\nc\r\nnext\r\n");
    try {
        const ListingScope listing;
        // Set inside the scope, because entering it clears the flag; only the destructor run by
        // the throw can bring it back to 0.
        list_stop = 1;
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(list_stop, 0) << "an exit that unwinds leaves the scope too";
}

TEST_F(Output, FormattingAndControls)
{
    trm_println("%s", "100%");
    EXPECT_EQ(testcon_take(), "100%\r\n") << "the formatted text is not formatted again";

    // Longer than the buffer on purpose: 1023 characters and the closing zero make 1024 bytes.
    const std::string longer(2000, 'x');
    trm_print("%s", longer.c_str());
    EXPECT_EQ(testcon_take(), std::string(1023, 'x')) << "cut to the formatting buffer";

    // 78 - 36 leaves 42 columns, half of them, 21, to the left of the heading.
    trm_putrepeat(' ', (78 - 36) / 2);
    EXPECT_EQ(testcon_take(), std::string(21, ' ')) << "centring a 36-character heading";

    caller.ansi = 0;
    trm_putc('_');
    trm_backspace();
    EXPECT_EQ(testcon_take(), "-\b \b");

    caller.ansi = 1;
    // Clearing also sets bright white, 15, in the program's attribute and on the console alike.
    trm_cls();
    EXPECT_EQ(testcon_take(), "\f");
    EXPECT_EQ(text_attribute, 15);
    EXPECT_EQ(testcon_attr(), 15);
}

}  // namespace
