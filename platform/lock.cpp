#include "platform/lock.h"
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "platform/dos.h"

namespace {

constexpr long RETRY_NANOSECONDS = 100L * 1000 * 1000;  // between tries: waits, never spins

double seconds_now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void sleep_between_tries()
{
    timespec t{0, RETRY_NANOSECONDS};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

int dos_lock(const char* name, int wait_seconds)
{
    // Opened the DOS way so the lock file is found whatever its letter case on the host.
    std::FILE* f = dos_fopen(name, "ab");
    if (!f)
        f = dos_fopen(name, "rb");  // a read-only lock file still locks
    if (!f)
        return DOS_LOCK_FAILED;
    // flock belongs to this open of the file: a second open, even in this process, waits.
    int fd = dup(fileno(f));
    std::fclose(f);
    if (fd < 0)
        return DOS_LOCK_FAILED;
    fcntl(fd, F_SETFD, FD_CLOEXEC);  // a started program must not keep the folder locked

    const double deadline = seconds_now() + wait_seconds;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            close(fd);
            return DOS_LOCK_FAILED;
        }
        if (seconds_now() >= deadline) {
            close(fd);
            return DOS_LOCK_BUSY;
        }
        sleep_between_tries();
    }
}

void dos_unlock(int handle)
{
    if (handle >= 0)
        close(handle);
}
