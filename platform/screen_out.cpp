// The local screen's bounded, non-blocking output.
#include "platform/screen_out.h"
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>

void ScreenOut::attach(int fd)
{
    detach();
    target_ = fd;
    fd_ = fd;
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
        // A second opening of the same pipe or terminal, so O_NONBLOCK stays ours and does not
        // reach whoever shares the descriptor we were given.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        const int mine = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (mine >= 0) {
            fd_ = mine;
            own_ = true;
        } else {
            poll_first_ = true;  // a socket, or no /proc: ask before each write
        }
    }
}

void ScreenOut::detach()
{
    if (own_) close(fd_);
    fd_ = -1;
    target_ = -1;
    own_ = false;
    poll_first_ = false;
    buffer_.clear();
}

bool ScreenOut::put(const char* bytes, std::size_t n)
{
    if (fd_ < 0) return false;
    if (buffer_.size() + n > limit_) send();
    if (buffer_.size() + n > limit_) {
        dropped_ += n;
        lost_ = true;
        return false;
    }
    buffer_.append(bytes, n);
    return true;
}

void ScreenOut::send()
{
    std::size_t at = 0;
    while (fd_ >= 0 && at < buffer_.size()) {
        std::size_t n = buffer_.size() - at;
        if (poll_first_) {
            struct pollfd p {
                fd_, POLLOUT, 0
            };
            if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) break;
            if (n > PIPE_BUF) n = PIPE_BUF;  // what a writable pipe takes without waiting
        }
        const ssize_t got = write(fd_, buffer_.data() + at, n);
        if (got > 0) {
            at += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // The screen is gone (closed terminal, broken pipe): nothing more goes there.
            buffer_.clear();
            at = 0;
            if (own_) close(fd_);
            own_ = false;
            fd_ = -1;
        }
        break;
    }
    buffer_.erase(0, at);
}

void ScreenOut::drain(int quiet_ms)
{
    using clock = std::chrono::steady_clock;
    auto give_up = clock::now() + std::chrono::milliseconds(quiet_ms);
    send();
    while (!buffer_.empty() && fd_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - clock::now()).count();
        if (left <= 0) break;
        struct pollfd p {
            fd_, POLLOUT, 0
        };
        poll(&p, 1, static_cast<int>(left));
        const std::size_t before = buffer_.size();
        send();
        if (buffer_.size() < before) give_up = clock::now() + std::chrono::milliseconds(quiet_ms);
    }
    if (!buffer_.empty()) {
        dropped_ += buffer_.size();
        buffer_.clear();
    }
}

bool ScreenOut::take_lost()
{
    const bool was = lost_;
    lost_ = false;
    return was;
}
