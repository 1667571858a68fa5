/*
 * Checks the calendar, text, text-file and multitasker helpers, mostly by running tables of inputs
 * and expected results through one function at a time. Each row carries a reason that is printed
 * when its check fails, so the tables also record the edge behaviour that callers may rely on. The
 * text-file tests write their bytes to a temporary stream and then call the helpers in turn on it,
 * so each call starts where the one before stopped. The clock and multitasker tests install the
 * test console before they call the code under test.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/testcon.h"
#include "util/util.h"

namespace {

// Turns a Date into text for comparing and for failure messages. The numbers go through to_string,
// so a day or month held in eight bits would still print as a number and not as a character.
std::string show(const Date& d)
{
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// A temporary text file with the given bytes, open for reading.
std::FILE* text_file(const std::string& bytes)
{
    // tmpfile opens in binary update mode, so CR, LF and Ctrl-Z reach the helpers exactly as
    // given. The file disappears when the test closes it.
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // A stream must be repositioned between writing and reading; this also puts the first read at
    // the first byte.
    std::rewind(f);
    return f;
}

}  // namespace

TEST(Calendar, AddDays)
{
    struct Case {
        Date        from;
        int         days;
        Date        want;
        const char* why;
    };
    // The rows lie on both sides of each month end: 20 April plus 10 stays at day 30, while 21
    // April plus 10 is 31, less 30 gives 1 May. No row gives February a 29th day as a result, even
    // in 1996.
    const Case cases[] = {
        {{1994, 25, 12}, 10, {1995, 4, 1}, "carries into the next year"},
        {{1994, 27, 2}, 2, {1994, 1, 3}, "February always has 28 days"},
        {{1996, 27, 2}, 2, {1996, 1, 3}, "leap years too"},
        {{1996, 29, 2}, 2, {1996, 3, 3}, "a clock's leap day is day 29 of a 28-day month"},
        {{1995, 28, 2}, 2, {1995, 2, 3}, "from the last day of February"},
        {{1995, 31, 1}, 2, {1995, 2, 2}, "January has 31 days"},
        {{1995, 20, 4}, 10, {1995, 30, 4}, "a month's last day is no carry"},
        {{1995, 21, 4}, 10, {1995, 1, 5}, "April has 30 days"},
        {{1995, 31, 12}, 0, {1995, 31, 12}, "no days added"},
        {{1995, 10, 3}, 28, {1995, 7, 4}, "the largest step the game takes"},
        {{1995, 250, 5}, 10, {1995, 4, 5}, "the day is added in eight bits"},
    };
    for (const auto& c : cases) {
        Date got{};
        utl_adddays(&c.from, &got, c.days);
        EXPECT_EQ(show(got), show(c.want)) << c.why;
    }
}

TEST(Calendar, AddDaysWritesIntoItsSource)
{
    Date d{1994, 25, 12};
    // The result must be the same as with a separate target, so a caller may move a date forward
    // in place.
    utl_adddays(&d, &d, 10);
    EXPECT_EQ(show(d), show(Date{1995, 4, 1}));
}

TEST(Calendar, DateCompare)
{
    struct Case {
        Date        a, b;
        int         want;
        const char* why;
    };
    // In the first and third rows the later date has the smaller day, so a comparison that began
    // with the day would fail. The all-zero date needs no special result: its year 0 already sorts
    // before 1995.
    const Case cases[] = {
        {{1995, 1, 1}, {1994, 31, 12}, 1, "the year decides before month and day"},
        {{1994, 31, 12}, {1995, 1, 1}, -1, "earlier year"},
        {{1995, 1, 3}, {1995, 28, 2}, 1, "the month decides before the day"},
        {{1995, 5, 3}, {1995, 6, 3}, -1, "same month: the day decides"},
        {{1995, 5, 3}, {1995, 5, 3}, 0, "equal"},
        {{0, 0, 0}, {1995, 5, 3}, -1, "no date is earlier than any date"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utl_datecmp(&c.a, &c.b), c.want) << c.why;
}

TEST(Calendar, DaysBetween)
{
    struct Case {
        Date         from, to;
        std::int32_t want;
        const char*  why;
    };
    // The count is never negative: a start after the end gives 0, the same as two equal dates. 1
    // January to 31 December is 364 because the start day is left out, and two whole years are 2
    // times 365, or 730.
    const Case cases[] = {
        {{1994, 30, 12}, {1995, 2, 1}, 3, "across the year end"},
        {{1995, 5, 3}, {1995, 5, 3}, 0, "a date with itself"},
        {{1995, 1, 3}, {1995, 1, 2}, 0, "from is later: none"},
        {{1995, 1, 2}, {1995, 1, 3}, 28, "February has 28 days"},
        {{1996, 1, 2}, {1996, 1, 3}, 28, "in leap years too"},
        {{1995, 10, 6}, {1995, 25, 6}, 15, "within one month"},
        {{1995, 1, 1}, {1995, 31, 12}, 364, "a whole year's months"},
        {{1994, 1, 1}, {1996, 1, 1}, 730, "whole years count 365 days"},
        {{1994, 15, 6}, {1995, 10, 3}, 268, "a later year but an earlier month"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utl_daysbetween(&c.from, &c.to), c.want) << c.why;
}

TEST(Calendar, GetDateReadsTheDosClock)
{
    testcon_install();
    testcon_setdate(1996, 2, 29);
    Date d{};
    // The return value tells whether a date was filled in: 1 here, and 0 for the null pointer
    // below.
    EXPECT_EQ(utl_getdate(&d), 1);
    EXPECT_EQ(show(d), show(Date{1996, 29, 2}));
    EXPECT_EQ(utl_getdate(nullptr), 0) << "no date to fill is reported, not a crash";
    EXPECT_EQ(testcon_screen(), "") << "the calendar itself shows nothing";
}

TEST(Text, NameCase)
{
    struct Case {
        const char* in;
        const char* want;
        const char* why;
    };
    // Only the first character of a word can become a capital. In "mc(donald)" the bracket opens a
    // new word, so d turns into D. In "2ND" the digit already takes the first place, so N and D
    // both become small.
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
        // The function changes the text in place, so each literal is copied into a writable buffer
        // first.
        char text[32];
        std::strcpy(text, c.in);
        // This compares addresses and not contents: the returned pointer must be the buffer that
        // was passed in.
        EXPECT_EQ(utl_namecase(text), text) << "returns its own text";
        EXPECT_STREQ(text, c.want) << c.why;
    }
}

TEST(Text, IsNumber)
{
    struct Case {
        const char* text;
        int         want;
        const char* why;
    };
    // Each character must be a digit, which an empty text meets without having one. A caller that
    // needs a number must therefore rule out the empty text itself, while a null pointer is
    // already refused.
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

TEST(Text, CharPos)
{
    struct Case {
        const char* text;
        char        c;
        int         want;
        const char* why;
    };
    // Counting from 1 leaves 0 free to mean not found. Searching for '\0' also gives 0, unlike
    // strchr, which would find the terminator.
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
        unsigned char b;
        int           want;
        const char*   why;
    };
    // The rows sit at the edges of the ranges: control bytes up to 0x1F and 0x7F are refused,
    // while the space to the tilde and 0x80 to 0xFF are accepted. The byte is unsigned, so the
    // upper half does not turn negative.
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

TEST(Text, ClearZeroesExactlySizeBytes)
{
    char buffer[8];
    // The filler shows where clearing stops: after 5 of 8 bytes, three x must remain. The
    // comparison gives the length because the text starts with NULs.
    std::memset(buffer, 'x', sizeof buffer);
    utl_clear(buffer, 5);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("\0\0\0\0\0xxx", 8));
}

TEST(TextFile, ReadLine)
{
    struct Case {
        const char*              bytes;
        int                      size;
        std::vector<std::string> want;
        const char*              why;
    };
    // The last character read is dropped as if it were the line feed, so "two" without one becomes
    // "tw". With size 5 at most four characters fit beside the terminator: "abcd" gives "abc",
    // "efgh" gives "efg", and the line feed left over gives an empty line. The literal after
    // "on\x1A" is split because e is a hex digit.
    const Case cases[] = {
        {"one\ntwo\n", 80, {"one", "two", ""}, "line feeds go; then the end gives empty"},
        {"one\r\ntwo\r\n", 80, {"one", "two", ""}, "carriage returns are dropped"},
        {"one\ntwo",
         80,
         {"one", "tw", ""},
         "a last line without a line end loses its last character"},
        {"one\n\x1Atwo\n", 80, {"one", "", ""}, "Ctrl-Z ends the file for good"},
        {"on\x1A"
         "e\n",
         80,
         {"o", ""},
         "Ctrl-Z inside a line"},
        {"abcdefgh\n",
         5,
         {"abc", "efg", ""},
         "a long line is split, each part losing its last character"},
        {"\n\nx\n", 80, {"", "", "x"}, "blank lines read as empty"},
        {"", 80, {""}, "an empty file"},
    };
    for (const auto& c : cases) {
        std::FILE* f = text_file(c.bytes);
        // A row's trailing empty entries are further reads past the end, which must keep giving an
        // empty text.
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            char buffer[80];
            // The filler makes sure that an empty result was really written and is not left over
            // from a zeroed buffer.
            std::memset(buffer, '#', sizeof buffer);
            utl_readline(buffer, c.size, f);
            EXPECT_EQ(std::string(buffer), c.want[i]) << c.why << " (line " << i + 1 << ")";
        }
        std::fclose(f);
    }
}

TEST(TextFile, SkipLines)
{
    struct Case {
        const char* bytes;
        int         skip;
        const char* next;
        const char* why;
    };
    // Asking for 5 lines of a two-line file must return and leave the stream at its end, where the
    // next read gives an empty text.
    const Case cases[] = {
        {"a\nb\nc\n", 2, "c", "skips whole lines"},
        {"a\r\nb\r\nc\r\n", 1, "b", "DOS line ends"},
        {"a\nb\n", 5, "", "stops at the end of the file"},
        {"a\nb\n", 0, "a", "nothing to skip"},
    };
    for (const auto& c : cases) {
        std::FILE* f = text_file(c.bytes);
        utl_skiplines(c.skip, f);
        char buffer[80];
        utl_readline(buffer, sizeof buffer, f);
        EXPECT_STREQ(buffer, c.next) << c.why;
        std::fclose(f);
    }
}

TEST(TextFile, TextEndTakesNothingAway)
{
    struct Case {
        const char* bytes;
        int         want;
        const char* next;
        const char* why;
    };
    // A lone line feed and an empty file both read as "", so only this check can tell a blank line
    // from the end of the file.
    const Case cases[] = {
        {"", 1, "", "an empty file has ended"},
        {"a\n", 0, "a", "a character left: the line is still there to read"},
        {"\x1A"
         "a\n",
         1, "", "Ctrl-Z ends the file even with bytes after it"},
        {"\n", 0, "", "a lone line end is still a line"},
    };
    for (const auto& c : cases) {
        std::FILE* f = text_file(c.bytes);
        EXPECT_EQ(utl_textend(f), c.want) << c.why;
        // The second call and the read after it show that looking ahead uses up nothing: "a" must
        // still come out whole.
        EXPECT_EQ(utl_textend(f), c.want) << c.why << ": asking again gives the same answer";
        char buffer[80];
        utl_readline(buffer, sizeof buffer, f);
        EXPECT_STREQ(buffer, c.next) << c.why;
        std::fclose(f);
    }
}

TEST(Multitasker, DetectFindsNoDesqviewOnTheHost)
{
    testcon_install();
    // Starting from 1 proves that the detection itself writes the 0.
    dv_present = 1;
    utl_dvdetect();
    EXPECT_EQ(dv_present, 0);
    EXPECT_NO_THROW(utl_dvpause()) << "a pause without DESQview neither waits nor idles";
}

TEST(Text, Capital)
{
    struct Case {
        char        in, want;
        const char* why;
    };
    // Only a to z change, as 'a' 0x61 becomes 'A' 0x41. The neighbours 0x60 and 0x7B catch a range
    // that is one too wide, and '\x84' is negative where char is signed, so it must pass through
    // unchanged there too.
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
