// The local screen's output: a bounded buffer written without ever waiting, so a screen nobody
// reads costs the buffer and then loses its own output, never the door's time.
#pragma once
#include <cstddef>
#include <string>

class ScreenOut {
public:
    explicit ScreenOut(std::size_t limit) : limit_(limit) {}
    ScreenOut(const ScreenOut&) = delete;
    ScreenOut& operator=(const ScreenOut&) = delete;
    ~ScreenOut() { detach(); }

    // Writes go to fd from now on; the screen keeps its own non-blocking opening where it can.
    void attach(int fd);
    void detach();
    bool attached() const { return fd_ >= 0; }
    int  target() const { return target_; }  // the descriptor attached, for comparisons

    // Takes the piece whole or drops it whole (the buffer full and the screen not taking
    // more); a dropped piece marks the screen as having lost output.
    bool put(const char* bytes, std::size_t n);
    bool put(const std::string& s) { return put(s.data(), s.size()); }
    // Hands the screen what it takes now, never waiting.
    void send();
    // The descriptor to wait on for room, -1 when nothing waits to be written.
    int waiting_fd() const { return buffer_.empty() ? -1 : fd_; }
    // At the end: lets a reading screen take the rest, giving up after quiet_ms without progress.
    void drain(int quiet_ms);
    // True once, after output was dropped (so the caller can draw its colours again).
    bool take_lost();

    std::size_t buffered() const { return buffer_.size(); }
    std::size_t dropped() const { return dropped_; }

private:
    std::size_t limit_;
    std::string buffer_;
    int         fd_ = -1;             // where writes go: our own non-blocking opening, or target_
    int         target_ = -1;         // the descriptor attached
    bool        own_ = false;         // fd_ is our opening, closed at detach
    bool        poll_first_ = false;  // fd_ may block: write only what poll says fits
    bool        lost_ = false;
    std::size_t dropped_ = 0;
};
