// What a COM port's UART needs from the outside world, and nothing more: the host lines behind
// COM1-COM4 and the layers over them. Private to platform/: the door sees platform/com_host.h.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class HostLine {
public:
    virtual ~HostLine() = default;
    virtual int  read_byte() = 0;  // -1 when nothing has arrived; never blocks
    virtual void write_bytes(const std::uint8_t* p, std::size_t n) = 0;
    virtual bool carrier() const = 0;   // shown to the program as MSR DCD
    virtual bool can_send() const = 0;  // shown to the program as MSR CTS
    virtual void set_dtr(bool on) = 0;  // DTR dropping is a hang-up
    virtual int  wait_fd() const = 0;   // readable when read_byte may have a byte; -1: none
    // The interrupt thread saw these poll() events on wait_fd; a hang-up shows here first.
    virtual void notice(short revents) { (void)revents; }
    // True when carrier() can change with no poll() event on wait_fd (a modem's DCD).
    virtual bool carrier_needs_look() const { return false; }
};

using LinePtr = std::unique_ptr<HostLine>;

// A line that changes the bytes of another and passes everything else through to it. It owns
// what it wraps: dropping the outer layer closes the whole stack.
class FilterLine : public HostLine {
public:
    explicit FilterLine(LinePtr inner) : inner_(std::move(inner)) {}

    bool carrier() const override { return inner_->carrier(); }
    bool can_send() const override { return inner_->can_send(); }
    void set_dtr(bool on) override { inner_->set_dtr(on); }
    int  wait_fd() const override { return inner_->wait_fd(); }
    void notice(short revents) override { inner_->notice(revents); }
    bool carrier_needs_look() const override { return inner_->carrier_needs_look(); }

protected:
    LinePtr inner_;
};

// Every opener returns the line, or nullptr with the reason in *why, as the sysop reads it.
// An inherited or opened descriptor pair: a socket, a terminal, a pipe. Takes ownership of
// the descriptors only when owned is true (an inherited standard input stays open).
LinePtr line_fd_open(int in_fd, int out_fd, bool owned, std::string* why);
// Accepts one TCP connection on HOST:PORT.
LinePtr line_tcp_listen(const char* host, const char* port, std::string* why);
// Connects to HOST:PORT (a BBS's temporary server for its socket doors).
LinePtr line_tcp_connect(const char* host, const char* port, std::string* why);
// A host serial device or pseudo-terminal, opened raw.
LinePtr line_tty_open(const char* path, std::string* why);

// The layers, which cannot fail. The telnet protocol over another line; offer: send our WILL
// options at once.
LinePtr line_telnet_wrap(LinePtr inner, bool offer);
// Code page 437 on the door's side, UTF-8 on the caller's, while *on is true; bytes pass
// unchanged while it is false. The flag outlives the line.
LinePtr line_utf8_wrap(LinePtr inner, const std::atomic<bool>* on);
