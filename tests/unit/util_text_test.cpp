// Name case, numbers, characters and clearing (util/text.cpp).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "util/util.h"

// utl_namecase judges a letter by the byte before it. In "2ND" the 2 is no separator, so N and D
// both turn small.
TEST(Text, NameCase)
{
    struct Case {
        const char* in;
        const char* want;
        const char* why;
    };
    const Case cases[] = {
        {"big mo", "Big Mo", "each word starts with a capital"},
        {"LIZZY", "Lizzy", "every later capital turns small, each Z included"},
        {"mc(donald)", "Mc(Donald)", "a bracket starts a word"},
        {"o'neil", "O'neil", "the apostrophe is no separator"},
        {"ann-marie", "Ann-Marie", "a hyphen starts a word"},
        {"2ND", "2nd", "a digit keeps the following letters small"},
        {"a  b", "A  B", "several spaces"},
        {"x[y]z<w>v", "X[Y]Z<W>V", "square and angle brackets separate"},
        {"", "", "an empty text stays empty"},
    };
    for (const auto& c : cases) {
        // The rewrite happens in place and the literals of the table are read-only, so each row is
        // copied first. A row may have at most 31 characters beside its terminator.
        char text[32];
        std::strcpy(text, c.in);
        // Both sides are char pointers, so this compares addresses, not characters. The call also
        // does the rewriting that the next check looks at.
        EXPECT_EQ(utl_namecase(text), text) << "returns its own text";
        EXPECT_STREQ(text, c.want) << c.why;
    }
}

// An empty text never enters the digit loop and falls through to 1, while nullptr is turned away
// before the loop.
TEST(Text, IsNumber)
{
    struct Case {
        const char* text;
        int         want;
        const char* why;
    };
    const Case cases[] = {
        {"0042", 1, "leading zeros are digits"},
        {"42a", 0, "a letter after digits"},
        {"-1", 0, "a sign is no digit"},
        {" 1", 0, "nor a space"},
        {"", 1, "an empty text counts; callers check the length"},
        {nullptr, 0, "no text at all"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utl_isnumber(c.text), c.want) << c.why;
}

// Counting from 1 leaves 0 free for "not found". strchr also finds the terminator, so without its
// own test for '\0' utl_charpos would answer 10 for the nine letters here.
TEST(Text, CharPos)
{
    struct Case {
        const char* text;
        char        c;
        int         want;
        const char* why;
    };
    const Case cases[] = {
        {"CEMPRSTWL", 'C', 1, "positions count from 1"},
        {"CEMPRSTWL", 'L', 9, "the last character"},
        {"ABCABC", 'B', 2, "the first occurrence"},
        {"CEMPRSTWL", 'X', 0, "absent"},
        {"CEMPRSTWL", '\0', 0, "the terminator is not part of the text"},
        {nullptr, 'C', 0, "no text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utl_charpos(c.text, c.c), c.want) << c.why;
}

TEST(Text, TypedChar)
{
    struct Case {
        // Unsigned because the rows go up to 0xFF: a signed char cannot take 0x80 in a brace list.
        unsigned char b;
        int           want;
        const char*   why;
    };
    // The rows stand on both sides of each limit: 0x1F and the space, then 0x7E, 0x7F and 0x80.
    const Case cases[] = {
        {0x00, 0, "no key"},
        {0x1B, 0, "ESC would start a terminal command"},
        {0x0A, 0, "a line feed would break the line"},
        {0x1F, 0, "the last control byte"},
        {' ', 1, "the space"},
        {'_', 1, "the underscore is a character of its own"},
        {'\\', 1, "so is the backslash"},
        {'~', 1, "the last ASCII character"},
        {0x7F, 0, "DEL is no character"},
        {0x80, 1, "code page 437 C cedilla"},
        {0x96, 1, "the colour-code byte is u circumflex in a text"},
        {0x9F, 1, "code page 437 f hook"},
        {0xFF, 1, "the no-break space"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utl_typedchar(c.b), c.want) << c.why;
}

// The three bytes after the fifth must keep their 'x', which shows a clear that runs too far.
TEST(Text, ClearZeroesExactlySizeBytes)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    utl_clear(buffer, 5);
    // The buffer starts with zeros and has no terminator, so both strings are built with a length
    // of 8.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("\0\0\0\0\0xxx", 8));
}

TEST(Text, Capital)
{
    struct Case {
        char        in, want;
        const char* why;
    };
    // The bytes next to a and z would show a range that is off by one.
    const Case cases[] = {
        {'a', 'A', "the first small letter"},
        {'z', 'Z', "the last small letter"},
        {'Q', 'Q', "a capital stays"},
        {'`', '`', "the byte before a stays"},
        {'{', '{', "the byte after z stays"},
        {'7', '7', "a digit stays"},
        {'\x84', '\x84', "a code page 437 letter is no a to z"},
        {'\0', '\0', "the end of a text stays"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utl_capital(c.in), c.want) << c.why;
}
