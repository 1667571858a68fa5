// TCP as the line: a listener whose first caller is on the port, or a connection to a BBS
// that serves its socket doors from a temporary port.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "platform/console.h"
#include "platform/line_fd.h"

namespace {

// A BBS that opened its server for the door answers at once; this only bounds a lost route.
constexpr int CONNECT_WAIT_MS = 10 * 1000;

void tell(std::string* why, const std::string& text) { *why = text; }

addrinfo* resolve(const char* host, const char* port, bool passive, std::string* why)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host, port, &hints, &found); rc != 0) {
        tell(why, std::string("cannot resolve ") + host + ": " + gai_strerror(rc));
        return nullptr;
    }
    return found;
}

int listen_on(const char* host, const char* port, std::string* why)
{
    addrinfo* found = resolve(host, port, true, why);
    if (!found) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            tell(why, std::string("cannot make a socket: ") + std::strerror(errno));
            continue;
        }
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
            tell(why, std::string("cannot listen on ") + host + " port " + port + ": " +
                          std::strerror(errno));
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// One address: a connect that gives up after CONNECT_WAIT_MS. The errno of the failure, or 0.
int connect_within(int fd, const sockaddr* address, socklen_t length)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (connect(fd, address, length) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int    ready;
            while ((ready = poll(&p, 1, CONNECT_WAIT_MS)) < 0 && errno == EINTR) {
                con_check_signals();
            }
            socklen_t size = sizeof error;
            if (ready == 0)
                error = ETIMEDOUT;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
    }
    fcntl(fd, F_SETFL, flags);  // the line's own writes wait as on any other socket
    return error;
}

LinePtr connected_line(int fd) { return std::make_unique<FdLine>(fd, fd, true, false); }

}  // namespace

LinePtr line_tcp_listen(const char* host, const char* port, std::string* why)
{
    const int listener = listen_on(host, port, why);
    if (listener < 0) return nullptr;
    int fd;
    while ((fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
        if (errno != EINTR) {
            tell(why, std::string("cannot accept a caller: ") + std::strerror(errno));
            close(listener);
            return nullptr;
        }
        con_check_signals();  // the sysop may end the wait for a caller with a break
    }
    close(listener);  // one caller per visit
    return connected_line(fd);
}

LinePtr line_tcp_connect(const char* host, const char* port, std::string* why)
{
    addrinfo* found = resolve(host, port, false, why);
    if (!found) return nullptr;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            tell(why, std::string("cannot make a socket: ") + std::strerror(errno));
            continue;
        }
        if (const int error = connect_within(fd, a->ai_addr, a->ai_addrlen); error != 0) {
            tell(why, std::string("cannot connect to ") + host + " port " + port + ": " +
                          std::strerror(error));
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd < 0 ? nullptr : connected_line(fd);
}
