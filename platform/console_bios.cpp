// The BIOS keyboard and screen calls, passed to whichever console is in place.
#include <unistd.h>
#include "platform/bios.h"
#include "platform/console.h"

// Every call looks up the console afresh, so con_select takes effect at the next one; the key
// calls and bios_putc first run any break a signal has marked.
static Console* selected = nullptr;

Console& con_current() { return selected ? *selected : con_host(); }

// Only the pointer is kept, so the console must outlive its selection.
void con_select(Console* console) { selected = console; }

int bios_keyready()
{
    con_check_signals();
    return con_current().keyready();
}

std::uint16_t bios_readkey()
{
    con_check_signals();
    return con_current().readkey();
}

void bios_setattr(std::uint8_t attr) { con_current().setattr(attr); }

void bios_putc(char c)
{
    con_check_signals();
    con_current().putc(c);
}

void bios_cls() { con_current().cls(); }

void bios_init() { con_current().prepare(); }

void con_keep_off(const struct stat& line) { con_current().keep_off(line); }

void con_report(const char* text) { con_current().report(text); }

void con_release_stdio()
{
    struct stat st {};
    // A closed descriptor fails fstat and is skipped; input and output are tested separately
    // because they may be different files.
    if (fstat(STDIN_FILENO, &st) == 0) con_keep_off(st);
    if (fstat(STDOUT_FILENO, &st) == 0) con_keep_off(st);
}
