// Idle waits: the console blocks until a key, a wake-up from the line or a signal, or the
// waiting routine's own deadline; nothing wakes on a short interval of its own.
#include <sys/eventfd.h>
#include <unistd.h>
#include <cstdint>
#include "platform/com_host.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace {

// The send loops still look again this soon: a line that cannot take bytes says nothing when
// it can again.
constexpr int SEND_WAIT_MS = 50;

}  // namespace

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

void dos_wait(int timeout_ms)
{
    // A carrier that no event reports (a modem's DCD) is looked at on the line's own interval.
    const int look = hostport_carrier_look_ms();
    if (look >= 0 && (timeout_ms < 0 || timeout_ms > look)) timeout_ms = look;
    con_check_signals();
    con_current().idle(timeout_ms);
    con_check_signals();
}

void dos_idle() { dos_wait(SEND_WAIT_MS); }

void dos_delay(int milliseconds) { con_current().delay(milliseconds); }
