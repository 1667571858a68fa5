// The host side of a COM port: the terminal device that the COMn environment variable names.
#pragma once
#include <termios.h>
#include <cstdint>

struct TtySetting {
    long     bps;    // the standard host speed nearest to 115200 / divisor
    speed_t  code;   // its Bxxx constant
    tcflag_t cflag;  // CSIZE, CSTOPB, PARENB, PARODD and CMSPAR bits only
};
constexpr tcflag_t TTY_CFLAG_MASK = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

// Translates a line control value (without DLAB) and a divisor into host terminal settings.
TtySetting tty_setting(std::uint8_t line_control, std::uint16_t divisor);
// The device path for port com (/dev/ttyS0-/dev/ttyS3 when COMn is unset or empty, as the
// door opens), or nullptr when COMn maps to no device.
const char* tty_device(int com);
// Sets the host device behind port com; a port with no device takes it with no effect.
// Returns 1 when a device was set.
int tty_apply(int com, std::uint8_t line_control, std::uint16_t divisor, std::uint8_t mcr);
