// The serial driver's open, send, hang-up and restore, seen from the port and the caller.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/dos.h"
#include "platform/pc.h"
#include "tests/unit/serial_fixture.h"

namespace {

// On a PC the hardware interrupts IRQ 0 to 7 arrive at vectors 8 to 15: COM1 uses IRQ 4, 8 + 4 =
// 0x0C, and COM2 uses IRQ 3, 8 + 3 = 0x0B.
constexpr int           COM1_VECTOR = 0x0C, COM2_VECTOR = 0x0B;
// Mask register of the 8259 interrupt controller; a set bit holds its IRQ off.
constexpr std::uint16_t PIC_MASK = 0x21;

void bbs_handler() {}  // stands for whatever the BBS left in the vector

void local_call()
{
    testcon_install();
    caller = CallerInfo{};
    std::strcpy(caller.caller_name, "Sysop");
}

}  // namespace

class SerialDriver : public SerialCall {
protected:
    // Left empty so that the fixture's own set-up does not run: each test chooses its port and
    // prepares vector, mask and flags before it opens the line.
    void SetUp() override {}
    // What opening has to change is put in place first: a foreign handler, a mask with all IRQs
    // held off and a stopped listing. Set after open_call, these would overwrite its work.
    void open_over_a_bbs(int port, int vector)
    {
        setvect(vector, bbs_handler);
        outportb(PIC_MASK, 0xFF);
        list_stop = 1;
        open_call(port);
    }
};

TEST_F(SerialDriver, OpenInstallsTheHandlerAndProgramsThePort)
{
    open_over_a_bbs(2, COM2_VECTOR);
    EXPECT_EQ(getvect(COM2_VECTOR), com_isr);
    // 0xFF without bit 3 is 0xF7; a second cleared bit would mean that opening let another IRQ
    // through.
    EXPECT_EQ(inportb(PIC_MASK), 0xFF & ~0x08) << "only IRQ 3 unmasked";
    // COM2's registers start at 0x2F8: the interrupt enable register is at +1, the modem control
    // register at +4. 0x0B there is DTR 1, RTS 2 and OUT2 8.
    EXPECT_EQ(inportb(0x2F9), 0x01) << "IER: received data only";
    EXPECT_EQ(inportb(0x2FC), 0x0B) << "MCR: DTR, RTS, OUT2";
    EXPECT_EQ(list_stop, 0);
    EXPECT_EQ(caller.ansi, 0) << "the memory line's terminal never answered";
}

struct RestoreCase {
    std::int16_t     restore;
    InterruptHandler want;
    const char*      why;
};
const RestoreCase kRestore[] = {
    {1, bbs_handler, "the BBS gets its vector back"},
    {0, com_isr, "the handler stays in the vector after the end"},
};

TEST_F(SerialDriver, ExitStepHonoursRestoreVector)
{
    // Every row opens the line again over bbs_handler, so the second does not depend on what the
    // first left in the vector.
    for (const auto& c : kRestore) {
        open_over_a_bbs(1, COM1_VECTOR);
        restore_vector = c.restore;
        dos_atexit(com_restore);
        // Here dos_exit ends in an exception and not in the end of the process, which lets the
        // test look at the vector after the exit steps.
        EXPECT_THROW(dos_exit(1), DosExit);
        EXPECT_EQ(getvect(COM1_VECTOR), c.want) << c.why;
    }
    // The setting is a global, so the 0 of the last row would otherwise carry over into later
    // tests.
    restore_vector = 1;
}

namespace {

// A program that ends before its line opens: what went wrong, or nullptr.
const char* end_before_the_line_opens()
{
    testcon_install();
    // With a null vector beforehand, any handler put there by the exit step can be told from an
    // untouched one.
    setvect(COM1_VECTOR, nullptr);
    caller = CallerInfo{};
    caller.comm_port = 1;
    caller.remote = 1;
    dos_atexit(com_restore);
    // Read after the preparation, so only accesses made by the fatal end itself count.
    const unsigned long accesses = pc_device_accesses();
    try {
        bbs_fatal("%s is invalid or corrupt.", "DOOR.SYS");
    } catch (const DosExit&) {
        if (getvect(COM1_VECTOR) != nullptr) return "a vector was set";
        if (pc_device_accesses() != accesses) return "a device was touched";
        return nullptr;
    }
    return "the program went on";
}

}  // namespace

// The tests before this one opened lines in this process, so it runs in a fresh one, as a
// program that never opened a line; that process says what went wrong.
TEST_F(SerialDriver, EndBeforeTheLineIsOpenTouchesNoVector)
{
    // In this style the child starts the test program anew and runs just this test; a plain fork
    // would inherit the lines opened by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports twice, by exit code and on stderr, and both must match. _Exit skips the
    // exit handlers and static destructors, hence the explicit flush.
    EXPECT_EXIT(
        {
            const char* wrong = end_before_the_line_opens();
            std::fprintf(stderr, "%s\n", wrong ? wrong : "as it should");
            std::fflush(stderr);
            std::_Exit(wrong ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "as it should");
}

TEST_F(SerialDriver, LocalCallNeverTouchesTheUartOrThe8259)
{
    local_call();
    // The plain pointer is kept to look at the line after LinePtr has been handed to the port.
    MemoryLine* line = new MemoryLine;
    hostport_attach(1, LinePtr(line));
    line->inject("typed");
    setvect(COM1_VECTOR, bbs_handler);
    list_stop = 1;
    // Counted from just before trm_open, so opening, reading, sending, hanging up and the exit
    // step must all pass without a device access.
    const unsigned long accesses = pc_device_accesses();
    trm_open();
    EXPECT_EQ(caller.ansi, 1);
    EXPECT_EQ(list_stop, 0) << "cleared for local calls too";
    // "typed" is waiting on the attached line, yet a local call reads nothing from it.
    EXPECT_EQ(com_getbyte(), 0);
    com_putbyte('x');
    trm_listputbyte('y');
    com_hangup();
    EXPECT_EQ(com_carrier(), 1);
    dos_atexit(com_restore);
    EXPECT_THROW(dos_exit(2), DosExit);
    EXPECT_EQ(pc_device_accesses(), accesses);
    EXPECT_EQ(getvect(COM1_VECTOR), bbs_handler);
    EXPECT_EQ(line->sent(), "");
}

TEST_F(SerialDriver, HangupDropsDtrForASecond)
{
    open_call(1);
    com_putbyte('!');
    // Taken after the byte is written, so the difference covers the hang-up alone.
    const std::int32_t before = trm_daysecond();
    com_hangup();
    EXPECT_EQ(trm_daysecond() - before, 1);
    EXPECT_EQ(line_->dtr_drops(), 1);
    EXPECT_TRUE(line_->dtr()) << "DTR comes back up";
    // 0x03 is DTR and RTS, the 0x0B from opening without the 8 of OUT2, which on a PC lets the
    // UART's interrupt through.
    EXPECT_EQ(inportb(0x3FC), 0x03) << "OUT2 stays off";
    EXPECT_EQ(line_->sent(), "!") << "what was written went out before the hang-up";
}

TEST_F(SerialDriver, SendingWaitsForCts)
{
    open_call(1);
    line_->set_cts(false);
    testcon_keys("k");  // a key in the queue keeps the test console's idle from giving up
    std::atomic<bool> returned{false};
    bool              returned_early = true;
    std::thread       modem([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Looked at before CTS is raised: a send that did not wait would have set the flag during
        // the 50 milliseconds.
        returned_early = returned.load();
        line_->set_cts(true);
    });
    com_putbyte('c');
    returned = true;
    // Joining comes before the check because returned_early is a plain bool written by the other
    // thread.
    modem.join();
    EXPECT_FALSE(returned_early) << "the byte waited for CTS";
    EXPECT_EQ(caller_sees(), "c");
}

TEST_F(SerialDriver, CarrierThatFlickersBackLosesNoByte)
{
    open_call(1);
    line_->flicker_carrier(1);  // gone at the send's own look, back for the carrier check
    com_putbyte('a');
    trm_listputbyte('b');
    // The second flicker falls on trm_listputbyte, so both ways of sending are tried.
    line_->flicker_carrier(1);
    trm_listputbyte('c');
    EXPECT_EQ(caller_sees(), "abc");
}

TEST_F(SerialDriver, CarrierFollowsTheLine)
{
    open_call(1);
    EXPECT_EQ(com_carrier(), 1);
    line_->set_carrier(false);
    EXPECT_EQ(com_carrier(), 0);
}

struct ListCase {
    const char*  typed;
    const char*  sent;
    std::int16_t stopped;
    const char*  why;
};
const ListCase kList[] = {
    {"", "abc", 0, "nothing typed: the listing goes out"},
    {" ", "\r\n", 1, "a space stops it before the first byte, after a line end"},
    {"x ", "a\r\n", 1, "one key is used per pass: x is dropped, the space stops after a"},
    {"xy", "abc", 0, "other keys are only used up"},
};

TEST_F(SerialDriver, ListingBytesStopAtASpaceFromTheCaller)
{
    for (const auto& c : kList) {
        open_call(1);
        line_->inject(c.typed);
        // The keys must be in the ring before the first byte is sent, or a late space would stop
        // the listing further on than the row expects.
        ASSERT_TRUE(ring_holds(static_cast<int>(std::strlen(c.typed)))) << c.why;
        for (char ch : std::string("abc"))
            trm_listputbyte(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(caller_sees(), c.sent) << c.why;
        EXPECT_EQ(list_stop, c.stopped) << c.why;
    }
}

TEST_F(SerialDriver, SendUnlessStopsOnlyWhenAsked)
{
    open_call(1);
    // Static because a lambda without captures can still reach it; set to 0 separately so that a
    // repeated run counts afresh.
    static int looks;
    looks = 0;
    EXPECT_EQ(com_putbyte_unless('a',
                                 [] {
                                     ++looks;
                                     return 0;
                                 }),
              1);
    EXPECT_GE(looks, 1) << "stop is asked at least once, even when the transmitter is ready";
    // The result is 1 for a byte that was sent and 0 for one that was not, whether stopped or on a
    // local call.
    EXPECT_EQ(com_putbyte_unless('b', [] { return 1; }), 0);
    EXPECT_EQ(caller_sees(), "a") << "a stopped byte never goes out";
    caller.remote = 0;
    EXPECT_EQ(com_putbyte_unless('c', [] { return 0; }), 0) << "a local call sends nothing";
    caller.remote = 1;
    EXPECT_EQ(caller_sees(), "");
}
