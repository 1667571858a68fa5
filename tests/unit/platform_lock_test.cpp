/*
 * Checks the locking calls against a real lock file, ZNTV2.LCK, with several opens of it in one
 * process standing in for nodes and for the sysop's tool. One family of calls works on a handle
 * from dos_lock_open, which takes and releases numbered slots until dos_lock_close. The other,
 * dos_lock and dos_lock_shared, opens and locks in one call, returns a handle of zero or more on
 * success and is undone by dos_unlock. The tests cover who excludes whom, how long a wait lasts,
 * what wakes it and what is left behind. The timed ones let a thread release the lock and measure
 * with a steady clock, with some slack in the bounds.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include "platform/lock.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
// The tests only need this to differ from DOS_LOCK_FOLDER, so that a hold on one slot can be seen
// not to touch the other.
constexpr std::uint64_t PLAYER_SLOT = 77;

long ms_since(Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class Locks : public TempFolder {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // open the test goes on with a negative handle.
    int open_lock()
    {
        const int h = dos_lock_open("ZNTV2.LCK");
        EXPECT_GE(h, 0);
        return h;
    }
    // Tries until the time is up: a wait may end early when something wakes the program.
    static int take_within(int handle, std::uint64_t slot, int ms)
    {
        const auto start = Clock::now();
        for (;;) {
            // With ms at 300 and a wait that ends early after 120, the next take is given the
            // remaining 180.
            const long left = ms - ms_since(start);
            const int  got = dos_lock_take(handle, slot, left > 0 ? static_cast<int>(left) : 0);
            // left was worked out before the take, so the loop gives up only after a last try with
            // a wait of 0. A lock freed at the very end of the time is still found.
            if (got != DOS_LOCK_BUSY || left <= 0) return got;
        }
    }
};

TEST_F(Locks, SlotsExcludeEachOtherOnlyWhenTheSame)
{
    // Three opens of the same file: the slots must exclude per open handle, not per process, or b
    // would be granted beside a.
    const int a = open_lock(), b = open_lock(), c = open_lock();
    EXPECT_EQ(dos_lock_take(a, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN);
    EXPECT_EQ(dos_lock_take(b, DOS_LOCK_FOLDER, 0), DOS_LOCK_BUSY) << "two opens in one process";
    EXPECT_EQ(dos_lock_take(c, PLAYER_SLOT, 0), DOS_LOCK_TAKEN) << "another slot is free";
    EXPECT_EQ(dos_lock_take(a, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN) << "taking again keeps it";
    dos_lock_release(a);
    EXPECT_EQ(dos_lock_take(b, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN) << "free once let go";
    dos_lock_close(b);
    EXPECT_EQ(dos_lock_take(a, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN) << "closing lets go too";
    dos_lock_close(a);
    dos_lock_close(c);
}

// The waiter sleeps in the kernel and is woken by the release itself, not by a look later.
TEST_F(Locks, WaiterIsGrantedWhenTheHolderLetsGo)
{
    const int holder = open_lock(), waiter = open_lock();
    ASSERT_EQ(dos_lock_take(holder, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dos_lock_release(holder);
    });
    // The clock starts after the thread does, so the measured wait can be slightly under the 300
    // ms the holder sleeps. The lower bound of 250 leaves room for that.
    const auto  start = Clock::now();
    EXPECT_EQ(take_within(waiter, DOS_LOCK_FOLDER, 5000), DOS_LOCK_TAKEN);
    const long waited = ms_since(start);
    // Joined before the handles are closed, because the thread still uses holder.
    release.join();
    EXPECT_GE(waited, 250) << "it waited for the holder";
    EXPECT_LT(waited, 1000) << "granted at the release, not at some later look";
    dos_lock_close(waiter);
    dos_lock_close(holder);
}

TEST_F(Locks, GivingUpLeavesNothingHeld)
{
    const int holder = open_lock(), quitter = open_lock(), later = open_lock();
    ASSERT_EQ(dos_lock_take(holder, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN);
    const auto start = Clock::now();
    // BUSY here comes after about 300 ms of asking, while the holder keeps the folder throughout.
    EXPECT_EQ(take_within(quitter, DOS_LOCK_FOLDER, 300), DOS_LOCK_BUSY);
    EXPECT_GE(ms_since(start), 290) << "the whole time was waited";
    dos_lock_close(quitter);  // its request is still queued in the kernel
    dos_lock_release(holder);
    // The later handle may wait up to 2 seconds, which leaves time for the abandoned request to be
    // granted and dropped first.
    EXPECT_EQ(take_within(later, DOS_LOCK_FOLDER, 2000), DOS_LOCK_TAKEN)
        << "the abandoned request must not keep the folder once it is granted";
    dos_lock_close(later);
    dos_lock_close(holder);
}

// A node that only reads shares the folder with the other readers and with none else; a hold is
// never turned into the other kind in place.
TEST_F(Locks, SharedTakesShareOnlyWithEachOther)
{
    using Take = int (*)(int, std::uint64_t, int);
    // The two takes are function pointers, so one sequence of steps serves each pairing of shared
    // and exclusive. Exclusive against exclusive is left to the first test.
    struct Case {
        Take        first, second;
        int         got;
        const char* why;
    };
    const Case cases[] = {
        {dos_lock_take_shared, dos_lock_take_shared, DOS_LOCK_TAKEN, "readers read together"},
        {dos_lock_take_shared, dos_lock_take, DOS_LOCK_BUSY, "no store while another reads"},
        {dos_lock_take, dos_lock_take_shared, DOS_LOCK_BUSY, "no read while another stores"},
    };
    for (const Case& c : cases) {
        const int a = open_lock(), b = open_lock();
        ASSERT_EQ(c.first(a, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN) << c.why;
        EXPECT_EQ(c.second(b, DOS_LOCK_FOLDER, 0), c.got) << c.why;
        dos_lock_release(a);
        // In the first row b already has its share, so this take only repeats it. In the other two
        // rows it is the first one granted.
        EXPECT_EQ(c.second(b, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN) << c.why << ": once let go";
        dos_lock_close(b);
        dos_lock_close(a);
    }

    const int node = open_lock(), other = open_lock();
    ASSERT_EQ(dos_lock_take_shared(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN);
    EXPECT_EQ(dos_lock_take(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_FAILED) << "never turned in place";
    // Had the refused call turned the hold into an exclusive one, this would return BUSY.
    EXPECT_EQ(dos_lock_take_shared(other, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN)
        << "the refusal left the shared hold as it was";
    // The other reader must leave before node asks for the folder alone below, or that take would
    // be BUSY.
    dos_lock_release(other);
    EXPECT_EQ(dos_lock_take_shared(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN) << "still held";
    dos_lock_release(node);
    ASSERT_EQ(dos_lock_take(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN);
    EXPECT_EQ(dos_lock_take_shared(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_FAILED) << "nor back";
    // BUSY proves the refused shared take did not weaken the exclusive hold.
    EXPECT_EQ(dos_lock_take_shared(other, DOS_LOCK_FOLDER, 0), DOS_LOCK_BUSY) << "still alone";
    dos_lock_close(other);
    dos_lock_close(node);
}

// A reader waiting behind a store is granted when the store lets go, and the tool's readers
// share with a node's.
TEST_F(Locks, SharedWaiterIsGrantedBesideTheToolsReader)
{
    const int store = open_lock(), reader = open_lock();
    ASSERT_EQ(dos_lock_take(store, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN);
    std::thread release([store] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dos_lock_release(store);
    });
    const auto  start = Clock::now();
    int         got = DOS_LOCK_BUSY;
    // Only BUSY is tried again. TAKEN and DOS_LOCK_FAILED both end the loop at once, and the check
    // after it tells them apart.
    while (got == DOS_LOCK_BUSY && ms_since(start) < 5000)
        got = dos_lock_take_shared(reader, DOS_LOCK_FOLDER, 5000);
    release.join();
    EXPECT_EQ(got, DOS_LOCK_TAKEN);
    EXPECT_GE(ms_since(start), 250) << "it waited for the store";
    // A wait of 0 suffices because reader still holds only a share at this point.
    const int tool = dos_lock_shared("ZNTV2.LCK", 0);
    EXPECT_GE(tool, 0) << "the sysop's reading tool beside the node's read";
    dos_unlock(tool);
    dos_lock_close(reader);
    dos_lock_close(store);
}

TEST_F(Locks, ToolLockWaitsItsSecondsThenGivesUp)
{
    const int node = open_lock();
    ASSERT_EQ(dos_lock_take(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN);
    const auto start = Clock::now();
    // This wait is given in seconds, while dos_lock_take counts milliseconds. BUSY also shows that
    // the lower-case name reached the same file, since a lock on a new file would have been
    // granted.
    EXPECT_EQ(dos_lock("zntv2.lck", 1), DOS_LOCK_BUSY);
    EXPECT_GE(ms_since(start), 950);
    dos_lock_release(node);
    const int tool = dos_lock("ZNTV2.LCK", 1);
    EXPECT_GE(tool, 0);
    EXPECT_EQ(dos_lock_take(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_BUSY) << "the tool holds it now";
    dos_unlock(tool);
    dos_lock_close(node);
}

TEST_F(Locks, ReadersShareTheFolderAndNeverCreateTheFile)
{
    // Has to come before open_lock, which creates the file and would turn this answer into a
    // handle.
    EXPECT_EQ(dos_lock_shared("ZNTV2.LCK", 0), DOS_LOCK_NONE) << "no lock file: none to share";
    EXPECT_FALSE(std::filesystem::exists("ZNTV2.LCK")) << "a reader creates nothing";

    const int node = open_lock();
    const int first = dos_lock_shared("zntv2.lck", 0);
    const int second = dos_lock_shared("ZNTV2.LCK", 0);
    EXPECT_GE(first, 0) << "found whatever its letter case";
    EXPECT_GE(second, 0) << "readers share";
    EXPECT_EQ(dos_lock_take(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_BUSY) << "no step while read";
    EXPECT_EQ(dos_lock_take(node, PLAYER_SLOT, 0), DOS_LOCK_TAKEN) << "a player slot is apart";
    dos_lock_release(node);
    dos_unlock(first);
    dos_unlock(second);

    EXPECT_EQ(dos_lock_take(node, DOS_LOCK_FOLDER, 0), DOS_LOCK_TAKEN);
    const auto start = Clock::now();
    EXPECT_EQ(dos_lock_shared("ZNTV2.LCK", 1), DOS_LOCK_BUSY) << "a step keeps readers out";
    EXPECT_GE(ms_since(start), 900) << "after waiting its time";
    std::thread step_ends([node] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dos_lock_release(node);
    });
    // The step ends after about 200 ms, well inside the 5 seconds allowed, so a BUSY would mean
    // the release was missed.
    const int   reader = dos_lock_shared("ZNTV2.LCK", 5);
    EXPECT_GE(reader, 0) << "granted when the step ends";
    step_ends.join();
    dos_unlock(reader);
    dos_lock_close(node);
}

TEST_F(Locks, ReaderOfAFileItMayOnlyRead)
{
    {
        // The file must exist first, because a shared lock does not create it.
        std::FILE* f = std::fopen("ZNTV2.LCK", "w");
        std::fclose(f);
    }
    // Replaces the whole mode, so the owner keeps read access and loses write access.
    std::filesystem::permissions("ZNTV2.LCK", std::filesystem::perms::owner_read);
    const int reader = dos_lock_shared("ZNTV2.LCK", 0);
    EXPECT_GE(reader, 0) << "a shared lock needs no write access";
    dos_unlock(reader);
}

TEST_F(Locks, UnopenableLockFileFails)
{
    // A directory under the lock's name exists but cannot be opened as a lock file. The answer
    // must be FAILED, not NONE as for a missing file or BUSY as for a held one.
    std::filesystem::create_directory("ZNTV2.LCK");
    EXPECT_EQ(dos_lock_open("ZNTV2.LCK"), DOS_LOCK_FAILED);
    EXPECT_EQ(dos_lock("ZNTV2.LCK", 0), DOS_LOCK_FAILED);
}

}  // namespace
