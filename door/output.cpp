// Output to the caller and to the sysop's screen, with inline colour codes and line characters.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "door/bbs.h"
#include "door/serial.h"
#include "door/terminal.h"
#include "platform/bios.h"
#include "util/util.h"

std::uint8_t text_attribute = 7;
std::int16_t list_stop = 0;

namespace {

constexpr unsigned char COLOR_CODE = 0x96;
constexpr unsigned char LINE_CHAR = 0xC4;             // code page 437 single horizontal line
constexpr const char*   ANSI_COLOR_MAP = "04261537";  // PC colour n -> ANSI colour digit
constexpr std::uint8_t  BRIGHT = 0x08;
constexpr std::uint8_t  BLINK = 0x80;

// The colour-code number as the C library would read the two characters after the code byte.
int color_number(const char* two)
{
    char digits[3] = {two[0], two[1], '\0'};
    return static_cast<int>(std::strtol(digits, nullptr, 10));
}

char underscore_char() { return caller.ansi == 1 ? static_cast<char>(LINE_CHAR) : '-'; }

// Takes the local key waiting, if any; a space stops the listing after one line end.
void watch_local_space()
{
    if (!trm_keyready()) return;
    if ((bios_readkey() & 0xFF) != ' ') return;
    list_stop = 1;
    trm_newline();
}

// A key the caller typed during a listing is used up, one per look; a space stops the listing
// after one line end.
int caller_space_stops()
{
    if (com_getbyte() != ' ') return 0;
    list_stop = 1;
    trm_newline();
    return 1;
}

// A character of a text that is data as it is shown: a control byte would act on the
// terminals, so it shows as "?".
char data_char(char c) { return utl_typedchar(static_cast<unsigned char>(c)) ? c : '?'; }

// Writes a scanned text; listing output stops once list_stop is set. Bytes a data argument
// brought are characters, whatever they are.
void scan_text(const TrmFormatted& t, bool listing)
{
    const char* const text = t.text;
    const std::size_t n = std::strlen(text);
    std::size_t       i = 0;
    while (i < n) {
        char c = text[i];
        if (t.data[i]) {
            c = data_char(c);
        } else if (static_cast<unsigned char>(c) == COLOR_CODE) {
            if (i + 2 >= n) return;  // cut short by the end of the text
            trm_color(color_number(text + i + 1));
            i += 3;
            continue;
        } else if (c == '\\') {
            if (i + 1 >= n) return;
            if (text[i + 1] == 'n') listing ? trm_listnewline() : trm_newline();
            i += 2;
            continue;
        } else if (c == '_') {
            c = underscore_char();
        }
        if (!listing) {
            com_putbyte(static_cast<std::uint8_t>(c));
            trm_localputc(c);
        } else if (!list_stop) {
            trm_localputc(c);
            watch_local_space();
            trm_listputbyte(static_cast<std::uint8_t>(c));
        }
        ++i;
        // A stopped listing still takes the colour codes before its first character.
        if (listing && list_stop) return;
    }
}

void add_sgr(char* buffer, int n)
{
    const std::size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, 32 - used, used == 0 ? "\x1b[%d" : ";%d", n);
}

int ansi_fg(std::uint8_t a) { return 30 + (ANSI_COLOR_MAP[a & 7] - '0'); }
int ansi_bg(std::uint8_t a) { return 40 + (ANSI_COLOR_MAP[(a >> 4) & 7] - '0'); }

// The SGR sequence that takes the caller's terminal from cur to want.
void send_sgr(std::uint8_t cur, std::uint8_t want)
{
    char sgr[32] = "";
    if ((cur ^ want) & (BRIGHT | BLINK)) {
        // SGR cannot turn bold or blink off alone: reset, then build up from plain colours.
        add_sgr(sgr, 0);
        add_sgr(sgr, ansi_fg(want));
        add_sgr(sgr, ansi_bg(want));
        cur = want & ~(BRIGHT | BLINK);
    }
    if ((cur ^ want) & 0x07) add_sgr(sgr, ansi_fg(want));
    if ((cur ^ want) & 0x70) add_sgr(sgr, ansi_bg(want));
    if ((cur ^ want) & BRIGHT) add_sgr(sgr, 1);
    if ((cur ^ want) & BLINK) add_sgr(sgr, 5);
    std::strcat(sgr, "m");
    com_putstring(sgr);
}

// Formats the text, or as much of it as the buffer holds, and writes it.
TRM_PRINTF(1, 0) void format_and_scan(const char* fmt, std::va_list args, bool listing)
{
    TrmFormatted text;
    trm_vformat(&text, fmt, args);
    scan_text(text, listing);
}

}  // namespace

void trm_print(const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    format_and_scan(fmt, args, false);
    va_end(args);
}

void trm_println(const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    format_and_scan(fmt, args, false);
    va_end(args);
    trm_newline();
}

void trm_listprint(const char* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    format_and_scan(fmt, args, true);
    va_end(args);
}

void trm_listprintln(const char* fmt, ...)
{
    if (list_stop) return;
    std::va_list args;
    va_start(args, fmt);
    format_and_scan(fmt, args, true);
    va_end(args);
    trm_listnewline();
}

void trm_printformatted(const TrmFormatted& text) { scan_text(text, false); }

void trm_printlnformatted(const TrmFormatted& text)
{
    scan_text(text, false);
    trm_newline();
}

void trm_newline()
{
    com_putbyte('\r');
    com_putbyte('\n');
    trm_localputc('\r');
    trm_localputc('\n');
}

void trm_listnewline()
{
    if (!list_stop) trm_newline();
}

void trm_cls()
{
    if (list_stop) return;
    com_putbyte('\f');
    // A UTF-8 terminal ignores a bare form feed; the ANSI clear and home do the same there.
    if (caller.ansi && com_utf8()) com_putstring("\x1b[2J\x1b[H");
    trm_setattr(15);
    bios_cls();
}

void trm_color(int code)
{
    const int attr = (code & 15) + (code & 16) * 8 + (text_attribute & 0x70);
    trm_setattr(static_cast<std::uint8_t>(attr));
}

void trm_setattr(std::uint8_t attr)
{
    if (attr != text_attribute && caller.remote == 1 && caller.ansi == 1 && !list_stop)
        send_sgr(text_attribute, attr);
    // The sysop's screen always has a black background.
    if (caller.ansi == 1 && !list_stop) bios_setattr(attr & (0x0F | BLINK));
    text_attribute = attr;
}

void trm_putc(char c)
{
    if (c == '_') c = underscore_char();
    trm_localputc(c);
    com_putbyte(static_cast<std::uint8_t>(c));
}

void trm_puttext(char c)
{
    c = data_char(c);
    trm_localputc(c);
    com_putbyte(static_cast<std::uint8_t>(c));
}

void trm_putrepeat(char c, int count)
{
    for (int i = 0; i < count; ++i)
        trm_putc(c);
}

void trm_backspace()
{
    if (!list_stop) trm_print("\b \b");
}

void trm_localputc(char c) { bios_putc(c); }

void trm_listputbyte(std::uint8_t b)
{
    if (!list_stop) com_putbyte_unless(b, caller_space_stops);
}
