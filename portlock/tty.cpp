// Puts a UART setting on the host terminal device with termios.
#include "tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct SpeedCode {
    long    bps;
    speed_t code;
};
static const SpeedCode SPEEDS[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

TtySetting tty_setting(std::uint8_t line_control, std::uint16_t divisor)
{
    // A divisor of 0 divides by 65536 on the 8250.
    double     rate = 115200.0 / (divisor == 0 ? 65536.0 : divisor);
    TtySetting s{SPEEDS[0].bps, SPEEDS[0].code, 0};
    double     best = -1;
    for (const SpeedCode& sc : SPEEDS) {
        double gap = rate > sc.bps ? rate - sc.bps : sc.bps - rate;
        if (best < 0 || gap < best) {
            best = gap;
            s.bps = sc.bps;
            s.code = sc.code;
        }
    }
    static const tcflag_t SIZES[4] = {CS5, CS6, CS7, CS8};
    s.cflag = SIZES[line_control & 3];
    if (line_control & 0x04) s.cflag |= CSTOPB;
    if (line_control & 0x08) {
        s.cflag |= PARENB;
        bool even = (line_control & 0x10) != 0;
        if (line_control & 0x20) {
            // Stick parity: the bit is always the inverse of the even-select bit.
            s.cflag |= CMSPAR;
            if (!even) s.cflag |= PARODD;  // mark
        } else if (!even) {
            s.cflag |= PARODD;
        }
    }
    return s;
}

const char* tty_device(int com)
{
    char name[8];
    std::snprintf(name, sizeof name, "COM%d", com);
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        // Unset, the door opens the PC's own serial port by its Linux name: program that one.
        static char device[24];
        std::snprintf(device, sizeof device, "/dev/ttyS%d", com - 1);
        return device;
    }
    if (std::strcmp(value, "stdio") == 0) return nullptr;
    // "listen:...", "fd:..." and the like name sockets and descriptors of the door, not devices.
    const char* p = value;
    while (std::isalpha(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == ':' && p != value) return nullptr;
    return value;
}

static TtyOutcome tty_failed(const char* device, const char* step, int error)
{
    return {TTY_FAILED, device, step, error == ENOTTY ? "not a terminal" : std::strerror(error)};
}

TtyOutcome tty_apply(int com, std::uint8_t line_control, std::uint16_t divisor, std::uint8_t mcr)
{
    const char* path = tty_device(com);
    if (path == nullptr) return {TTY_NO_DEVICE, nullptr, nullptr, nullptr};
    // Non-blocking, so a modem line without carrier cannot hold the open.
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return tty_failed(path, "open", errno);
    termios t{};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
        int error = errno;
        close(fd);
        return tty_failed(path, "open", error);
    }
    TtySetting s = tty_setting(line_control, divisor);
    t.c_cflag = (t.c_cflag & ~TTY_CFLAG_MASK) | s.cflag;
    // The UART keeps DTR up after SERLATCH ends; a hang-up on close would drop it again.
    t.c_cflag &= ~HUPCL;
    cfsetispeed(&t, s.code);
    cfsetospeed(&t, s.code);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        int error = errno;
        close(fd);
        return tty_failed(path, "set", error);
    }
    int raise = 0, lower = 0;
    (mcr & 0x01 ? raise : lower) |= TIOCM_DTR;
    (mcr & 0x02 ? raise : lower) |= TIOCM_RTS;
    // A pseudo-terminal has no modem lines; refusing these is harmless.
    if (raise) (void)ioctl(fd, TIOCMBIS, &raise);
    if (lower) (void)ioctl(fd, TIOCMBIC, &lower);
    close(fd);
    return {TTY_SET, path, nullptr, nullptr};
}
