// The telnet protocol over another line: the game sees only the caller's data bytes.
#include <vector>
#include "platform/hostline.h"

namespace {

constexpr std::uint8_t SE = 240, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255;
constexpr std::uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3;
constexpr std::uint8_t CR = 13, LF = 10, NUL = 0;
// Window size and terminal type take a few bytes, an environment some dozens; a longer one
// is a broken stream, and the caller's keys after it must not be swallowed.
constexpr int SUB_MAX = 256;

class TelnetLine final : public FilterLine {
public:
    TelnetLine(LinePtr inner, bool offer) : FilterLine(std::move(inner))
    {
        if (!offer) return;
        // The door echoes and sends 8-bit bytes; the client should neither echo nor wait for GA.
        for (std::uint8_t opt : {OPT_BINARY, OPT_ECHO, OPT_SGA})
            reply(WILL, opt);
    }

    int read_byte() override
    {
        for (;;) {
            const int got = inner_->read_byte();
            if (got < 0) return -1;
            const int data = take(static_cast<std::uint8_t>(got));
            if (data >= 0) return data;
        }
    }

    void write_bytes(const std::uint8_t* p, std::size_t n) override
    {
        std::vector<std::uint8_t> out;
        out.reserve(n + n / 8);
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(p[i]);
            if (p[i] == IAC) out.push_back(IAC);  // a data byte 255 is sent doubled
        }
        inner_->write_bytes(out.data(), out.size());
    }

private:
    enum State { DATA, AFTER_CR, COMMAND, OPTION, SUB, SUB_IAC };

    // One arriving byte; the data byte it yields, or -1.
    int take(std::uint8_t b)
    {
        switch (state_) {
        case AFTER_CR:
            state_ = DATA;
            if (b == NUL || b == LF) return -1;  // Enter arrives as CR alone
            return take(b);
        case DATA:
            if (b == IAC) {
                state_ = COMMAND;
                return -1;
            }
            if (b == CR) state_ = AFTER_CR;
            return b;
        case COMMAND:
            state_ = DATA;
            if (b == IAC) return IAC;
            if (b >= WILL) {
                verb_ = b;
                state_ = OPTION;
            } else if (b == SB) {
                state_ = SUB;
                sub_length_ = 0;
            }
            return -1;  // NOP, GA, AYT and the rest mean nothing to a door
        case OPTION:
            state_ = DATA;
            answer(verb_, b);
            return -1;
        case SUB:
            if (++sub_length_ > SUB_MAX) {
                state_ = DATA;
                return take(b);
            }
            if (b == IAC) state_ = SUB_IAC;
            return -1;
        case SUB_IAC: state_ = b == SE ? DATA : SUB; return -1;
        }
        return -1;
    }

    // Answers only what changes an option's state, so two sides never loop on each other.
    void answer(std::uint8_t verb, std::uint8_t opt)
    {
        const bool wanted_here = opt == OPT_BINARY || opt == OPT_ECHO || opt == OPT_SGA;
        const bool wanted_there = opt == OPT_BINARY || opt == OPT_SGA;
        switch (verb) {
        case DO:
            if (wanted_here && !ours_[opt]) reply(WILL, opt);
            if (!wanted_here && !refused_ours_[opt]) {
                refused_ours_[opt] = true;
                reply(WONT, opt);
            }
            break;
        case DONT:
            if (ours_[opt]) {
                ours_[opt] = false;
                reply(WONT, opt);
            }
            break;
        case WILL:
            if (wanted_there && !theirs_[opt]) {
                theirs_[opt] = true;
                reply(DO, opt);
            }
            if (!wanted_there && !refused_theirs_[opt]) {
                refused_theirs_[opt] = true;
                reply(DONT, opt);
            }
            break;
        case WONT:
            if (theirs_[opt]) {
                theirs_[opt] = false;
                reply(DONT, opt);
            }
            break;
        }
    }

    void reply(std::uint8_t verb, std::uint8_t opt)
    {
        if (verb == WILL) ours_[opt] = true;
        const std::uint8_t bytes[3] = {IAC, verb, opt};
        inner_->write_bytes(bytes, sizeof bytes);
    }

    State        state_ = DATA;
    std::uint8_t verb_ = 0;
    int          sub_length_ = 0;  // bytes of the subnegotiation so far
    bool         ours_[256] = {};  // options we have said WILL to
    bool         theirs_[256] = {};
    bool         refused_ours_[256] = {};
    bool         refused_theirs_[256] = {};
};

}  // namespace

LinePtr line_telnet_wrap(LinePtr inner, bool offer)
{
    return std::make_unique<TelnetLine>(std::move(inner), offer);
}
