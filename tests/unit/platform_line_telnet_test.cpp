// The telnet filter over a line in memory: what reaches the game, what the client is told.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include "platform/hostline.h"
#include "platform/line_fd.h"
#include "platform/line_memory.h"

namespace {

// Strings, not character constants, so that + joins them with literals. They must stay above the
// tables in this file, which are built from them at start-up in order of definition.
const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc", DO = "\xfd",
                  DONT = "\xfe";

// Reads until read_byte gives a negative value, which on a memory line means that nothing is left.
// Bytes are collected as char, so 255 survives as "\xff" and is not mistaken for the end.
std::string read_all(const LinePtr& line)
{
    std::string got;
    for (int b; (b = line->read_byte()) >= 0;)
        got.push_back(static_cast<char>(b));
    return got;
}

}  // namespace

struct InboundCase {
    std::string arriving;
    std::string game_sees;
    const char* why;
};
// Strings with a NUL inside are given their length, since a plain literal would stop there. In the
// doubled IAC row, IAC IAC is a data byte of the option and 0x50 follows it; the subnegotiation
// ends only at IAC SE, so just "z" gets through.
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
        auto        line_owned = std::make_unique<MemoryLine>();
        // The wrapper takes over the memory line on the next statement, so the test keeps a
        // reference for injecting bytes and seeing what was sent. It is valid as long as the
        // wrapper lives.
        MemoryLine& line = *line_owned;
        LinePtr     telnet = line_telnet_wrap(std::move(line_owned), false);
        line.inject(c.arriving);
        EXPECT_EQ(read_all(telnet), c.game_sees) << c.why;
    }
}

struct ReplyCase {
    std::string arriving;
    std::string reply;
    const char* why;
};
// Each reply is what follows the opening offers. A request that confirms an offer, or repeats one
// already refused, gets no answer; otherwise two sides could go on answering each other.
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
        auto              line_owned = std::make_unique<MemoryLine>();
        MemoryLine&       line = *line_owned;
        LinePtr           telnet = line_telnet_wrap(std::move(line_owned), true);
        // The option number 0 is built with a count because the literal "\0" would add an empty
        // string.
        const std::string offer =
            IAC + WILL + std::string(1, '\0') + IAC + WILL + "\x01" + IAC + WILL + "\x03";
        // take_sent also empties the record, so the check at the end of the round sees the reply
        // alone.
        EXPECT_EQ(line.take_sent(), offer) << "binary, echo and go-ahead suppression, at once";
        line.inject(c.arriving);
        // This read pulls the injected bytes through the filter, so it has to come before the
        // reply is looked at.
        EXPECT_EQ(read_all(telnet), "") << c.why;
        EXPECT_EQ(line.sent(), c.reply) << c.why;
    }
}

TEST(SerialTelnet, HandedOverLineOffersNothingAndDoublesIac)
{
    auto        line_owned = std::make_unique<MemoryLine>();
    MemoryLine& line = *line_owned;
    LinePtr     telnet = line_telnet_wrap(std::move(line_owned), false);
    EXPECT_EQ(line.sent(), "") << "the BBS has negotiated already";
    const std::uint8_t out[] = {'a', 0xFF, 'b'};
    telnet->write_bytes(out, sizeof out);
    // The expected text is split in two because b is a hex digit: in one literal, "\xffb" would be
    // read as a single escape.
    EXPECT_EQ(line.sent(),
              "a\xff\xff"
              "b");
    line.set_carrier(false);
    EXPECT_FALSE(telnet->carrier()) << "the modem lines are the inner line's";
}

struct DeafCase {
    std::string arriving;  // ends with the key the caller presses last
    const char* why;
};
// Only the last byte is checked: once the filter gives up on a subnegotiation, some of its bytes
// may reach the game. In the first row no IAC SE ever comes, so the filter has to give up by
// itself before the Y.
const DeafCase kNeverDeaf[] = {
    {IAC + SB + "\x18" + std::string(1000, '\0') + "Y", "a subnegotiation that never ends"},
    {IAC + SB + std::string(1000, 'x') + IAC + SE + "Y", "one far longer than any option's"},
    {IAC + SB + IAC + SB + IAC + SB + std::string(600, '\xff') + "Y",
     "nested starts and a run of IAC bytes"},
};

TEST(SerialTelnet, NoByteStreamMakesTheLineDeaf)
{
    for (const auto& c : kNeverDeaf) {
        auto        line_owned = std::make_unique<MemoryLine>();
        MemoryLine& line = *line_owned;
        LinePtr     telnet = line_telnet_wrap(std::move(line_owned), false);
        line.inject(c.arriving);
        const std::string got = read_all(telnet);
        // back() on an empty string is undefined, so an empty result has to end the test here.
        ASSERT_FALSE(got.empty()) << c.why;
        EXPECT_EQ(got.back(), 'Y') << c.why;
    }
    // Whatever came before, a few hundred NULs (no key to the game) and a key reach it.
    std::mt19937 draw(16);
    for (int round = 0; round < 200; ++round) {
        // Between 1 and 3000 bytes. About three in four are then drawn from 0xF0 to 0xFF, the
        // range of the telnet commands, so that the filter is often left in the middle of one.
        std::string noise(1 + draw() % 3000, '\0');
        for (char& b : noise)
            b = static_cast<char>(draw() % 4 ? 0xF0 + draw() % 16 : draw() % 256);
        auto        line_owned = std::make_unique<MemoryLine>();
        MemoryLine& line = *line_owned;
        // Even rounds make the opening offers and odd rounds do not, so both kinds of line meet
        // the noise.
        LinePtr     telnet = line_telnet_wrap(std::move(line_owned), round % 2 == 0);
        line.inject(noise + std::string(300, '\0') + "k");
        const std::string got = read_all(telnet);
        ASSERT_FALSE(got.empty()) << "round " << round;
        EXPECT_EQ(got.back(), 'k') << "round " << round;
    }
}

// Sets the lower bound for the filter's patience: the second subnegotiation has an option byte, a
// NUL and 240 characters, and none may leak out. The test before sets the upper one, since 300
// NULs after noise must be enough to get back to data. A changed limit has to satisfy both.
TEST(SerialTelnet, LongestOptionTextIsStillSkippedWhole)
{
    auto        line_owned = std::make_unique<MemoryLine>();
    MemoryLine& line = *line_owned;
    LinePtr     telnet = line_telnet_wrap(std::move(line_owned), false);
    // A terminal type and an environment as long as real clients send: never a key.
    line.inject(IAC + SB + "\x18" + std::string(1, '\0') + std::string(60, 'T') + IAC + SE + IAC +
                SB + "\x27" + std::string(1, '\0') + std::string(240, 'v') + IAC + SE + "k");
    EXPECT_EQ(read_all(telnet), "k");
}

// A modem's carrier raises no event: the door looks at it on a timer, through any wrapper.
TEST(SerialTelnet, WrappedModemLineStillAsksForCarrierLooks)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The wrapper gets a pointer to this flag, so it is declared outside the loop and outlives the
    // lines made there.
    const std::atomic<bool> utf8{true};
    const struct {
        bool        modem;
        const char* why;
    } cases[] = {{true, "a serial device's DCD"}, {false, "a socket tells of its end itself"}};
    for (const auto& c : cases) {
        LinePtr telnet =
            line_telnet_wrap(std::make_unique<FdLine>(pair[0], pair[0], false, c.modem), false);
        // Checked before the next wrapper takes the line over, as the pointer is empty after the
        // move.
        EXPECT_EQ(telnet->carrier_needs_look(), c.modem) << c.why;
        LinePtr both = line_utf8_wrap(std::move(telnet), &utf8);
        EXPECT_EQ(both->carrier_needs_look(), c.modem) << c.why;
    }
    close(pair[0]);
    close(pair[1]);
}
