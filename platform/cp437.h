// Code page 437, the PC's text-mode character set, as Unicode code points.
#pragma once
#include <cstdint>

extern const std::uint16_t CP437_UNICODE[256];

int cp437_to_utf8(unsigned char c, char out[4]);  // bytes written
int cp437_from_unicode(std::uint32_t code);       // -1 when the set has no such glyph

// UTF-8 taken a byte at a time, as a line receives it and as the sysop's tool reads its
// command line: one decoder, so both refuse the same forms.
struct Utf8Reader {
    std::uint32_t code = 0;
    std::uint32_t least = 0;  // the smallest code point this length may carry: below is overlong
    int           need = 0;   // continuation bytes still to come
    bool malformed = false;   // a byte that starts or continues nothing, an overlong form, a
                              // surrogate or a code beyond Unicode was met (and dropped)
};
constexpr std::int32_t UTF8_PENDING = -1;
// The code point this byte finishes, or UTF8_PENDING (a character on its way, or a byte
// dropped as malformed). A start byte in the middle of a character drops the unfinished one.
std::int32_t utf8_take(Utf8Reader* r, std::uint8_t b);
