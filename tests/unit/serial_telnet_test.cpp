// The telnet filter over a line in memory: what reaches the game, what the client is told.
#include <gtest/gtest.h>
#include <string>
#include "platform/hostline.h"
#include "platform/line_memory.h"

namespace {

// These are std::string objects so that a case can chain them with +. Two bare literals could not
// be added, so each chain starts with one of these or with another std::string.
const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc",
                  DO = "\xfd", DONT = "\xfe";

// Reads until read_byte returns a negative number. A data byte 255 must therefore arrive as 255
// and not as a negative char, or it would end the loop; the IAC IAC row depends on this.
std::string read_all(HostLine* line)
{
    std::string got;
    for (int b; (b = line->read_byte()) >= 0;) got.push_back(static_cast<char>(b));
    return got;
}

}  // namespace

struct InboundCase {
    std::string arriving;
    std::string game_sees;
    const char* why;
};
// Rows with a NUL give std::string an explicit length, since the text would otherwise stop at the
// NUL: "\0xterm" with length 6 is NUL and then xterm. In the doubled IAC row, the pair and 0x50
// still belong to the subnegotiation, IAC SE ends it, and only z is left.
const InboundCase kInbound[] = {
    {"ab", "ab", "plain data passes"},
    {IAC + IAC, "\xff", "IAC IAC is the data byte 255"},
    {std::string("\r\0x", 3), "\rx", "CR NUL arrives as CR"},
    {"\r\nx", "\rx", "CR LF arrives as CR"},
    {"\r\r\n", "\r\r", "a second CR is data, and its LF is dropped"},
    {"\rx\n", "\rx\n", "an LF not right after CR stays"},
    {IAC + DO + "\x18" + "k", "k", "an option request is never a key"},
    {IAC + SB + "\x18" + std::string("\0xterm", 6) + IAC + SE + "k", "k",
     "a subnegotiation is skipped whole"},
    {IAC + SB + "\x1f" + IAC + IAC + "\x50" + IAC + SE + "z", "z",
     "a doubled IAC inside a subnegotiation does not end it"},
    {IAC + "\xf1" + IAC + "\xf9" + "q", "q", "NOP and GA are dropped"},
};

TEST(SerialTelnet, OnlyDataReachesTheGame)
{
    for (const auto& c : kInbound) {
        MemoryLine line;
        HostLine*  telnet = line_telnet_wrap(&line, false);
        line.inject(c.arriving);
        EXPECT_EQ(read_all(telnet), c.game_sees) << c.why;
        // The inner line is a local object, so the filter is deleted while that line still exists.
        delete telnet;
    }
}

struct ReplyCase {
    std::string arriving;
    std::string reply;
    const char* why;
};
// The replies depend on the offers made when the filter was created. DO 0x01 only accepts the WILL
// 0x01 already sent, so nothing goes back, while DONT 0x01 turns it down and gets WONT.
const ReplyCase kReplies[] = {
    {IAC + DO + "\x18", IAC + WONT + "\x18", "a terminal-type request is refused"},
    {IAC + DO + "\x18" + IAC + DO + "\x18", IAC + WONT + "\x18", "and refused only once"},
    {IAC + WILL + "\x1f", IAC + DONT + "\x1f", "window size offers are declined"},
    {IAC + DO + "\x01", "", "DO ECHO confirms our offer: no answer, no loop"},
    {IAC + WILL + "\x03", IAC + DO + "\x03", "the client may suppress go-ahead"},
    {IAC + DONT + "\x01", IAC + WONT + "\x01", "a refused offer is withdrawn"},
};

TEST(SerialTelnet, NegotiationOnAListenedLine)
{
    for (const auto& c : kReplies) {
        MemoryLine line;
        HostLine*  telnet = line_telnet_wrap(&line, true);
        // Option 0 has to be built as a one-character string, because the literal "\0" would add
        // nothing.
        const std::string offer =
            IAC + WILL + std::string(1, '\0') + IAC + WILL + "\x01" + IAC + WILL + "\x03";
        // Taking the offers out here leaves sent() below with the reply alone.
        EXPECT_EQ(line.take_sent(), offer) << "binary, echo and go-ahead suppression, at once";
        line.inject(c.arriving);
        EXPECT_EQ(read_all(telnet), "") << c.why;
        EXPECT_EQ(line.sent(), c.reply) << c.why;
        delete telnet;
    }
}

TEST(SerialTelnet, HandedOverLineOffersNothingAndDoublesIac)
{
    MemoryLine line;
    HostLine*  telnet = line_telnet_wrap(&line, false);
    EXPECT_EQ(line.sent(), "") << "the BBS has negotiated already";
    const std::uint8_t out[] = {'a', 0xFF, 'b'};
    telnet->write_bytes(out, sizeof out);
    // Three bytes go in and four come out, as 0xFF is doubled. The literal is split because b is a
    // hex digit and would be read as part of the escape.
    EXPECT_EQ(line.sent(), "a\xff\xff" "b");
    line.set_carrier(false);
    EXPECT_FALSE(telnet->carrier()) << "the modem lines are the inner line's";
    delete telnet;
}
