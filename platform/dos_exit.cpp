// Program end, exit steps and the console-break handler. Signals only mark what happened;
// the work runs at the next DOS or BIOS call, as DOS looks for a break at its own calls.
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <vector>
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/line_fd.h"

static std::vector<void (*)()> exit_steps;
static void (*volatile break_handler)() = nullptr;
static volatile std::sig_atomic_t break_pending = 0;
static volatile std::sig_atomic_t term_pending = 0;
static volatile std::sig_atomic_t ending = 0;
static int                        exit_code = -1;

void dos_atexit(void (*step)())
{
    if (step) exit_steps.push_back(step);
}

// Last registered first; a step is taken off before it runs, so an exit from inside a step
// goes on with the others and never runs one twice.
void con_run_exit_steps()
{
    while (!exit_steps.empty()) {
        void (*step)() = exit_steps.back();
        exit_steps.pop_back();
        step();
    }
}

void con_clear_exit_steps() { exit_steps.clear(); }

int dos_exitcode() { return exit_code; }

[[noreturn]] void dos_exit(int code)
{
    ending = 1;
    exit_code = code;
    con_run_exit_steps();
    con_current().end(code);
    std::abort();  // end() never comes back
}

static void on_break(int)
{
    if (!break_handler) {
        // No handler yet: a break ends the program the way an unhandled one always does.
        con_host_restore_tty();
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    break_pending = 1;
    dos_idle_wake();
}

static void on_termination(int)
{
    if (term_pending) {
        // Asked twice: the program is stuck somewhere that never reaches a DOS call.
        tty_restore_all();
        con_host_restore_tty();
        _exit(EXIT_ERROR);
    }
    term_pending = 1;
    dos_idle_wake();
}

static void on_fatal(int sig)
{
    tty_restore_all();
    con_host_restore_tty();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

static void catch_signal(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);  // no SA_RESTART: a blocked wait returns and looks
}

void dos_setbreakhandler(void (*handler)())
{
    break_handler = handler;
    catch_signal(SIGINT, on_break);
}

void con_catch_termination()
{
    catch_signal(SIGINT, on_break);  // raw mode keeps Ctrl-C, so even an early one restores
    catch_signal(SIGTERM, on_termination);
    catch_signal(SIGHUP, on_termination);
    catch_signal(SIGQUIT, on_fatal);
    catch_signal(SIGABRT, on_fatal);
    // A write past the file-size limit fails and is reported like any other failed write.
    std::signal(SIGXFSZ, SIG_IGN);
}

void con_reset_signals()
{
    break_handler = nullptr;
    break_pending = 0;
    term_pending = 0;
    ending = 0;
    exit_code = -1;
}

void con_check_signals()
{
    if (term_pending && !ending) dos_exit(EXIT_ERROR);  // the line is gone
    if (break_pending) {
        break_pending = 0;
        if (void (*handler)() = break_handler) handler();
    }
}
