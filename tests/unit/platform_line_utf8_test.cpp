// A UTF-8 caller's line: code page 437 on the door's side, UTF-8 on the caller's.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include "platform/hostline.h"
#include "platform/line_memory.h"

namespace {

// One call with the test at both ends. The order of the members matters: line is built from caller
// and from the address of on, and it is destroyed before the flag it points to.
struct Utf8Call {
    std::atomic<bool> on{true};
    MemoryLine*       caller = new MemoryLine;  // the wrapper owns it
    LinePtr           line = line_utf8_wrap(LinePtr(caller), &on);

    void send(const std::string& door_bytes)
    {
        // The door's bytes go in as unsigned values, so those above 127 index the code page
        // correctly.
        line->write_bytes(reinterpret_cast<const std::uint8_t*>(door_bytes.data()),
                          door_bytes.size());
    }
    // What the door reads of what the caller typed (all of it has arrived: a memory line).
    std::string typed(const std::string& caller_bytes)
    {
        // Goes in at the caller's end, below the wrapper; the reads that follow come out at the
        // door's end, converted.
        caller->inject(caller_bytes);
        std::string got;
        for (int b; (b = line->read_byte()) >= 0;)
            got.push_back(static_cast<char>(b));
        return got;
    }
};

}  // namespace

TEST(SerialUtf8, DoorBytesLeaveAsTheirGlyphs)
{
    // Bytes below 128 have the same value on both sides, so colour sequences pass whole. One byte
    // above that becomes two or three: 0xC4 leaves as E2 94 80.
    const struct {
        std::string door, caller, why;
    } cases[] = {
        {"A\r\n\x1b[0;31m", "A\r\n\x1b[0;31m", "ASCII and controls stay bytes"},
        {"\xc4\xc4", "\xe2\x94\x80\xe2\x94\x80", "the line character is U+2500"},
        {"\x82", "\xc3\xa9", "e acute"},
        {"\xff", "\xc2\xa0", "255 is the no-break space, never a telnet IAC"},
        {"\xb0\xdb", "\xe2\x96\x91\xe2\x96\x88", "shades and blocks"},
    };
    for (const auto& c : cases) {
        Utf8Call call;
        call.send(c.door);
        EXPECT_EQ(call.caller->take_sent(), c.caller) << c.why;
    }
}

TEST(SerialUtf8, TypedUtf8ArrivesAsCodePage437)
{
    // Overlong forms spell a character with more bytes than it needs: E0 81 81 would work out to
    // 0x41, the letter A, and must not be let through as one. In the C3 row the lead byte is
    // dropped but the z after it is kept.
    const struct {
        std::string caller, door, why;
    } cases[] = {
        {"Ren\xc3\xa9\r", "Ren\x82\r", "an accented letter the code page has"},
        {"\xc3\x84\xc3\xb1", "\x8e\xa4", "A umlaut, n tilde"},
        {"a\xe2\x82\xac"
         "b",
         "ab", "the euro sign has no byte: dropped"},
        {"\xf0\x9f\x98\x80x", "x", "an emoji: dropped whole"},
        {"\xa9z", "z", "a stray continuation byte"},
        {"\xc3z", "z", "a cut-off sequence ends at the next start"},
        {"\xc0\x81q", "q", "an overlong form is no character"},
        {"\xe0\x81\x81w", "w", "nor is a three-byte overlong A"},
        {"\x1b[A\x7f", "\x1b[A\x7f", "escape sequences and DEL pass as they are"},
    };
    for (const auto& c : cases) {
        // A fresh call for each row, so half a character left by one cannot spoil the next.
        Utf8Call call;
        EXPECT_EQ(call.typed(c.caller), c.door) << c.why;
    }
}

TEST(SerialUtf8, ACharacterSplitAcrossArrivalsIsKept)
{
    Utf8Call call;
    // Nothing comes out yet, but the two bytes are held in the wrapper between reads; the third
    // then completes the line character. Ending a read loop must therefore not clear them.
    EXPECT_EQ(call.typed("\xe2\x94"), "");
    EXPECT_EQ(call.typed("\x80"), "\xc4");
}

TEST(SerialUtf8, OffPassesEveryByteUnchanged)
{
    Utf8Call call;
    // The wrapper holds a pointer to this flag, so it can be switched in the middle of a call
    // without building the line anew.
    call.on = false;
    call.send("\xc4\x82");
    EXPECT_EQ(call.caller->take_sent(), "\xc4\x82");
    // With the flag off the two bytes reach the door separately, so it sees C3 and A9 and not the
    // single 0x82.
    EXPECT_EQ(call.typed("\xc3\xa9"), "\xc3\xa9");
    call.on = true;  // the decision of the probe takes effect on the next byte
    call.send("\xc4");
    EXPECT_EQ(call.caller->take_sent(), "\xe2\x94\x80");
}
