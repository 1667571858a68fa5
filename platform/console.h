// The local machine behind the DOS and BIOS calls: the host terminal, or the unit tests'
// scripted console. Private to platform/.
#pragma once
#include <sys/stat.h>
#include <cstdint>

struct DosClock {
    int year, month, day;
    int hour, minute, second, hundredths;
};

class Console {
public:
    virtual ~Console() = default;
    virtual int           keyready() = 0;
    virtual std::uint16_t readkey() = 0;
    virtual void          setattr(std::uint8_t attr) = 0;
    virtual void          putc(char c) = 0;
    virtual void          cls() = 0;
    // One wait of a key loop: until a key, a wake-up, or timeout_ms (-1: no limit).
    virtual void idle(int timeout_ms) = 0;
    virtual void delay(int milliseconds) = 0;
    virtual void flush_screen() {}  // before a wait that is no key wait
    virtual void clock(DosClock* now) = 0;
    // The caller's line is this file: the console neither draws on it nor reads from it.
    virtual void keep_off(const struct stat& line) = 0;
    virtual void report(const char* text) = 0;  // one line for the sysop
    virtual void prepare() {}                   // chooses and checks its terminal before first use
    // The exit steps have run; the console ends the program with the code.
    [[noreturn]] virtual void end(int code) = 0;
};

Console& con_current();                 // the host terminal unless the test console is installed
void     con_select(Console* console);  // nullptr: back to the host terminal
Console& con_host();

// The caller's line is this file (a terminal, socket or pipe): the local screen and keyboard
// leave it, for another terminal when one exists apart from it, else for nowhere.
void con_keep_off(const struct stat& line);
// One line on standard error, and on the local screen too when that is another terminal.
void con_report(const char* text);

// DOS looks for a break at its own calls; a signal only marks it, and this runs it.
void con_check_signals();
void con_catch_termination();  // SIGTERM and SIGHUP end the program through dos_exit
void con_reset_signals();      // forgets the break handler and any pending signal
void con_run_exit_steps();
void con_clear_exit_steps();

// Puts the host terminal back as it was; safe inside a signal handler.
void con_host_restore_tty();

int  con_wake_fd();  // readable after dos_idle_wake
void con_drain_wake();
