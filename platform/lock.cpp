// The folder as flock on the lock file, every other slot as a one-byte range held through an
// open-file-description lock: both belong to one open of the file, so two opens in one process
// exclude each other too, and the kernel lets go of them when the program ends, however it ends. A
// wait blocks in the kernel on a helper thread while the program sleeps until the lock, the line or
// a signal wakes it.
#include "platform/lock.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dosname.h"

namespace {

struct Request {
    int           fd;
    std::uint64_t slot;
    short         type = F_WRLCK;  // F_RDLCK: shared with other readers
    bool          granted = false;
    bool          failed = false;
    bool          abandoned = false;  // nobody wants it any more: let go at once when granted
    bool          close_after = false;
};

struct Handle {
    bool                     holding = false;
    std::uint64_t            slot = 0;
    short                    type = F_WRLCK;  // the kind held
    std::shared_ptr<Request> waiting;         // a request whose thread still waits in the kernel
};

std::mutex            table_lock;
std::map<int, Handle> handles;
const int             grant_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

int set_range(int fd, std::uint64_t slot, short type, bool wait)
{
    if (slot == DOS_LOCK_FOLDER) {
        // The whole folder is flock's, so a sysop's `flock ZNTV2.LCK command` waits for the
        // step under way and keeps the next one out; on a local file system it never meets
        // the ranges below.
        const int op = type == F_UNLCK   ? LOCK_UN
                       : type == F_RDLCK ? (LOCK_SH | (wait ? 0 : LOCK_NB))
                                         : (LOCK_EX | (wait ? 0 : LOCK_NB));
        for (;;) {
            if (flock(fd, op) == 0) return 0;
            if (errno != EINTR) return -1;
        }
    }
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(slot);
    range.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

void wait_in_kernel(std::shared_ptr<Request> request)
{
    const bool ok = set_range(request->fd, request->slot, request->type, true) == 0;
    {
        std::lock_guard<std::mutex> hold(table_lock);
        if (request->abandoned) {
            if (ok) set_range(request->fd, request->slot, F_UNLCK, false);
            if (request->close_after) close(request->fd);
            return;
        }
        request->granted = ok;
        request->failed = !ok;
    }
    const std::uint64_t one = 1;
    (void)!write(grant_fd, &one, sizeof one);
}

std::int64_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Sleeps until a grant, a wake-up from the line or a signal, or the time is up.
void sleep_for_grant(int timeout_ms)
{
    pollfd p[2] = {{grant_fd, POLLIN, 0}, {con_wake_fd(), POLLIN, 0}};
    poll(p, con_wake_fd() >= 0 ? 2 : 1, timeout_ms);
    std::uint64_t count;
    if (p[0].revents & POLLIN) (void)!read(grant_fd, &count, sizeof count);
    if (p[1].revents & POLLIN) con_drain_wake();
}

// What a finished request left for its handle; DOS_LOCK_BUSY while it still waits.
int settle(Handle& h)
{
    if (!h.waiting) return DOS_LOCK_BUSY;
    if (h.waiting->granted) {
        h.holding = true;
        h.slot = h.waiting->slot;
        h.type = h.waiting->type;
        h.waiting.reset();
        return DOS_LOCK_TAKEN;
    }
    if (h.waiting->failed) {
        h.waiting.reset();
        return DOS_LOCK_FAILED;
    }
    return DOS_LOCK_BUSY;
}

// Opened the DOS way so the lock file is found whatever its letter case on the host; a
// started program must not hold it. Write access is what an exclusive range needs: every
// node's user must be able to write it, so a new one gets the folder's owner and group.
int open_lock_file(const char* name, bool for_reading)
{
    const std::string path = dos_resolve_name(name);
    int               fd = open(path.c_str(), (for_reading ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && !for_reading) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) dos_fit_to_folder(fd, path);
    }
    if (fd < 0) return errno == ENOENT && for_reading ? DOS_LOCK_NONE : DOS_LOCK_FAILED;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return DOS_LOCK_FAILED;
    }
    std::lock_guard<std::mutex> hold(table_lock);
    handles[fd] = Handle{};
    return fd;
}

}  // namespace

int dos_lock_open(const char* name) { return open_lock_file(name, false); }

namespace {

int take_slot(int handle, std::uint64_t slot, short type, int timeout_ms)
{
    {
        std::lock_guard<std::mutex> hold(table_lock);
        auto                        it = handles.find(handle);
        if (it == handles.end()) return DOS_LOCK_FAILED;
        Handle& h = it->second;
        if (h.holding) return h.slot == slot && h.type == type ? DOS_LOCK_TAKEN : DOS_LOCK_FAILED;
        if (h.waiting && (h.waiting->slot != slot || h.waiting->type != type))
            return DOS_LOCK_FAILED;
        if (!h.waiting) {
            if (set_range(handle, slot, type, false) == 0) {
                h.holding = true;
                h.slot = slot;
                h.type = type;
                return DOS_LOCK_TAKEN;
            }
            if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK) return DOS_LOCK_FAILED;
            if (timeout_ms == 0) return DOS_LOCK_BUSY;
            h.waiting = std::make_shared<Request>(Request{handle, slot, type});
            std::thread(wait_in_kernel, h.waiting).detach();
        }
        const int settled = settle(h);
        if (settled != DOS_LOCK_BUSY || timeout_ms == 0) return settled;
    }
    con_current().flush_screen();  // what the caller was told shows while he waits
    sleep_for_grant(timeout_ms);
    con_check_signals();
    std::lock_guard<std::mutex> hold(table_lock);
    auto                        it = handles.find(handle);
    return it == handles.end() ? DOS_LOCK_FAILED : settle(it->second);
}

// The folder for a tool, exclusively or shared, waiting up to wait_seconds.
int lock_folder(int handle, short type, int wait_seconds)
{
    if (handle < 0) return handle;
    const std::int64_t deadline = now_ms() + std::int64_t{wait_seconds} * 1000;
    for (;;) {
        const std::int64_t left = deadline - now_ms();
        const int          got =
            take_slot(handle, DOS_LOCK_FOLDER, type, left > 0 ? static_cast<int>(left) : 0);
        if (got == DOS_LOCK_TAKEN) return handle;
        if (got == DOS_LOCK_FAILED || left <= 0) {
            dos_lock_close(handle);
            return got;
        }
    }
}

}  // namespace

int dos_lock_take(int handle, std::uint64_t slot, int timeout_ms)
{
    return take_slot(handle, slot, F_WRLCK, timeout_ms);
}

int dos_lock_take_shared(int handle, std::uint64_t slot, int timeout_ms)
{
    return take_slot(handle, slot, F_RDLCK, timeout_ms);
}

void dos_lock_release(int handle)
{
    std::lock_guard<std::mutex> hold(table_lock);
    auto                        it = handles.find(handle);
    if (it == handles.end()) return;
    Handle& h = it->second;
    if (h.waiting && !h.waiting->granted && !h.waiting->failed) {
        h.waiting->abandoned = true;  // its thread lets go as soon as the kernel grants it
    } else if (h.waiting && h.waiting->granted) {
        set_range(handle, h.waiting->slot, F_UNLCK, false);
    }
    h.waiting.reset();
    if (h.holding) set_range(handle, h.slot, F_UNLCK, false);
    h.holding = false;
}

void dos_lock_close(int handle)
{
    std::lock_guard<std::mutex> hold(table_lock);
    auto                        it = handles.find(handle);
    if (it == handles.end()) return;
    Handle& h = it->second;
    if (h.waiting && !h.waiting->granted && !h.waiting->failed) {
        // The thread still uses the descriptor: it closes it once the kernel answers.
        h.waiting->abandoned = true;
        h.waiting->close_after = true;
    } else {
        close(handle);  // closing lets go of every range this open holds
    }
    handles.erase(it);
}

int dos_lock(const char* name, int wait_seconds)
{
    return lock_folder(open_lock_file(name, false), F_WRLCK, wait_seconds);
}

int dos_lock_shared(const char* name, int wait_seconds)
{
    return lock_folder(open_lock_file(name, true), F_RDLCK, wait_seconds);
}

void dos_unlock(int handle)
{
    if (handle >= 0) dos_lock_close(handle);
}
