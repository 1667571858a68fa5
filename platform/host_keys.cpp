// Escape sequences of the usual host terminals (xterm, VT, Linux console) as PC extended keys.
#include "platform/host_keys.h"
#include "platform/cp437.h"

namespace {

constexpr std::uint8_t SCAN_F1 = 0x3B, SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_PGUP = 0x49,
                       SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_END = 0x4F, SCAN_DOWN = 0x50,
                       SCAN_PGDN = 0x51, SCAN_INS = 0x52, SCAN_DEL = 0x53;

// The zero low byte tells an extended key from a character: Up, 0x48, becomes 0x4800.
std::uint16_t extended(std::uint8_t scan) { return static_cast<std::uint16_t>(scan << 8); }

// The final letter of ESC [ x or ESC O x.
std::uint8_t letter_scan(unsigned char c)
{
    switch (c) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F1 + 1;
    case 'R': return SCAN_F1 + 2;
    case 'S': return SCAN_F1 + 3;
    default: return 0;
    }
}

// The number of ESC [ n ~.
std::uint8_t tilde_scan(int n)
{
    switch (n) {
    case 1:
    case 7: return SCAN_HOME;
    case 2: return SCAN_INS;
    case 3: return SCAN_DEL;
    case 4:
    case 8: return SCAN_END;
    case 5: return SCAN_PGUP;
    case 6: return SCAN_PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<std::uint8_t>(SCAN_F1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    // The numbering skips 16, so the offset grows by one: 15 gives 0x3F (F5) and 17 gives 0x40
    // (F6).
    case 21: return static_cast<std::uint8_t>(SCAN_F1 + n - 12);
    default: return 0;
    }
}

int escape_sequence(const unsigned char* b, std::size_t size, bool complete, std::size_t* used,
                    std::uint16_t* key)
{
    // Takes the ESC alone; whatever follows it stays in the input and is decoded as keys of its
    // own on later calls.
    auto lone_escape = [&] {
        *used = 1;
        *key = 27;
        return HOSTKEY_KEY;
    };
    if (size < 2) return complete ? lone_escape() : HOSTKEY_MORE;
    if (b[1] != '[' && b[1] != 'O') return lone_escape();  // ESC before an ordinary key
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (b[1] == '[' && size >= 3 && b[2] == '[') {
        if (size < 4) return complete ? lone_escape() : HOSTKEY_MORE;
        *used = 4;
        // All four bytes are already counted as used, so an unknown letter is swallowed whole
        // instead of reaching the program as typed text.
        if (b[3] < 'A' || b[3] > 'E') return HOSTKEY_NONE;
        *key = extended(static_cast<std::uint8_t>(SCAN_F1 + b[3] - 'A'));
        return HOSTKEY_KEY;
    }
    // Parameters and intermediates up to a final byte; modifiers (ESC [ 1 ; 5 A) are ignored.
    std::size_t i = 2;
    int         first = 0;
    bool        in_first = true;
    while (i < size && b[i] >= 0x20 && b[i] <= 0x3F) {
        // Only digits before the first other byte count: in ESC [ 1 ; 5 A the ";" ends the number
        // at 1, and the final A alone picks Up, 0x4800.
        if (b[i] >= '0' && b[i] <= '9' && in_first)
            first = first * 10 + (b[i] - '0');
        else
            in_first = false;
        // Keeps a long run of digits from overflowing the int; 1000 matches no key in tilde_scan,
        // so the capped number still means nothing.
        if (first > 1000) first = 1000;
        ++i;
    }
    if (i >= size) return complete ? lone_escape() : HOSTKEY_MORE;
    *used = i + 1;
    // The byte that broke the sequence is not counted: after ESC [ 1 ESC, *used is 3 and the
    // second ESC starts the next key.
    if (b[i] < 0x40 || b[i] > 0x7E) {  // not a sequence after all
        *used = i;
        return HOSTKEY_NONE;
    }
    const std::uint8_t scan = b[i] == '~' ? tilde_scan(first) : letter_scan(b[i]);
    if (!scan) return HOSTKEY_NONE;
    *key = extended(scan);
    return HOSTKEY_KEY;
}

int utf8_character(const unsigned char* b, std::size_t size, bool complete, std::size_t* used,
                   std::uint16_t* key)
{
    std::size_t length = b[0] >= 0xF0 ? 4 : b[0] >= 0xE0 ? 3 : b[0] >= 0xC0 ? 2 : 1;
    if (length == 1) {  // a stray continuation byte
        *used = 1;
        return HOSTKEY_NONE;
    }
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    std::uint32_t code = b[0] & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= size) {
            if (!complete) return HOSTKEY_MORE;
            *used = i;
            return HOSTKEY_NONE;
        }
        // The offending byte stays in the input, since it may begin a key itself.
        if ((b[i] & 0xC0) != 0x80) {
            *used = i;
            return HOSTKEY_NONE;
        }
        code = code << 6 | (b[i] & 0x3F);
    }
    *used = length;
    const int c = cp437_from_unicode(code);
    if (c < 0) return HOSTKEY_NONE;
    *key = static_cast<std::uint16_t>(c);
    return HOSTKEY_KEY;
}

}  // namespace

// On HOSTKEY_MORE *used stays 0, so the caller keeps the bytes and calls again with more behind
// them. *key is written only with HOSTKEY_KEY. Empty input gives HOSTKEY_MORE even when complete
// is set.
int hostkey_decode(const unsigned char* bytes, std::size_t size, bool complete, std::size_t* used,
                   std::uint16_t* key)
{
    *used = 0;
    if (size == 0) return HOSTKEY_MORE;
    const unsigned char c = bytes[0];
    if (c == 27) return escape_sequence(bytes, size, complete, used, key);
    if (c >= 0x80) return utf8_character(bytes, size, complete, used, key);
    *used = 1;
    *key = c == 127 ? 8 : c;  // the host's Backspace sends DEL; the PC's sends BS
    return HOSTKEY_KEY;
}
