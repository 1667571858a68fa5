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
// What became of a setting put on the host: the device behind the port took it, the port maps
// to no device (a mapping of the door: the writes go nowhere, as to a PC without that UART), or
// the device it names failed.
enum TtyResult { TTY_NO_DEVICE, TTY_SET, TTY_FAILED };  // zero: nothing written yet
struct TtyOutcome {
    TtyResult   result;
    const char* device;  // the device tried; nullptr for TTY_NO_DEVICE
    const char* step;    // what failed: "open", "set"; nullptr unless TTY_FAILED
    const char* reason;  // why, as the system words it; nullptr unless TTY_FAILED
};
// Sets the host device behind port com: speed, format, and the DTR and RTS lines from mcr.
TtyOutcome tty_apply(int com, std::uint8_t line_control, std::uint16_t divisor, std::uint8_t mcr);
