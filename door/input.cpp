// Reading the caller: keys with the line guards, hotkeys, lines, numbers, yes/no, the pause.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "door/bbs.h"
#include "door/serial.h"
#include "door/terminal.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "util/dayclock.h"
#include "util/log.h"
#include "util/util.h"

std::int32_t last_key_time;

constexpr char KEY_CTRL_A = 1;  // the sysop's hang-up key, local keyboard only
constexpr char KEY_BACKSPACE = 8;
constexpr char KEY_LF = 10;
constexpr char KEY_ENTER = 13;
constexpr char KEY_ESC = 27;
constexpr char KEY_DEL = 127;           // what PuTTY and xterm send for Backspace
constexpr int  SEQUENCE_WAIT_MS = 150;  // the rest of one key's sequence comes by then
constexpr int  SEQUENCE_LOOKS = 4;      // wakes for something else before giving up
constexpr int  SEQUENCE_MAX = 32;       // a longer one is line noise and ends there
constexpr int  ANSI_WAIT_SECONDS = 2;   // a terminal that answers at all does so by then
constexpr int  MAX_NUMBER_DIGITS = 9;   // nine digits always fit a 32-bit number

constexpr int CLOCK_LOOK_MS = 60 * 1000;  // a clock set by hand is seen within a minute
constexpr int EARLIEST_LOOK_MS = 10;      // a wake a hair before its second comes again

static char held_key;          // the key after an Esc that started no sequence
static bool after_cr;          // the line's last byte was a carriage return
static int  drop_running;      // a carrier or idle check while the drop runs must not start another
static int (*prompt_watch)();  // runs in the next prompt's key waits until it takes its key

// Held for the whole drop; only an exit that unwinds (the test console's) lets it go again.
struct DropRunning {
    DropRunning() { drop_running = 1; }
    ~DropRunning() { drop_running = 0; }
};

int trm_keyready() { return bios_keyready() ? 1 : 0; }

std::int32_t trm_daysecond() { return utl_dayclock().second(); }

static int idle_at(DayClock now)
{
    return utl_secondsspan(last_key_time, now.second()) > IDLE_LIMIT ? 1 : 0;
}

int trm_idle() { return idle_at(utl_dayclock()); }

static std::int32_t seconds_since(std::int32_t start)
{
    return utl_secondsspan(start, trm_daysecond());
}

// Milliseconds from now until the span from start reaches seconds, by the clock's hundredths.
static int ms_until_at(std::int32_t start, std::int32_t seconds, DayClock now)
{
    const std::int32_t passed = utl_secondsspan(start, now.second());
    const std::int64_t ms = std::int64_t{seconds - passed} * 1000 - now.centisecond % 100 * 10;
    if (ms < EARLIEST_LOOK_MS) return EARLIEST_LOOK_MS;
    return ms > CLOCK_LOOK_MS ? CLOCK_LOOK_MS : static_cast<int>(ms);
}

static int ms_until(std::int32_t start, std::int32_t seconds)
{
    return ms_until_at(start, seconds, utl_dayclock());
}

// How long a key wait may sleep: until the idle limit passes, looking at the clock once a
// minute. Keys, bytes from the line and hang-ups wake it sooner.
static int key_wait_ms(DayClock now) { return ms_until_at(last_key_time, IDLE_LIMIT + 1, now); }

void trm_checkcarrier()
{
    if (caller.remote && !drop_running && !com_carrier()) {
        utl_logreason("hang-up");
        trm_dropcaller("Remote user hangup. Returning to BBS.", 0);
    }
}

// The local screen's copy of the drop message, kept off standard output, which may be the line.
static void drop_show_local(const char* message)
{
    trm_localputc('\r');
    trm_localputc('\n');
    for (const char* p = message; *p; ++p)
        trm_localputc(*p);
}

void trm_dropcaller(const char* message, int tell)
{
    if (drop_running) dos_exit(EXIT_ERROR);
    const DropRunning running;
    trm_cls();  // com_putbyte sends nothing once the carrier is gone, not even this form feed
    drop_show_local(message);
    if (tell) {
        com_putstring(message);
    }
    com_hangup();
    dos_exit(EXIT_ERROR);
}

// One key from the local keyboard, or 0; an extended key (character 0) means nothing here.
static char local_key()
{
    if (!trm_keyready()) return 0;
    const char k = static_cast<char>(bios_readkey() & 0xFF);
    if (k == KEY_CTRL_A) {
        utl_logreason("sysop hung up");
        trm_dropcaller("Hanging up on user.", 0);
    }
    return k;
}

// The next byte of what the caller's terminal sent as one key, or 0 when nothing more came.
static char sequence_byte()
{
    for (int look = 0; look < SEQUENCE_LOOKS; ++look) {
        if (const char b = static_cast<char>(com_getbyte())) return b;
        trm_checkcarrier();
        dos_wait(SEQUENCE_WAIT_MS / SEQUENCE_LOOKS);
    }
    return static_cast<char>(com_getbyte());
}

// After an Esc from the line: ESC [ parameters final byte and ESC O letter are the arrows,
// Home/End, function keys or a late cursor report, which mean nothing to the door (0). An
// Esc that starts none of them is the Esc key.
static char after_escape()
{
    const char second = sequence_byte();
    if (second == 0) return KEY_ESC;
    if (second == 'O') {
        sequence_byte();
        return 0;
    }
    if (second != '[') {
        held_key = second;
        return KEY_ESC;
    }
    char b = sequence_byte();
    if (b == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
        sequence_byte();
        return 0;
    }
    for (int n = 0; b && n < SEQUENCE_MAX; ++n, b = sequence_byte())
        if (b >= 0x40 && b <= 0x7E) break;  // the final byte ends it
    return 0;
}

// One key from the line, or 0 when none waits (a received 0 byte is no key either): DEL is
// Backspace, a line feed is Enter unless it ends a CR LF, and escape sequences vanish whole.
static char line_key()
{
    for (;;) {
        char b = held_key;
        held_key = 0;
        if (b == 0) {
            if (com_waiting() == 0) return 0;
            b = static_cast<char>(com_getbyte());
            if (b == 0) continue;  // a NUL is no key: the byte behind it is looked at at once
        }
        const bool cr_before = after_cr;
        after_cr = b == KEY_ENTER;
        char key = b;
        if (b == KEY_LF)
            key = cr_before ? 0 : KEY_ENTER;
        else if (b == KEY_DEL)
            key = KEY_BACKSPACE;
        else if (b == KEY_ESC)
            key = after_escape();
        if (key != 0) return key;  // what vanished lets the bytes behind it be looked at at once
    }
}

char trm_getkey()
{
    for (;;) {
        char k = local_key();
        if (k == 0) k = line_key();
        trm_checkcarrier();
        const DayClock now = utl_dayclock();  // the one look at the clock of this pass
        if (idle_at(now)) {
            utl_logreason("idle");
            trm_dropcaller("Inactive for 120 seconds. Hanging up.", 1);
        }
        int sleep_ms = key_wait_ms(now);
        if (prompt_watch) {
            const int look_ms = prompt_watch();
            if (look_ms >= 0 && look_ms < sleep_ms) sleep_ms = look_ms;
        }
        if (k != 0) {
            last_key_time = now.second();
            return k;
        }
        utl_dvpause();
        dos_wait(sleep_ms);
    }
}

void trm_watchprompt(int (*watch)()) { prompt_watch = watch; }

char trm_hotkey(const char* set)
{
    for (;;) {
        const char k = utl_capital(trm_getkey());
        if (std::strchr(set, k)) {
            prompt_watch = nullptr;
            return k;
        }
        trm_checkcarrier();
    }
}

static int line_control(char k)
{
    return !utl_typedchar(static_cast<unsigned char>(k)) && k != KEY_BACKSPACE && k != KEY_ENTER;
}

static int line_refused(char k, int options)
{
    if (line_control(k)) return 1;
    if ((options & LINE_NOSPACE) && k == ' ') return 1;
    return (options & LINE_NAME) && ((k >= '0' && k <= '9') || k == '*' || k == '?');
}

static char accepted_key(int options)
{
    for (;;) {
        char k = trm_getkey();
        if (options & LINE_UPPER) k = utl_capital(k);
        if (!line_refused(k, options)) return k;
    }
}

int trm_getline(char* buffer, int size, int color, int options)
{
    if (!buffer || size < 2) return 0;
    trm_flushinput();
    trm_color(color);
    if (options & LINE_NAME) options |= LINE_UPPER;
    int  held = 0;
    char k;
    do {
        k = accepted_key(options);
        if (k == KEY_BACKSPACE) {
            if (held > 0) {
                --held;
                trm_backspace();
            }
        } else if (k != KEY_ENTER && held < size - 1) {
            buffer[held++] = k;
            trm_puttext(k);  // what a person types is text: "_" shows as "_"
        }
        // A lone "*" or "?" is a picker's whole answer.
        if (held == 1 && (k == '*' || k == '?')) break;
    } while (k != KEY_ENTER);
    trm_newline();
    buffer[held] = '\0';
    return held > 0 ? 1 : 0;
}

std::int32_t trm_getnumber(int max_digits)
{
    if (max_digits > MAX_NUMBER_DIGITS) max_digits = MAX_NUMBER_DIGITS;
    trm_flushinput();
    char digits[MAX_NUMBER_DIGITS + 1];
    int  held = 0;
    char k;
    do {
        k = trm_hotkey("0123456789Q\r\b");
        if (k == KEY_BACKSPACE) {
            if (held > 0) {
                --held;
                trm_backspace();
            }
        } else if (k != KEY_ENTER && held < max_digits) {
            digits[held++] = k;
            trm_putc(k);
        }
    } while (k != KEY_ENTER && k != 'Q');
    trm_newline();
    if (k == 'Q') return 0;
    digits[held] = '\0';
    return static_cast<std::int32_t>(std::strtol(digits, nullptr, 10));
}

std::int32_t trm_asknumber(std::int32_t limit, int max_digits, const char* fmt, ...)
{
    TrmFormatted prompt;
    va_list      args;
    va_start(args, fmt);
    trm_vformat(&prompt, fmt, args);
    va_end(args);
    std::int32_t answer;
    do {
        trm_printformatted(prompt);
        answer = trm_getnumber(max_digits);
    } while (answer > limit);
    return answer;
}

void trm_pause()
{
    if (list_stop) return;
    trm_color(14);
    trm_print("[-*-]");
    trm_flushinput();
    trm_hotkey(" \x0C\x1B\rQX");
    for (int i = 0; i < 5; ++i)
        trm_backspace();
    trm_color(15);
}

int trm_yesno()
{
    const char k = trm_hotkey("YN");
    trm_newline();
    return k == 'Y' ? 1 : 0;
}

int trm_ask(const char* fmt, ...)
{
    TrmFormatted question;
    va_list      args;
    va_start(args, fmt);
    trm_vformat(&question, fmt, args);
    va_end(args);
    trm_color(13);
    trm_printformatted(question);
    trm_print(" [Y/N]");
    return trm_yesno();
}

int trm_askword()
{
    trm_print(CC(12) " [Y/N] ");
    if (trm_hotkey("YN") == 'Y') {
        trm_println(CC(14) "Yes");
        return 1;
    }
    trm_println(CC(14) "No");
    return 0;
}

void trm_flushinput()
{
    held_key = 0;  // a CR's LF still to come stays part of that Enter
    com_flush();
}

// The stages of a cursor-position report: ESC, "[", row digits, ";", column digits, "R".
enum : std::uint8_t {
    REPORT_NONE,
    REPORT_ESC,
    REPORT_BRACKET,
    REPORT_ROW,
    REPORT_SEMICOLON,
    REPORT_COLUMN
};
constexpr std::uint16_t REPORT_NUMBER_MAX = 9999;  // a longer number stays at this

static std::uint16_t report_digit(std::uint16_t n, std::uint8_t digit)
{
    const int next = n * 10 + (digit - '0');
    return static_cast<std::uint16_t>(next > REPORT_NUMBER_MAX ? REPORT_NUMBER_MAX : next);
}

int trm_cursorreport(CursorReport* report, std::uint8_t b)
{
    const bool digit = b >= '0' && b <= '9';
    if (b == KEY_ESC) {  // an ESC always starts a report afresh
        *report = CursorReport{REPORT_ESC, 0, 0};
        return 0;
    }
    switch (report->stage) {
    case REPORT_ESC: report->stage = b == '[' ? REPORT_BRACKET : REPORT_NONE; return 0;
    case REPORT_BRACKET:
    case REPORT_ROW:
        if (digit) {
            report->stage = REPORT_ROW;
            report->row = report_digit(report->row, b);
        } else {
            report->stage =
                (b == ';' && report->stage == REPORT_ROW) ? REPORT_SEMICOLON : REPORT_NONE;
        }
        return 0;
    case REPORT_SEMICOLON:
    case REPORT_COLUMN: {
        if (digit) {
            report->stage = REPORT_COLUMN;
            report->column = report_digit(report->column, b);
            return 0;
        }
        const bool whole = b == 'R' && report->stage == REPORT_COLUMN;
        report->stage = REPORT_NONE;
        return whole ? 1 : 0;
    }
    }
    return 0;
}

// Reads the line until a whole cursor-position report has come (1, in *report) or the
// detection's wait from start has passed (0); *escaped tells whether any ESC came.
static int await_report(std::int32_t start, CursorReport* report, int* escaped)
{
    *report = CursorReport{};
    while (seconds_since(start) < ANSI_WAIT_SECONDS) {
        const bool         arrived = com_waiting() > 0;  // a NUL byte must not cost the wait
        const std::uint8_t b = com_getbyte();
        if (b == KEY_ESC) *escaped = 1;
        trm_checkcarrier();
        if (b == 0) {
            if (!arrived) dos_wait(ms_until(start, ANSI_WAIT_SECONDS));
            continue;
        }
        if (trm_cursorreport(report, b)) return 1;
    }
    return 0;
}

int trm_detectansi()
{
    if (!caller.remote) return 1;
    trm_flushinput();
    trm_print("\x1B[6n");
    int          answered = 0;
    CursorReport report;
    // A whole report means nothing more is coming; anything less keeps the whole wait, so
    // that a slow answer never lands in the first prompt.
    await_report(trm_daysecond(), &report, &answered);
    trm_flushinput();
    return answered;
}

// From the start of a line, one two-byte UTF-8 character moves a UTF-8 terminal's cursor to
// column 2 and a code page 437 terminal's, which draws two glyphs, to column 3.
constexpr char          UTF8_PROBE[] = "\r\xC3\xA9\x1B[6n";
constexpr char          PROBE_ERASE[] = "\r\x1B[K";
constexpr std::uint16_t UTF8_COLUMN = 2;

int trm_probeutf8()
{
    trm_flushinput();
    // Only the caller's terminal is asked; the local screen has its own character set.
    com_putstring(UTF8_PROBE);
    int          escaped = 0;
    CursorReport report;
    const int    utf8 =
        await_report(trm_daysecond(), &report, &escaped) && report.column == UTF8_COLUMN;
    com_putstring(PROBE_ERASE);
    trm_flushinput();
    return utf8;
}

void trm_open()
{
    list_stop = 0;
    last_key_time = trm_daysecond();  // also on a local call
    com_open();
    caller.ansi = static_cast<std::int16_t>(trm_detectansi());
    // ,utf8=auto asks a terminal that answered in ANSI; any other stays code page 437.
    if (caller.ansi && com_charset() == COM_UTF8_AUTO) com_setutf8(trm_probeutf8());
}
