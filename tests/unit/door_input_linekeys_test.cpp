// Keys as today's terminals send them over the line, turned into the door's keys.
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include "door/bbs.h"
#include "door/serial.h"
#include "door/terminal.h"
#include "platform/com_host.h"
#include "platform/line_memory.h"
#include "platform/testcon.h"
#include "tests/unit/remote_line_fixture.h"

namespace {

class LineKeys : public RemoteLine {
protected:
    void SetUp() override
    {
        RemoteLine::SetUp();
        testcon_idle_sleeps();  // a wait for the rest of a sequence runs out on the clock
    }
    // Every key the door takes from these bytes, up to the "!" that ends each case.
    std::string keys_of(const std::string& bytes)
    {
        line_->inject(bytes);
        ring_holds(static_cast<int>(bytes.size()));
        std::string got;
        for (char k; (k = trm_getkey()) != '!';)
            got.push_back(k);
        return got;
    }
};

}  // namespace

TEST_F(LineKeys, TodaysTerminals)
{
    const struct {
        std::string bytes, keys;
        const char* why;
    } cases[] = {
        {"ab\x7f"
         "c!",
         "ab\bc", "DEL is Backspace"},
        {"\x1b[A\x1b[B\x1b[C\x1b[D!", "", "arrows vanish whole, letters included"},
        {"\x1bOA\x1bOP\x1b[11~\x1b[[A\x1b[1;5H!", "", "application arrows and function keys"},
        {"x\x1b[24;80Ry!", "xy", "a late cursor report is no typing"},
        {"\x1bq!", "\x1bq", "Esc before an ordinary key is the Esc key"},
        {"\x1b\x1b[A!", "\x1b", "Esc, then an arrow"},
        {"a\nb\n\n!", "a\rb\r\r", "a line feed alone is Enter"},
        {"a\r\nb\r\n\r\n!", "a\rb\r\r", "CR LF is one Enter"},
        {"\r\r\n!", "\r\r", "two Enters, the second with its LF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keys_of(c.bytes), c.keys) << c.why;
        trm_flushinput();
    }
}

TEST_F(LineKeys, LoneEscAfterItsWait)
{
    line_->inject("\x1b");
    for (int i = 0; i < 2000 && com_waiting() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(trm_getkey(), '\x1b') << "nothing followed: the Esc key, as the pause wants it";
    EXPECT_EQ(keys_of("\x1b[Az!"), "z") << "the next sequence is read afresh";
}
