/*
 * A line without a descriptor to the outside: one side injects bytes and inspects what was
 * written, the other uses the HostLine calls. One mutex guards the queues, flags and counters, so
 * both sides may run on different threads. The eventfd mirrors the inbox, letting a poll() on
 * wait_fd wake when bytes arrive.
 */
#include "platform/line_memory.h"
#include <sys/eventfd.h>
#include <unistd.h>

MemoryLine::MemoryLine() : event_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MemoryLine::~MemoryLine()
{
    if (event_fd_ >= 0) close(event_fd_);
}

void MemoryLine::inject(const std::string& bytes)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (unsigned char c : bytes)
        inbox_.push_back(c);
    const std::uint64_t one = 1;
    // An empty injection must not signal: read_byte returns early on an empty inbox without
    // clearing the event, so the descriptor would stay readable.
    if (!bytes.empty()) (void)!write(event_fd_, &one, sizeof one);
}

std::string MemoryLine::sent() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return outbox_;
}

std::string MemoryLine::take_sent()
{
    std::lock_guard<std::mutex> hold(lock_);
    std::string                 s;
    s.swap(outbox_);
    return s;
}

int MemoryLine::write_calls() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return writes_;
}

std::size_t MemoryLine::waiting() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return inbox_.size();
}

void MemoryLine::set_carrier(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    carrier_ = on;
}

void MemoryLine::set_cts(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    cts_ = on;
}

bool MemoryLine::dtr() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return dtr_;
}

int MemoryLine::dtr_drops() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return dtr_drops_;
}

int MemoryLine::read_byte()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (inbox_.empty()) return -1;
    const int b = inbox_.front();
    inbox_.pop_front();
    // One read resets the whole count, however many injections added to it, so it waits for the
    // last byte. Clearing sooner would hide the bytes still queued from poll().
    if (inbox_.empty()) {
        std::uint64_t count;
        (void)!read(event_fd_, &count, sizeof count);
    }
    return b;
}

void MemoryLine::write_bytes(const std::uint8_t* p, std::size_t n)
{
    std::lock_guard<std::mutex> hold(lock_);
    outbox_.append(reinterpret_cast<const char*>(p), n);
    ++writes_;
}

bool MemoryLine::carrier() const
{
    std::lock_guard<std::mutex> hold(lock_);
    // Each call uses up one reading, whoever makes it: after flicker_carrier(2) two calls return
    // false and the third returns carrier_ again.
    if (flicker_reads_ > 0) {
        --flicker_reads_;
        return false;
    }
    return carrier_;
}

void MemoryLine::flicker_carrier(int reads)
{
    std::lock_guard<std::mutex> hold(lock_);
    flicker_reads_ = reads;
}

bool MemoryLine::can_send() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return cts_;
}

void MemoryLine::set_dtr(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Only a change from on to off counts, so repeating set_dtr(false) adds one drop, not two.
    if (dtr_ && !on) ++dtr_drops_;
    dtr_ = on;
}

int MemoryLine::wait_fd() const { return event_fd_; }
