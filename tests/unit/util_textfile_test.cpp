// DOS text-file lines (util/textfile.cpp).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "util/util.h"

namespace {

// A temporary text file with the given bytes, open for reading.
std::FILE* text_file(const std::string& bytes)
{
    // tmpfile opens in binary mode, so CR and Ctrl-Z reach the reader unchanged; the file is
    // removed when it is closed.
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // A stream needs a reposition between writing and reading, and the reader has to start at the
    // first byte.
    std::rewind(f);
    return f;
}

}  // namespace

// utl_readline takes up to size - 1 characters and drops the last one taken. With size 5,
// "abcdefgh" gives abcd, kept as abc, then efgh, kept as efg, then the lone line feed, kept as
// empty.
TEST(TextFile, ReadLine)
{
    struct Case {
        const char*              bytes;
        int                      size;
        std::vector<std::string> want;
        const char*              why;
    };
    // A literal is split after \x1A where the next letter is a hex digit, which would otherwise
    // become part of the escape.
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
        // One stream serves all reads of a row, so each read starts where the one before stopped.
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            char buffer[80];
            // With this filler an empty result can only come from a terminator the call wrote.
            std::memset(buffer, '#', sizeof buffer);
            utl_readline(buffer, c.size, f);
            EXPECT_EQ(std::string(buffer), c.want[i]) << c.why << " (line " << i + 1 << ")";
        }
        std::fclose(f);
    }
}

// Skipping 5 lines of 2 ends at the first read that takes no character.
TEST(TextFile, SkipLines)
{
    struct Case {
        const char* bytes;
        int         skip;
        const char* next;
        const char* why;
    };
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
        // Had the first call kept the byte it looked at, the "\n" row would now be at its end and
        // answer 1.
        EXPECT_EQ(utl_textend(f), c.want) << c.why << ": asking again gives the same answer";
        char buffer[80];
        utl_readline(buffer, sizeof buffer, f);
        EXPECT_STREQ(buffer, c.next) << c.why;
        std::fclose(f);
    }
}
