// A host serial device or pseudo-terminal as the line.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "platform/dos.h"
#include "platform/line_fd.h"

namespace {

// Each terminal as the BBS handed it over. The signal handlers read this without the lock: a
// slot's fd and settings are written before it is marked used.
struct SavedTty {
    volatile std::sig_atomic_t used;
    unsigned long              order;  // when it was kept: the latest is put back first
    int                        fd;
    termios                    settings;
};
constexpr int SAVED_MAX = 8;
SavedTty      saved[SAVED_MAX];
unsigned long kept_so_far = 0;
std::mutex    saved_lock;

void restore_at_exit() { tty_restore_all(); }

void remember(int fd, const termios& before)
{
    std::lock_guard<std::mutex> hold(saved_lock);
    for (const SavedTty& s : saved)
        if (s.used && s.fd == fd) return;  // opened again: the first settings are the BBS's
    for (SavedTty& s : saved) {
        if (s.used) continue;
        s.fd = fd;
        s.order = ++kept_so_far;
        s.settings = before;
        std::atomic_signal_fence(std::memory_order_release);  // a handler sees it whole
        s.used = 1;
        // The door ends through the exit steps (no atexit there); a plain exit runs atexit.
        dos_atexit(restore_at_exit);
        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit(restore_at_exit); });
        return;
    }
}

}  // namespace

termios tty_line_settings(const termios& before, bool modem)
{
    termios t = before;
    cfmakeraw(&t);
    // Speed and character format stay what the BBS or the port-locking utility set: the
    // door never programs them, so 7-E-1 stays 7-E-1.
    constexpr tcflag_t FORMAT = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    t.c_cflag = (t.c_cflag & ~FORMAT) | (before.c_cflag & FORMAT);
    cfsetispeed(&t, cfgetispeed(&before));
    cfsetospeed(&t, cfgetospeed(&before));
    // The driver watches DCD itself through MSR, so the kernel must neither block on carrier
    // nor hang up when the door ends: the BBS keeps its caller after a normal exit.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~HUPCL;
    if (modem) t.c_cflag |= CRTSCTS;  // the gathered bytes still wait for CTS, in the kernel
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

bool tty_make_raw(int fd)
{
    termios before{};
    if (tcgetattr(fd, &before) != 0) return false;
    remember(fd, before);
    int           bits = 0;
    const bool    modem = ioctl(fd, TIOCMGET, &bits) == 0;
    const termios t = tty_line_settings(before, modem);
    tcsetattr(fd, TCSANOW, &t);
    return modem;
}

void tty_restore(int fd)
{
    std::lock_guard<std::mutex> hold(saved_lock);
    for (SavedTty& s : saved) {
        if (!s.used || s.fd != fd) continue;
        tcsetattr(s.fd, TCSANOW, &s.settings);
        s.used = 0;
    }
}

void tty_restore_all()
{
    // Latest first: a terminal opened twice ends with what it was before the first open.
    for (;;) {
        SavedTty* latest = nullptr;
        for (SavedTty& s : saved)
            if (s.used && (!latest || s.order > latest->order)) latest = &s;
        if (!latest) return;
        tcsetattr(latest->fd, TCSANOW, &latest->settings);
        latest->used = 0;
    }
}

LinePtr line_tty_open(const char* path, std::string* why)
{
    // Non-blocking throughout: the open must not wait for carrier, nor a write for CTS.
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    const bool modem = isatty(fd) && tty_make_raw(fd);
    return std::make_unique<FdLine>(fd, fd, true, modem);
}
