// The host lines behind the COM ports: the COMn values, TCP, descriptors and terminals.
// com_host.cpp parses and opens them; the lines are line_tcp.cpp, line_fd.cpp, line_tty.cpp.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "platform/com_host.h"
#include "platform/hostline.h"
#include "platform/line_setting.h"

namespace {

// Makes up to 2000 tries and sleeps 1 ms after each one that finds nothing, so missing bytes cost
// about two seconds instead of a hang. A negative value from read_byte only means trying again,
// even once the carrier is lost. The result may be shorter than want but never longer, and callers
// compare the whole text so that a shortfall fails the test.
std::string read_until(const LinePtr& line, std::size_t want)
{
    std::string got;
    for (int i = 0; i < 2000 && got.size() < want; ++i) {
        const int b = line->read_byte();
        if (b >= 0)
            got.push_back(static_cast<char>(b));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

// Reads the far end of a line directly from its descriptor. One read may take up to 256 bytes, so
// the result can be longer than want, and surplus bytes then spoil the caller's comparison instead
// of going unnoticed.
std::string read_fd(int fd, std::size_t want)
{
    std::string got;
    char        buffer[256];
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        // Zero is a timeout and a negative value an error; both return what has arrived so far.
        // The 2000 ms start afresh on each pass, so they limit the silence between two pieces, not
        // the whole wait.
        if (poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Waits up to about two seconds for the carrier to drop. The bytes it reads on the way are thrown
// away, so check any expected data before calling it.
bool carrier_goes(const LinePtr& line)
{
    for (int i = 0; i < 2000 && line->carrier(); ++i) {
        line->read_byte();  // the end of the stream shows when it is read
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks the line once more instead of judging by the count, so a carrier lost on the very last
    // pass still counts as gone.
    return !line->carrier();
}

// Binds to port 0, which the zeroed address holds, so that the kernel picks an unused port. The
// socket is closed before returning, which lets a caller listen on that number or find it refusing
// connections.
int free_tcp_port()
{
    const int   fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    // Overwrites the address with the one really bound; its port is in network byte order, hence
    // the ntohs below.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The listener may not be up yet when this runs in its own thread, so a refused connection is
// retried: 200 tries 10 ms apart, about two seconds. Each try uses a new socket, since one whose
// connect failed cannot be relied on for another. The caller owns the descriptor returned; -1
// means no try succeeded.
int connect_with_retries(int port)
{
    for (int i = 0; i < 200; ++i) {
        const int   fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

}  // namespace

// One COM value and what parsing it must give. The com number shows in the result when the value
// is null or empty: COM2 gives /dev/ttyS1. In rows with rc -1 the columns from kind to charset are
// fillers that ComValues does not check.
struct SpecCase {
    const char*       value;
    int               com;
    int               rc;
    LineSetting::Kind kind;
    const char*       where;  // host:port, fd number, or path
    bool              telnet;
    // What line_setting_variant reports for telnet. Plain ",telnet" gives true on listen: but
    // false on connect:, fd:, stdio and handle, where ",telnet=offer" is needed to make it true.
    bool              offer;
    LineCharset       charset;
    const char*       why;
};
constexpr auto CP = LINE_CP437, U8 = LINE_UTF8, AUTO = LINE_UTF8_AUTO;
const SpecCase kSpecs[] = {
    {nullptr, 2, 0, LineSetting::PATH, "/dev/ttyS1", false, false, CP,
     "unset: the host's serial port"},
    {"", 4, 0, LineSetting::PATH, "/dev/ttyS3", false, false, CP, "empty counts as unset"},
    {"listen:2323", 1, 0, LineSetting::LISTEN, "127.0.0.1:2323", false, false, CP,
     "loopback unless named"},
    {"listen:0.0.0.0:23,telnet", 1, 0, LineSetting::LISTEN, "0.0.0.0:23", true, true, CP,
     "all interfaces when named; telnet on listen: always offers"},
    {"listen:[::1]:2323", 1, 0, LineSetting::LISTEN, "::1:2323", false, false, CP,
     "a bracketed IPv6 host"},
    {"listen:70000", 1, -1, LineSetting::PATH, "", false, false, CP, "port out of range"},
    {"listen:host:", 1, -1, LineSetting::PATH, "", false, false, CP, "no port"},
    {"connect:127.0.0.1:4000", 1, 0, LineSetting::CONNECT, "127.0.0.1:4000", false, false, CP,
     "a BBS's temporary server"},
    {"connect:4000,telnet,utf8", 2, 0, LineSetting::CONNECT, "127.0.0.1:4000", true, false, U8,
     "loopback unless named; options combine"},
    {"connect:[::1]:0", 1, -1, LineSetting::PATH, "", false, false, CP, "port 0 is no port"},
    {"connect:", 1, -1, LineSetting::PATH, "", false, false, CP, "connect: without a port"},
    {"fd:5,telnet", 1, 0, LineSetting::FD, "5", true, false, CP,
     "an inherited descriptor with telnet: the BBS negotiated"},
    {"fd:0,telnet=offer", 1, 0, LineSetting::FD, "0", true, true, CP,
     "a socket nobody negotiated on"},
    {"fd:x", 1, -1, LineSetting::PATH, "", false, false, CP, "not a descriptor number"},
    {"stdio", 1, 0, LineSetting::STDIO, "", false, false, CP, "standard input and output"},
    {"stdio,telnet", 1, 0, LineSetting::STDIO, "", true, false, CP, "telnet on standard input"},
    {"stdio,utf8=auto", 1, 0, LineSetting::STDIO, "", false, false, AUTO, "decided per call"},
    {"stdio,utf8,telnet=offer", 1, 0, LineSetting::STDIO, "", true, true, U8, "in any order"},
    {"handle", 1, 0, LineSetting::HANDLE, "", false, false, CP, "the drop file's handle, as sent"},
    {"handle,telnet,utf8", 1, 0, LineSetting::HANDLE, "", true, false, U8,
     "the caller's own telnet, UTF-8"},
    {"handle:5", 1, -1, LineSetting::PATH, "", false, false, CP, "the handle is the drop file's"},
    {"stdio,telnet=yes", 1, -1, LineSetting::PATH, "", false, false, CP, "an unknown option"},
    {"stdio,", 1, -1, LineSetting::PATH, "", false, false, CP, "an empty option"},
    {",telnet", 1, -1, LineSetting::PATH, "", false, false, CP, "options without a line"},
    {"tcp:2323", 1, -1, LineSetting::PATH, "", false, false, CP, "an unknown kind"},
    {"/dev/pts/7", 3, 0, LineSetting::PATH, "/dev/pts/7", false, false, CP, "a device path"},
    {"/dev/ttyUSB0,utf8", 1, 0, LineSetting::PATH, "/dev/ttyUSB0", false, false, U8,
     "a serial device with a UTF-8 terminal behind it"},
    {"./my:tty", 1, 0, LineSetting::PATH, "./my:tty", false, false, CP,
     "a path with a colon is still a path"},
};

// Every row starts with a fresh setting and error, so nothing left by one value can make the next
// one pass.
TEST(SerialHostLine, ComValues)
{
    for (const auto& c : kSpecs) {
        LineSetting setting;
        std::string error;
        // An unexpected return code stops the whole test here, because the fields below mean
        // nothing after the wrong outcome.
        ASSERT_EQ(line_setting_parse(c.value, c.com, &setting, &error), c.rc) << c.why;
        // A refused value must leave a message behind; its setting is not looked at.
        if (c.rc != 0) {
            EXPECT_FALSE(error.empty()) << c.why;
            continue;
        }
        EXPECT_EQ(setting.kind, c.kind) << c.why;
        EXPECT_EQ(line_setting_has(setting, "telnet"), c.telnet) << c.why;
        EXPECT_EQ(line_setting_variant(setting, "telnet"), c.offer) << c.why;
        EXPECT_EQ(setting.charset, c.charset) << c.why;
        const bool tcp =
            setting.kind == LineSetting::LISTEN || setting.kind == LineSetting::CONNECT;
        // Builds one string to compare for all kinds: host and port for TCP, the number for fd,
        // otherwise the path, which must be empty for stdio and handle. For "listen:[::1]:2323"
        // the host is stored without brackets, so the joined text is "::1:2323".
        std::string where = tcp                               ? setting.host + ":" + setting.port
                            : setting.kind == LineSetting::FD ? std::to_string(setting.fd)
                                                              : setting.path;
        EXPECT_EQ(where, c.where) << c.why;
    }
}

// Looks for a fragment of each message, so the words around it may change. The unknown option must
// be quoted with its comma and followed by the full list of known ones, so a new option means
// changing this text too.
TEST(SerialHostLine, ErrorsNameWhatIsWrong)
{
    const struct {
        const char* value;
        const char* says;
    } cases[] = {
        {"tcp:2323", "unknown kind \"tcp:\""},
        {"stdio,utf-8",
         "unknown option \",utf-8\" (known: ,telnet ,telnet=offer ,utf8 ,utf8=auto)"},
        {"listen:99999", "port from 1 to 65535"},
        {"fd:-1", "descriptor number"},
    };
    for (const auto& c : cases) {
        LineSetting setting;
        std::string error;
        ASSERT_EQ(line_setting_parse(c.value, 1, &setting, &error), -1) << c.value;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.value << ": " << error;
    }
}

// The line is expected to have its caller connected as soon as line_tcp_listen returns, so the
// caller has to dial from a second thread that is started first.
TEST(SerialHostLine, TcpCallerTalksAndHangsUp)
{
    const int   port = free_tcp_port();
    int         client = -1;
    std::thread caller([&] { client = connect_with_retries(port); });
    std::string why;
    LinePtr     line = line_tcp_listen("127.0.0.1", std::to_string(port).c_str(), &why);
    // Join before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread still joinable would end the program. It also makes the client value written by that
    // thread visible here.
    caller.join();
    ASSERT_NE(line, nullptr) << why;
    ASSERT_GE(client, 0);
    EXPECT_TRUE(line->carrier());
    ASSERT_EQ(write(client, "hi", 2), 2);
    EXPECT_EQ(read_until(line, 2), "hi");
    line->write_bytes(reinterpret_cast<const std::uint8_t*>("ok"), 2);
    EXPECT_EQ(read_fd(client, 2), "ok");
    close(client);
    EXPECT_TRUE(carrier_goes(line)) << "the caller closing is a lost carrier";
}

// A local socket pair plays the connection handed over: pair[0] goes to the line and pair[1] is
// the far side.
TEST(SerialHostLine, DroppingDtrClosesAHandedOverSocket)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string why;
    // The same descriptor is given twice because one socket carries both directions.
    LinePtr     line = line_fd_open(pair[0], pair[0], false, &why);
    ASSERT_NE(line, nullptr) << why;
    EXPECT_TRUE(line->carrier());
    line->set_dtr(false);
    EXPECT_FALSE(line->carrier());
    char c;
    // A return of 0 is the end of the stream. If lowering DTR left the connection open, this read
    // would block instead.
    EXPECT_EQ(read(pair[1], &c, 1), 0) << "the BBS side sees the end of the connection";
    line->set_dtr(true);
    EXPECT_FALSE(line->carrier()) << "a closed connection stays closed";
    close(pair[0]);
    close(pair[1]);
}

// Both openers must return null and put the cause in why: a number that no descriptor in this
// process is expected to have, and a path that does not exist.
TEST(SerialHostLine, BadDescriptorGivesNoLine)
{
    std::string why;
    EXPECT_EQ(line_fd_open(987, 987, false, &why), nullptr);
    EXPECT_NE(why.find("descriptor 987 is not open"), std::string::npos) << why;
    EXPECT_EQ(line_tty_open("/nonexistent/ttyS9", &why), nullptr);
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

TEST(SerialHostLine, PseudoTerminalPathIsRawAndLosesCarrierWithItsMaster)
{
    int  master, slave;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The line opens the terminal by name itself. Without this close, the test would keep a second
    // descriptor open on the same side.
    close(slave);
    std::string why;
    LinePtr     line = line_tty_open(name, &why);
    ASSERT_NE(line, nullptr) << why;
    EXPECT_TRUE(line->carrier()) << "a pty has no DCD: connected while the other side is";
    EXPECT_TRUE(line->can_send());
    ASSERT_EQ(write(master, "a\r\x03", 3), 3);
    EXPECT_EQ(read_until(line, 3), "a\r\x03") << "raw: no CR translation, no signal from ^C";
    line->write_bytes(reinterpret_cast<const std::uint8_t*>("x\n"), 2);
    // Echo must be off as well: otherwise the three bytes typed above would come back on the
    // master ahead of "x\n" and the comparison would fail.
    EXPECT_EQ(read_fd(master, 2), "x\n") << "raw: LF is not turned into CR LF";
    close(master);
    EXPECT_TRUE(carrier_goes(line));
}

// A write held up by a full socket must be released by the hang-up. The writer needs its own
// thread, since this one has to close the far side while the write is still waiting.
TEST(SerialHostLine, WriteToACallerWhoStoppedReadingEndsWhenTheyHangUp)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string                     why;
    LinePtr                         line = line_fd_open(pair[0], pair[0], true, &why);
    // Atomic because the writer sets it while this thread reads it.
    std::atomic<bool>               done{false};
    const std::vector<std::uint8_t> screen(4 << 20, 'x');  // far more than the socket holds
    std::thread                     writer([&] {
        line->write_bytes(screen.data(), screen.size());
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load()) << "the write waits while the caller's side is full";
    // Nobody has read from this side, so closing it breaks the pending write. The join then
    // returns only if write_bytes gives up; a write that kept retrying would hang the test here. A
    // write to a broken socket also raises SIGPIPE by default, which would end the whole program.
    close(pair[1]);
    writer.join();
    EXPECT_FALSE(line->carrier()) << "the broken connection is a lost carrier";
}

// The roles are reversed: the test is the server and the line dials out. One thread is enough,
// because the kernel completes a connection to a listening socket before accept is called.
TEST(SerialHostLine, ConnectReachesTheBbsServer)
{
    const int   server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t len = sizeof a;
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin_port));

    std::string why;
    LinePtr     line = line_tcp_connect("127.0.0.1", port.c_str(), &why);
    ASSERT_NE(line, nullptr) << why;
    const int bbs = accept(server, nullptr, nullptr);
    ASSERT_GE(bbs, 0);
    line->write_bytes(reinterpret_cast<const std::uint8_t*>("hello"), 5);
    EXPECT_EQ(read_fd(bbs, 5), "hello");
    ASSERT_EQ(write(bbs, "k", 1), 1);
    EXPECT_EQ(read_until(line, 1), "k");
    close(bbs);
    EXPECT_TRUE(carrier_goes(line)) << "the BBS closing its side is a lost carrier";
    close(server);
}

TEST(SerialHostLine, FailedOpensSayWhy)
{
    std::string       why;
    // The helper has closed its socket again, so connecting to this port is refused at once.
    const std::string refused = std::to_string(free_tcp_port());  // nothing listens there now
    EXPECT_EQ(line_tcp_connect("127.0.0.1", refused.c_str(), &why), nullptr);
    EXPECT_NE(why.find("Connection refused"), std::string::npos) << why;
    // Cleared before each new attempt, so that an earlier message cannot satisfy the next search.
    why.clear();
    // The .invalid top-level domain is reserved and never resolves, so this fails with or without
    // a network.
    EXPECT_EQ(line_tcp_connect("no.such.host.invalid", "23", &why), nullptr);
    EXPECT_NE(why.find("cannot resolve no.such.host.invalid"), std::string::npos) << why;

    // A port already taken cannot be listened on.
    const int   taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The socket stays open and listening during the attempt below, so binding the same address
    // and port again must fail.
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t len = sizeof a;
    getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
    why.clear();
    EXPECT_EQ(line_tcp_listen("127.0.0.1", std::to_string(ntohs(a.sin_port)).c_str(), &why),
              nullptr);
    EXPECT_NE(why.find("Address already in use"), std::string::npos) << why;
    close(taken);
}
