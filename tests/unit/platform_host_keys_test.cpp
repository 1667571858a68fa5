/*
 * Feeds byte strings to hostkey_decode and checks which PC key codes come out. The decoder takes
 * one key or one dropped sequence per call and reports the bytes it used, so a caller loops and
 * moves on by that amount. Its "complete" argument decides what an unfinished sequence means: with
 * it set the bytes are taken as typed, without it the decoder asks for more and uses nothing. One
 * test covers each of these two modes.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/host_keys.h"

namespace {

// Every key in bytes as the host console takes them: all bytes there are, nothing to follow.
std::vector<std::uint16_t> decode_all(const std::string& bytes, bool complete = true)
{
    std::vector<std::uint16_t> keys;
    // Bytes from 0x80 up must reach the decoder as positive values, which a signed char would not
    // give.
    const auto*                p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t                at = 0;
    while (at < bytes.size()) {
        std::size_t   used = 0;
        std::uint16_t key = 0;
        const int     got = hostkey_decode(p + at, bytes.size() - at, complete, &used, &key);
        if (got == HOSTKEY_MORE) break;
        // Other results add no key but still have to use bytes, which is how an unknown sequence
        // or a stray byte gets skipped.
        if (got == HOSTKEY_KEY) keys.push_back(key);
        // A decoder that used nothing would keep this loop running for ever, so that is a failure
        // and not a hang.
        if (used == 0) {
            ADD_FAILURE() << "no progress at byte " << at;
            break;
        }
        at += used;
    }
    return keys;
}

}  // namespace

TEST(HostKeys, Decode)
{
    using K = std::vector<std::uint16_t>;
    struct Case {
        std::string bytes;
        K           want;
        const char* why;
    };
    // Keys without a character carry the PC scan code in the high byte and 0 in the low one: the
    // up arrow is 0x4800. Keys with a character are the bare byte, in code page 437 above ASCII.
    const Case cases[] = {
        {"aZ9\r", K{'a', 'Z', '9', '\r'}, "ordinary keys are their character"},
        {"\x7f", K{8}, "the host's Backspace is the PC's"},
        {"\x01", K{1}, "Ctrl-A reaches the door"},
        {"\x1b", K{27}, "a lone Esc"},
        {"\x1bq", K{27, 'q'}, "Esc before an ordinary key"},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", K{0x4800, 0x5000, 0x4D00, 0x4B00}, "arrows"},
        {"\x1bOA", K{0x4800}, "arrows in application mode"},
        {"\x1b[1;5A", K{0x4800}, "a modifier is ignored"},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~", K{0x4700, 0x4F00, 0x4700, 0x4F00}, "Home and End"},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", K{0x5200, 0x5300, 0x4900, 0x5100}, "Ins Del PgUp PgDn"},
        {"\x1bOP\x1bOS", K{0x3B00, 0x3E00}, "F1 and F4"},
        {"\x1b[15~\x1b[17~\x1b[21~", K{0x3F00, 0x4000, 0x4400}, "F5, F6 and F10"},
        {"\x1b[[A\x1b[[E", K{0x3B00, 0x3F00}, "the Linux console's F1 and F5"},
        {"\x1b[99~x", K{'x'}, "an unknown sequence is no key"},
        {"\x1b[", K{27, '['}, "a cut-off sequence is what was typed"},
        {"\xc3\xa9", K{0x82}, "UTF-8 typed text becomes code page 437"},
        {"\xe2\x94\x80", K{0xC4}, "a line character"},
        {"\xe2\x82\xac!", K{'!'}, "a character the PC cannot show is dropped"},
        {"\x80z", K{'z'}, "a stray continuation byte is dropped"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_all(c.bytes), c.want) << c.why;
}

TEST(HostKeys, WaitsForTheRestOfASequence)
{
    struct Case {
        std::string bytes;
        const char* why;
    };
    // The lone Esc and "Esc [" also appear in the table above, where they decode as typed keys;
    // only the "complete" argument differs.
    const Case cases[] = {
        {"\x1b", "Esc may start a sequence"},
        {"\x1b[", "a sequence without its final byte"},
        {"\x1b[1;5", "parameters without the final byte"},
        {"\xe2\x94", "half a UTF-8 character"},
    };
    for (const auto& c : cases) {
        // Starts at 99 so that the check for 0 proves the decoder sets it, and that the bytes stay
        // with the caller for the next try.
        std::size_t   used = 99;
        std::uint16_t key = 0;
        const auto*   p = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(hostkey_decode(p, c.bytes.size(), false, &used, &key), HOSTKEY_MORE) << c.why;
        EXPECT_EQ(used, 0u) << c.why;
    }
}
