// What SERLATCH reads from its command line and the UART values it derives from it.
#pragma once
#include <cstdint>

constexpr int  LATCH_PARAMS = 5;          // port, speed, parity, data bits, stop bits
constexpr long LATCH_MIN_SPEED = 50;      // the divisor of 50 bps is the largest that fits 16 bits
constexpr long LATCH_MAX_SPEED = 115200;  // the UART's clock divided by 16: divisor 1

// The I/O base of each COM port, the same addresses the door uses.
constexpr std::uint16_t LATCH_PORT_BASE[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct LatchLine {
    int           port;          // 1..4
    long          speed;         // bits per second
    char          parity;        // first letter of the parity word, in capitals
    int           data_bits;     // 5..8
    int           stop_bits;     // 1..2
    std::uint8_t  line_control;  // LCR value without the divisor latch bit
    std::uint16_t divisor;       // 115200 / speed, rounded
};

// A whole number: optional sign, then decimal digits or "$" and hexadecimal digits.
// Returns 1 and the value, or 0 when the text is not such a number or does not fit a long.
int           latch_read_number(const char* text, long* value);
std::uint8_t  latch_line_control(char parity, int data_bits, int stop_bits);
std::uint16_t latch_divisor(long speed);
// Reads the program's parameters (argv without the program name). 1 when the line is valid.
int latch_parse(int count, const char* const* params, LatchLine* line);
