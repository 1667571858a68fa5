// The door terminal: output to the caller and the local screen, input with its guards.
#pragma once
#include <cstdarg>
#include <cstdint>

#define TRM_PRINTF(f, a) __attribute__((format(printf, f, a)))

// A colour code inside a text: CC(12) is the byte 0x96 followed by the digits 1 and 2.
#define CC(n) "\x96" #n

// Put right before a "%s" whose argument is text that is data: a name, a message, anything a
// person typed or a file keeps as a player's words. It shows as the characters it holds: a
// colour-code byte, a backslash or an underscore in it is never a code, a line end or a line
// character there, and a control byte shows as "?".
#define TXT "\x01"

// The colour numbers of CC(n) and trm_color, PC text-mode colours. CC takes the digits, so
// these names serve trm_color and the reader; 16 added to a colour makes it blink.
enum TrmColor : int {
    TRM_BLACK = 0,
    TRM_BLUE = 1,
    TRM_GREEN = 2,
    TRM_CYAN = 3,
    TRM_RED = 4,
    TRM_MAGENTA = 5,
    TRM_BROWN = 6,
    TRM_LIGHT_GREY = 7,
    TRM_DARK_GREY = 8,
    TRM_LIGHT_BLUE = 9,
    TRM_LIGHT_GREEN = 10,
    TRM_LIGHT_CYAN = 11,
    TRM_LIGHT_RED = 12,
    TRM_LIGHT_MAGENTA = 13,
    TRM_YELLOW = 14,
    TRM_WHITE = 15,
    TRM_BLINK = 16,
};

// Output
extern std::uint8_t text_attribute;  // current attribute, PC text-mode layout; starts at 7
extern std::int16_t list_stop;       // 1 once the space bar stopped a listing

// A listing's span: list_stop is cleared where it begins and again where it ends, so a stop
// never reaches past its own listing.
struct ListingScope {
    ListingScope() { list_stop = 0; }
    ~ListingScope() { list_stop = 0; }
    ListingScope(const ListingScope&) = delete;
    ListingScope& operator=(const ListingScope&) = delete;
};

// A formatted text, and which of its bytes a TXT argument brought.
constexpr int TRM_FORMAT_SIZE = 1024;  // a formatted text is cut to 1023 characters
struct TrmFormatted {
    char text[TRM_FORMAT_SIZE];
    bool data[TRM_FORMAT_SIZE];
};
void trm_format(TrmFormatted* out, const char* fmt, ...) TRM_PRINTF(2, 3);
void trm_vformat(TrmFormatted* out, const char* fmt, std::va_list args) TRM_PRINTF(2, 0);
// Writes a text formatted before, as trm_print or trm_println would have written it then.
void trm_printformatted(const TrmFormatted& text);
void trm_printlnformatted(const TrmFormatted& text);

void trm_print(const char* fmt, ...) TRM_PRINTF(1, 2);
void trm_println(const char* fmt, ...) TRM_PRINTF(1, 2);
void trm_listprint(const char* fmt, ...) TRM_PRINTF(1, 2);
void trm_listprintln(const char* fmt, ...) TRM_PRINTF(1, 2);
void trm_newline();
void trm_listnewline();
void trm_cls();
void trm_color(int code);
void trm_setattr(std::uint8_t attr);
void trm_putc(char c);
// One character of a text that is data, as a TXT argument shows it (the echo of typing).
void trm_puttext(char c);
void trm_putrepeat(char c, int count);
void trm_backspace();
void trm_localputc(char c);
// One listing byte to the caller, none once the listing is stopped; a space the caller types
// while it waits to go out stops the listing.
void trm_listputbyte(std::uint8_t b);

// Input
constexpr int IDLE_LIMIT = 120;  // seconds without a key before the caller is dropped
enum : int { LINE_NAME = 1, LINE_NOSPACE = 2, LINE_UPPER = 4 };

extern std::int32_t last_key_time;  // second of the day the last key was taken

char trm_getkey();
int  trm_keyready();
char trm_hotkey(const char* set);
// watch runs on every pass of the key waits until a hotkey takes a key of its set (the
// prompt's answer) or it is replaced; nullptr takes it away. It returns the milliseconds
// until it wants its next look (the wait sleeps no longer), or -1 for none.
void         trm_watchprompt(int (*watch)());
int          trm_getline(char* buffer, int size, int color, int options);
std::int32_t trm_getnumber(int max_digits);
// Asks again until the answer is at most limit; 0 is how the caller cancels.
std::int32_t trm_asknumber(std::int32_t limit, int max_digits, const char* fmt, ...)
    TRM_PRINTF(3, 4);
void              trm_pause();
int               trm_yesno();
int               trm_ask(const char* fmt, ...) TRM_PRINTF(1, 2);  // the question
int               trm_askword();
void              trm_flushinput();
void              trm_checkcarrier();
[[noreturn]] void trm_dropcaller(const char* message, int tell);
std::int32_t      trm_daysecond();
int               trm_idle();
int               trm_detectansi();
// Asks an ANSI terminal whether it shows UTF-8: 1 when it does; the probe is erased again.
int trm_probeutf8();
// Follows a cursor-position report, ESC "[" row ";" column "R", through bytes from the line.
struct CursorReport {
    std::uint8_t  stage;  // how far the report has come; 0 before its ESC
    std::uint16_t row;
    std::uint16_t column;
};
// Takes one byte; 1 when it completed a report, whose row and column are then in *report.
int trm_cursorreport(CursorReport* report, std::uint8_t b);
// Starts the call: the listing flag cleared, the idle clock from now, the port opened, and
// the caller's terminal asked whether it shows ANSI (kept in caller.ansi).
void trm_open();
