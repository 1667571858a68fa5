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

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

constexpr int ESCAPE_WAIT_MS = 30;  // the rest of an escape sequence arrives well within this
constexpr std::size_t SCREEN_BUFFER = 1 << 16;  // a whole screen, colours included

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
            struct pollfd p[2] = {{key_fd, POLLIN, 0}, {con_wake_fd(), POLLIN, 0}};
            poll(p, 2, -1);
            if (p[1].revents & POLLIN) con_drain_wake();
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
        if (!out) return;
        draw_attr();
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 7 || c == 8 || c == 10 || c == 13) {
            std::fputc(c, out);
            return;
        }
        char utf8[4];
        std::fwrite(utf8, 1, cp437_to_utf8(c, utf8), out);
    }

    void cls() override
    {
        start();
        if (!out) return;
        draw_attr();
        std::fputs("\x1b[H\x1b[2J", out);
    }

    void idle(int timeout_ms) override
    {
        start();
        flush();
        if (!keys.empty() || !pending.empty()) return;
        struct pollfd p[2] = {{con_wake_fd(), POLLIN, 0}, {key_fd, POLLIN, 0}};
        poll(p, key_fd >= 0 ? 2 : 1, timeout_ms);
        con_drain_wake();
        if (key_fd >= 0 && (p[1].revents & POLLIN))
            read_keys();  // take the key now, so the next keyready sees it at once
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
        struct timespec left {
            milliseconds / 1000, (milliseconds % 1000) * 1000000L
        };
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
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
        if (out && same_file(fileno(out), line)) {
            std::fflush(out);
            if (out != stdout) std::fclose(out);
            out = nullptr;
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
        if (!out) {
            out = fdopen(dup(tty), "w");
            if (out) setvbuf(out, nullptr, _IOFBF, SCREEN_BUFFER);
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
        if (!out || same_file(fileno(out), STDERR_FILENO)) return;
        std::fprintf(out, "\r\n%s\r\n", text);
        std::fflush(out);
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
        if (out && drawn >= 0) std::fputs("\x1b[0m", out);
        drawn = -1;
        flush();
        con_host_restore_tty();
    }

private:
    bool                      started = false;
    bool                      chosen = false;  // ZNTV2_CONSOLE named the console
    int                       key_fd = -1;     // the keyboard; -1 when there is none
    std::FILE*                out = nullptr;
    std::uint8_t              attr = 7;
    int                       drawn = -1;  // the attribute the host terminal shows
    std::deque<std::uint16_t> keys;
    long long                 last_key_check_ms = -1;
    std::string               pending;  // bytes read that make no whole key yet

    void start();

    void flush()
    {
        if (out != stdout) std::fflush(stdout);
        if (out) std::fflush(out);
    }

    void draw_attr()
    {
        if (drawn == attr) return;
        static const char ANSI_COLOUR[] = "04261537";
        std::fprintf(out, "\x1b[0;3%c;40%s%sm", ANSI_COLOUR[attr & 7], attr & 0x08 ? ";1" : "",
                     attr & 0x80 ? ";5" : "");
        drawn = attr;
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
        setvbuf(stdout, nullptr, _IOFBF, SCREEN_BUFFER);
        out = stdout;
    } else if (std::strcmp(named, "none") != 0) {
        const int fd = open(named, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "ZNTV2_CONSOLE=%s: %s\n", named, std::strerror(errno));
            std::fflush(stderr);
            dos_exit(EXIT_ERROR);
        }
        out = fdopen(dup(fd), "w");
        if (out) setvbuf(out, nullptr, _IOFBF, SCREEN_BUFFER);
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
