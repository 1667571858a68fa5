// A host serial device or pseudo-terminal as the line.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "platform/line_fd.h"

namespace {

struct SavedTty {
    int     fd;
    termios settings;
};
constexpr int SAVED_MAX = 4;
SavedTty      saved[SAVED_MAX];
int           saved_count = 0;
std::mutex    saved_lock;

// The BBS gets its terminal back as it handed it over.
void restore_ttys()
{
    std::lock_guard<std::mutex> hold(saved_lock);
    for (int i = 0; i < saved_count; ++i) tcsetattr(saved[i].fd, TCSANOW, &saved[i].settings);
}

}  // namespace

bool tty_make_raw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    {
        std::lock_guard<std::mutex> hold(saved_lock);
        if (saved_count == 0) std::atexit(restore_ttys);
        if (saved_count < SAVED_MAX) saved[saved_count++] = {fd, t};
    }
    int        bits = 0;
    const bool modem = ioctl(fd, TIOCMGET, &bits) == 0;
    const speed_t in = cfgetispeed(&t), out = cfgetospeed(&t);
    cfmakeraw(&t);
    cfsetispeed(&t, in);  // the speed stays what the BBS or the port-locking utility set
    cfsetospeed(&t, out);
    // The driver watches DCD itself through MSR, so the kernel must neither block on carrier
    // nor hang up when the door ends: the BBS keeps its caller after a normal exit.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~HUPCL;
    if (modem) t.c_cflag |= CRTSCTS;  // the gathered bytes still wait for CTS, in the kernel
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    return modem;
}

HostLine* line_tty_open(const char* path)
{
    // Non-blocking throughout: the open must not wait for carrier, nor a write for CTS.
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    const bool modem = isatty(fd) && tty_make_raw(fd);
    return new FdLine(fd, fd, true, modem);
}
