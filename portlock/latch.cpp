// The command line of SERLATCH and the line control and divisor values it asks for.
#include "latch.h"

#include <cctype>
#include <climits>
#include <cmath>

// Gives -1 for a character that is no digit in this base, so 'A' is 10 in hexadecimal but refused
// in decimal.
static int digit_value(char c, int base)
{
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else
        return -1;
    return d < base ? d : -1;
}

// Reads a whole string as decimal, or as hexadecimal after '$', with the sign in front: "-$10"
// gives -16. Returns 0 and leaves *value alone on any stray character.
int latch_read_number(const char* text, long* value)
{
    const char* p = text;
    bool        negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int base = 10;
    if (*p == '$') {
        base = 16;
        ++p;
    }
    // Catches an empty string as well as a lone sign or '$'.
    if (*p == '\0') return 0;
    long sum = 0;
    for (; *p; ++p) {
        int d = digit_value(*p, base);
        if (d < 0) return 0;
        // Too large for any range: refuse it rather than let it wrap into one.
        if (sum > (LONG_MAX - d) / base) return 0;
        sum = sum * base + d;
    }
    *value = negative ? -sum : sum;
    return 1;
}

// Packs the format into one line control byte: 8N1 gives 0x03, 7E2 gives 0x18 | 0x04 | 0x02 =
// 0x1E.
std::uint8_t latch_line_control(char parity, int data_bits, int stop_bits)
{
    std::uint8_t parity_bits = 0x00;  // N, and any letter the UART has no setting for
    switch (parity) {
    case 'O': parity_bits = 0x08; break;
    case 'E': parity_bits = 0x18; break;
    case 'M': parity_bits = 0x28; break;
    case 'S': parity_bits = 0x38; break;
    default: break;
    }
    std::uint8_t stop = stop_bits == 2 ? 0x04 : 0x00;
    return static_cast<std::uint8_t>(parity_bits | stop | ((data_bits - 5) & 3));
}

// Equals 115200 / speed rounded to nearest: 9600 gives 2304 / 192 = 12. Speed must not be zero;
// latch_parse checks its range first.
std::uint16_t latch_divisor(long speed)
{
    double exact = 2304.0 / (static_cast<double>(speed) / 50.0);
    return static_cast<std::uint16_t>(std::floor(exact + 0.5));
}

// Parameters come as port, speed, parity, data bits, stop bits. *line is written only after every
// check has passed, so a refusal leaves it untouched.
int latch_parse(int count, const char* const* params, LatchLine* line)
{
    if (count != LATCH_PARAMS) return 0;
    long port, speed, data, stop;
    if (!latch_read_number(params[0], &port) || !latch_read_number(params[1], &speed) ||
        !latch_read_number(params[3], &data) || !latch_read_number(params[4], &stop))
        return 0;
    if (port < 1 || port > 4) return 0;
    if (speed < LATCH_MIN_SPEED || speed > LATCH_MAX_SPEED) return 0;
    if (data < 5 || data > 8) return 0;
    if (stop < 1 || stop > 2) return 0;
    line->port = static_cast<int>(port);
    line->speed = speed;
    // The cast keeps a negative char out of toupper, where it would be undefined.
    line->parity = static_cast<char>(std::toupper(static_cast<unsigned char>(params[2][0])));
    line->data_bits = static_cast<int>(data);
    line->stop_bits = static_cast<int>(stop);
    line->line_control = latch_line_control(line->parity, line->data_bits, line->stop_bits);
    line->divisor = latch_divisor(speed);
    return 1;
}
