// Interrupt delivery through the bus: the 8259, OUT2, IER and the interrupt flag decide when
// the handler at IRQ + 8 runs, in the thread that stands for the processor's interrupt line.
// The bus and its interrupt line are pc.cpp, the 8259 pic.cpp, the interrupt thread com_host.cpp.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include "platform/com_host.h"
#include "platform/console.h"
#include "platform/line_memory.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t COM1 = 0x3F8, IER = COM1 + 1, MCR = COM1 + 4, LSR = COM1 + 5,
                        MSR = COM1 + 6;
constexpr std::uint16_t PIC_COMMAND = 0x20, PIC_MASK = 0x21;
constexpr int           COM1_VECTOR = 0x0C, IRQ4 = 0x10;

std::atomic<int>  handled{0};
std::atomic<int>  inside{0};
std::atomic<int>  most_inside{0};
std::atomic<bool> send_eoi{true};
std::string       received;  // written by the handler only; read after it is seen to be done

void counting_handler()
{
    const int now = ++inside;
    if (now > most_inside) most_inside = now;
    received.push_back(static_cast<char>(inportb(COM1)));
    --inside;
    ++handled;
    if (send_eoi) outportb(PIC_COMMAND, 0x20);
}

bool handled_reaches(int count, int ms = 2000)
{
    for (int i = 0; i < ms && handled.load() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return handled.load() >= count;
}

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// COM1 ready to interrupt: handler in place, IRQ 4 unmasked, IER and OUT2 on.
class InterruptDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        line_ = new MemoryLine;  // the port keeps it
        hostport_attach(1, LinePtr(line_));
        outportb(IER, 0x00);
        (void)inportb(COM1);  // a byte an earlier case left in the UART is no part of this one
        handled = 0;
        most_inside = 0;
        send_eoi = true;
        received.clear();
        setvect(COM1_VECTOR, counting_handler);
        outportb(PIC_MASK, inportb(PIC_MASK) & ~IRQ4);
        outportb(IER, 0x01);
        outportb(MCR, 0x0B);
        outportb(PIC_COMMAND, 0x20);
    }
    void TearDown() override
    {
        // Nothing of this case asks for an interrupt once it is over: a byte left waiting
        // would otherwise have IRQ 4 masked under the next test's feet.
        outportb(IER, 0x00);
        outportb(MCR, 0x00);
        (void)inportb(COM1);
    }
    MemoryLine* line_ = nullptr;
};

struct BlockedCase {
    void (*block)();
    void (*unblock)();
    const char* why;
};
const BlockedCase kBlocked[] = {
    {[] { outportb(MCR, 0x03); }, [] { outportb(MCR, 0x0B); }, "OUT2 off disconnects the IRQ"},
    {[] { outportb(PIC_MASK, inportb(PIC_MASK) | IRQ4); },
     [] { outportb(PIC_MASK, inportb(PIC_MASK) & ~IRQ4); }, "IRQ 4 masked at the 8259"},
    {[] { outportb(IER, 0x00); }, [] { outportb(IER, 0x01); }, "received-data interrupt off"},
    {[] { disable(); }, [] { enable(); }, "interrupts disabled by the program"},
};

}  // namespace

TEST_F(InterruptDelivery, EachConditionHoldsTheInterruptBack)
{
    for (const auto& c : kBlocked) {
        SetUp();
        c.block();
        line_->inject("a");
        settle();
        EXPECT_EQ(handled.load(), 0) << c.why;
        c.unblock();
        ASSERT_TRUE(handled_reaches(1)) << c.why << ": the waiting byte arrives once allowed";
        EXPECT_EQ(received, "a") << c.why;
    }
}

TEST_F(InterruptDelivery, BytesArriveInOrderAndTheHandlerIsNeverReentered)
{
    std::string sent;
    for (int i = 0; i < 300; ++i)
        sent.push_back(static_cast<char>('A' + i % 26));
    line_->inject(sent);
    ASSERT_TRUE(handled_reaches(300)) << handled.load();
    EXPECT_EQ(received, sent);
    EXPECT_EQ(most_inside.load(), 1);
}

TEST_F(InterruptDelivery, NoSecondInterruptBeforeTheEndOfInterrupt)
{
    send_eoi = false;
    line_->inject("ab");
    ASSERT_TRUE(handled_reaches(1));
    settle();
    EXPECT_EQ(handled.load(), 1) << "IRQ 4 is still in service";
    outportb(PIC_COMMAND, 0x20);
    ASSERT_TRUE(handled_reaches(2)) << "the end of interrupt lets the next byte in";
    EXPECT_EQ(received, "ab");
}

TEST_F(InterruptDelivery, HandlerWakesASleepingKeyWait)
{
    con_drain_wake();
    line_->inject("k");
    ASSERT_TRUE(handled_reaches(1));
    pollfd p{con_wake_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 1000), 1) << "dos_idle would have woken";
}

// The caller typed a key and closed the connection: the end is read only once the key has
// left the UART, with no interrupt to follow, while the door sleeps in its key wait.
TEST_F(InterruptDelivery, EndReadAfterTheLastByteWakesASleepingKeyWait)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], "k", 1), 1);
    close(pair[1]);
    outportb(IER, 0x00);  // polled, so that no handler's wake-up hides the missing one
    std::string why;
    hostport_attach(1, line_fd_open(pair[0], pair[0], true, &why));
    for (int i = 0; i < 2000 && !(inportb(LSR) & 0x01); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(inportb(LSR) & 0x01, 0x01) << "the key reached the UART";
    con_drain_wake();  // what woke the wait so far has been looked at
    EXPECT_EQ(inportb(COM1), 'k');
    pollfd p{con_wake_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1) << "the key wait would sleep on past the hang-up";
    EXPECT_EQ(inportb(MSR) & 0x80, 0) << "and its carrier check sees it";
}

TEST_F(InterruptDelivery, UnclaimedVectorIsMaskedLikeTheBios)
{
    setvect(COM1_VECTOR, nullptr);
    line_->inject("x");
    for (int i = 0; i < 2000 && !(inportb(PIC_MASK) & IRQ4); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(inportb(PIC_MASK) & IRQ4) << "nobody handles IRQ 4: it is masked, not repeated";
    EXPECT_EQ(inportb(LSR) & 0x01, 0x01) << "the byte still waits in the UART";
    EXPECT_EQ(handled.load(), 0);
}

TEST(InterruptController, MaskEndOfInterruptAndEmptyPorts)
{
    outportb(PIC_MASK, 0xA5);
    EXPECT_EQ(inportb(PIC_MASK), 0xA5) << "the mask register reads back";
    EXPECT_EQ(inportb(0x2A0), 0xFF) << "a port nobody answers reads all ones";
    outportb(0x2A0, 0x12);
    EXPECT_EQ(inportb(0x2A0), 0xFF) << "and ignores writes";
    outportb(PIC_COMMAND, 0x0B);  // OCW3: read the in-service register
    EXPECT_EQ(inportb(PIC_COMMAND), 0x00);
}

TEST(InterruptController, VectorsHoldWhatWasSet)
{
    const InterruptHandler before = getvect(0x0B);
    setvect(0x0B, counting_handler);
    EXPECT_EQ(getvect(0x0B), counting_handler);
    setvect(0x0B, before);
    EXPECT_EQ(getvect(0x0B), before);
}
