// The UART device model register by register, against a line held in memory: no thread,
// no socket.
#include <gtest/gtest.h>
#include <string>
#include "platform/line_memory.h"
#include "platform/uart.h"

namespace {

// Register offsets from the port's base. Offsets 0 and 1 reach the divisor latch instead while the
// top bit of LCR is set.
enum : int { DATA = 0, IER = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCRATCH = 7 };

// The line is declared before the Uart that holds a pointer to it, so it is destroyed after it.
struct UartFixture {
    MemoryLine line;
    Uart       uart;
    UartFixture() { uart.attach(&line); }
    // receive() moves at most one byte into the receive buffer, so with a longer string the rest
    // stays on the line.
    void arrive(const std::string& bytes)
    {
        line.inject(bytes);
        uart.receive();
    }
};

}  // namespace

struct IirCase {
    std::uint8_t ier;
    const char*  arriving;         // taken into the receive buffer first
    bool         read_iir_before;  // one IIR read already acknowledged a THR-empty cause
    std::uint8_t want;
    const char*  why;
};
// In the wanted values a set bit 0 means nothing is pending. Otherwise 0x04 is received data, 0x02
// THR empty and 0x00 modem status.
constexpr IirCase kIir[] = {
    {0x00, "a", false, 0x01, "no interrupt enabled: nothing pending"},
    {0x01, "", false, 0x01, "received-data interrupt without a byte"},
    {0x01, "a", false, 0x04, "a byte waits and its interrupt is on"},
    {0x02, "", false, 0x02, "THR empty raises its cause when enabled"},
    {0x02, "", true, 0x01, "reading IIR acknowledges THR empty"},
    {0x03, "a", false, 0x04, "received data outranks THR empty"},
    {0x08, "", false, 0x01, "modem status without a change"},
};

TEST(UartModel, InterruptIdentificationByPriority)
{
    for (const auto& c : kIir) {
        // Each row gets a new Uart, because reading IIR can itself clear a cause and would spoil
        // the next row.
        UartFixture f;
        f.uart.write(IER, c.ier);
        f.arrive(c.arriving);
        // With IER at 0x02 this first read returns 0x02 and uses the cause up, so the read below
        // finds 0x01.
        if (c.read_iir_before) f.uart.read(IIR);
        EXPECT_EQ(f.uart.read(IIR), c.want) << c.why;
    }
}

TEST(UartModel, ModemStatusChangeRaisesItsCauseAndDeltas)
{
    UartFixture f;
    f.uart.write(IER, 0x08);
    // 0xB0 is DCD 0x80, DSR 0x20 and CTS 0x10. The low four bits are the deltas, still clear after
    // the attach.
    EXPECT_EQ(f.uart.read(MSR), 0xB0) << "CTS, DSR and DCD up, no change yet";
    f.line.set_carrier(false);
    EXPECT_EQ(f.uart.read(IIR), 0x00) << "a carrier change is a modem status interrupt";
    EXPECT_EQ(f.uart.read(MSR), 0x30 | 0x08) << "DCD down with its delta bit";
    EXPECT_EQ(f.uart.read(MSR), 0x30) << "the delta is cleared by the read";
    // Reading MSR, not IIR, is what cleared the modem status cause.
    EXPECT_EQ(f.uart.read(IIR), 0x01);
    f.line.set_cts(false);
    EXPECT_EQ(f.uart.read(MSR), 0x20 | 0x01) << "CTS down with its delta bit";
}

TEST(UartModel, ReceiveBufferAndLineStatus)
{
    UartFixture f;
    // The mask picks data ready (0x01) and the two transmitter bits (0x20 and 0x40).
    EXPECT_EQ(f.uart.read(LSR) & 0x61, 0x60) << "idle: transmitter empty, no data";
    f.line.inject("xy");
    EXPECT_TRUE(f.uart.receive());
    EXPECT_FALSE(f.uart.receive()) << "a 16450 holds one byte; the next waits on the line";
    EXPECT_EQ(f.uart.read(LSR) & 0x01, 0x01);
    EXPECT_EQ(f.uart.read(DATA), 'x');
    EXPECT_EQ(f.uart.read(LSR) & 0x01, 0x00) << "reading RBR clears data ready";
    EXPECT_EQ(f.line.waiting(), 1u) << "y stays on the line until there is room";
    EXPECT_TRUE(f.uart.receive());
    EXPECT_EQ(f.uart.read(DATA), 'y');
}

TEST(UartModel, DivisorLatchSharesTheFirstTwoOffsets)
{
    UartFixture f;
    // Set to 1 before the latch opens, so that the 0 written to the same offset below would be
    // noticed if it landed in IER.
    f.uart.write(IER, 0x01);
    f.uart.write(LCR, 0x83);  // DLAB on, 8N1
    f.uart.write(DATA, 0x03);
    f.uart.write(IER, 0x00);
    EXPECT_EQ(f.uart.read(DATA), 0x03) << "divisor low byte";
    EXPECT_EQ(f.uart.read(IER), 0x00) << "divisor high byte";
    f.uart.write(LCR, 0x03);
    EXPECT_EQ(f.uart.read(IER), 0x01) << "IER kept its value behind the latch";
    EXPECT_EQ(f.uart.read(LCR), 0x03);
    f.uart.write(DATA, 'z');
    // Written bytes are gathered first, so the line sees the byte only after a flush.
    f.uart.flush();
    EXPECT_EQ(f.line.sent(), "z") << "with DLAB off offset 0 is the transmitter again";
}

TEST(UartModel, RegistersHoldOnlyTheirBits)
{
    UartFixture f;
    f.uart.write(IER, 0xFF);
    EXPECT_EQ(f.uart.read(IER), 0x0F);
    f.uart.write(MCR, 0xFF);
    EXPECT_EQ(f.uart.read(MCR), 0x1F);
    f.uart.write(SCRATCH, 0x5A);
    EXPECT_EQ(f.uart.read(SCRATCH), 0x5A);
}

TEST(UartModel, Out2GatesTheInterruptLine)
{
    UartFixture f;
    f.uart.write(IER, 0x01);
    f.arrive("a");
    // The byte waits with its interrupt enabled through both MCR writes. Only bit 0x08, OUT2,
    // differs between 0x03 and 0x0B, so it alone decides the answer.
    f.uart.write(MCR, 0x03);
    EXPECT_FALSE(f.uart.irq_asserted()) << "DTR and RTS alone: the IRQ is not connected";
    f.uart.write(MCR, 0x0B);
    EXPECT_TRUE(f.uart.irq_asserted());
    f.uart.read(DATA);
    EXPECT_FALSE(f.uart.irq_asserted()) << "the byte was taken";
}

TEST(UartModel, DroppingDtrHangsUpAfterTheLastBytes)
{
    UartFixture f;
    f.uart.write(MCR, 0x0B);
    f.uart.write(DATA, 'b');
    f.uart.write(DATA, 'y');
    f.uart.write(DATA, 'e');
    EXPECT_EQ(f.line.sent(), "") << "still gathered";
    // Clearing DTR must first push out the gathered bytes. In the other order the caller would
    // lose the end of the farewell.
    f.uart.write(MCR, 0x00);
    EXPECT_EQ(f.line.sent(), "bye") << "sent before the hang-up";
    EXPECT_FALSE(f.line.dtr());
    EXPECT_EQ(f.line.dtr_drops(), 1);
    f.uart.write(MCR, 0x03);
    EXPECT_TRUE(f.line.dtr());
}

// The action in then runs after "hello" was written, and leaves says whether it must send the
// gathered bytes.
struct GatherCase {
    void (*then)(Uart&);
    bool        leaves;
    const char* why;
};
// An MSR read counts as part of the send handshake only straight after an LSR read. On its own it
// means the program has stopped writing and looks at the carrier.
const GatherCase kGather[] = {
    {[](Uart& u) { u.read(DATA); }, true, "reading RBR"},
    {[](Uart& u) { u.read(IIR); }, true, "reading IIR"},
    {[](Uart& u) { u.read(MSR); }, true, "a carrier check between outputs"},
    {[](Uart& u) { u.read(LSR), u.read(MSR); }, false, "the send handshake's MSR read"},
    {[](Uart& u) { u.read(LSR); }, false, "a line status poll alone"},
    {[](Uart& u) { u.write(IER, 1); }, false, "an IER write"},
};

TEST(UartModel, GatheredBytesLeaveWhenTheProgramStopsWriting)
{
    for (const auto& c : kGather) {
        UartFixture f;
        // Sends each character as a door does, polling LSR and MSR before the write. The last
        // access is therefore a DATA write, and the action under test starts from there.
        for (char ch : std::string("hello")) {
            f.uart.read(LSR);
            f.uart.read(MSR);
            f.uart.write(DATA, static_cast<std::uint8_t>(ch));
        }
        EXPECT_EQ(f.line.write_calls(), 0) << c.why << ": the handshake alone sends nothing";
        c.then(f.uart);
        EXPECT_EQ(f.line.sent(), c.leaves ? "hello" : "") << c.why;
        EXPECT_EQ(f.line.write_calls(), c.leaves ? 1 : 0) << c.why << ": in one host write";
    }
}

TEST(UartModel, GatheringStopsAtItsSize)
{
    UartFixture f;
    // Ten bytes past the limit: the full batch leaves by itself and the ten start a new one.
    for (std::size_t i = 0; i < Uart::TX_GATHER + 10; ++i)
        f.uart.write(DATA, 'x');
    EXPECT_EQ(f.line.sent().size(), Uart::TX_GATHER);
    EXPECT_EQ(f.uart.gathered(), 10u);
}

TEST(UartModel, WithoutALineNothingIsThere)
{
    Uart uart;
    EXPECT_EQ(uart.read(MSR) & 0xB0, 0) << "no carrier, no CTS, no DSR";
    uart.write(DATA, 'x');
    // A byte written without a line is dropped, not gathered for a line attached later.
    EXPECT_EQ(uart.gathered(), 0u);
    EXPECT_FALSE(uart.receive());
}
