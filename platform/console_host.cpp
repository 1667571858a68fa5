// The host terminal as the PC console: standard input is the keyboard, standard output the
// screen (or the terminal ZNTV2_CONSOLE names, or none); never the caller's line.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host_keys.h"
#include "platform/screen_out.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

constexpr int ESCAPE_WAIT_MS = 30;  // the rest of an escape sequence arrives well within this
constexpr std::size_t SCREEN_BUFFER = 1 << 16;     // a whole screen, colours included
constexpr int         SCREEN_LAST_WAIT_MS = 2000;  // at the end, a reading screen gets the rest

// What the signal handlers need to put the terminal back.
int                   raw_fd = -1;
struct termios        saved_mode;
volatile sig_atomic_t raw_on = 0;

void make_raw(int fd)
{
    struct termios mode;
    if (!isatty(fd) || tcgetattr(fd, &mode) != 0) return;
    saved_mode = mode;
    raw_fd = fd;
    mode.c_lflag &= ~(ICANON | ECHO | IEXTEN);  // ISIG stays: Ctrl-C is the break key
    mode.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z is a key, and a stopped door would hold the line
    if (tcsetattr(fd, TCSANOW, &mode) == 0) raw_on = 1;
}

bool wait_readable(int fd, int timeout_ms)
{
    struct pollfd p {
        fd, POLLIN, 0
    };
    return poll(&p, 1, timeout_ms) > 0;
}

// The device number of the controlling terminal (field 7 of /proc/self/stat), 0 without one.
dev_t controlling_tty()
{
    std::FILE* f = std::fopen("/proc/self/stat", "re");
    if (!f) return 0;
    char       line[1024];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* after_name = got ? std::strrchr(line, ')') : nullptr;
    char        state;
    int         ppid, pgrp, session;
    unsigned    tty_nr = 0;
    if (!after_name || std::sscanf(after_name + 1, " %c %d %d %d %u", &state, &ppid, &pgrp,
                                   &session, &tty_nr) != 5)
        return 0;
    return makedev((tty_nr >> 8) & 0xFFF, (tty_nr & 0xFF) | ((tty_nr >> 12) & 0xFFF00));
}

// Two opens of one terminal share its device number; /dev/tty stands for the controlling one.
bool same_file(const struct stat& a, const struct stat& b)
{
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) {
        const dev_t any_tty = makedev(5, 0);
        const dev_t ra = a.st_rdev == any_tty ? controlling_tty() : a.st_rdev;
        const dev_t rb = b.st_rdev == any_tty ? controlling_tty() : b.st_rdev;
        return ra == rb;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_file(int fd, const struct stat& line)
{
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && same_file(st, line);
}

bool same_file(int fd, int other)
{
    struct stat st {};
    return other >= 0 && fstat(other, &st) == 0 && same_file(fd, st);
}

class HostConsole final : public Console {
public:
    // Listings ask after every character: the screen is not flushed here (the waits flush
    // it, so a screen leaves in one write) and the keyboard is read at most once a millisecond.
    int keyready() override
    {
        start();
        if (keys.empty() && keyboard_due()) read_keys();
        return keys.empty() ? 0 : 1;
    }

    std::uint16_t readkey() override
    {
        start();
        flush();
        read_keys();
        while (keys.empty()) {
            if (key_fd < 0) return 0;  // no keyboard: waiting would never end
            con_check_signals();
            // A signal caught on another thread wakes this wait through the wake-up.
            wait_for(-1);
            read_keys();
        }
        const std::uint16_t key = keys.front();
        keys.pop_front();
        return key;
    }

    void setattr(std::uint8_t a) override { attr = a; }

    void putc(char ch) override
    {
        start();
        if (!screen.attached()) return;
        draw_attr();
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 7 || c == 8 || c == 10 || c == 13) {
            screen.put(&ch, 1);
            return;
        }
        char utf8[4];
        screen.put(utf8, cp437_to_utf8(c, utf8));
    }

    void cls() override
    {
        start();
        if (!screen.attached()) return;
        draw_attr();
        screen.put("\x1b[H\x1b[2J", 7);
    }

    void idle(int timeout_ms) override
    {
        start();
        flush();
        if (!keys.empty() || !pending.empty()) return;
        if (wait_for(timeout_ms)) read_keys();  // take the key now, so the next keyready sees it
    }

    void flush_screen() override
    {
        if (started) flush();
    }

    void delay(int milliseconds) override
    {
        flush();
        if (milliseconds <= 0) {
            sched_yield();
            return;
        }
        // The screen takes its output meanwhile; only the time ends this wait.
        timespec start_at{};
        clock_gettime(CLOCK_MONOTONIC, &start_at);
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long spent = (now.tv_sec - start_at.tv_sec) * 1000LL +
                                    (now.tv_nsec - start_at.tv_nsec) / 1000000;
            if (spent >= milliseconds) return;
            const int     left = static_cast<int>(milliseconds - spent);
            const int     fd = screen.waiting_fd();
            struct pollfd p {
                fd, POLLOUT, 0
            };
            if (fd < 0) {
                struct timespec rest {
                    left / 1000, (left % 1000) * 1000000L
                };
                while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
                }
                return;
            }
            poll(&p, 1, left);
            screen.send();
        }
    }

    void clock(DosClock* now) override
    {
        // Through the C library, so a moved clock (faketime) moves the door's too.
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        const time_t seconds = ts.tv_sec;
        struct tm    t;
        localtime_r(&seconds, &t);
        now->year = t.tm_year + 1900;
        now->month = t.tm_mon + 1;
        now->day = t.tm_mday;
        now->hour = t.tm_hour;
        now->minute = t.tm_min;
        now->second = t.tm_sec;
        now->hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    }

    void prepare() override { start(); }

    void keep_off(const struct stat& line) override
    {
        start();
        bool lost = false;
        if (screen.attached() && same_file(screen.target(), line)) {
            screen.send();
            close_screen();
            lost = true;
        }
        if (key_fd >= 0 && same_file(key_fd, line)) {
            con_host_restore_tty();  // the line's owner sets the mode it needs
            keys.clear();
            pending.clear();
            if (key_fd != STDIN_FILENO) close(key_fd);
            key_fd = -1;
            lost = true;
        }
        if (!lost || chosen) return;  // a console the sysop named stays as named
        // The sysop's own terminal, when the door has one apart from the caller's.
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0) return;
        if (same_file(tty, line)) {
            close(tty);
            return;
        }
        if (!screen.attached()) {
            open_screen(dup(tty));
            drawn = -1;
        }
        if (key_fd < 0) {
            key_fd = tty;
            make_raw(tty);
        } else {
            close(tty);
        }
    }

    void report(const char* text) override
    {
        start();
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
        if (!screen.attached() || same_file(screen.target(), STDERR_FILENO)) return;
        screen.put("\r\n", 2);
        screen.put(text, std::strlen(text));
        screen.put("\r\n", 2);
        screen.send();
    }

    [[noreturn]] void end(int code) override
    {
        restore();
        std::fflush(nullptr);
        _exit(code);
    }

    // Back to the host's colours and modes; the screen's last output reaches it first.
    void restore()
    {
        if (screen.attached() && drawn >= 0) screen.put("\x1b[0m", 4);
        drawn = -1;
        std::fflush(stdout);
        screen.drain(SCREEN_LAST_WAIT_MS);
        con_host_restore_tty();
    }

private:
    bool                      started = false;
    bool                      chosen = false;  // ZNTV2_CONSOLE named the console
    int                       key_fd = -1;     // the keyboard; -1 when there is none
    ScreenOut                 screen{SCREEN_BUFFER};
    std::uint8_t              attr = 7;
    int                       drawn = -1;  // the attribute the host terminal shows
    std::deque<std::uint16_t> keys;
    long long                 last_key_check_ms = -1;
    std::string               pending;  // bytes read that make no whole key yet

    void start();

    void flush()
    {
        std::fflush(stdout);  // what the command line printed goes first
        screen.send();
    }

    void open_screen(int fd)
    {
        if (fd < 0) return;
        screen.attach(fd);
    }

    void close_screen()
    {
        const int fd = screen.target();
        screen.detach();
        if (fd >= 0 && fd != STDOUT_FILENO) close(fd);
    }

    // Waits for a key, the wake-up or the time, handing the screen its output meanwhile;
    // true when a key is there to read.
    bool wait_for(int timeout_ms)
    {
        timespec start_at{};
        clock_gettime(CLOCK_MONOTONIC, &start_at);
        for (;;) {
            int left = -1;
            if (timeout_ms >= 0) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const long long spent = (now.tv_sec - start_at.tv_sec) * 1000LL +
                                        (now.tv_nsec - start_at.tv_nsec) / 1000000;
                left = spent >= timeout_ms ? 0 : static_cast<int>(timeout_ms - spent);
            }
            const int     screen_fd = screen.waiting_fd();
            struct pollfd p[3] = {
                {con_wake_fd(), POLLIN, 0}, {key_fd, POLLIN, 0}, {screen_fd, POLLOUT, 0}};
            const int got = poll(p, 3, left);
            if (p[0].revents & POLLIN) {
                con_drain_wake();
                return false;
            }
            if (key_fd >= 0 && (p[1].revents & POLLIN)) return true;
            if (screen_fd >= 0 && p[2].revents) {
                screen.send();
                if (left != 0) continue;
            }
            if (got <= 0 || left == 0) return false;
            if (key_fd >= 0 && p[1].revents) return true;  // hung up or in error: the read says
        }
    }

    void draw_attr()
    {
        if (screen.take_lost()) drawn = -1;  // output was dropped: the colours may be lost too
        if (drawn == attr) return;
        static const char ANSI_COLOUR[] = "04261537";
        char              sequence[24];
        const int         n =
            std::snprintf(sequence, sizeof sequence, "\x1b[0;3%c;40%s%sm", ANSI_COLOUR[attr & 7],
                          attr & 0x08 ? ";1" : "", attr & 0x80 ? ";5" : "");
        if (screen.put(sequence, static_cast<std::size_t>(n))) drawn = attr;
    }

    bool read_bytes(int timeout_ms)
    {
        if (key_fd < 0 || !wait_readable(key_fd, timeout_ms)) return false;
        char          buffer[256];
        const ssize_t n = read(key_fd, buffer, sizeof buffer);
        if (n > 0) {
            pending.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) key_fd = -1;  // the keyboard is gone
        return false;
    }

    bool keyboard_due()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ms = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
        if (ms == last_key_check_ms) return false;
        last_key_check_ms = ms;
        return true;
    }

    void read_keys()
    {
        while (read_bytes(0)) {
        }
        decode(false);
        if (!pending.empty()) {  // an unfinished sequence: give its rest a moment
            read_bytes(ESCAPE_WAIT_MS);
            decode(true);
        }
    }

    void decode(bool complete)
    {
        std::size_t at = 0;
        while (at < pending.size()) {
            std::size_t   used = 0;
            std::uint16_t key = 0;
            const auto*   bytes = reinterpret_cast<const unsigned char*>(pending.data()) + at;
            const int     got = hostkey_decode(bytes, pending.size() - at, complete, &used, &key);
            if (got == HOSTKEY_MORE) break;
            if (got == HOSTKEY_KEY) keys.push_back(key);
            at += used;
        }
        pending.erase(0, at);
    }
};

HostConsole host;

void restore_at_exit() { host.restore(); }

void HostConsole::start()
{
    if (started) return;
    started = true;
    std::fflush(stdout);
    const char* named = std::getenv("ZNTV2_CONSOLE");
    chosen = named && *named;
    if (!chosen) {
        if (isatty(STDIN_FILENO)) {
            key_fd = STDIN_FILENO;
            make_raw(STDIN_FILENO);
        }
        open_screen(STDOUT_FILENO);
    } else if (std::strcmp(named, "none") != 0) {
        const int fd = open(named, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "ZNTV2_CONSOLE=%s: %s\n", named, std::strerror(errno));
            std::fflush(stderr);
            dos_exit(EXIT_ERROR);
        }
        open_screen(dup(fd));
        if (isatty(fd)) {
            key_fd = fd;
            make_raw(fd);
        } else {
            close(fd);  // a log of the screen, with no keyboard behind it
        }
    }
    std::atexit(restore_at_exit);
    con_catch_termination();
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(con_host_restore_tty);
}

}  // namespace

Console& con_host() { return host; }

void con_host_restore_tty()
{
    if (!raw_on) return;
    tcsetattr(raw_fd, TCSANOW, &saved_mode);
    raw_on = 0;
}
