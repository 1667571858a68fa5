// The host console in a real pseudo-terminal: a child process plays the door.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace {

// The test's side of one child. The output only grows and read_until searches it from the start,
// so a text that has already arrived is found at once, whatever came after it.
struct Child {
    pid_t       pid = -1;
    int         master = -1;
    std::string output;

    // Reads until text has appeared, the child's side closes, or five seconds pass.
    bool read_until(const std::string& text)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            struct pollfd p {
                master, POLLIN, 0
            };
            // The short poll brings the loop back to the deadline check at least every 100 ms
            // while the child is silent.
            if (poll(&p, 1, 100) <= 0) continue;
            char          buffer[512];
            const ssize_t n = read(master, buffer, sizeof buffer);
            // On Linux a master whose other side has closed gives a read error rather than 0, so
            // both count as the end. What was read before stays in output for the failure message.
            if (n <= 0) return false;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Polls 50 times, 100 ms apart, then kills and reaps a child that has not ended after about
    // five seconds. The -1 returned then decodes as neither an exit nor a death by signal, so such
    // a child cannot pass for a good one.
    int wait_status()
    {
        int status = 0;
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
            usleep(100000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }

    // The settings can be read after the child has ended, but only while the master is open, so
    // call this before closing it.
    bool terminal_restored()
    {
        struct termios mode;  // on a pty master these are the child side's settings
        return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) && (mode.c_lflag & ICANON);
    }
};

// Runs door in a child whose standard input and output are a fresh pseudo-terminal.
Child start(void (*door)())
{
    Child c;
    // The child gets the new terminal as its controlling terminal too, which is why Ctrl-C typed
    // on the master can raise SIGINT there and /dev/tty leads to it.
    c.pid = forkpty(&c.master, nullptr, nullptr, nullptr);
    if (c.pid == 0) {
        // As a program starts, whatever the tests before left in this process.
        con_clear_exit_steps();
        con_reset_signals();
        con_select(nullptr);
        door();
        // Reached only when door comes back, which no expected exit code matches. Leaving by _exit
        // keeps the copied test program from running its own exit handlers.
        _exit(99);
    }
    return c;
}

void announce(const char* text)
{
    for (const char* p = text; *p; ++p)
        bios_putc(*p);
    bios_keyready();  // an input check sends the screen to the host
}

// Holds the door until the test has looked at the terminal and typed a key.
void ready_then_wait()
{
    announce("RAW");
    // The key is only looked at, not taken, so a door can still fetch it with bios_readkey
    // afterwards.
    while (!bios_keyready())
        dos_idle();
}

void door_dos_exit()
{
    ready_then_wait();
    dos_exit(2);
}
void door_std_exit()
{
    ready_then_wait();
    std::exit(4);
}
void door_abort()
{
    ready_then_wait();
    std::abort();
}
// Never takes a key or returns, so only a signal or Ctrl-C ends it.
void door_idles()
{
    announce("RAW");
    for (;;)
        dos_idle();
}
// Code 0 tells this way out from SIGTERM and SIGHUP, which end with code 1.
void break_handler() { dos_exit(0); }
void door_breaks()
{
    // Set before "RAW" is announced, since the test types Ctrl-C as soon as it sees that text.
    dos_setbreakhandler(break_handler);
    announce("RAW");
    for (;;)
        dos_idle();
}

void door_echoes_keys()
{
    announce("RAW");
    // The count has to match the number of keys KeysArriveAsPcKeys types: with fewer, the door
    // would wait here and never print "DONE".
    for (int i = 0; i < 4; ++i) {
        while (!bios_keyready())
            dos_idle();
        char text[16];
        std::snprintf(text, sizeof text, "<%04X>", bios_readkey());
        for (char* p = text; *p; ++p)
            bios_putc(*p);
    }
    announce("DONE");
    dos_exit(2);
}

}  // namespace

// Runs each ending in its own child and looks at the terminal twice: while the door runs, when it
// must not be in its normal mode, and after the child is gone, when it must be.
TEST(HostConsole, EveryWayOutRestoresTheTerminal)
{
    struct Case {
        void (*door)();
        // Only the first byte is written; an empty string types nothing.
        const char* send;
        int         signal;
        // Checked only when killed_by is 0, so the 0 in the abort row says nothing about an exit
        // code.
        int         code;
        int         killed_by;
        const char* why;
    };
    const Case cases[] = {
        {door_dos_exit, "g", 0, 2, 0, "dos_exit"},
        {door_std_exit, "g", 0, 4, 0, "a plain exit"},
        {door_abort, "g", 0, 0, SIGABRT, "an abort"},
        {door_idles, "", SIGTERM, 1, 0, "SIGTERM ends through dos_exit with code 1"},
        {door_idles, "", SIGHUP, 1, 0, "SIGHUP likewise"},
        {door_breaks, "\x03", 0, 0, 0, "Ctrl-C on the keyboard runs the break handler"},
        {door_idles, "\x03", 0, 0, SIGINT, "Ctrl-C before any break handler ends as usual"},
    };
    for (const auto& c : cases) {
        Child child = start(c.door);
        ASSERT_GT(child.pid, 0) << c.why;
        ASSERT_TRUE(child.read_until("RAW")) << c.why << ": " << child.output;
        EXPECT_FALSE(child.terminal_restored()) << c.why << ": the door runs with no echo";
        if (*c.send) {
            ASSERT_EQ(write(child.master, c.send, 1), 1);
        }
        if (c.signal) kill(child.pid, c.signal);
        // Waiting for the end comes before the second look at the terminal, or the door might
        // still be restoring it.
        const int status = child.wait_status();
        if (c.killed_by) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.killed_by) << c.why;
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << c.why << ": status " << status;
            EXPECT_EQ(WEXITSTATUS(status), c.code) << c.why;
        }
        EXPECT_TRUE(child.terminal_restored()) << c.why;
        close(child.master);
    }
}

// The high byte is the scan code and the low byte the character: cursor up arrives as 4800, "q" as
// 0071, Esc as 001B, and the terminal's DEL from the backspace key as 0008.
TEST(HostConsole, KeysArriveAsPcKeys)
{
    Child child = start(door_echoes_keys);
    ASSERT_TRUE(child.read_until("RAW")) << child.output;
    // A lone Esc is told apart from a sequence by the pause after it.
    const std::string typed[] = {"\x1b[A", "q", "\x1b", "\x7f"};
    for (const auto& t : typed) {
        ASSERT_EQ(write(child.master, t.data(), t.size()), static_cast<ssize_t>(t.size()));
        usleep(150000);
    }
    ASSERT_TRUE(child.read_until("DONE")) << child.output;
    EXPECT_NE(child.output.find("<4800><0071><001B><0008>"), std::string::npos) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.wait_status()), 2);
    close(child.master);
}

// Attribute 0C is bright red on black, giving 31, 40 and 1. In 8A the high bit adds blinking, 5,
// to bright green, 32. The bytes C4 and 1B come out as UTF-8 for U+2500 and U+2190.
TEST(HostConsole, ScreenShowsColoursAndLineCharacters)
{
    Child child = start([] {
        bios_setattr(0x0C);
        bios_putc('A');
        bios_putc('\xC4');
        // Setting the same attribute again must send nothing: the expected text has B directly
        // after the line character.
        bios_setattr(0x0C);
        bios_putc('B');
        bios_setattr(0x8A);
        bios_putc('\x1b');  // drawn as its glyph: the caller's text never drives our terminal
        announce("|");
        dos_exit(2);
    });
    ASSERT_TRUE(child.read_until("|")) << child.output;
    EXPECT_NE(child.output.find("\x1b[0;31;40;1mA\xe2\x94\x80"
                                "B\x1b[0;32;40;1;5m\xe2\x86\x90"),
              std::string::npos)
        << child.output;
    child.wait_status();
    close(child.master);
}

TEST(HostConsole, ReleasedStdioMovesTheConsoleToTheTerminal)
{
    Child child = start([] {
        // The line takes standard input and output; the sysop's terminal stays /dev/tty.
        int line[2];
        if (pipe(line) != 0) _exit(98);
        // Both standard descriptors now lead to one pipe, so anything the console still wrote to
        // standard output could be read back from standard input.
        dup2(line[1], STDOUT_FILENO);
        dup2(line[0], STDIN_FILENO);
        con_release_stdio();
        ready_then_wait();
        char text[16];
        std::snprintf(text, sizeof text, "<%04X>", bios_readkey());
        announce(text);
        std::string on_line;
        char        c;
        std::fflush(stdout);
        // Every writing end must be closed before the loop below, or its read would wait for more
        // instead of reaching the end. The flush comes first so that text held in stdout's buffer
        // is counted as well.
        close(STDOUT_FILENO);
        close(line[1]);
        while (read(STDIN_FILENO, &c, 1) == 1)
            on_line += c;
        announce(on_line.empty() ? "LINE EMPTY" : "LINE GOT OUTPUT");
        dos_exit(2);
    });
    ASSERT_TRUE(child.read_until("RAW")) << child.output;
    EXPECT_FALSE(child.terminal_restored()) << "the console's new keyboard is raw";
    ASSERT_EQ(write(child.master, "k", 1), 1);
    ASSERT_TRUE(child.read_until("<006B>")) << child.output;
    // Both possible verdicts begin with this text, so it shows that the door got as far as its
    // check before the verdict itself is examined.
    ASSERT_TRUE(child.read_until("LINE ")) << child.output;
    EXPECT_TRUE(child.read_until("LINE EMPTY"))
        << "nothing of the console reaches the line: " << child.output;
    EXPECT_EQ(WEXITSTATUS(child.wait_status()), 2);
    EXPECT_TRUE(child.terminal_restored());
    close(child.master);
}
