// Code page 437, the PC's text-mode character set, as Unicode code points.
#pragma once
#include <cstdint>

extern const std::uint16_t CP437_UNICODE[256];

int cp437_to_utf8(unsigned char c, char out[4]);  // bytes written
int cp437_from_unicode(std::uint32_t code);       // -1 when the set has no such glyph
