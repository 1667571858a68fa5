// Host terminal key bytes to PC keys (scan code << 8 | character).
#pragma once
#include <cstddef>
#include <cstdint>

enum : int { HOSTKEY_MORE = 0, HOSTKEY_KEY = 1, HOSTKEY_NONE = -1 };

// Looks at the bytes at the front of the input. HOSTKEY_KEY: *key is set and *used bytes
// make it. HOSTKEY_NONE: *used bytes mean nothing to the door. HOSTKEY_MORE: they may be the
// start of a longer sequence; with complete set no more bytes are coming, so they are taken
// as they stand (a lone ESC is the Esc key).
int hostkey_decode(const unsigned char* bytes, std::size_t size, bool complete, std::size_t* used,
                   std::uint16_t* key);
