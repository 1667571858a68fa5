// A TCP listener as the line: the first caller to connect is on the port.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "platform/console.h"
#include "platform/line_fd.h"

namespace {

int listen_on(const char* host, const char* port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host, port, &hints, &found); rc != 0) {
        std::fprintf(stderr, "listen:%s:%s: %s\n", host, port, gai_strerror(rc));
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
            std::fprintf(stderr, "listen:%s:%s: %s\n", host, port, std::strerror(errno));
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

}  // namespace

HostLine* line_tcp_listen(const char* host, const char* port)
{
    const int listener = listen_on(host, port);
    if (listener < 0) return nullptr;
    int fd;
    while ((fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "listen:%s:%s: %s\n", host, port, std::strerror(errno));
            close(listener);
            return nullptr;
        }
        con_check_signals();  // the sysop may end the wait for a caller with a break
    }
    close(listener);  // one caller per visit
    const int on = 1;
    // The door gathers its own output; Nagle's delay would only hold back the echo.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return new FdLine(fd, fd, true, false);
}
