/*
 * Checks the conversion between UTF-8, Unicode code points and the PC character set. Each table
 * row goes through decode, which feeds one Utf8Reader a byte at a time and gathers the finished
 * characters and the reader's final state for comparison. The last test turns CP437 bytes into
 * code points and back.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/cp437.h"

namespace {

struct Decoded {
    std::vector<std::int32_t> codes;  // the characters finished, in order
    bool                      malformed;
    bool                      unfinished;
};

Decoded decode(const std::string& bytes)
{
    Utf8Reader r;
    Decoded    out{};
    for (const char c : bytes) {
        const std::int32_t code = utf8_take(&r, static_cast<std::uint8_t>(c));
        // Pending also covers refused bytes: a malformed form adds no code and shows only in the
        // reader's flag.
        if (code != UTF8_PENDING) out.codes.push_back(code);
    }
    // Read once at the end, so the flag has to stay set while good characters follow, as in "\x80"
    // and then "b".
    out.malformed = r.malformed;
    out.unfinished = r.need > 0;
    return out;
}

struct Utf8Case {
    const char*               why;
    std::string               bytes;
    std::vector<std::int32_t> codes;
    bool                      malformed;
    bool                      unfinished;
};

// C3 A9 gives 3 * 64 + 0x29 = 0xE9. Some strings are split in two because a hex escape would
// otherwise swallow a following letter such as a or b.
const Utf8Case kUtf8Cases[] = {
    {"ASCII and a control byte pass as they are", "A\tz", {'A', '\t', 'z'}, false, false},
    {"two bytes", "Caf\xC3\xA9", {'C', 'a', 'f', 0xE9}, false, false},
    {"three bytes", "\xE2\x82\xAC", {0x20AC}, false, false},
    {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}, false, false},
    {"the highest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}, false, false},
    {"an overlong slash in two bytes",
     "\xC0\xAF"
     "a",
     {'a'},
     true,
     false},
    {"an overlong slash in three bytes",
     "\xE0\x80\xAF"
     "a",
     {'a'},
     true,
     false},
    {"an overlong e-acute in three bytes", "\xE0\x83\xA9", {}, true, false},
    {"an overlong in four bytes", "\xF0\x80\x80\xAF", {}, true, false},
    {"a surrogate", "\xED\xA0\x80", {}, true, false},
    {"beyond Unicode", "\xF4\x90\x80\x80", {}, true, false},
    {"a continuation byte alone",
     "\x80"
     "b",
     {'b'},
     true,
     false},
    {"a start cut short by ASCII keeps the ASCII",
     "\xC3"
     "A",
     {'A'},
     true,
     false},
    {"a start cut short by another start", "\xE2\x82\xC3\xA9", {0xE9}, true, false},
    {"a character still on its way", "x\xE2\x82", {'x'}, false, true},
};

TEST(Utf8Take, DecodesWholeCharactersAndRefusesEveryOtherForm)
{
    for (const Utf8Case& c : kUtf8Cases) {
        const Decoded d = decode(c.bytes);
        EXPECT_EQ(d.codes, c.codes) << c.why;
        EXPECT_EQ(d.malformed, c.malformed) << c.why;
        EXPECT_EQ(d.unfinished, c.unfinished) << c.why;
    }
}

// The round trip also shows that no two of these bytes share a code point, since only one of them
// could come back.
TEST(Cp437, EveryGlyphComesBackFromItsCodePoint)
{
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;  // DEL is a control byte to the door, not the house glyph
        EXPECT_EQ(cp437_from_unicode(CP437_UNICODE[b]), b) << b;
    }
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1) << "the euro sign has no PC glyph";
}

}  // namespace
