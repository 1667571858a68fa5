// A terminal as the line: raw, yet keeping the format it was given, and given back at the end.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <cstring>
#include "platform/dos.h"
#include "platform/hostline.h"
#include "platform/line_fd.h"
#include "platform/testcon.h"

namespace {

// The bits of c_cflag that make up the character format: data bits, parity and stop bits. CMSPAR
// with PARENB fixes the parity bit, at mark with PARODD set and at space without it.
constexpr tcflag_t FORMAT = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

// A terminal as a BBS leaves it: cooked, echoing, hanging up on close.
termios cooked(tcflag_t format, speed_t speed)
{
    termios t{};
    t.c_iflag = ICRNL | IXON | BRKINT | ISTRIP;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag = format | CREAD | HUPCL;
    // These two let a read return with nothing after half a second. They differ from the 1 and 0
    // that the line needs, so a missed change shows.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 5;
    // The speeds come after the assignment to c_cflag because Linux keeps the speed in bits of
    // that field; the other way round they would be wiped.
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return t;
}

// Compares field by field, as padding bytes in the structure could differ between equal settings.
bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// If the settings cannot be read, the failure is recorded and a zeroed structure comes back, so
// the caller's own checks still run.
termios settings_of(int fd)
{
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    return t;
}

}  // namespace

struct FormatCase {
    tcflag_t    format;
    speed_t     speed;
    const char* why;
};
// The two CMSPAR rows differ in PARODD as well: with it the parity is mark, without it space.
// Losing that bit would change the format without changing the number of data bits.
const FormatCase kFormats[] = {
    {CS7 | PARENB, B19200, "7-E-1 as the port-locking utility sets it"},
    {CS8, B38400, "8-N-1"},
    {CS8 | PARENB | PARODD | CSTOPB, B2400, "8-O-2"},
    {CS7 | PARENB | PARODD | CMSPAR, B9600, "7 data bits, mark parity"},
    {CS5 | PARENB | CMSPAR | CSTOPB, B110, "5 data bits, space parity, 2 stop bits"},
    {CS6, B115200, "6-N-1 at the top speed"},
};

TEST(SerialTty, RawButKeepsSpeedAndFormat)
{
    for (const auto& c : kFormats) {
        for (const bool modem : {false, true}) {
            // Works on a structure alone, with no terminal open, which is why formats that a
            // pseudo-terminal cannot hold can be checked here.
            const termios t = tty_line_settings(cooked(c.format, c.speed), modem);
            EXPECT_EQ(t.c_cflag & FORMAT, c.format) << c.why;
            EXPECT_EQ(cfgetispeed(&t), c.speed) << c.why;
            EXPECT_EQ(cfgetospeed(&t), c.speed) << c.why;
            EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u)
                << c.why << ": no line editing";
            EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP | BRKINT), 0u)
                << c.why << ": bytes as sent";
            EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.why << ": no output translation";
            // CLOCAL makes the terminal driver ignore the carrier signal, so an open does not wait
            // for it; CREAD lets bytes in at all.
            EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD) << c.why;
            EXPECT_EQ(t.c_cflag & HUPCL, 0u) << c.why << ": the BBS keeps its caller";
            EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, modem) << c.why << ": CTS only on a modem";
            // One byte at least and no timer: a blocking read waits until something arrives and
            // never returns empty merely because time has passed.
            EXPECT_EQ(t.c_cc[VMIN], 1) << c.why;
            EXPECT_EQ(t.c_cc[VTIME], 0) << c.why;
        }
    }
}

// A pseudo-terminal keeps speed, stop bits and odd parity (it always shows 8 bits, no
// parity), so those are read back from a real one.
class SerialTtyPty : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        before = cooked(CS8 | CSTOPB | PARODD, B2400);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
        before = settings_of(slave);  // as the pty driver keeps it
        // The speed is the proof used later that settings were kept, so the test stops here if the
        // driver did not take it.
        ASSERT_EQ(cfgetospeed(&before), static_cast<speed_t>(B2400));
    }
    void TearDown() override
    {
        close(slave);
        close(master);
    }
    void expect_line_mode(const char* when)
    {
        // Read through the test's own descriptor. Settings belong to the terminal and not to the
        // descriptor, so changes made through the line's own open are seen here.
        const termios now = settings_of(slave);
        EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << when << ": raw";
        EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B2400)) << when << ": speed kept";
        EXPECT_EQ(now.c_cflag & (CSTOPB | PARODD), CSTOPB | PARODD) << when << ": format kept";
    }

    int     master = -1, slave = -1;
    // openpty writes the slave's path here without being told the size; the tests open the line by
    // this path.
    char    name[128];
    // The settings each test expects to find again at its end, taken after the driver has adjusted
    // them.
    termios before{};
};

TEST_F(SerialTtyPty, SettingsComeBackWhenTheLineCloses)
{
    std::string why;
    LinePtr     line = line_tty_open(name, &why);
    ASSERT_NE(line, nullptr) << why;
    expect_line_mode("open");
    // Destroying the line is what restores the terminal. The test still holds the slave open, so
    // the result can be read afterwards.
    line.reset();
    EXPECT_TRUE(same_settings(settings_of(slave), before)) << "closed: as handed over";

    line = line_tty_open(name, &why);
    ASSERT_NE(line, nullptr) << why;
    line->set_dtr(false);  // a pty has no DTR: dropping it closes the line
    // The line object still exists here, so it was set_dtr that restored the settings and not the
    // destructor.
    EXPECT_TRUE(same_settings(settings_of(slave), before)) << "hung up: as handed over";
}

TEST_F(SerialTtyPty, SettingsComeBackAtTheProgramsEnd)
{
    // Has to come before dos_exit: the tests count on the exit arriving as a DosExit exception
    // they can catch, with the process still running.
    testcon_install();
    std::string why;
    LinePtr     line = line_tty_open(name, &why);
    ASSERT_NE(line, nullptr) << why;
    // By now the terminal is raw. If the second open saved what it found, the exit would put raw
    // settings back instead of the BBS's.
    LinePtr again = line_tty_open(name, &why);  // the same terminal twice keeps the first settings
    ASSERT_NE(again, nullptr) << why;
    expect_line_mode("open");
    // Stays -1 if dos_exit does not throw, so the check below also catches a missing exception.
    int code = -1;
    try {
        dos_exit(1);
    } catch (const DosExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    // Both lines are still open, so no destructor has run yet and the settings can only have come
    // back through dos_exit.
    EXPECT_TRUE(same_settings(settings_of(slave), before)) << "the exit steps put it back";
}

TEST_F(SerialTtyPty, HandedOverTerminalComesBackToo)
{
    testcon_install();
    std::string why;
    // The test's own descriptor serves for both input and output; no path is opened, yet the
    // terminal must be made raw and restored just the same.
    LinePtr     line = line_fd_open(slave, slave, false, &why);  // fd:N naming a terminal
    ASSERT_NE(line, nullptr) << why;
    expect_line_mode("open");
    try {
        dos_exit(1);
    } catch (const DosExit&) {
    }
    EXPECT_TRUE(same_settings(settings_of(slave), before)) << "the exit steps put it back";
}
