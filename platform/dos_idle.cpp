// Idle waits: the console blocks until a key, a wake-up from the line, or a short timeout.
#include <sys/eventfd.h>
#include <unistd.h>
#include <cstdint>
#include "platform/console.h"
#include "platform/dos.h"

// Made before main, so the line's thread can wake us from its first byte on.
static const int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

int con_wake_fd() { return wake_fd; }

void con_drain_wake()
{
    std::uint64_t count;
    if (wake_fd >= 0) (void)!read(wake_fd, &count, sizeof count);
}

void dos_idle_wake()
{
    const std::uint64_t one = 1;
    if (wake_fd >= 0) (void)!write(wake_fd, &one, sizeof one);
}

void dos_idle()
{
    con_check_signals();
    con_current().idle();
    con_check_signals();
}

void dos_delay(int milliseconds) { con_current().delay(milliseconds); }
