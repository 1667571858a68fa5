#include "platform/line_fd.h"
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include "platform/com_host.h"

namespace {
// A caller whose side takes nothing for this long is gone, as a modem would have noticed.
constexpr int STALLED_WRITE_MS = 60 * 1000;
constexpr int WRITE_SLICE_MS = 1000;  // how often a stalled write looks at the carrier

bool is_socket(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int modem_bits(int fd)
{
    int bits = 0;
    return ioctl(fd, TIOCMGET, &bits) == 0 ? bits : 0;
}
}  // namespace

FdLine::FdLine(int in_fd, int out_fd, bool owned, bool modem)
    : in_(in_fd), out_(out_fd), owned_(owned), socket_(is_socket(out_fd)), modem_(modem)
{
    if (!socket_) return;
    // The door gathers its own output; Nagle's delay would only hold back the echo. Fails
    // harmlessly on a socket that is not TCP.
    const int on = 1;
    setsockopt(out_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

FdLine::~FdLine()
{
    if (!owned_) return;
    tty_restore(in_);
    close(in_);
    if (out_ != in_) close(out_);
}

int FdLine::read_byte()
{
    if (next_ < have_) return buffer_[next_++];
    if (!open_.load()) return -1;
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return -1;
    const ssize_t n = read(in_, buffer_, sizeof buffer_);
    if (n > 0) {
        have_ = static_cast<std::size_t>(n);
        next_ = 1;
        return buffer_[0];
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) open_.store(false);  // end of the call
    return -1;
}

void FdLine::write_bytes(const std::uint8_t* p, std::size_t n)
{
    int stalled_ms = 0;
    while (n > 0 && open_.load()) {
        const ssize_t done =
            socket_ ? send(out_, p, n, MSG_NOSIGNAL | MSG_DONTWAIT) : write(out_, p, n);
        if (done > 0) {
            p += done;
            n -= static_cast<std::size_t>(done);
            stalled_ms = 0;
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && errno == EAGAIN && stalled_ms < STALLED_WRITE_MS) {
            // The caller's side is full (or CTS is low): wait, but give up with the carrier.
            pollfd    w{out_, POLLOUT, 0};
            const int ready = poll(&w, 1, WRITE_SLICE_MS);
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && !(w.revents & (POLLERR | POLLHUP))) continue;
            if (ready == 0 && carrier()) {
                stalled_ms += WRITE_SLICE_MS;
                continue;
            }
            if (ready == 0) return;  // carrier gone: the rest is lost, as on a modem
        }
        open_.store(false);
    }
}

bool FdLine::carrier() const
{
    if (!open_.load()) return false;
    return !modem_ || (modem_bits(in_) & TIOCM_CAR) != 0;
}

bool FdLine::can_send() const
{
    if (!modem_) return open_.load();
    return (modem_bits(out_) & TIOCM_CTS) != 0;
}

void FdLine::set_dtr(bool on)
{
    if (modem_) {
        int bit = TIOCM_DTR;
        ioctl(out_, on ? TIOCMBIS : TIOCMBIC, &bit);
        return;
    }
    if (!on) hang_up();  // a connection has no DTR to raise again: it stays closed
}

void FdLine::hang_up()
{
    if (!open_.exchange(false)) return;
    // shutdown ends the connection even while the BBS still holds its copy of the socket.
    if (socket_) shutdown(out_, SHUT_RDWR);
    if (owned_) {
        tty_restore(in_);
        close(in_);
        if (out_ != in_) close(out_);
        owned_ = false;
    }
}

int FdLine::wait_fd() const { return open_.load() ? in_ : -1; }

void FdLine::notice(short revents)
{
    // With data still waiting the read finds the end itself, after the last bytes.
    if ((revents & POLLERR) || ((revents & (POLLHUP | POLLRDHUP)) && !(revents & POLLIN)))
        open_.store(false);
}

LinePtr line_fd_open(int in_fd, int out_fd, bool owned, std::string* why)
{
    for (const int fd : {in_fd, out_fd}) {
        if (fcntl(fd, F_GETFD) < 0) {
            *why = "descriptor " + std::to_string(fd) + " is not open";
            return nullptr;
        }
    }
    bool modem = false;
    if (isatty(in_fd)) modem = tty_make_raw(in_fd);
    return std::make_unique<FdLine>(in_fd, out_fd, owned, modem);
}

bool line_same_file(int a, int b)
{
    struct stat sa {
    }, sb{};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string line_handle_unusable(int fd)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return "not open";
    if (S_ISCHR(st.st_mode) && isatty(fd)) return "";
    if (S_ISSOCK(st.st_mode)) {
        int       type = 0, listening = 0;
        socklen_t size = sizeof type;
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size);
        size = sizeof listening;
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size);
        if (type != SOCK_STREAM) return "a datagram socket";
        if (listening) return "a listening socket";
        sockaddr_storage peer{};
        socklen_t        length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            return "a socket with no caller connected";
        return "";
    }
    if (S_ISREG(st.st_mode)) return "a plain file";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISDIR(st.st_mode)) return "a folder";
    // A device that is no terminal: its name says the most (/dev/null).
    char      path[256];
    const int n = static_cast<int>(
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1));
    if (n > 0) return std::string(path, static_cast<std::size_t>(n));
    return "a device that is no terminal";
}
