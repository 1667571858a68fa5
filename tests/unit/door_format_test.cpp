// The output routines' formatting: printf's conversions, and which bytes a TXT argument brought.
#include <gtest/gtest.h>
#include <string>
#include "door/terminal.h"

namespace {

// Holds copies of the result, so a row of a case table can keep its output after the TrmFormatted
// that produced it is gone.
struct Formatted {
    std::string text;
    std::string data;  // one character per byte: 'd' where the byte is data, '.' elsewhere
};

TRM_PRINTF(1, 2) Formatted format(const char* fmt, ...)
{
    TrmFormatted out;
    std::va_list args;
    va_start(args, fmt);
    trm_vformat(&out, fmt, args);
    va_end(args);
    Formatted f{out.text, ""};
    // The mask gets one character for each byte of text, so both strings have the same length and
    // a failed comparison shows at once which byte was marked wrongly.
    for (std::size_t i = 0; i < f.text.size(); ++i)
        f.data += out.data[i] ? 'd' : '.';
    return f;
}

TEST(Format, ConversionsAsPrintfWritesThem)
{
    struct Case {
        Formatted   got;
        std::string want;
        const char* why;
    };
    // The value 2.25 is exact in binary and lies halfway between 2.2 and 2.3, so the last row also
    // pins the rounding to the even digit.
    const Case cases[] = {
        {format("%d|%5d|%-4d|%02d", -7, 42, 3, 5), "-7|   42|3   |05", "widths and flags"},
        {format("%ld %8ld", 123456789L, -5L), "123456789       -5", "long numbers"},
        {format("%u %x %X %o", 7u, 255u, 255u, 8u), "7 ff FF 10", "unsigned forms"},
        {format("%c%c", 'o', 'k'), "ok", "characters"},
        {format("%s|%-6s|%6s|%.2s", "a", "left", "right", "cut"), "a|left  | right|cu",
         "strings with widths and precision"},
        {format("%.*s|%*d", 3, "abcdef", 4, 9), "abc|   9", "widths and precisions from arguments"},
        {format("100%%"), "100%", "a percent sign"},
        {format("%lld %zu", 1LL << 40, std::size_t{3}), "1099511627776 3", "long long and size"},
        {format("%.1f", 2.25), "2.2", "a double"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.text, c.want) << c.why;
        EXPECT_EQ(c.got.data, std::string(c.want.size(), '.')) << c.why << ": nothing is data";
    }
}

TEST(Format, AMarkedStringIsData)
{
    struct Case {
        Formatted   got;
        std::string text;
        std::string data;
        const char* why;
    };
    // A colour code stays in the text as three bytes, hence three dots before Ann, while the TXT
    // mark itself leaves no byte behind. In the third row "%.*s" uses up two arguments, the 2 and
    // the string, and the mark still covers just its two bytes; the later "%s" is unmarked
    // although it brings a colour code.
    const Case cases[] = {
        {format(CC(14) TXT "%s!", "Ann"),
         "\x96"
         "14Ann!",
         "...ddd.", "the argument alone is data"},
        {format("[" TXT "%-5s]", "ab"), "[ab   ]", ".ddddd.", "the padding goes with it"},
        {format(TXT "%.*s %s", 2,
                "\x96"
                "12xyz",
                "\x96"
                "12"),
         "\x96"
         "1 \x96"
         "12",
         "dd....", "one mark, one conversion"},
        {format(TXT "%d " TXT "%s", 5, "a_b"), "5 a_b", "..ddd", "a number is never data"},
        {format("a" TXT "b%s", "c"), "abc", "...", "a mark before no conversion is dropped"},
        {format(TXT "%s" TXT "%s", "\\", "n"), "\\n", "dd", "two data texts side by side"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.text, c.text) << c.why;
        EXPECT_EQ(c.got.data, c.data) << c.why;
    }
}

TEST(Format, CutAtTheBuffer)
{
    // The text would be 3002 characters long uncut, so the expected sizes hold only while
    // TRM_FORMAT_SIZE is at most 3003.
    const std::string longer(3000, 'x');
    const Formatted   f = format("ab" TXT "%s", longer.c_str());
    // One place goes to the terminator. The mask has to end with the text: two dots for "ab" and
    // TRM_FORMAT_SIZE - 3 data bytes.
    EXPECT_EQ(f.text.size(), std::size_t(TRM_FORMAT_SIZE - 1));
    EXPECT_EQ(f.data, ".." + std::string(TRM_FORMAT_SIZE - 3, 'd'));
}

}  // namespace
