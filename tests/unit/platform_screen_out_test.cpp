// The local screen's bounded output: an unread screen costs the buffer and then loses whole
// pieces, never a wait; a screen that is read gets every piece it took, in order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "platform/screen_out.h"

namespace {

// The buffer size given to each ScreenOut, four times the size asked for the pipe.
constexpr std::size_t LIMIT = 16384;
// Kept small so that the pipe fills early and the bytes then collect in the ScreenOut buffer.
constexpr int         PIPE_SIZE = 4096;

// Owns both descriptors and closes them at the end of the test. They start at -1, so a failed
// pipe() leaves nothing to close.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        read_end = fds[0];
        write_end = fds[1];
        fcntl(write_end, F_SETPIPE_SZ, PIPE_SIZE);
    }
    ~Pipe()
    {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
    }
    // The read end is made non-blocking first. The write end is still open, so a blocking read of
    // the emptied pipe would hang instead of ending the loop.
    std::string read_all() const
    {
        fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) | O_NONBLOCK);
        std::string got;
        char        buffer[8192];
        ssize_t     n;
        while ((n = read(read_end, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }
};

// The sysop's terminal catching up: reads the pipe while the screen hands over what waits.
void read_out(ScreenOut& screen, const Pipe& p, std::string* shown)
{
    *shown += p.read_all();
    // Each round frees the pipe for another load, so a full buffer of 16384 needs about four
    // rounds of 4096. The limit of 100 keeps a screen that makes no progress from hanging the
    // test.
    for (int tries = 0; screen.buffered() > 0 && tries < 100; ++tries) {
        screen.send();
        *shown += p.read_all();
    }
}

// Neighbouring pieces get different letters, so a lost, cut or swapped piece shows in the
// comparison. piece(27, 3) is "bbb", as 27 % 26 is 1.
std::string piece(int n, std::size_t size)
{
    return std::string(size, static_cast<char>('a' + n % 26));
}

TEST(ScreenOut, AnUnreadScreenKeepsWholePiecesUpToItsBufferAndDropsTheRest)
{
    struct Case {
        std::size_t piece_size;
        const char* why;
    };
    const Case cases[] = {
        {1, "single characters"},
        {7, "pieces that do not divide the buffer"},
        {1000, "lines"},
        {LIMIT, "a piece the size of the whole buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Pipe p;
        ASSERT_GE(p.write_end, 0);
        ScreenOut screen(LIMIT);
        screen.attach(p.write_end);
        EXPECT_EQ(fcntl(p.write_end, F_GETFL) & O_NONBLOCK, 0)
            << "the descriptor given stays blocking";
        std::string       kept;
        std::size_t       dropped = 0;
        // Comes to 81920 bytes, four times what buffer and pipe hold together, so each row must
        // lose something. The largest piece reaches it in 5 puts.
        const std::size_t total = 4 * (LIMIT + PIPE_SIZE);
        for (int n = 0; static_cast<std::size_t>(n) * c.piece_size < total; ++n) {
            const std::string s = piece(n, c.piece_size);
            if (screen.put(s))
                kept += s;
            else
                dropped += s.size();
            EXPECT_LE(screen.buffered(), LIMIT);
        }
        screen.send();
        EXPECT_GT(dropped, 0u);
        EXPECT_EQ(screen.dropped(), dropped);
        EXPECT_TRUE(screen.take_lost());
        EXPECT_FALSE(screen.take_lost()) << "the loss is told once";
        const std::string shown = p.read_all();
        // Bytes that were accepted are either in the pipe or still buffered. What came out must
        // also be the start of what was accepted, so nothing overtakes.
        EXPECT_EQ(shown.size() + screen.buffered(), kept.size());
        EXPECT_EQ(shown, kept.substr(0, shown.size()));
        // Read again: what waited arrives, and new pieces are taken whole once more.
        std::string later;
        // Empties the buffer before the next put. The last row needs this, as its piece fits only
        // into an empty buffer.
        read_out(screen, p, &later);
        const std::string more = piece(99, c.piece_size);
        EXPECT_TRUE(screen.put(more));
        kept += more;
        read_out(screen, p, &later);
        EXPECT_EQ(shown + later, kept) << "every piece kept, in order, none cut";
        EXPECT_EQ(screen.buffered(), 0u);
    }
}

TEST(ScreenOut, APieceLargerThanTheBufferIsDroppedWhole)
{
    Pipe      p;
    ScreenOut screen(LIMIT);
    screen.attach(p.write_end);
    // One byte more than an empty buffer holds, so waiting could not make it fit. The "ok" that
    // follows shows the refusal left no part of the piece behind.
    EXPECT_FALSE(screen.put(piece(0, LIMIT + 1)));
    EXPECT_TRUE(screen.put("ok", 2));
    screen.drain(1000);
    EXPECT_EQ(p.read_all(), "ok");
}

TEST(ScreenOut, AScreenReadAllAlongGetsEveryByte)
{
    Pipe      p;
    ScreenOut screen(LIMIT);
    screen.attach(p.write_end);
    std::string sent, shown;
    // The pieces grow from 300 to 499 bytes, 79900 in all, nearly five times the buffer. It works
    // only because the pipe is read after each send.
    for (int n = 0; n < 200; ++n) {
        const std::string s = piece(n, 300 + n);
        ASSERT_TRUE(screen.put(s)) << "piece " << n;
        sent += s;
        screen.send();
        shown += p.read_all();
    }
    screen.drain(1000);
    shown += p.read_all();
    EXPECT_EQ(shown, sent);
    EXPECT_EQ(screen.dropped(), 0u);
}

TEST(ScreenOut, AnUnreadScreenAtTheEndGivesUpAfterTheQuietTime)
{
    Pipe      p;
    ScreenOut screen(LIMIT);
    screen.attach(p.write_end);
    for (int n = 0; n < 10; ++n)
        screen.put(piece(n, 2000));
    screen.drain(50);  // returns: nobody reads
    EXPECT_EQ(screen.buffered(), 0u);
    // The loss counts what drain threw away as well as any piece put refused. Bytes already in the
    // pipe count as delivered, so they are taken off the 20000 offered.
    EXPECT_EQ(screen.dropped(), 20000u - p.read_all().size());
}

}  // namespace
