// The receive ring between the interrupt handler and the program.
#include <string>
#include "platform/pc.h"
#include "tests/unit/serial_fixture.h"

namespace {
// Never 0: a received zero byte cannot be told apart from an empty ring.
std::string numbered_bytes(int n)
{
    std::string s;
    // The values run from 1 to 251 and begin again. 251 does not divide the ring size, so byte
    // 1024 is 1 + 1024 % 251 = 21 and not 1: a ring that wrapped over its oldest bytes would show
    // up in the comparison.
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>(1 + i % 251));
    return s;
}

// An empty ring gives 0, so missing bytes appear as zeros in the result and the length stays n.
std::string take_ring(int n)
{
    std::string got;
    for (int i = 0; i < n; ++i)
        got.push_back(static_cast<char>(com_getbyte()));
    return got;
}
}  // namespace

class SerialRing : public SerialCall {};

TEST_F(SerialRing, HoldsTheFirst1024BytesInOrderAndLosesTheRest)
{
    const std::string sent = numbered_bytes(RING_SIZE + 100);
    line_->inject(sent);
    ASSERT_TRUE(line_drained());
    EXPECT_EQ(com_waiting(), RING_SIZE);
    EXPECT_EQ(take_ring(RING_SIZE), sent.substr(0, RING_SIZE));
    EXPECT_EQ(com_getbyte(), 0) << "the bytes after the 1024th were lost, not kept";
    line_->inject("z");
    ASSERT_TRUE(ring_holds(1));
    EXPECT_EQ(com_getbyte(), 'z') << "room again once read";
}

TEST_F(SerialRing, ReadingWhileBytesArriveLosesNothing)
{
    // 1000 bytes fit the ring even if the reader gets no turn at all, so a loss can only come from
    // reading and receiving at the same time.
    const std::string sent = numbered_bytes(RING_SIZE - 24);
    std::string       got;
    std::thread       typist([&] {
        for (std::size_t at = 0; at < sent.size(); at += 50) {
            line_->inject(sent.substr(at, 50));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The bound on the turns makes a lost byte fail the comparison instead of waiting for it
    // forever.
    for (int i = 0; i < 5000 && got.size() < sent.size(); ++i) {
        if (const std::uint8_t b = com_getbyte())
            got.push_back(static_cast<char>(b));
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    typist.join();
    EXPECT_EQ(got, sent);
}

TEST_F(SerialRing, FlushEmptiesItWithTheInterruptHeldOff)
{
    line_->inject("abc");
    ASSERT_TRUE(ring_holds(3));
    trm_flushinput();
    EXPECT_EQ(com_waiting(), 0);
    EXPECT_EQ(com_getbyte(), 0);
    line_->inject("d");
    ASSERT_TRUE(ring_holds(1));
    EXPECT_EQ(com_getbyte(), 'd') << "the ring goes on from its first slot";
    // One byte was read since the flush, so position 1 means that reading began again at slot 0.
    EXPECT_EQ(receive_ring.read_pos, 1);
}
